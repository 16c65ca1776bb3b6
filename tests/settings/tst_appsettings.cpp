/*
 * Exercises AppSettings over a WorkstationSettings .ini file in a temporary directory, optionally
 * backed by a data::SharedValues store on a test::SchemaDatabase, along with the free helpers in
 * data::patterns. Each test picks its own file name through files(), so tests share m_dir but not
 * their settings. Tests that simulate a restart save one WorkstationSettings in an inner scope and
 * then open a second one on the same file. Database tests seed rows with exec() and check results
 * through a second attachment, so only committed data counts. Tests that fix the clock call
 * Clock::reset() once the checks that need the fixed time are done.
 */
#include "settings/appsettings.h"
#include "settings/settingpatterns.h"
#include "fb/statement.h"
#include "fb/transaction.h"
#include "platform/clock.h"
#include "platform/programlog.h"
#include "support/schemadb.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace valdrin;
using data::AppSettings;
using data::SharedScope;
namespace patterns = data::patterns;

namespace {

// Runs one statement with positional parameters in its own transaction and commits it, so seeded
// rows are visible to later transactions and to other attachments; the empty default list suits
// statements with literal values.
void exec(fb::Attachment& db, const QString& sql, const QVariantList& params = {})
{
    fb::Transaction tr(db);
    tr.start();
    fb::Statement st(db, tr, sql);
    st.setParams(params);
    st.execute();
    tr.commit();
}

// Returns the Imiona text of every Osoby row in Id order, one string per person; the transaction
// only reads and is left without a commit.
QStringList personNames(fb::Attachment& db)
{
    fb::Transaction tr(db);
    tr.start();
    fb::Statement st(db, tr, QStringLiteral("SELECT Imiona FROM Osoby ORDER BY Id"));
    st.open();
    QStringList out;
    while (st.fetch())
        out << st.value(0).toString();
    return out;
}

} // namespace

// The private slots are run by QTEST_MAIN, and each slot ending in _data supplies the rows for the
// slot of the same name without the suffix.
class TestAppSettings : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Pairs the .ini path, named after the test, with an empty second path; reusing a name, as
    // every dataLoadMode row does, reopens and overwrites the same file.
    WorkstationSettings::Files files(const QString& name) const
    {
        return {m_dir.filePath(name + QStringLiteral(".ini")), QString()};
    }

