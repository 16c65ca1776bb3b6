/*
 * Presents one settings view over two stores: the workstation list in m_ws and an optional shared
 * store in m_shared, which is either borrowed through setSharedValues or made and owned through
 * connectShared. Every shared read falls back to its default and every shared write returns false
 * while m_shared is null, so callers may use the settings before a connection exists. Static
 * catalogues list the known shared keys with their scopes and defaults, and setting() uses them to
 * choose which store answers a name. rebuildPersonNames and religiousStatuses run SQL in the
 * shared store's own transaction and log each statement before it runs.
 */
#include "settings/appsettings.h"

#include "settings/settingpatterns.h"
#include "fb/error.h"
#include "fb/statement.h"
#include "fb/transaction.h"
#include "platform/clock.h"
#include "platform/errortext.h"
#include "platform/programlog.h"

namespace valdrin::data {

namespace {

// Fallbacks for workstationFont, used when the entry is absent or its size is not positive.
const QString kDefaultFontName = QStringLiteral("MS Sans Serif");
constexpr int kDefaultFontSize = 8;

QString name(const char* prefix, const char* suffix)
{
    return QString::fromLatin1(prefix) + QString::fromLatin1(suffix);
}

} // namespace

AppSettings::AppSettings(WorkstationSettings& workstation, SharedValues* shared)
    : m_ws(workstation)
    , m_shared(shared)
{
}

// m_shared is set first, so an owned store that is no longer in use can be destroyed safely.
// Passing the owned store's own pointer keeps it alive.
void AppSettings::setSharedValues(SharedValues* shared)
{
    m_shared = shared;
    if (m_ownShared && m_ownShared.get() != shared)
        m_ownShared.reset();
}

// Any store owned before is destroyed when the new unique_ptr replaces it.
void AppSettings::connectShared(fb::Attachment& database, int currentUser)
{
    m_ownShared = std::make_unique<SharedValues>(database, currentUser);
    m_shared = m_ownShared.get();
}

// The pointer is cleared before the store is destroyed, so no call can reach a store that is being
// torn down.
void AppSettings::disconnectShared()
{
    m_shared = nullptr;
    m_ownShared.reset();
}

void AppSettings::setCurrentUser(int id)
{
    if (m_shared)
        m_shared->setCurrentUser(id);
}

bool AppSettings::save()
{
    return m_ws.save();
}

// The result reports only the list save. The placement is written whatever that save returned.
bool AppSettings::save(const WindowPlacement& mainWindow)
{
    const bool ok = m_ws.save();
    m_ws.savePlacement(mainWindow);
    return ok;
}

int AppSettings::dataLoadMode() const
{
    // For example, a stored 5 or -1 gives 2, and a stored 3 is kept.
    const int mode = m_ws.readInt(QStringLiteral("DataLoadMode"), 2);
    return mode >= 0 && mode <= 3 ? mode : 2;
}

bool AppSettings::showRecordId() const
{
    // An absent entry counts as on; a present one is read as a flag.
    return !exists(QStringLiteral("ShowRecordId")) || readFlag(QStringLiteral("ShowRecordId"));
}

bool AppSettings::infoPanelDisabled() const
{
    return exists(QStringLiteral("DisableInfoPanel")) &&
           WorkstationSettings::toStoredText(read(QStringLiteral("DisableInfoPanel"))) == QLatin1String("1");
}

QString AppSettings::markDatesAfter() const
{
    return WorkstationSettings::toStoredText(read(QStringLiteral("MarkDatesAfter"), QString()));
}

QFont AppSettings::workstationFont(const char* prefix) const
{
    QFont font;
    font.setFamily(read(name(prefix, "FontName"), kDefaultFontName).toString());
    const int size = m_ws.readInt(name(prefix, "FontSize"), kDefaultFontSize);
    // A stored size of zero or less reads as 8.
    font.setPointSize(size > 0 ? size : kDefaultFontSize);
    return font;
}

void AppSettings::setWorkstationFont(const char* prefix, const QFont& font)
{
    write(name(prefix, "FontName"), font.family());
    // When pointSize is not positive, the rounded pointSizeF is stored instead. If that is also
    // not positive, workstationFont later reads it back as 8.
    const int size = font.pointSize() > 0 ? font.pointSize() : qRound(font.pointSizeF());
    write(name(prefix, "FontSize"), size);
}

// ---------------------------------------------------------------------------------------------

QVariant AppSettings::readShared(const QString& key, const QVariant& defaultValue)
{
    return m_shared ? m_shared->read(key, defaultValue) : defaultValue;
}

QVariant AppSettings::readSharedOrDefault(const QString& key)
{
    // An unknown key keeps an invalid default.
    QVariant def;
    // The catalogue's default for this key is invalid, so the value is computed each time as
    // today's year minus 2000. defaultChanceryYear adds 2000 back, which turns an absent row into
    // the current year.
    if (key == QLatin1String("KKDefaultYear"))
        def = Clock::today().year() - 2000;
    else if (const SharedKey* k = sharedKey(key))
        def = k->defaultValue;
    return readShared(key, def);
}

bool AppSettings::writeShared(const QString& key, SharedScope scope, const QVariant& value)
{
    return m_shared && m_shared->write(key, scope, value);
}

bool AppSettings::sharedExists(const QString& key, SharedScope scope)
{
    return m_shared && m_shared->exists(key, scope);
}

bool AppSettings::writeWhereShared(const QString& key, const QVariant& value)
{
    return m_shared && m_shared->writeWhereShared(key, value);
}

QFont AppSettings::readFont(const QString& key)
{
    // With no store, the result is whatever FontText makes of empty text.
    return m_shared ? m_shared->readFont(key) : FontText::parse(QString()).toFont();
}

void AppSettings::writeFont(const QString& key, const QFont& font)
{
    if (m_shared)
        m_shared->writeFont(key, font);
}

bool AppSettings::readSharedFlag(const QString& key, bool defaultValue)
{
    const QVariant v = readShared(key, defaultValue);
    if (v.metaType().id() == QMetaType::QString) {
        bool ok = false;
        const int n = v.toString().trimmed().toInt(&ok);
        return ok ? n != 0 : defaultValue;
    }
    return v.toDouble() != 0;
}

QVariant AppSettings::setting(const QString& name, const QVariant& defaultValue)
{
    // Only names in the catalogue go to the shared store. A caller's valid default takes
    // precedence over the catalogue default.
    if (sharedKey(name))
        return defaultValue.isValid() ? readShared(name, defaultValue) : readSharedOrDefault(name);
    return read(name, defaultValue);
}

QString AppSettings::namesPattern()
{
    return readShared(QStringLiteral("DisplayNames"), patterns::DefaultNamesPattern).toString();
}

int AppSettings::defaultChanceryYear()
{
    return 2000 + readSharedOrDefault(QStringLiteral("KKDefaultYear")).toInt();
}

bool AppSettings::rebuildPersonNames(const QString& pattern, QString* error)
{
    // Fails before touching SQL, so without a connection nothing is logged or executed.
    if (!m_shared) {
        if (error)
            *error = QStringLiteral("Brak połączenia z bazą danych.");
        return false;
    }
    const sql::Statement s = patterns::personNamesUpdate(pattern);
    ProgramLog::add(s.logText());
    fb::Transaction& tr = m_shared->transaction();
    try {
        tr.ensureStarted();
        fb::Statement st(m_shared->database(), tr, s.sql);
        // Parameters are bound in the order personNamesUpdate appended them, which matches the
        // order of the "?" marks.
        for (int i = 0; i < s.params.size(); ++i)
            st.setParam(i, s.params[i].value);
        st.execute();
        // The retaining commit keeps the shared store's transaction open for its later reads and
        // writes.
        tr.commitRetaining();
        return true;
    } catch (const std::exception& e) {
        const QString reason = errorText(e);
        ProgramLog::add(QStringLiteral("ROLLBACK: odbudowa imion osób nie powiodła się: ") + reason);
        // A failure during rollback is swallowed, so the caller receives the reason of the
        // original error.
        try {
            tr.rollbackRetaining();
        } catch (const std::exception&) {
        }
        if (error)
            *error = reason;
        return false;
    }
}

// Returns an empty list without a store. SQL errors are not caught here and propagate to the
// caller.
QList<QPair<int, QString>> AppSettings::religiousStatuses()
{
    QList<QPair<int, QString>> out;
    if (!m_shared)
        return out;
    const QString text = QStringLiteral("SELECT Id, Nazwa FROM StatusyZakonne ORDER BY Nazwa");
    ProgramLog::add(text);
    fb::Transaction& tr = m_shared->transaction();
    tr.ensureStarted();
    fb::Statement st(m_shared->database(), tr, text);
    st.open();
    while (st.fetch())
        out.append({st.value(0).toInt(), st.value(1).toString()});
    return out;
}

// ---------------------------------------------------------------------------------------------

const QStringList& AppSettings::statusStageKeys()
{
    // Built once at first call. The order matters, because sharedKeys appends these keys in this
    // same order.
    static const QStringList keys{
        QStringLiteral("Kandydatura"),       QStringLiteral("Postulat"),       QStringLiteral("Nowicjat"),
        QStringLiteral("Pierwsza profesja"), QStringLiteral("Probacja"),       QStringLiteral("Profesja wieczysta"),
        QStringLiteral("Lektorat"),          QStringLiteral("Akolitat"),       QStringLiteral("Diakonat"),
        QStringLiteral("Kapłaństwo"),        QStringLiteral("Sakra Biskupia"), QStringLiteral("Kardynalat"),
    };
    return keys;
}

const QList<QPair<QString, QString>>& AppSettings::captionKeys()
{
    static const QList<QPair<QString, QString>> keys{
        {QStringLiteral("KandydaturaWychowawczyni"), QStringLiteral("Wychowawca")},
        {QStringLiteral("MistrzNowicjatu"), QStringLiteral("Mistrz nowicjatu")},
        {QStringLiteral("PierwszaProfSzafarz"), QStringLiteral("Szafarz")},
        {QStringLiteral("PierwszaProfProwincjal"), QStringLiteral("Prowincjał")},
        {QStringLiteral("ProbacjaSzafarz"), QStringLiteral("Szafarz")},
        {QStringLiteral("ProfesjaWieczSzafarz"), QStringLiteral("Szafarz")},
        {QStringLiteral("ProfesjaWieczProwincjal"), QStringLiteral("Prowincjał")},
        {QStringLiteral("IndCechaSlo1"), QStringLiteral("Cecha indywidualna - słownik 1")},
        {QStringLiteral("IndCechaSlo2"), QStringLiteral("Cecha indywidualna - słownik 2")},
        {QStringLiteral("IndCechaSlo3"), QStringLiteral("Cecha indywidualna - słownik 3")},
        {QStringLiteral("CechaText1"), QStringLiteral("Cecha indywidualna - tekst 1")},
        {QStringLiteral("CechaText2"), QStringLiteral("Cecha indywidualna - tekst 2")},
        {QStringLiteral("CechaText3"), QStringLiteral("Cecha indywidualna - tekst 3")},
        {QStringLiteral("CechaMemo"), QStringLiteral("Cecha indywidualna - długi tekst")},
    };
    return keys;
}

const QList<SharedKey>& AppSettings::sharedKeys()
{
    // Built once by a lambda, so sharedKey can return pointers into a list that lives for the
    // whole program.
    static const QList<SharedKey> keys = [] {
        const SharedScope all = SharedScope::AllUsers;
        const SharedScope def = SharedScope::Default;
        QList<SharedKey> k{
            {QStringLiteral("DisplayNames"), all, patterns::DefaultNamesPattern},
            {QStringLiteral("Adres1"), all, QString()},
            {QStringLiteral("Adres2"), all, QString()},
            {QStringLiteral("Telefon"), all, QString()},
            {QStringLiteral("Fax"), all, QString()},
            {QStringLiteral("e-mail"), all, QString()},
            {QStringLiteral("www"), all, QString()},
            {QStringLiteral("ApllyChangeConventStat"), def, 0},
        };
        // Each stage key defaults to -1 and is written with the Default scope.
        for (const QString& stage : statusStageKeys())
            k.append({stage, def, -1});
        // Each caption key defaults to its own caption text.
        for (const auto& [key, caption] : captionKeys())
            k.append({key, def, caption});
        k << SharedKey{QStringLiteral("SelfNrBySignature"), all, 1}
          << SharedKey{QStringLiteral("KKDefaultYear"), all, QVariant()} // the current year's offset
          << SharedKey{QStringLiteral("ShowOldKK"), all, false}
          << SharedKey{QStringLiteral("OznWatku"), all, patterns::DefaultMarkingPattern};
        for (const char* key :
             {"OznAdresat", "OznAdres1", "OznAdres2", "OznTemat", "OznNaglowek", "OznRok", "OznSygnatura", "OznNumer"})
            k.append({QString::fromLatin1(key), all, true});
        for (const char* key : {"OznNrSprawy", "OznNrAkt", "OznAll"})
            k.append({QString::fromLatin1(key), all, false});
        k << SharedKey{QStringLiteral("AutoPrintArea"), def, QStringLiteral("1")}
          << SharedKey{QStringLiteral("PrintKind"), def, QStringLiteral("0")}
          << SharedKey{QStringLiteral("PreviewKind"), def, QStringLiteral("0")};
        return k;
    }();
    return keys;
}

// Linear search; the first entry with an exactly equal key wins. Null for names outside the
// catalogue, which setting() uses to route a name to the workstation list.
const SharedKey* AppSettings::sharedKey(const QString& key)
{
    for (const SharedKey& k : sharedKeys())
        if (k.key == key)
            return &k;
    return nullptr;
}

QList<int> AppSettings::chanceryYears(int storedYear)
{
    // The list only extends upward. A storedYear before next year, including the default 0, leaves
    // the range ending at today's year + 1.
    const int last = qMax(Clock::today().year() + 1, storedYear);
    QList<int> years;
    for (int y = 2000; y <= last; ++y)
        years << y;
    return years;
}

} // namespace valdrin::data
