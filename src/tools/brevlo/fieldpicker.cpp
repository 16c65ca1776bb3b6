/*
 * Reads the field picker's command line and the module, object and field descriptions from the
 * database, and formats the label texts that a template receives. parseArguments starts from the
 * defaults and lets each switch override them. Catalogue::load reads the objects first, then
 * attaches the fields to them, and last looks up each module's report name. The lookups in that
 * last step can only find objects that were already read. After loading, find, objectReportName
 * and fields answer by object name from memory.
 */
#include "tools/brevlo/fieldpicker.h"

#include "fb/statement.h"
#include "fb/transaction.h"

namespace valdrin::data::FieldPicker {

namespace {

constexpr int kMaxValue = 100;

QString valueOf(const QString& argument, qsizetype prefixLength)
{
    // The value is cut to 100 characters before the quotes are checked, so a pair of quotes is
    // dropped only when both lie within that cut.
    QString v = argument.mid(prefixLength, kMaxValue);
    if (v.size() >= 2 && v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"')))
        v = v.mid(1, v.size() - 2);
    return v;
}

} // namespace

Arguments parseArguments(const QStringList& arguments, const QString& defaultUser, const QString& defaultPassword)
{
    Arguments a;
    a.user = defaultUser;
    a.password = defaultPassword;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        // A switch given twice keeps its last value; the first argument, the program's own path,
        // is still tested against the switches but is never reported.
        if (arg.startsWith(QLatin1String("/db=")))
            a.database = valueOf(arg, 4);
        else if (arg.startsWith(QLatin1String("/user=")))
            a.user = valueOf(arg, 6);
        else if (arg.startsWith(QLatin1String("/pass=")))
            a.password = valueOf(arg, 6);
        else if (arg.startsWith(QLatin1String("/?")))
            a.usage = true;
        else if (i > 0)
            a.unrecognised << arg;
    }
    // A password default that is empty therefore forces the usage screen unless "/pass=" is given.
    if (a.database.isEmpty() || a.user.isEmpty() || a.password.isEmpty())
        a.usage = true;
    return a;
}

QStringList usageLines()
{
    return {QStringLiteral("Asystent Tworzenia Raportow - wersja 1.0"),
            QString(),
            QStringLiteral("> brevlo /db=baza.gdb [/user=login] [/pass=haslo] [/q]"),
            QString(),
            QStringLiteral("Parametry:"),
            QStringLiteral("  /db=baza.gdb - sciezka do pliku bazy danych"),
            QStringLiteral("  /user=login - nazwa uzytkownika bazy danych"),
            QStringLiteral("  /pass=haslo - haslo uzytkownika bazy danych"),
            QStringLiteral("  /? - wyswietla ekran pomocy"),
            QString()};
}

QString unrecognisedText(const QString& argument)
{
    return QStringLiteral("Nierozpoznany parametr: ") + argument;
}

void Catalogue::load(fb::Attachment& attachment)
{
    m_modules.clear();
    m_objects.clear();
    // Each statement sits in its own block, so it is closed before the next one opens and before
    // the rollback; the rollback only ends the read-only transaction.
    fb::Transaction tr(attachment, fb::TransactionOptions{.readOnly = true});
    {
        fb::Statement st(attachment, tr,
                         QStringLiteral("SELECT NAZWAOBIEKTU, NAZWARAPORT FROM QRN$OBIEKTY ORDER BY NAZWAOBIEKTU"));
        st.open();
        while (st.fetch())
            m_objects.append({st.value(0).toString().trimmed(), st.value(1).toString().trimmed(), {}});
    }
    {
        fb::Statement st(attachment, tr,
                         QStringLiteral("SELECT NAZWAOBIEKTU, NAZWARAPORT, OBIEKTPODRZEDNY FROM QRN$POLA "
                                        "ORDER BY NAZWAOBIEKTU, NAZWAPOLA"));
        st.open();
        while (st.fetch()) {
            const QString object = st.value(0).toString().trimmed();
            // A field goes to the first object of that name, compared without regard to case;
            // fields of an object missing from QRN$OBIEKTY are dropped. Each row scans the whole
            // object list.
            for (Object& o : m_objects)
                if (o.name.compare(object, Qt::CaseInsensitive) == 0) {
                    o.fields.append({st.value(1).toString().trimmed(), st.value(2).toString().trimmed()});
                    break;
                }
        }
    }
    {
        fb::Statement st(attachment, tr, QStringLiteral("SELECT NAZWA, TABELA FROM MODULY ORDER BY ID"));
        st.open();
        while (st.fetch()) {
            Module m;
            m.name = st.value(0).toString();
            m.table = st.value(1).toString().trimmed();
            // All objects are loaded by now, so the lookup can find the table's description; the
            // module name is kept untrimmed and the table name is trimmed.
            m.reportName = objectReportName(m.table);
            m_modules.append(m);
        }
    }
    tr.rollback();
}

const Catalogue::Object* Catalogue::find(const QString& object) const
{
    for (const Object& o : m_objects)
        if (!object.isEmpty() && o.name.compare(object, Qt::CaseInsensitive) == 0)
            return &o;
    return nullptr;
}

QString Catalogue::objectReportName(const QString& object) const
{
    const Object* o = find(object);
    return o ? o->reportName : QString();
}

QList<Field> Catalogue::fields(const QString& object) const
{
    const Object* o = find(object);
    return o ? o->fields : QList<Field>{};
}

QString sectionText(const QString& table)
{
    return QStringLiteral("[Skanuj; Tabela=") + table + QLatin1Char(']');
}

QString sectionSkeleton(const QString& sectionText)
{
    const QString crlf = QStringLiteral("\r\n");
    return sectionText + crlf + QStringLiteral("(nagłówek tabeli)") + crlf + QStringLiteral("[Dane]") + crlf +
           QStringLiteral("(pola tabeli lub kolejne sekcje skanuj)") + crlf + QStringLiteral("[Stopka]") + crlf +
           QStringLiteral("(stopka tabeli)") + crlf + QStringLiteral("[Koniec]") + crlf;
}

QString fieldLabel(const QString& moduleReportName, const QStringList& path)
{
    // Example: "Osoby" with the path ["Adres", "Miasto"] gives "[Osoby.Adres.Miasto]", and an
    // empty path gives "[Osoby]".
    QString label = QLatin1Char('[') + moduleReportName;
    for (const QString& part : path)
        label += QLatin1Char('.') + part;
    return label + QLatin1Char(']');
}

} // namespace valdrin::data::FieldPicker
