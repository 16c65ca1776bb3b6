/*
 * Answers the main window's questions about data, settings, folders and outside programs. It
 * delegates to the shared data module (TDane) and the settings object, and it owns neither of
 * them. The calls that read the database first check the connection and then return an empty
 * string, -1, false or nullptr instead of querying. A table name is put into SQL text only after
 * knownTable has checked it against the schema.
 */
#include "shell/dataservices.h"

#include "browse/modulepanels.h"
#include "dataset/dataset.h"
#include "fb/statement.h"
#include "platform/paths.h"
#include "platform/programlog.h"
#include "register/lookupservice.h"
#include "register/tdane.h"
#include "schema/schema.h"
#include "settings/appsettings.h"
#include "shell/moduletable.h"

#include <QDesktopServices>
#include <QProcess>

#include <stdexcept>

namespace valdrin::shell {

DataModuleServices::DataModuleServices(data::TDane& dane, data::AppSettings& settings)
    : m_dane(dane)
    , m_settings(settings)
{
}

QString DataModuleServices::knownTable(const QString& table) const
{
    // An unknown name throws instead of returning an empty string. Callers that pass a bad name
    // get an exception even when the database is not connected, in loadRecord for example.
    const schema::TableDef* def = schema::table(table);
    if (!def)
        throw std::invalid_argument("unknown table: " + table.toStdString());
    return def->name;
}

QString DataModuleServices::databaseName() const
{
    return m_dane.connectionParams().database;
}

QString DataModuleServices::engineVersion()
{
    // A disconnected database gives an empty version. The error report then prints it in its own
    // form.
    if (!m_dane.isConnected())
        return {};
    return m_dane.scalarValue(QStringLiteral("SELECT RDB$GET_CONTEXT('SYSTEM', 'ENGINE_VERSION') FROM RDB$DATABASE"))
        .toString()
        .trimmed();
}

qint64 DataModuleServices::tableRowCount(const QString& table)
{
    // -1 tells "not connected" apart from an empty table, which counts 0.
    if (!m_dane.isConnected())
        return -1;
    return m_dane.scalarQuery(QStringLiteral("SELECT COUNT(*) FROM %1").arg(knownTable(table)));
}

QString DataModuleServices::recordEMail(const QString& table, qint64 id)
{
    const schema::TableDef* def = schema::table(table);
    // A table without an EMail column gives an empty text rather than a failing statement. The
    // table name used below is the schema's own spelling, not the caller's.
    if (!def || !def->column(QStringLiteral("EMail")) || !m_dane.isConnected())
        return {};
    return m_dane.scalarValue(QStringLiteral("SELECT EMail FROM %1 WHERE Id = ?").arg(def->name), {id})
        .toString()
        .trimmed();
}

bool DataModuleServices::recordExists(const QString& table, qint64 id)
{
    // Ids of 0 or less are never looked up and count as absent.
    if (!m_dane.isConnected() || id <= 0)
        return false;
    return m_dane.scalarQuery(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE Id = ?").arg(knownTable(table)), {id}) > 0;
}

data::DataSet* DataModuleServices::loadRecord(const QString& table, qint64 id)
{
    // knownTable runs before the id test, so an unknown table throws even for id 0.
    data::DataSet* ds = m_dane.dataSet(knownTable(table));
    if (!ds || id <= 0)
        return nullptr;
    // An empty data set after locating means the record was not found, and the caller gets nullptr
    // instead of an empty set.
    m_dane.locateAndOpenRecord(ds, id, true);
    return ds->isEmpty() ? nullptr : ds;
}

// Collects named e-mail addresses of religious houses, communities, persons and families for
// choosing a recipient.
QList<AddressBookEntry> DataModuleServices::addressBook()
{
    // Names as the register shows them; only rows with an address.
    static const struct {
        const char* kind;
        const char* sql;
    } sources[] = {
        {"Dom zakonny", "SELECT T.Nazwa, T.Email FROM DomyZakonne T WHERE T.Email > ''"},
        {"Wspólnota",
         "SELECT W.Nazwa || COALESCE(' (' || D.Nazwa || ')', ''), T.Email FROM DomyWspolnoty T "
         "LEFT JOIN Wspolnoty W ON W.Id = T.IndWspolnota LEFT JOIN DomyZakonne D ON D.Id = T.IndDomZakonny "
         "WHERE T.Email > ''"},
        {"Osoba", "SELECT TRIM(T.Nazwisko || ' ' || COALESCE(T.Imiona, '')), T.Email FROM Osoby T WHERE T.Email > ''"},
        {"Rodzina", "SELECT TRIM(T.Nazwisko || ' ' || COALESCE(I.Nazwa, '')), T.Email FROM Rodziny T "
                    "LEFT JOIN Imiona I ON I.Id = T.IndImie WHERE T.Email > ''"},
    };
    QList<AddressBookEntry> entries;
    if (!m_dane.isConnected())
        return entries;
    // The entries follow the order of the sources and then the order of the rows. The condition
    // Email > '' drops both NULL and empty addresses. Each statement runs in the lookup
    // transaction of the data module.
    for (const auto& source : sources) {
        const QString kind = QString::fromUtf8(source.kind);
        fb::Statement st(m_dane.database(), m_dane.lkpTransaction(), QString::fromUtf8(source.sql));
        st.open();
        while (st.fetch())
            entries.append({st.value(0).toString().trimmed(), kind, st.value(1).toString().trimmed()});
    }
    return entries;
}

void DataModuleServices::defineMainQuery(const ModuleDescriptor& module, TPanel* panel)
{
    browse::defineMainQuery(m_dane, module.query, panel);
}

void DataModuleServices::closeMainQueries()
{
    browse::closeMainQueries(m_dane);
}

void DataModuleServices::resetLookups()
{
    m_dane.lookup().reset();
}

void DataModuleServices::disconnect()
{
    m_dane.disconnect();
}

QVariant DataModuleServices::setting(const QString& name, const QVariant& defaultValue)
{
    return m_settings.setting(name, defaultValue);
}

void DataModuleServices::setWorkstationFlag(const QString& name, bool value)
{
    m_settings.writeFlag(name, value);
}

QString DataModuleServices::programDir() const
{
    return Paths::programDir();
}

QString DataModuleServices::dataDir() const
{
    return Paths::commonDir();
}

QString DataModuleServices::supportAddress()
{
    const QString address = m_settings.setting(SupportAddressSetting, DefaultSupportAddress).toString().trimmed();
    // A setting that is missing or only blanks falls back to the built-in address, so the result
    // is never empty.
    return address.isEmpty() ? DefaultSupportAddress : address;
}

bool DataModuleServices::openUrl(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

bool DataModuleServices::startProgram(const QString& program, const QStringList& arguments, const QString& workingDir)
{
    // The program name is logged before the start, so even a start that fails leaves a trace.
    // startDetached does not wait for the program.
    ProgramLog::add(QStringLiteral("Uruchomienie programu: %1").arg(program));
    return QProcess::startDetached(program, arguments, workingDir);
}

} // namespace valdrin::shell
