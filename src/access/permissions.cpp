/*
 * Maps the user table's flag columns and the module rights bits onto run-time permissions. setUser
 * and apply set the flags after login, and setModuleStates supplies the per-module Stan values.
 * modulePermission reads those values bit by bit through stanBit. TemporaryGrant raises flags on a
 * Permissions object and puts back their earlier values when it is destroyed.
 */
#include "access/permissions.h"

namespace valdrin::data {

const QList<FlagColumn>& flagColumns()
{
    // Entries follow Flag order, but Wykazy and NarzedziaAdministracyjne have no column; apply
    // derives those two.
    static const QList<FlagColumn> columns = {
        {Flag::Administrator, "Administrator", QStringLiteral("Administrator programu")},
        {Flag::Eksport, "Eksport", QStringLiteral("Eksport i import danych")},
        {Flag::Koperty, "Koperty", QStringLiteral("Adresowanie kopert")},
        {Flag::Raporty, "Raporty", QStringLiteral("Raporty i wykazy")},
        {Flag::Ustawienia, "Ustawienia", QStringLiteral("Ustawienia i konfiguracja")},
        {Flag::Slowniki, "Slowniki", QStringLiteral("Edycja słowników")},
        {Flag::KartotekaDaneOsobowe, "KartotekaDaneOsobowe", QStringLiteral("1a) Kartoteka > Dane osob.")},
        {Flag::KartotekaPozostale, "KartotekaPozostale", QStringLiteral("1b) Kartoteka > Pozostałe")},
        {Flag::Powolanie, "Powolanie", QStringLiteral("2)   Powołanie > Całość")},
        {Flag::Edukacja, "Edukacja", QStringLiteral("3)   Edukacja > Całość")},
        {Flag::PracaUbezpieczenia, "PracaUbezpieczenia", QStringLiteral("4a) Praca > Ubezpieczenia")},
        {Flag::PracaPozostale, "PracaPozostale", QStringLiteral("4b) Praca > Pozostałe")},
    };
    return columns;
}

int stanBit(Operation op)
{
    switch (op) {
    case Operation::Open: return 0;
    case Operation::Edit: return 1;
    case Operation::Add: return 2;
    case Operation::Delete: return 3;
    // Publish and Print swap bits: Publish (4) reads bit 5 and Print (5) reads bit 4. This matches
    // "Drukowanie" at index 4 of stanBitNames.
    case Operation::Publish: return 5;
    case Operation::Print: return 4;
    case Operation::Annotations: return 6;
    }
    // Reached only for a value outside the enumerators.
    return 31;
}

const QStringList& stanBitNames()
{
    // Index i names bit i of Stan, so the names are in bit order rather than Operation order.
    static const QStringList names = {
        QStringLiteral("Przeglądanie"), QStringLiteral("Edycja"),     QStringLiteral("Dodawanie"),
        QStringLiteral("Usuwanie"),     QStringLiteral("Drukowanie"), QStringLiteral("Publikowanie"),
        QStringLiteral("Adnotacje"),
    };
    return names;
}

void Permissions::setUser(int id, const QString& fullName)
{
    m_userId = id;
    // Only id 0 with an empty name gets the service user's name; a name that is given is kept even
    // for id 0.
    m_userName = id == 0 && fullName.isEmpty() ? AccessText::serviceUserName : fullName;
}

void Permissions::apply(const std::optional<QHash<QString, QString>>& userRow)
{
    if (!userRow) {
        // Without a row, the service user (id 0) gets every flag, Administrator included, and any
        // other id gets none.
        for (bool& f : m_flags)
            f = m_userId == 0;
        return;
    }
    auto flag = [&](const char* column) {
        // A value counts as set when it is "T" after trimming, in either case; a missing column
        // reads as empty and so counts as not set.
        return userRow->value(QString::fromLatin1(column)).trimmed().compare(u"T", Qt::CaseInsensitive) == 0;
    };
    const bool admin = flag("Administrator");
    // Administrator turns on every column flag. Wykazy is set after the loop so that it copies the
    // Raporty value just computed, and the tools flag follows Administrator.
    for (const FlagColumn& c : flagColumns())
        set(c.flag, admin || flag(c.column));
    set(Flag::Wykazy, has(Flag::Raporty));
    set(Flag::NarzedziaAdministracyjne, admin);
}

bool Permissions::modulePermission(int module, Operation op) const
{
    if (isAdministrator())
        return true;
    // Module numbers 50 and above are allowed for everyone, before any rights row is consulted.
    if (module >= 50)
        return true;
    const auto it = m_states.constFind(module);
    // A module with no Stan row is refused every operation.
    if (it == m_states.cend())
        return false;
    // For example, with Stan 113, Open tests bit 0 (113 & 1 = 1, allowed) and Edit tests bit 1 (56
    // & 1 = 0, refused).
    return (*it >> stanBit(op)) & 1;
}

void Permissions::checkModuleOpen(int module) const
{
    if (!modulePermission(module, Operation::Open))
        throw AccessDenied();
}

TemporaryGrant::TemporaryGrant(Permissions& p, std::initializer_list<Flag> flags)
    : m_p(p)
{
    // Each flag's earlier value is saved before it is set. A flag listed twice is therefore saved
    // once with its original value and once as true.
    for (Flag f : flags) {
        m_saved.append({f, p.has(f)});
        p.set(f, true);
    }
}

TemporaryGrant::~TemporaryGrant()
{
    // Restores in reverse order, so for a repeated flag the original value is written last and
    // wins. The Permissions object must outlive the grant, and any value set on these flags in the
    // meantime, for example by apply, is overwritten.
    for (auto it = m_saved.crbegin(); it != m_saved.crend(); ++it)
        m_p.set(it->first, it->second);
}

} // namespace valdrin::data
