/*
 * Holds the program's fixed list of modules, each built from its number, action, shown name, help
 * keyword and opening right, with its browse query and main table taken from data::moduleQuery.
 * Lookups by number, action or table walk the list and return a pointer to the first match or
 * nullptr. setPanelFactory fills in the panel factory of an entry already in the list.
 */
#include "shell/moduletable.h"

#include <stdexcept>

namespace valdrin::shell {

namespace {

ModuleDescriptor describe(int number, const char* action, const char* name, const char* help, Right right)
{
    ModuleDescriptor d;
    d.number = number;
    d.action = QString::fromLatin1(action);
    d.name = QString::fromUtf8(name);
    d.helpKeyword = QString::fromLatin1(help);
    d.openRight = right;
    // A module with a main table gets the help keyword "Mod" plus the table, overriding the one
    // passed in; a query whose table is X gives "ModX". Modules without a table keep the given
    // keyword, which may be empty.
    d.query = data::moduleQuery(number);
    d.table = d.query.table;
    if (!d.table.isEmpty())
        d.helpKeyword = QStringLiteral("Mod") + d.table;
    return d;
}

} // namespace

ModuleTable::ModuleTable()
{
    using data::Flag;
    m_modules = {
        describe(1, "ActPanelStartowy", "Panel startowy", "", Right::anyone()),
        describe(11, "ActDomyZakonne", "Domy zakonne", "", Right::forModule(11)),
        describe(12, "ActWspolnoty", "Wspólnoty", "", Right::forModule(12)),
        describe(13, "ActOsoby", "Osoby", "", Right::forModule(13)),
        describe(14, "ActRodziny", "Rodziny", "", Right::forModule(14)),
        describe(21, "ActRaporty", "Formularze wydruków", "", Right::forModule(21)),
        describe(22, "ActKsiazkaKancelaryjna2", "Książka kancelaryjna", "", Right::forModule(22)),
        describe(23, "ActKsiazkaKancelaryjna", "Stara książka kancelaryjna", "", Right::forModule(23)),
        describe(51, "ActAdministracja", "Narzędzia administracyjne", "ModNarzedzia", Right::administrationTools()),
        describe(61, "ActWykazy", "Wykazy", "ModWykazy", Right::of(Flag::Wykazy)),
    };
}

const ModuleDescriptor* ModuleTable::find(int number) const
{
    for (const ModuleDescriptor& d : m_modules)
        if (d.number == number)
            return &d;
    return nullptr;
}

const ModuleDescriptor* ModuleTable::findByAction(const QString& action) const
{
    for (const ModuleDescriptor& d : m_modules)
        if (d.action == action)
            return &d;
    return nullptr;
}

const ModuleDescriptor* ModuleTable::findByTable(const QString& table) const
{
    for (const ModuleDescriptor& d : m_modules)
        if (!d.table.isEmpty() && d.table.compare(table, Qt::CaseInsensitive) == 0)
            return &d;
    return nullptr;
}

void ModuleTable::setPanelFactory(int number, std::function<TPanel*(QWidget* parent)> factory)
{
    for (ModuleDescriptor& d : m_modules)
        if (d.number == number) {
            d.createPanel = std::move(factory);
            return;
        }
    // An unknown module number throws std::logic_error, and the factory is not stored.
    throw std::logic_error("no module " + std::to_string(number));
}

} // namespace valdrin::shell