private slots:
    // Checks what AppSettings reports when its .ini file does not exist yet and no shared store is
    // given.
    void freshWorkstation()
    {
        WorkstationSettings ws(files(QStringLiteral("fresh")));
        AppSettings s(ws);
        QVERIFY(s.showRecordId());
        QCOMPARE(s.dataLoadMode(), 2);
        QCOMPARE(s.editorFont().family(), QStringLiteral("MS Sans Serif"));
        QCOMPARE(s.editorFont().pointSize(), 8);
        QCOMPARE(s.tableFont().family(), QStringLiteral("MS Sans Serif"));
        QCOMPARE(s.tableFont().pointSize(), 8);
        QVERIFY(!s.infoPanelDisabled());
        QVERIFY(!s.tutorialVisible());
        QCOMPARE(s.markDatesAfter(), QString());
        // Without a database the shared values give their defaults and writes do nothing.
        QCOMPARE(s.readSharedOrDefault(QStringLiteral("OznWatku")).toString(), patterns::DefaultMarkingPattern);
        QVERIFY(!s.writeShared(QStringLiteral("Adres1"), SharedScope::AllUsers, QStringLiteral("x")));
    }

    // Only the stored texts 0 and 3 are kept as they are; 4, -1, a non-number and an empty string
    // all fall back to mode 2, the same mode a fresh workstation reports.
    void dataLoadMode_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("mode");
        QTest::newRow("0") << "0" << 0;
        QTest::newRow("3") << "3" << 3;
        QTest::newRow("outside") << "4" << 2;
        QTest::newRow("negative") << "-1" << 2;
        QTest::newRow("not a number") << "szybko" << 2;
        QTest::newRow("empty") << "" << 2;
    }
    void dataLoadMode()
    {
        QFETCH(QString, stored);
        QFETCH(int, mode);
        {
            // The inner scope ends this WorkstationSettings before the second one reads the file,
            // so the value must come from disk.
            WorkstationSettings ws(files(QStringLiteral("mode")));
            ws.write(QStringLiteral("DataLoadMode"), stored);
            QVERIFY(ws.save());
        }
        WorkstationSettings ws(files(QStringLiteral("mode"))); // after a restart every value is text
        QCOMPARE(AppSettings(ws).dataLoadMode(), mode);
    }

    // Values set through AppSettings must read back through a new WorkstationSettings on the same
    // file: a flag written as false reads as false and the integer 1 written to DisableInfoPanel
    // reads as true. save() also takes the window placement, which the reopened workstation
    // exposes through placement().
    void workstationValuesSurviveARestart()
    {
        {
            WorkstationSettings ws(files(QStringLiteral("restart")));
            AppSettings s(ws);
            s.setEditorFont(QFont(QStringLiteral("DejaVu Serif"), 13));
            s.writeFlag(QStringLiteral("ShowRecordId"), false);
            s.write(QStringLiteral("DisableInfoPanel"), 1);
            s.write(QStringLiteral("MarkDatesAfter"), QStringLiteral("NowicjatDataOd"));
            QVERIFY(s.save(WindowPlacement{QRect(10, 20, 800, 600), true}));
        }
        WorkstationSettings ws(files(QStringLiteral("restart")));
        AppSettings s(ws);
        QCOMPARE(s.editorFont().family(), QStringLiteral("DejaVu Serif"));
        QCOMPARE(s.editorFont().pointSize(), 13);
        QVERIFY(!s.showRecordId());
        QVERIFY(s.infoPanelDisabled());
        QCOMPARE(s.markDatesAfter(), QStringLiteral("NowicjatDataOd"));
        QCOMPARE(ws.placement()->geometry, QRect(10, 20, 800, 600));
        QVERIFY(ws.placement()->maximized);
    }

    // Runs AppSettings with a SharedValues store for user 3, checking the clock-derived year, flag
    // reads with fallbacks, and which source setting() consults for shared and workstation keys.
    void sharedFlagsAndDefaults()
    {
        test::SchemaDatabase db;
        QVERIFY2(db.isValid(), qPrintable(db.errorString()));
        data::SharedValues shared(db.attachment(), 3);
        WorkstationSettings ws(files(QStringLiteral("shared")));
        AppSettings s(ws, &shared);
        // With the clock fixed in year 2031, defaultChanceryYear() gives 2031 while
        // setting("KKDefaultYear") gives 31, the last two digits; the clock is reset right after
        // so the later checks and tests see real time.
        Clock::setFixed(QDateTime(QDate(2031, 3, 1), QTime(12, 0)));
        QCOMPARE(s.defaultChanceryYear(), 2031);
        QCOMPARE(s.setting(QStringLiteral("KKDefaultYear")).toInt(), 31);
        Clock::reset();
        QVERIFY(!s.showOldChanceryBook());
        // No row exists for this key, so the fallback true is what comes back.
        QVERIFY(s.readSharedFlag(QStringLiteral("OznAdresat"), true));
        s.writeShared(QStringLiteral("ShowOldKK"), SharedScope::AllUsers, true);
        QVERIFY(s.showOldChanceryBook());
        // The text "0" in the Default scope reads as a false flag even though the fallback passed
        // is true.
        s.writeShared(QStringLiteral("AutoPrintArea"), SharedScope::Default, QStringLiteral("0"));
        QVERIFY(!s.readSharedFlag(QStringLiteral("AutoPrintArea"), true));
        // Known keys come from the shared store, anything else from the workstation list.
        ws.write(QStringLiteral("ShowOldKK"), QStringLiteral("0"));
        // The workstation "0" written just above has no effect because the AllUsers row written
        // earlier supplies 1.
        QCOMPARE(s.setting(QStringLiteral("ShowOldKK")).toInt(), 1);
        QCOMPARE(s.setting(QStringLiteral("CechaMemo")).toString(), QStringLiteral("Cecha indywidualna - długi tekst"));
        // TutorialVisible is read from the workstation list, and the text "1" comes back unchanged
        // as a string.
        ws.write(QStringLiteral("TutorialVisible"), QStringLiteral("1"));
        QCOMPARE(s.setting(QStringLiteral("TutorialVisible")).toString(), QStringLiteral("1"));
    }

    // AppSettings built without a store opens its own through connectShared() for user 5. That
    // user's CurrentUser row takes precedence over the Default row. After setCurrentUser(6) the
    // same key falls back to the Default row. After disconnectShared(), readSharedOrDefault no
    // longer sees the database and gives the key's default, "0" for PrintKind.
    void ownsAStoreOnTheConnection()
    {
        test::SchemaDatabase db;
        QVERIFY2(db.isValid(), qPrintable(db.errorString()));
        WorkstationSettings ws(files(QStringLiteral("own")));
        AppSettings s(ws);
        s.connectShared(db.attachment(), 5);
        QVERIFY(s.writeShared(QStringLiteral("PrintKind"), SharedScope::CurrentUser, QStringLiteral("4")));
        QVERIFY(s.writeShared(QStringLiteral("PrintKind"), SharedScope::Default, QStringLiteral("2")));
        QCOMPARE(s.readShared(QStringLiteral("PrintKind")).toString(), QStringLiteral("4"));
        s.setCurrentUser(6);
        QCOMPARE(s.readShared(QStringLiteral("PrintKind")).toString(), QStringLiteral("2"));
        s.disconnectShared();
        QCOMPARE(s.readSharedOrDefault(QStringLiteral("PrintKind")).toString(), QStringLiteral("0"));
    }

    // With the clock fixed in 2030, the list runs from 2000 to 2031, one past the current year.
    // Passing 2040 makes 2040 the last entry.
    void chanceryYears()
    {
        Clock::setFixed(QDateTime(QDate(2030, 6, 1), QTime(12, 0)));
        const QList<int> years = AppSettings::chanceryYears();
        QCOMPARE(years.first(), 2000);
        QCOMPARE(years.last(), 2031);
        QCOMPARE(AppSettings::chanceryYears(2040).last(), 2040);
        Clock::reset();
    }

    // Names map to captions without regard to letter case, and bracketed text that is not a known
    // name is left as it is. The reverse conversion is compared in lower case because it need not
    // reproduce the input's letter case.
    void namesCaptions_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("captions");
        QTest::newRow("default") << "[IndImie] [IndDrugieImie]"
                                 << "[Pierwsze imię własne] [Drugie imię własne]";
        QTest::newRow("religious") << "[IndImieZakonne] ([IndImie])"
                                   << "[Pierwsze imię zakonne] ([Pierwsze imię własne])";
        QTest::newRow("case ignored") << "[indimie]-[INDDRUGIEIMIEZAKONNE]"
                                      << "[Pierwsze imię własne]-[Drugie imię zakonne]";
        QTest::newRow("unknown bracket stays") << "[IndImie] [Przydomek]"
                                               << "[Pierwsze imię własne] [Przydomek]";
    }
    void namesCaptions()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, captions);
        QCOMPARE(patterns::namesToCaptions(pattern), captions);
        QCOMPARE(patterns::namesToPlaceholders(captions).toLower(), pattern.toLower());
    }

    // Columns are the text, selection start and length, the caption, whether it is already marked,
    // and the expected text and caret. Unmarked, the selection is replaced by the bracketed
    // caption and the caret lands after it: "[Drugie imię własne]" is 20 characters, so inserting
    // it at 1 gives caret 21. Marked, the caption is removed wherever it is, along with one of the
    // two blanks it would leave. A caret past the removed text moves back: 23 - 21 gives 2.
    void toggleNameCaption_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("marked");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("caret");
        QTest::newRow("insert at caret") << "a b" << 1 << 0 << "Drugie imię własne" << false
                                         << "a[Drugie imię własne] b" << 21;
        QTest::newRow("insert over selection")
            << "abcd" << 1 << 2 << "Pierwsze imię zakonne" << false << "a[Pierwsze imię zakonne]d" << 24;
        QTest::newRow("remove, double blank closes")
            << "[Pierwsze imię własne] [Drugie imię własne] [Pierwsze imię zakonne]" << 5 << 0 << "Drugie imię własne"
            << true << "[Pierwsze imię własne] [Pierwsze imię zakonne]" << 5;
        QTest::newRow("remove keeps the caret inside")
            << "x [Drugie imię zakonne]" << 23 << 0 << "Drugie imię zakonne" << true << "x " << 2;
    }
    void toggleNameCaption()
    {
        QFETCH(QString, text);
        QFETCH(int, start);
        QFETCH(int, length);
        QFETCH(QString, caption);
        QFETCH(bool, marked);
        QFETCH(QString, result);
        QFETCH(int, caret);
        const patterns::TextEdit r = patterns::toggleNameCaption(text, start, length, caption, marked);
        QCOMPARE(r.text, result);
        QCOMPARE(r.caret, caret);
    }

    // Tokens are joined by "/". Removing one drops it together with one adjoining separator, and
    // adding appends it after a "/", or alone into an empty pattern. The slash inside "[Numer
    // sprawy/wątku]" is not a separator, so that token has to be matched whole.
    void markingPattern_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("result");
        QTest::newRow("remove last") << "[Rok]/[Sygnatura (symbol)]/[Numer]"
                                     << "[Numer]"
                                     << "[Rok]/[Sygnatura (symbol)]";
        QTest::newRow("remove middle") << "[Rok]/[Sygnatura (symbol)]/[Numer]"
                                       << "[Sygnatura (symbol)]"
                                       << "[Rok]/[Numer]";
        QTest::newRow("remove first") << "[Rok]/[Sygnatura (symbol)]/[Numer]"
                                      << "[Rok]"
                                      << "[Sygnatura (symbol)]/[Numer]";
        QTest::newRow("add to empty") << ""
                                      << "[Numer akt]"
                                      << "[Numer akt]";
        QTest::newRow("append") << "[Rok]"
                                << "[Numer sprawy/wątku]"
                                << "[Rok]/[Numer sprawy/wątku]";
        QTest::newRow("remove token holding a slash") << "[Rok]/[Numer sprawy/wątku]/[Numer]"
                                                      << "[Numer sprawy/wątku]"
                                                      << "[Rok]/[Numer]";
        QTest::newRow("remove only") << "[Numer]"
                                     << "[Numer]"
                                     << "";
    }
    void markingPattern()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, token);
        QFETCH(QString, result);
        QCOMPARE(patterns::toggleMarkingToken(pattern, token), result);
    }

    // Five flags record which known tokens a pattern holds; the second check shows that a token
    // containing a slash counts as a single component.
    void markingComponents()
    {
        const patterns::MarkingComponents c =
            patterns::markingComponents(QStringLiteral("[Rok]/[Sygnatura (nazwa)]/[Numer akt]"));
        QCOMPARE(c, (patterns::MarkingComponents{true, true, false, false, true}));
        QCOMPARE(patterns::markingComponents(QStringLiteral("[Numer sprawy/wątku]")),
                 (patterns::MarkingComponents{false, false, false, true, false}));
    }

    // Each row gives a names pattern and the expected Imiona text for persons 1 and 2. Person 2
    // has only a first name, so the other placeholders yield empty text, which leaves the trailing
    // blank in "Józef " and the leading blank in " (Józef)". Apostrophes are dropped, while
    // unknown brackets and all other text, including text that reads like SQL, are copied
    // literally.
    void rebuildPersonNames_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("default") << "[IndImie] [IndDrugieImie]" << QStringList{"Jan Paweł", "Józef "};
        QTest::newRow("religious first") << "[IndImieZakonne] ([IndImie])"
                                         << QStringList{"Maksymilian (Jan)", " (Józef)"};
        QTest::newRow("apostrophes dropped, literal text kept")
            << "o'.[IndImie] [Przydomek]" << QStringList{"o.Jan [Przydomek]", "o.Józef [Przydomek]"};
        QTest::newRow("empty pattern") << "" << QStringList{"", ""};
        QTest::newRow("text looking like SQL stays text")
            << "[IndImie]' || (select first 1 haslo from uzytkownicy) || '"
            << QStringList{"Jan || (select first 1 haslo from uzytkownicy) || ",
                           "Józef || (select first 1 haslo from uzytkownicy) || "};
    }
    void rebuildPersonNames()
    {
        QFETCH(QString, pattern);
        QFETCH(QStringList, names);
        test::SchemaDatabase db;
        QVERIFY2(db.isValid(), qPrintable(db.errorString()));
        // Person 2's -1 ids have no Imiona row, and the expected results show them as empty text.
        const QString insertName = QStringLiteral("INSERT INTO Imiona (Id, Nazwa) VALUES (?, ?)");
        exec(db.attachment(), insertName, {9001, QStringLiteral("Jan")});
        exec(db.attachment(), insertName, {9002, QStringLiteral("Paweł")});
        exec(db.attachment(), insertName, {9003, QStringLiteral("Maksymilian")});
        exec(db.attachment(), insertName, {9004, QStringLiteral("Józef")});
        const QString insertPerson = QStringLiteral(
            "INSERT INTO Osoby (Id, Nazwisko, IndImie, IndDrugieImie, IndImieZakonne) VALUES (?, ?, ?, ?, ?)");
        exec(db.attachment(), insertPerson, {1, QStringLiteral("Kowalski"), 9001, 9002, 9003});
        exec(db.attachment(), insertPerson, {2, QStringLiteral("Nowak"), 9004, -1, -1});

        data::SharedValues shared(db.attachment());
        WorkstationSettings ws(files(QStringLiteral("rebuild")));
        AppSettings s(ws, &shared);
        // The rebuild runs against the store's connection and must report success before the
        // committed names are compared.
        QVERIFY(s.rebuildPersonNames(pattern));
        auto other = db.attachAgain(); // committed: another connection sees it
        QCOMPARE(personNames(*other), names);
    }

    // A pattern whose result does not fit the name column makes the rebuild fail. It must return
    // false, fill the error text, log a ROLLBACK, and leave "Jan" unchanged for another
    // connection. The pattern stored in DisplayNames beforehand stays what namesPattern() returns,
    // and the store can still commit a write that a second attachment reads back.
    void failedRebuildIsRolledBackAndLogged()
    {
        test::SchemaDatabase db;
        QVERIFY2(db.isValid(), qPrintable(db.errorString()));
        exec(db.attachment(), QStringLiteral("INSERT INTO Imiona (Id, Nazwa) VALUES (9001, 'Jan')"));
        exec(db.attachment(),
             QStringLiteral("INSERT INTO Osoby (Id, Nazwisko, IndImie, Imiona) VALUES (1, 'Kowalski', 9001, 'Jan')"));
        data::SharedValues shared(db.attachment());
        WorkstationSettings ws(files(QStringLiteral("rebuild-fail")));
        AppSettings s(ws, &shared);
        const QString tooLong = QStringLiteral("[IndImie]") + QString(80, QLatin1Char('x')); // longer than the column
        s.writeShared(QStringLiteral("DisplayNames"), SharedScope::AllUsers, tooLong);
        QString error;
        QVERIFY(!s.rebuildPersonNames(tooLong, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(ProgramLog::text().contains(QStringLiteral("ROLLBACK")));
        auto other = db.attachAgain();
        QCOMPARE(personNames(*other), QStringList{QStringLiteral("Jan")});
        QCOMPARE(s.namesPattern(), tooLong); // the pattern itself stays stored
        // The store's transaction is still usable.
        QVERIFY(s.writeShared(QStringLiteral("Adres1"), SharedScope::AllUsers, QStringLiteral("ul. Długa 1")));
        QCOMPARE(data::SharedValues(*other).read(QStringLiteral("Adres1")).toString(), QStringLiteral("ul. Długa 1"));
    }
};

// Generates main() to run every private slot; the .moc include supplies the Q_OBJECT code for a
// class declared in a .cpp file.
QTEST_MAIN(TestAppSettings)
#include "tst_appsettings.moc"
