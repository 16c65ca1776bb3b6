/*
 * Exercises TReportsData against a seeded schema database: filling RTF and spreadsheet templates
 * with labels, sections, sums and parameters, cancelling a print, and refusing definition SQL that
 * writes or reads beyond the register. initTestCase builds the shared state once: a temporary
 * home, workstation settings, a fixed clock, the database, shared settings and the TReportsData
 * object. cleanupTestCase tears this down in reverse. Every print follows one order: PrepareReport
 * with a definition id and current card, then setCards, then fillRtf or fillSpreadsheet, then
 * CloseOpenedDatasets. init clears the callbacks between test functions.
 */
#include "dataset/dataset.h"
#include "fb/statement.h"
#include "platform/clock.h"
#include "platform/codec1250.h"
#include "platform/messages.h"
#include "platform/settings.h"
#include "register/tdane.h"
#include "reports/reportsdata.h"
#include "reports/xlsxfiller.h"
#include "rtftext.h"
#include "xlsxparts.h"
#include "settings/appsettings.h"
#include "support/schemadb.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QXmlStreamReader>
#include <QtTest>

using namespace valdrin;
using namespace valdrin::reports;

namespace {

// Opens the outer RTF group that document() closes, and declares the code page that escaped()
// encodes to.
const QByteArray Header =
    "{\\rtf1\\ansi\\ansicpg1250\\deff0{\\fonttbl{\\f0\\froman\\fcharset238 Times New Roman;}}\r\n";

// Template text as a word processor writes it: letters outside ASCII as Windows-1250 escapes.
QByteArray escaped(const QByteArray& utf8)
{
    QByteArray text;
    for (const char c : toWin1250(QString::fromUtf8(utf8))) {
        // After conversion to Windows-1250, ASCII bytes pass through unchanged. Every other byte
        // becomes a backslash-quote escape with two lower-case hex digits; bytes of 128 and up
        // always give two digits, e.g. 0xAF becomes \'af.
        if (uchar(c) < 128)
            text += c;
        else
            text += "\\'" + QByteArray::number(uchar(c), 16);
    }
    return text;
}
// Each call makes one paragraph, so each call shows up as one line of the plain-text result.
QByteArray para(const QByteArray& utf8)
{
    return "{\\insrsid1 " + escaped(utf8) + "}{\\insrsid1 \\par }";
}
// The body follows a plain paragraph reset in font 0, and the final brace closes the group that
// Header opened.
QByteArray document(const QByteArray& body)
{
    return Header + "\\pard\\plain \\f0 " + body + "\r\n}";
}

} // namespace

class TestReportsData : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;
    std::unique_ptr<WorkstationSettings> m_ws;
    std::unique_ptr<data::AppSettings> m_settings;
    std::unique_ptr<test::SchemaDatabase> m_db;
    std::unique_ptr<data::TDane> m_dane;
    std::unique_ptr<TReportsData> m_reports;
    std::unique_ptr<ScriptedMessages> m_msgs;
    // Numbers the template files, so every print reads a template file of its own.
    int m_templates = 0;

    // Runs in TDane's current transaction and does not commit. Callers commit seed data, or roll
    // back rows that must not outlive a test.
    void run(const QString& sql)
    {
        fb::Statement st(m_dane->database(), m_dane->transaction(), sql);
        st.execute();
    }

    QString writeTemplate(const QByteArray& body)
    {
        const QString path = m_home.filePath(QStringLiteral("szablon%1.rtf").arg(++m_templates));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write a template");
        f.write(document(body));
        return path;
    }

    // Fills `body` for the persons `ids` and returns the result as plain text.
    QString print(const QByteArray& body, const QList<qint64>& ids, qint64 report = 0)
    {
        // Report 0 prints without a definition. The first id becomes the current card, or 0 for an
        // empty list. A refused PrepareReport and an empty path from fillRtf both read as
        // cancelled. If fillRtf throws, the CloseOpenedDatasets call below is skipped, which is
        // why tests expecting an exception call it themselves.
        if (!m_reports->PrepareReport(report, ids.isEmpty() ? 0 : ids.first()))
            return QStringLiteral("<cancelled>");
        m_reports->setCards(13, QStringLiteral("Osoby"), ids);
        const QString out = m_reports->fillRtf(writeTemplate(body), m_home.filePath(QStringLiteral("wynik.rtf")));
        m_reports->CloseOpenedDatasets();
        if (out.isEmpty())
            return QStringLiteral("<cancelled>");
        QFile f(out);
        if (!f.open(QIODevice::ReadOnly))
            return QStringLiteral("<no file>");
        return rtftest::plainText(f.readAll());
    }

    qint64 addReport(const QString& sql, const QString& sql2 = QString())
    {
        // The static counter keeps ids unique across all test functions and data rows, because
        // committed definitions stay in the database. An empty sql2 is stored as NULL.
        static qint64 id = 100;
        ++id;
        fb::Statement st(
            m_dane->database(), m_dane->transaction(),
            QStringLiteral("INSERT INTO Raporty (Id, Tytul, Plik, IndTyp, IndModul, IndWypelnianie, SQL, SQL2) "
                           "VALUES (?, ?, 'x.rtf', 2, 13, 0, ?, ?)"));
        st.setParams({id, QStringLiteral("Raport %1").arg(id), sql, sql2.isEmpty() ? QVariant() : QVariant(sql2)});
        st.execute();
        return id;
    }

    void addParameter(qint64 report, const QString& name, int kind, const QString& def, const QString& sql = QString())
    {
        // Uses the same scheme as addReport, counting from 501 upward. An empty sql is stored as
        // NULL, which is the case for every parameter kind that has no query.
        static qint64 id = 500;
        fb::Statement st(
            m_dane->database(), m_dane->transaction(),
            QStringLiteral(
                "INSERT INTO Parametry (Id, IndRaport, Nazwa, IndTyp, WartoscDomyslna, SQL) VALUES (?, ?, ?, ?, ?, ?)"));
        st.setParams({++id, report, name, kind, def, sql.isEmpty() ? QVariant() : QVariant(sql)});
        st.execute();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // Set first, so code that reads VALDRIN_HOME sees the temporary directory.
        qputenv("VALDRIN_HOME", m_home.path().toUtf8());
        m_ws = std::make_unique<WorkstationSettings>(
            WorkstationSettings::Files{m_home.filePath(QStringLiteral("user.ini")), {}});
        WorkstationSettings::setInstance(m_ws.get());
        // The fixed instant drives every date derived at print time. It gives the age 44 for a
        // birth on 1980-01-01, the default date 15-07-2024, and the [Data] label.
        Clock::setFixed(QDateTime(QDate(2024, 7, 15), QTime(10, 30)));
        m_db = std::make_unique<test::SchemaDatabase>();
        QVERIFY2(m_db->isValid(), qPrintable(m_db->errorString()));
        m_dane = std::make_unique<data::TDane>();
        data::TDane::setInstance(m_dane.get());
        m_dane->setConnectionParams(m_db->params());
        m_dane->connect(true);
        // Seed data: person 1 has a full birth date and belongs to house 1. Person 2 has a
        // year-only birth date and house -1, which matches no row. Person 3 has no birth date.
        // Person 1 gets two certificates, person 2 none, person 3 three.
        run("INSERT INTO DomyZakonne (Id, Nazwa, Archiwum) VALUES (1, 'Dom A', 'F')");
        run("INSERT INTO Osoby (Id, Nazwisko, Imiona, IndDomZakonny, DataUrodzenia, Zmarl, Archiwum) "
            "VALUES (1, 'Nowak', 'Jan', 1, '19800101', 'F', 'F')");
        run("INSERT INTO Osoby (Id, Nazwisko, Imiona, IndDomZakonny, DataUrodzenia, Zmarl, Archiwum) "
            "VALUES (2, 'Żółkiewska', 'Anna', -1, '1990    ', 'F', 'F')");
        run("INSERT INTO Osoby (Id, Nazwisko, Imiona, IndDomZakonny, Zmarl, Archiwum) VALUES (3, 'Kos', 'Piotr', 1, 'F', 'F')");
        run("INSERT INTO Certyfikaty (Id, IndOsoba, Nazwa, Data) VALUES (1, 1, 'Prawo jazdy', '2001-01-01')");
        run("INSERT INTO Certyfikaty (Id, IndOsoba, Nazwa, Data) VALUES (2, 1, 'Ratownik', '2002-01-01')");
        run("INSERT INTO Certyfikaty (Id, IndOsoba, Nazwa, Data) VALUES (3, 3, 'Spawacz', '2003-01-01')");
        run("INSERT INTO Certyfikaty (Id, IndOsoba, Nazwa, Data) VALUES (4, 3, 'Kucharz', '2004-01-01')");
        run("INSERT INTO Certyfikaty (Id, IndOsoba, Nazwa, Data) VALUES (5, 3, 'Elektryk', '2005-01-01')");
        // Committed, so rollbacks inside single tests cannot remove the seed data.
        m_dane->commit(true);
        m_settings = std::make_unique<data::AppSettings>(*m_ws);
        m_settings->connectShared(m_dane->database(), 0);
        // These shared values feed the [Nazwa] and [Adres 2] labels.
        QVERIFY(m_settings->writeShared(QStringLiteral("Nazwa"), data::SharedScope::AllUsers,
                                        QStringLiteral("Zgromadzenie Braci")));
        QVERIFY(m_settings->writeShared(QStringLiteral("Adres2"), data::SharedScope::AllUsers,
                                        QStringLiteral("30-001 Kraków")));
        // Built last, because it takes the data module and the shared settings.
        m_reports = std::make_unique<TReportsData>(*m_dane, m_settings.get());
        m_reports->loadTranslator();
    }

    void cleanupTestCase()
    {
        // Reverse of setup: the report object goes before the settings and the connection it uses.
        m_reports.reset();
        m_settings->disconnectShared();
        m_dane->disconnect();
        Clock::reset();
    }

    void init()
    {
        // A fresh message script per test, so texts() lists only what this test showed. The
        // callbacks are reset because earlier lambdas capture locals of finished tests by
        // reference.
        m_msgs = std::make_unique<ScriptedMessages>();
        m_reports->progress = nullptr;
        m_reports->askParameters = nullptr;
        m_reports->askValue = nullptr;
    }

    // Each person gets their own certificates in a detail section, whichever cards are printed.
    void detailSectionPerCard_data()
    {
        // Cards print in the order given, not in database order, so the selected row puts Kos
        // first.
        QTest::addColumn<QList<qint64>>("ids");
        QTest::addColumn<QString>("expected");
        QTest::newRow("all")
            << QList<qint64>{1, 2, 3}
            << "Nowak:\n- Prawo jazdy\n- Ratownik\nŻółkiewska:\nKos:\n- Spawacz\n- Kucharz\n- Elektryk\nKoniec.\n";
        QTest::newRow("selected")
            << QList<qint64>{3, 1}
            << "Kos:\n- Spawacz\n- Kucharz\n- Elektryk\nNowak:\n- Prawo jazdy\n- Ratownik\nKoniec.\n";
        QTest::newRow("current") << QList<qint64>{2} << "Żółkiewska:\nKoniec.\n";
    }
    void detailSectionPerCard()
    {
        QFETCH(QList<qint64>, ids);
        QFETCH(QString, expected);
        // The outer section runs over the cards and the inner one over the current card's
        // certificates. Person 2 has none, so only the surname line appears.
        const QByteArray body = para("[Skanuj; Tabela=Osoby]") + para("[Osoby.Nazwisko]:") +
                                para("[Skanuj; Tabela=Certyfikaty]") + para("- [Certyfikaty.Nazwa]") +
                                para("[Koniec]") + para("[Koniec]") + para("Koniec.");
        QList<QPair<int, int>> steps;
        // Records each progress call; returning true lets the print go on.
        m_reports->progress = [&steps](int position, int maximum) {
            steps << qMakePair(position, maximum);
            return true;
        };
        QCOMPARE(print(body, ids), expected);
        // There is one progress call per card, and the last one is (count, count).
        QCOMPARE(steps.size(), ids.size());
        QCOMPARE(steps.last(), qMakePair(int(ids.size()), int(ids.size())));
        // The datasets the print opened are closed again.
        QVERIFY(!m_dane->dataSet(QStringLiteral("Certyfikaty1"))->isActive());
    }

    void cancelLeavesNoDocument()
    {
        const QByteArray body = para("[Skanuj; Tabela=Osoby]") + para("[Osoby.Nazwisko]") + para("[Koniec]");
        // The callback continues at position 1 and refuses at 2, which stops the three-card print
        // after the first card. The output file must then be absent, even though earlier prints in
        // this run wrote to the same path.
        m_reports->progress = [](int position, int) { return position < 2; };
        QCOMPARE(print(body, {1, 2, 3}), QStringLiteral("<cancelled>"));
        QVERIFY(!QFile::exists(m_home.filePath(QStringLiteral("wynik.rtf"))));
    }

    // "Anuluj" stops a statement while the server runs it: a definition's query, the detail query or
    // a parameter's query that would run for minutes. No document is left and the connection stays
    // usable (no cancel left over for the next statement).
    void cancelStopsARunningStatement_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("sql2");
        QTest::addColumn<QString>("parameterSql");
        QTest::newRow("main query") << "SELECT X FROM P_WOLNA" << QString() << QString();
        QTest::newRow("detail query") << "SELECT Id FROM Osoby WHERE Id = 1"
                                      << "SELECT X FROM P_WOLNA WHERE X <> :Id" << QString();
        QTest::newRow("parameter query") << QString() << QString() << "SELECT X FROM P_WOLNA";
    }
    void cancelStopsARunningStatement()
    {
        QFETCH(QString, sql);
        QFETCH(QString, sql2);
        QFETCH(QString, parameterSql);
        // The procedure and grant are made once for all data rows; the static flag outlives each
        // row.
        static bool created = false;
        if (!created) {
            // Counts for minutes before its only row.
            run("CREATE PROCEDURE P_WOLNA RETURNS (X BIGINT) AS DECLARE I BIGINT = 0; BEGIN "
                "WHILE (I < 4000000000) DO I = I + 1; X = I; SUSPEND; END");
            m_dane->commit(true);
            // Forms run as the print account: it may run this one as it may the schema's own.
            run(QStringLiteral("GRANT EXECUTE ON PROCEDURE P_WOLNA TO USER %1")
                    .arg(m_dane->scalarValue(QStringLiteral("SELECT Login FROM KontoWydrukow")).toString().trimmed()));
            m_dane->commit(true);
            created = true;
        }
        const qint64 report = addReport(sql, sql2);
        if (!parameterSql.isEmpty())
            addParameter(report, QStringLiteral("P"), 0, QString(), parameterSql);
        m_dane->commit(true);
        // Removed first, so the existence check below concerns this run only.
        QFile::remove(m_home.filePath(QStringLiteral("wynik.rtf")));
        // The timer fires from the event loop after 300 ms. cancel() is therefore reached only if
        // the print keeps handling events while the server runs the statement.
        QTimer::singleShot(300, this, [this] { m_reports->cancel(); });
        // One body serves all three rows: master and detail sections for the definition's queries,
        // and [?P] for the parameter query.
        const QByteArray body = para("[Skanuj; Tabela=MasterQuery]") + para("[MasterQuery.X]") +
                                para("[Skanuj; Tabela=SlaveQuery]") + para("[SlaveQuery.X]") + para("[Koniec]") +
                                para("[Koniec]") + para("[?P]");
        QCOMPARE(print(body, {1}, report), QStringLiteral("<cancelled>"));
        QVERIFY(!QFile::exists(m_home.filePath(QStringLiteral("wynik.rtf"))));
        // A cancel shows no message.
        QCOMPARE(m_msgs->texts(), QStringList());
        // The next statements of the connection run.
        QCOMPARE(m_dane->scalarValue(QStringLiteral("SELECT COUNT(*) FROM Osoby")).toInt(), 3);
        QCOMPARE(print(para("[Osoby.Nazwisko]"), {1}), QStringLiteral("Nowak\n"));
    }

    void labels_data()
    {
        // Each row prints one label for one person. The age rows trace 2024 − 1980 = 44, and 2024
        // − 1990 = 34 for person 2's year-only date.
        QTest::addColumn<QByteArray>("label");
        QTest::addColumn<qint64>("person");
        QTest::addColumn<QString>("expected");
        QTest::newRow("field") << QByteArray("[Osoby.Nazwisko]") << qint64(1) << "Nowak";
        QTest::newRow("translated field") << QByteArray("[Osoby.Data urodzenia]") << qint64(1) << "01/01/1980";
        QTest::newRow("prefix and suffix")
            << QByteArray("[Osoby.Nazwisko; Prefiks=Pan; Sufiks=!]") << qint64(1) << "Pan Nowak !";
        // The prefix is dropped together with an empty value, leaving only the brackets.
        QTest::newRow("prefix on empty value") << QByteArray("<[Osoby.DataUrOjca; Prefiks=ur.]>") << qint64(1) << "<>";
        QTest::newRow("age") << QByteArray("[Osoby.DataUrodzenia; Format=wiek]") << qint64(1) << "44";
        QTest::newRow("age of a partial date") << QByteArray("[Osoby.DataUrodzenia; Format=wiek]") << qint64(2) << "34";
        QTest::newRow("date format") << QByteArray("[Osoby.DataUrodzenia; Format=d mmmm yyyy]") << qint64(1)
                                     << "1 stycznia 1980";
        QTest::newRow("empty date") << QByteArray("<[Osoby.DataUrodzenia]>") << qint64(3) << "<>";
        QTest::newRow("empty date text") << QByteArray("[Osoby.DataUrodzenia; PustaData=brak danych]") << qint64(3)
                                         << "brak danych";
        QTest::newRow("empty value") << QByteArray("[Osoby.DataSmierciOjca; Pusty=-]") << qint64(1) << "-";
        QTest::newRow("institution") << QByteArray("[Nazwa], [Adres 2]") << qint64(1)
                                     << "Zgromadzenie Braci, 30-001 Kraków";
        // Spacje writes three spaces per unit of the field's value, so Id 2 gives six.
        QTest::newRow("spaces") << QByteArray("<[Spacje; Pole=Osoby.Id]>") << qint64(2) << "<      >";
        QTest::newRow("masculine form") << QByteArray("[Forma; Męska=syn; Żeńska=córka; Pole=Osoby.Imiona]")
                                        << qint64(1) << "syn";
        QTest::newRow("feminine form") << QByteArray("[Forma; Męska=syn; Żeńska=córka; Pole=Osoby.Imiona]") << qint64(2)
                                       << "córka";
        QTest::newRow("reference") << QByteArray("[Osoby.Dom zakonny.Nazwa]") << qint64(1) << "Dom A";
        // Person 2's house -1 matches no row, so the reference prints nothing.
        QTest::newRow("reference to none") << QByteArray("<[Osoby.Dom zakonny.Nazwa]>") << qint64(2) << "<>";
        QTest::newRow("unknown label") << QByteArray("<[Nieznana]>") << qint64(1) << "<>";
    }
    void labels()
    {
        QFETCH(QByteArray, label);
        QFETCH(qint64, person);
        QFETCH(QString, expected);
        // Each template paragraph ends with a newline in the plain text.
        QCOMPARE(print(para(label), {person}), expected + u'\n');
    }

    void spacesAreCapped()
    {
        run("INSERT INTO Osoby (Id, Nazwisko, Zmarl, Archiwum) VALUES (2000000, 'Duży', 'F', 'F')");
        run("INSERT INTO Osoby (Id, Nazwisko, Zmarl, Archiwum) VALUES (-5, 'Ujemny', 'F', 'F')");
        // Id 2000000 is clamped to 3 * MaxRepeat spaces, and a negative Id gives none.
        const QString out = print(para("<[Spacje; Pole=Osoby.Id]>"), {2000000});
        QCOMPARE(out, u'<' + QString(3 * TReportsData::MaxRepeat, u' ') + QStringLiteral(">\n"));
        QCOMPARE(print(para("<[Spacje; Pole=Osoby.Id]>"), {-5}), QStringLiteral("<>\n"));
        // Rolls back the two extra persons, so later tests still see three.
        m_dane->rollback(true);
    }

    void breaksFollowTheRecordNumber()
    {
        const QByteArray body =
            para("[Skanuj; Tabela=Osoby]") + para("[Osoby.Nazwisko][Odstęp; Rekord=2; Ilość=3]") + para("[Koniec]");
        // Rekord=2; Ilość=3 adds three empty lines after the second card only, so Żółkiewska's
        // line is followed by three blank ones.
        QCOMPARE(print(body, {1, 2, 3}), QStringLiteral("Nowak\nŻółkiewska\n\n\n\nKos\n"));
        // Ilość=999999 is clamped: one line for the surname plus MaxRepeat breaks.
        QCOMPARE(print(para("[Skanuj; Tabela=Osoby]") + para("[Osoby.Nazwisko][Odstęp; Rekord=1; Ilość=999999]") +
                           para("[Koniec]"),
                       {1})
                     .count(u'\n'),
                 TReportsData::MaxRepeat + 1);
    }

    void sumsAcrossCards()
    {
        // Kwota is Id × 1000.25, giving 1000.25, 2000.50 and 3000.75, which sum to 6001.50.
        const qint64 report =
            addReport(QStringLiteral("SELECT Id, CAST(Id * 1000.25 AS NUMERIC(18,2)) AS Kwota FROM Osoby ORDER BY Id"));
        // Resetuj prints the running sum and then sets it. Resetuj=0 prints 6 001,50 and zeroes
        // the sum; Resetuj=1.5 then prints 0,00 and leaves 1,50 for the last [Suma]. Suma folio
        // keeps its own total, still 6 001,50.
        const QByteArray body = para("[Skanuj; Tabela=MasterQuery]") + para("[MasterQuery.Kwota]") + para("[Koniec]") +
                                para("[Suma; Pole=MasterQuery.Kwota; Resetuj=0] [Suma folio; Pole=MasterQuery.Kwota]") +
                                para("[Suma; Pole=MasterQuery.Kwota; Resetuj=1.5] [Suma; Pole=MasterQuery.Kwota]");
        const QString out = rtftest::simplified(print(body, {1}, report));
        // Values as the data layer shows money; sums always with thousands grouped.
        QCOMPARE(out, QStringLiteral("1000,25 2000,50 3000,75 6 001,50 6 001,50 0,00 1,50"));
        // formatAmount takes grosze: -123456 is -1234.56, grouped with a no-break space.
        QCOMPARE(TReportsData::formatAmount(-123456), QStringLiteral("-1\u00a0234,56"));
    }

    void masterAndDetailQueries()
    {
        const qint64 report =
            addReport(QStringLiteral("SELECT Id, Nazwisko FROM Osoby WHERE Id <> :Pomin ORDER BY Id"),
                      QStringLiteral("SELECT Nazwa FROM Certyfikaty WHERE IndOsoba = :Id ORDER BY Id"));
        // Pomin defaults to 2, which drops person 2 from the master query. The detail query's :Id
        // is bound from the current master row's Id.
        addParameter(report, QStringLiteral("Pomin"), 3, QStringLiteral("2"));
        const QByteArray body = para("[Skanuj; Tabela=MasterQuery]") + para("[MasterQuery.Nazwisko]") +
                                para("[Skanuj; Tabela=SlaveQuery]") + para("* [SlaveQuery.Nazwa]") + para("[Koniec]") +
                                para("[Koniec]");
        QCOMPARE(print(body, {1}, report),
                 QStringLiteral("Nowak\n* Prawo jazdy\n* Ratownik\nKos\n* Spawacz\n* Kucharz\n* Elektryk\n"));
    }

    void parameters_data()
    {
        // Each row pairs a parameter kind and default with the text printed for card 3. The date
        // rows depend on the fixed clock: yyyy becomes 2024, and an empty default becomes today.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("def");
        QTest::addColumn<QString>("expected");
        QTest::newRow("text") << 2 << "Ala ma kota"
                              << "Ala ma kota";
        QTest::newRow("number") << 3 << "12,5"
                                << "12,5";
        // A default that does not parse as a number prints empty.
        QTest::newRow("bad number") << 3 << "12x"
                                    << "";
        QTest::newRow("date pattern") << 4 << "yyyy-01-01"
                                      << "01-01-2024";
        QTest::newRow("date today") << 4 << ""
                                    << "15-07-2024";
        QTest::newRow("amount") << 5 << "10.5"
                                << "10,50";
        QTest::newRow("card id") << 6 << ""
                                 << "3";
        QTest::newRow("from a query") << 0 << ""
                                      << "Kos";
    }
    void parameters()
    {
        QFETCH(int, kind);
        QFETCH(QString, def);
        QFETCH(QString, expected);
        const qint64 report = addReport(QString());
        // Only kind 0 gets SQL; its single value is person 3's surname.
        addParameter(report, QStringLiteral("P"), kind, def,
                     kind == 0 ? QStringLiteral("SELECT Nazwisko FROM Osoby WHERE Id = 3") : QString());
        QCOMPARE(print(para("<[?P]>"), {3}, report), QStringLiteral("<%1>\n").arg(expected));
    }

    void unknownParameterIsAskedOnce()
    {
        int asked = 0;
        // Counts the calls and answers with the asked name, so the output shows which spelling was
        // asked.
        m_reports->askValue = [&asked](const QString& name, QString& value) {
            ++asked;
            value = name + QStringLiteral("=42");
            return true;
        };
        // The second [?Numer] and the lower-case [?numer] both reuse the first answer, so there is
        // one question and all three values read Numer=42.
        QCOMPARE(print(para("[?Numer] [?Numer] [?numer]"), {1}), QStringLiteral("Numer=42 Numer=42 Numer=42\n"));
        QCOMPARE(asked, 1);
    }

    void cancelledParametersPrintNothing()
    {
        const qint64 report = addReport(QString());
        addParameter(report, QStringLiteral("P"), 2, QStringLiteral("x"));
        // Refusing the parameter dialog cancels the print before any fill.
        m_reports->askParameters = [](const ReportDefinition&, QList<ReportParameter>&) { return false; };
        QCOMPARE(print(para("[?P]"), {1}, report), QStringLiteral("<cancelled>"));
    }

    // A definition's SQL runs read-only and only as a plain select: nothing it tries to change sticks.
    void writingDefinitionsAreRefused_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::newRow("update") << "UPDATE Osoby SET Nazwisko = 'Zmieniony' WHERE Id = 1";
        QTest::newRow("procedure") << "EXECUTE PROCEDURE P_ZMIEN";
        QTest::newRow("selectable writing procedure") << "SELECT X FROM P_ZMIEN_S";
    }
    void writingDefinitionsAreRefused()
    {
        QFETCH(QString, sql);
        // Both procedures are created once for all rows. One is run through EXECUTE PROCEDURE, the
        // other selected from.
        static bool created = false;
        if (!created) {
            run("CREATE PROCEDURE P_ZMIEN AS BEGIN UPDATE Osoby SET Nazwisko = 'Zmieniony' WHERE Id = 1; END");
            run("CREATE PROCEDURE P_ZMIEN_S RETURNS (X INTEGER) AS BEGIN UPDATE Osoby SET Nazwisko = 'Zmieniony' WHERE Id = 1; X = 1; SUSPEND; END");
            m_dane->commit(true);
            created = true;
        }
        const qint64 report = addReport(sql);
        m_dane->commit(true);
        bool failed = false;
        // Any std::exception counts as a refusal. Because print's own CloseOpenedDatasets is
        // skipped on a throw, it is called below.
        try {
            print(para("[Skanuj; Tabela=MasterQuery]") + para("x") + para("[Koniec]"), {1}, report);
        } catch (const std::exception&) {
            failed = true;
        }
        m_reports->CloseOpenedDatasets();
        QVERIFY(failed);
        // The rollback discards anything left uncommitted in the test's transaction, so the check
        // reads the committed surname.
        m_dane->rollback(true);
        QCOMPARE(m_dane->scalarValue(QStringLiteral("SELECT Nazwisko FROM Osoby WHERE Id = 1")).toString(),
                 QStringLiteral("Nowak"));
    }

    // Definition SQL runs as a database user that may only read the register: the users, their rights,
    // the shared settings and the print account stay out of reach, generators do not move, and the
    // refusal names what the form tried to read.
    void definitionsReadOnlyTheRegister_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("parameterSql");
        // refusal is a substring the thrown message must contain. It names the table or generator
        // that was reached, or gives the read-only wording for statements other than SELECT.
        QTest::addColumn<QString>("refusal");
        QTest::newRow("users") << "SELECT Login, Haslo FROM Uzytkownicy" << QString() << "tabeli UZYTKOWNICY";
        QTest::newRow("settings") << "SELECT * FROM Wartosci" << QString() << "tabeli WARTOSCI";
        QTest::newRow("print account") << "SELECT Login, Haslo FROM KontoWydrukow" << QString()
                                       << "tabeli KONTOWYDRUKOW";
        QTest::newRow("generator") << "SELECT GEN_ID(GEN_OSOBY, 1000000) FROM RDB$DATABASE" << QString()
                                   << "generatora GEN_OSOBY";
        QTest::newRow("parameter query") << "SELECT Nazwisko FROM Osoby"
                                         << "SELECT Stan FROM Uprawnienia"
                                         << "tabeli UPRAWNIENIA";
        QTest::newRow("detail of a block") << "EXECUTE BLOCK RETURNS (X INTEGER) AS BEGIN X = 1; SUSPEND; END"
                                           << QString() << "tylko odczytywać dane (SELECT)";
        // A leading comment must not hide the statement kind.
        QTest::newRow("after a comment") << "/* lista */ EXECUTE BLOCK RETURNS (X INTEGER) AS BEGIN SUSPEND; END"
                                         << QString() << "tylko odczytywać dane (SELECT)";
    }
    void definitionsReadOnlyTheRegister()
    {
        QFETCH(QString, sql);
        QFETCH(QString, parameterSql);
        QFETCH(QString, refusal);
        const qint64 report = addReport(sql);
        if (!parameterSql.isEmpty())
            addParameter(report, QStringLiteral("P"), 0, QString(), parameterSql);
        m_dane->commit(true);
        // GEN_ID with step 0 reads the generator without moving it, so the values before and after
        // can be compared.
        const qint64 generator =
            m_dane->scalarValue(QStringLiteral("SELECT GEN_ID(GEN_OSOBY, 0) FROM RDB$DATABASE")).toLongLong();
        QString message;
        // Only ERtfReport is caught; any other exception type propagates and fails the test.
        try {
            print(para("[Skanuj; Tabela=MasterQuery]") + para("x") + para("[Koniec]"), {1}, report);
        } catch (const ERtfReport& e) {
            message = e.message();
        }
        m_reports->CloseOpenedDatasets();
        QVERIFY2(message.contains(refusal), qPrintable(message));
        QCOMPARE(m_dane->scalarValue(QStringLiteral("SELECT GEN_ID(GEN_OSOBY, 0) FROM RDB$DATABASE")).toLongLong(),
                 generator);
        // The register itself is still read as before.
        QCOMPARE(print(para("[Osoby.Nazwisko]"), {1}), QStringLiteral("Nowak\n"));
    }

    // A template as LibreOffice Writer saves it (no code page, every font \\fcharset0, labels split by
    // bookmarks and formatting, a table right after the section label, a page header and footer).
    void wordProcessorTemplate()
    {
        const qint64 report = addReport(QString());
        addParameter(report, QStringLiteral("Rok"), 3, QStringLiteral("2024"));
        // Rok defaults to 2024 and appears in the footer.
        QVERIFY(m_reports->PrepareReport(report, 1));
        m_reports->setCards(13, QStringLiteral("Osoby"), {1, 2, 3});
        const QString out = m_reports->fillRtf(QStringLiteral(VALDRIN_FIXTURES_DIR "/rtf/lista_libreoffice.rtf"),
                                               m_home.filePath(QStringLiteral("lista.rtf")));
        m_reports->CloseOpenedDatasets();
        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray rtf = f.readAll();
        // Every repeated row keeps its definition: a table of three bordered rows.
        QCOMPARE(rtf.count("\\trowd"), 3);
        QCOMPARE(rtf.count("\\row"), 3);
        QCOMPARE(rtf.count("\\cellx4535"), 3);
        const QString text = rtftest::plainText(rtf);
        QVERIFY2(text.contains(QStringLiteral("Nowak\tJan\t\nŻółkiewska\tAnna\t\nKos\tPiotr\t\n")), qPrintable(text));
        // Polish letters of values as Unicode, whatever the template's code page.
        QVERIFY(rtf.contains("\\u379\\'af\\u243\\'f3\\u322\\'b3kiewska"));
        QVERIFY(!rtf.contains("\\'a3ukasz"));
        QVERIFY(text.contains(QStringLiteral("Łódź, 15 lipca 2024")));
        // Header and footer labels are filled.
        const qsizetype header = rtf.indexOf("{\\header\\pard");
        QVERIFY(header >= 0);
        QVERIFY2(rtf.mid(header, 400).contains("Wydruk z dnia 15/07/2024 \\u8211\\'96 Zgromadzenie Braci"),
                 rtf.mid(header, 400).constData());
        // The footer holds the page label and the Rok parameter's value.
        const qsizetype footer = rtf.indexOf("{\\footer\\pard");
        QVERIFY2(rtf.mid(footer, 300).contains("Strona 1, 2024"), rtf.mid(footer, 300).constData());
        QVERIFY(!rtf.contains("[Data]"));
        // LibreOffice reads it back with every letter.
        const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        // The round trip through LibreOffice runs only where soffice is found on the path.
        if (office.isEmpty())
            QSKIP("LibreOffice is not installed");
        QProcess p;
        p.start(office, XlsxFiller::officeArguments(m_home.path()) +
                            QStringList{QStringLiteral("--convert-to"), QStringLiteral("txt:Text (encoded):UTF8"),
                                        QStringLiteral("--outdir"), m_home.path(), out});
        // Allows up to two minutes for the conversion.
        QVERIFY(p.waitForFinished(120000));
        QFile txt(m_home.filePath(QStringLiteral("lista.txt")));
        QVERIFY(txt.open(QIODevice::ReadOnly));
        const QString shown = QString::fromUtf8(txt.readAll());
        QVERIFY2(shown.contains(QStringLiteral("Żółkiewska")) && shown.contains(QStringLiteral("Łódź, 15 lipca 2024")),
                 qPrintable(shown));
    }

    // A page header repeats on the pages of every card: a card's fields there are filled when the
    // print is of one card, and left empty when it is of several (each card's pages would show the
    // first card's values); labels that read no record are filled either way.
    void pageHeaderLabels_data()
    {
        QTest::addColumn<QList<qint64>>("ids");
        QTest::addColumn<QString>("header");
        // With several cards, [Nazwa], [Data] and the sum are still filled, while the surname, the
        // form chosen from Imiona and the house reference are left empty.
        QTest::newRow("one card") << QList<qint64>{1} << "H:Nowak/Zgromadzenie Braci/Pan/Dom A/15/07/2024/0,00";
        QTest::newRow("several cards") << QList<qint64>{1, 2, 3} << "H:/Zgromadzenie Braci///15/07/2024/0,00";
    }
    void pageHeaderLabels()
    {
        QFETCH(QList<qint64>, ids);
        QFETCH(QString, header);
        const QString path = m_home.filePath(QStringLiteral("naglowek.rtf"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The header group holds one paragraph of labels, followed by the usual card section as
        // the body.
        f.write(Header + "{\\header\\pard\\plain \\f0 " +
                escaped("H:[Osoby.Nazwisko]/[Nazwa]/[Forma; Męska=Pan; Żeńska=Pani; Pole=Osoby.Imiona]/"
                        "[Osoby.Dom zakonny.Nazwa]/[Data]/[Suma; Pole=Osoby.Kwota]") +
                "\\par}\r\n\\pard\\plain \\f0 " + para("[Skanuj; Tabela=Osoby]") + para("[Osoby.Nazwisko]") +
                para("[Koniec]") + "\r\n}");
        f.close();
        QVERIFY(m_reports->PrepareReport(0, ids.first()));
        m_reports->setCards(13, QStringLiteral("Osoby"), ids);
        const QString out = m_reports->fillRtf(path, m_home.filePath(QStringLiteral("naglowek-wynik.rtf")));
        m_reports->CloseOpenedDatasets();
        QFile result(out);
        QVERIFY(result.open(QIODevice::ReadOnly));
        const QByteArray rtf = result.readAll();
        // Checked on the raw RTF, since the header stays in the output file. The plain-text
        // comparison below expects only the body's lines.
        QVERIFY2(rtf.contains("{\\header\\pard\\plain \\f0 " + header.toUtf8() + "\\par}"), rtf.constData());
        QCOMPARE(rtftest::plainText(rtf),
                 ids.size() == 1 ? QStringLiteral("Nowak\n") : QStringLiteral("Nowak\nŻółkiewska\nKos\n"));
    }

    // A spreadsheet names the module's datasets as "v" + dataset: the printed cards, each card's
    // detail rows under it, and any other dataset with all its rows; the total below follows.
    void spreadsheetDatasets()
    {
        QMap<QString, QByteArray> p;
        p["[Content_Types].xml"] = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/></Types>)";
        p["_rels/.rels"] = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)";
        p["xl/_rels/workbook.xml.rels"] = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/></Relationships>)";
        // __vOsoby__ spans rows 2–3, with __vCertyfikaty__ covering its row 3 nested inside. Row 4
        // is blank, and row 5 holds a COUNTA over rows 2–4.
        p["xl/workbook.xml"] = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="Osoby" sheetId="1" r:id="rId1"/></sheets><definedNames><definedName name="__vOsoby__">Osoby!$A$2:$C$3</definedName><definedName name="__vCertyfikaty__">Osoby!$A$3:$C$3</definedName></definedNames></workbook>)";
        p["xl/worksheets/sheet1.xml"] = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData><row r="2"><c r="A2" t="inlineStr"><is><t>&lt;#vOsoby.Nazwisko&gt;</t></is></c><c r="C2" t="inlineStr"><is><t>&lt;#vOsoby.Id&gt;</t></is></c></row><row r="3"><c r="B3" t="inlineStr"><is><t>&lt;#vCertyfikaty.Nazwa&gt;</t></is></c></row><row r="5"><c r="B5"><f>COUNTA(B2:B4)</f></c></row></sheetData></worksheet>)";
        const QString in = m_home.filePath(QStringLiteral("osoby.xlsx"));
        const QString out = m_home.filePath(QStringLiteral("osoby-wynik.xlsx"));
        xlsxtest::writeZip(in, p);
        QVERIFY(m_reports->PrepareReport(0, 1));
        m_reports->setCards(13, QStringLiteral("Osoby"), {1, 2, 3});
        QCOMPARE(m_reports->fillSpreadsheet(in, out), out);
        m_reports->CloseOpenedDatasets();
        const QByteArray sheet = xlsxtest::readZip(out).value(QStringLiteral("xl/worksheets/sheet1.xml"));
        QStringList rows;
        QXmlStreamReader r(sheet);
        QString row;
        // Builds one string per row from each cell's " ref=" followed by its text, value or
        // formula. The string is closed and reset at the row's end tag.
        while (!r.atEnd()) {
            r.readNext();
            if (r.isStartElement() && r.name() == u"c")
                row += u' ' + r.attributes().value(QStringLiteral("r")).toString() + u'=';
            else if (r.isStartElement() && (r.name() == u"t" || r.name() == u"v" || r.name() == u"f"))
                row += r.readElementText();
            else if (r.isEndElement() && r.name() == u"row")
                rows << std::exchange(row, QString()).trimmed();
        }
        // Trace: Nowak takes rows 2–4, including two certificate rows. Żółkiewska takes only row 5
        // and Kos rows 6–9. The blank row 4 moves to row 10, and the COUNTA row moves from 5 to
        // 11, with its range stretched from B2:B4 to B2:B10.
        QCOMPARE(rows,
                 (QStringList{QStringLiteral("A2=Nowak C2=1"), QStringLiteral("B3=Prawo jazdy"),
                              QStringLiteral("B4=Ratownik"), QStringLiteral("A5=Żółkiewska C5=2"),
                              QStringLiteral("A6=Kos C6=3"), QStringLiteral("B7=Spawacz"), QStringLiteral("B8=Kucharz"),
                              QStringLiteral("B9=Elektryk"), QStringLiteral("B11=COUNTA(B2:B10)")}));
        // The card number is a number; the datasets the fill opened are closed again.
        QVERIFY(sheet.contains("<c r=\"C2\"><v>1</v></c>"));
        QVERIFY(!m_dane->dataSet(QStringLiteral("Certyfikaty1"))->isActive());

        // Any other dataset of the data module is refused by name, and nothing is written.
        const QByteArray other = p["xl/worksheets/sheet1.xml"].replace(
            "<row r=\"2\">",
            "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>&lt;#vDomyZakonne.Nazwa&gt;</t></is></c></row><row r=\"2\">");
        p["xl/worksheets/sheet1.xml"] = other;
        xlsxtest::writeZip(in, p);
        // Removed, so the existence check shows that the refused fill wrote nothing.
        QFile::remove(out);
        QVERIFY(m_reports->PrepareReport(0, 1));
        m_reports->setCards(13, QStringLiteral("Osoby"), {1, 2, 3});
        QString refused;
        try {
            m_reports->fillSpreadsheet(in, out);
        } catch (const ERtfReport& e) {
            refused = e.message();
        }
        m_reports->CloseOpenedDatasets();
        QCOMPARE(refused, TReportsData::SheetRefusedText.arg(QStringLiteral("vDomyZakonne")));
        QVERIFY(!QFile::exists(out));
    }

    // Many labels in one run of text are read in one pass; an oversized template is refused.
    void manyLabelsAndOversizedTemplates()
    {
        QByteArray body;
        // All twenty thousand labels in a single paragraph must be replaced.
        for (int i = 0; i < 20000; ++i)
            body += "[Osoby.Nazwisko];";
        QCOMPARE(print(para(body), {1}).count(QStringLiteral("Nowak;")), 20000);
        const QString big = m_home.filePath(QStringLiteral("duzy.rtf"));
        QFile f(big);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // A zero-filled file one byte over MaxTemplateSize; only its size matters.
        QVERIFY(f.resize(TRtfReport::MaxTemplateSize + 1));
        f.close();
        m_reports->setCards(13, QStringLiteral("Osoby"), {1});
        QVERIFY_THROWS_EXCEPTION(ERtfReport, m_reports->fillRtf(big, m_home.filePath(QStringLiteral("x.rtf"))));
        QFile::remove(big);
    }

    void amounts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("grosze");
        QTest::newRow("dot") << "1.5" << true << qint64(150);
        QTest::newRow("comma and spaces") << "1 234,56" << true << qint64(123456);
        QTest::newRow("rounded") << "0.125" << true << qint64(13);
        QTest::newRow("negative") << "-3" << true << qint64(-300);
        QTest::newRow("text") << "abc" << false << qint64(0);
    }
    void amounts()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(qint64, grosze);
        qint64 g = 0;
        // parseAmount yields grosze. 0.125 rounds to 13, and a comma with grouping spaces is
        // accepted. g is compared only when parsing succeeds.
        QCOMPARE(TReportsData::parseAmount(text, g), ok);
        if (ok)
            QCOMPARE(g, grosze);
    }
};

QTEST_MAIN(TestReportsData)
#include "tst_reportsdata.moc"
