/*
 * Tests the main table panels (TTabelaGlowna, and TTabelaOsob for persons) inside a full
 * shell::TMain window over a seeded schema database. initTestCase seeds houses, persons and
 * families once, fixes the clock and raises two generators. init builds a fresh window for each
 * test with a scripted message facade; unless m_withEditors is cleared, each listed module gets a
 * ScriptedEditor, so opening a card runs a test-supplied lambda on the card's dataset. Tests open
 * a module through a window action, then read the main client query, the last SELECT in the
 * program log, the status bar and the grid model. cleanup destroys the window before its services
 * and removes saved *.grid layouts.
 */
#include "shell/conflictboxes.h"
#include "browse/browsegrid.h"
#include "browse/modulepanels.h"
#include "browse/moduleeditor.h"
#include "browse/quickfind.h"
#include "browse/ttabelaglowna.h"
#include "browse/ttabelaosob.h"
#include "dataset/dataset.h"
#include "dataset/datasetmodel.h"
#include "dataset/gridfile.h"
#include "register/tdane.h"
#include "fb/statement.h"
#include "platform/clock.h"
#include "platform/inputguard.h"
#include "platform/messages.h"
#include "platform/programlog.h"
#include "platform/settings.h"
#include "settings/appsettings.h"
#include "support/testshellservices.h"
#include "shell/tmain.h"
#include "support/schemadb.h"

#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace valdrin;
using namespace valdrin::browse;
using data::DataSet;

namespace {

// Set in initTestCase and again in init; recordNumberJump moves the clock forward by milliseconds
// from it to test the delay on Enter.
const QDateTime kNow(QDate(2024, 7, 15), QTime(10, 30, 0));

// A card that does what the test tells it to the row it is shown on.
class ScriptedEditor : public ModuleEditor {
public:
    // Returns the dataset the panel handed over, so a test reads the record the card was opened
    // on.
    data::DataSet* dataSet() const override { return ds; }
    void setDataSet(data::DataSet* d) override { ds = d; }
    void setMode(Mode m) override { mode = m; }
    data::SqlCondition filterCondition() const override { return filter; }
    // Counts every call, then returns the scripted lambda's answer; with no lambda it returns
    // false, as a cancelled card would.
    bool execModal() override
    {
        ++execs;
        // Dereferences ds, so it relies on setDataSet having been called before the card runs.
        return onExec ? onExec(*ds) : false;
    }

    data::DataSet* ds = nullptr;
    Mode mode = Mode::Normal;
    data::SqlCondition filter;
    // Lets tests tell whether a card was shown at all, e.g. 0 when the record vanished before
    // editing.
    int execs = 0;
    // Runs inside execModal on the card's dataset; returning true reports the card as confirmed.
    std::function<bool(DataSet&)> onExec;
};

// The last statement the main query's client dataset was opened with.
QString lastBrowseSelect()
{
    // Log entries are split on carriage returns and scanned from the newest, so the latest
    // 'ClientQuery: SELECT' line wins; tests check its end, where ' | WHERE ' and the condition
    // appear.
    const QStringList lines = ProgramLog::text().split(QLatin1Char('\r'));
    for (auto it = lines.crbegin(); it != lines.crend(); ++it)
        if (it->contains(QLatin1String("ClientQuery: SELECT")))
            return *it;
    // Empty when no such line exists, so the endsWith checks fail.
    return {};
}

// Types text into a widget key by key, national letters included.
void type(QWidget* w, const QString& text)
{
    // Sends a press and a release per character, with the upper-case code as key and the character
    // itself as text, so the grid receives the exact letter, case and national letters included.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, c.toUpper().unicode(), Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, c.toUpper().unicode(), Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

} // namespace

class TestTablePanel : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;
    std::unique_ptr<WorkstationSettings> m_settings;
    std::unique_ptr<test::SchemaDatabase> m_db;
    // Set as TDane's conflict resolver in initTestCase.
    shell::ConflictBoxes m_boxes; // the program's questions, answered through the message facade
    std::unique_ptr<data::TDane> m_dane;
    std::unique_ptr<shell::TMain> m_win;
    std::unique_ptr<ScriptedMessages> m_msgs;
    std::unique_ptr<data::AppSettings> m_appSettings;
    std::unique_ptr<test::TestShellServices> m_services;
    // The editor the factory made last; the window owns it, so the pointer is cleared in init and
    // cleanup and may change whenever a card opens.
    ScriptedEditor* m_editor = nullptr;
    // Cleared only by simpleFilterWithoutEditorIsNotAvailable before it calls init again; cleanup
    // sets it back to true.
    bool m_withEditors = true;
    std::function<bool(DataSet&)> m_nextExec;

    void run(const QString& sql)
    {
        fb::Statement st(m_dane->database(), m_dane->transaction(), sql);
        st.execute();
    }

    // Runs a window action and returns the current panel cast to TTabelaGlowna, or null if it is
    // another kind; persons tests cast the result on to TTabelaOsob.
    TTabelaGlowna* open(const QString& action)
    {
        m_win->runAction(action);
        auto* p = qobject_cast<TTabelaGlowna*>(m_win->currentPanel());
        return p;
    }

    // The main query whose rows the panel lists; all row checks go through it.
    DataSet* cq() const { return m_dane->clientQuery(); }

    // Reads one field of every loaded record in record order, trimmed, so trailing blanks in
    // stored values do not affect comparisons.
    QStringList column(const QString& field) const
    {
        QStringList out;
        const int f = cq()->fieldIndex(field);
        for (int i = 0; i < cq()->recordCount(); ++i)
            out << cq()->valueAt(i, f).toString().trimmed();
        return out;
    }

    // Makes the grid's current cell sit in the column of `field`.
    void focusColumn(TTabelaGlowna* p, const QString& field)
    {
        BrowseGrid* g = p->Siatka();
        const int section = g->dataModel()->columnOf(field);
        QVERIFY(section >= 0);
        // Model rows count from 0 while recNo counts from 1; std::max keeps the row at 0 when
        // recNo is below 1.
        g->setCurrentIndex(g->model()->index(std::max(0, cq()->recNo() - 1), section));
        g->setFocus();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("VALDRIN_HOME", m_home.path().toUtf8());
        m_settings = std::make_unique<WorkstationSettings>(
            WorkstationSettings::Files{m_home.filePath(QStringLiteral("user.ini")), {}});
        WorkstationSettings::setInstance(m_settings.get());
        m_appSettings = std::make_unique<data::AppSettings>(*m_settings);
        Clock::setFixed(kNow);
        m_db = std::make_unique<test::SchemaDatabase>();
        QVERIFY2(m_db->isValid(), qPrintable(m_db->errorString()));
        m_dane = std::make_unique<data::TDane>();
        // The resolver is set before connecting, so the program's questions are answered through
        // the message facade from the start.
        m_dane->setConflictResolver(&m_boxes);
        data::TDane::setInstance(m_dane.get());
        m_dane->setConnectionParams(m_db->params());
        m_dane->connect(true);
        // House 3 is archived ('T'), so a current-houses view shows houses 1 and 2.
        run("INSERT INTO DomyZakonne (Id, Nazwa, Archiwum) VALUES (1, 'Dom A', 'F')");
        run("INSERT INTO DomyZakonne (Id, Nazwa, Archiwum) VALUES (2, 'Dom św. O''Neilla', 'F')");
        run("INSERT INTO DomyZakonne (Id, Nazwa, Archiwum) VALUES (3, 'Dom C', 'T')");
        // Persons 1 and 2 are current, 3 is deceased and 4 is archived and lives in house 3;
        // viewsChangeTheQuery expects exactly these splits.
        run("INSERT INTO Osoby (Id, Nazwisko, Imiona, IndDomZakonny, Zmarl, Archiwum) VALUES (1, 'Nowak', 'Jan', 1, 'F', 'F')");
        run("INSERT INTO Osoby (Id, Nazwisko, Imiona, IndDomZakonny, Zmarl, Archiwum) VALUES (2, 'Kowalski', 'Piotr', 2, 'F', 'F')");
        run("INSERT INTO Osoby (Id, Nazwisko, Imiona, IndDomZakonny, Zmarl, Archiwum) VALUES (3, 'Zięba', 'Adam', 1, 'T', 'F')");
        run("INSERT INTO Osoby (Id, Nazwisko, Imiona, IndDomZakonny, Zmarl, Archiwum) VALUES (4, 'Archacki', 'Józef', 3, 'F', 'T')");
        run("INSERT INTO Rodziny (Id, Nazwisko, IndOsoba) VALUES (1, 'Nowak', 1)");
        run("INSERT INTO Rodziny (Id, Nazwisko, IndOsoba) VALUES (2, 'Kowalska', 2)");
        // Both generators jump to 5000, so ids the program makes never collide with the seeded ids
        // or the bulk rows 100..1399.
        run("SET GENERATOR GEN_RODZINY TO 5000");
        run("SET GENERATOR GEN_OSOBY TO 5000");
        m_dane->commit(true);
    }

    // Runs before each test and is called again directly by
    // simpleFilterWithoutEditorIsNotAvailable after it resets the window.
    void init()
    {
        m_msgs = std::make_unique<ScriptedMessages>();
        // recordNumberJump checks that the input guard is inactive, so any guard left by an
        // earlier test is cleared.
        InputGuard::reset();
        Clock::setFixed(kNow);
        m_services =
            std::make_unique<test::TestShellServices>(*m_dane, *m_appSettings, m_home.path() + QLatin1Char('/'));
        m_win = std::make_unique<shell::TMain>(*m_services);
        m_win->commands().setLoggedIn(true);
        m_editor = nullptr;
        // Each listed module gets a factory that makes a fresh ScriptedEditor whenever a card
        // opens and records it in m_editor.
        if (m_withEditors)
            for (int module : {11, 12, 13, 14, 21, 22, 23})
                m_win->editors().add(module, [this](int, QWidget*) {
                    auto e = std::make_unique<ScriptedEditor>();
                    m_editor = e.get();
                    return e;
                });
        browse::installModulePanels(m_win->modules(), m_win->editors());
        m_win->permissions().setUser(0);
        m_win->permissions().apply(std::nullopt);
        m_win->resize(1000, 650);
        m_win->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_win.get()));
    }

    void cleanup()
    {
        // The window is built on the services, so it is destroyed first.
        m_win.reset();
        m_services.reset();
        m_editor = nullptr;
        m_withEditors = true;
        m_msgs.reset();
        // Removes every saved layout so a sort written by one test does not change the next test's
        // starting order.
        for (const QString& f : QDir(m_home.path()).entryList({QStringLiteral("*.grid")}))
            QFile::remove(m_home.filePath(f));
        // Two tests write DataLoadMode; removing it restores default loading for later tests.
        m_settings->remove(QStringLiteral("DataLoadMode"));
    }

    // view is the index chosen in the panel's Wyswietl combo, where is the expected end of the
    // SELECT after ' | WHERE ' (empty means no WHERE), and ids are the expected Id values sorted
    // as strings.
    void viewsChangeTheQuery_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("view");
        QTest::addColumn<QString>("where"); // empty: no WHERE
        QTest::addColumn<QStringList>("ids");

        QTest::newRow("persons current") << "ActOsoby" << 0 << "T.Zmarl = 'F' AND T.Archiwum = 'F'"
                                         << QStringList{"1", "2"};
        QTest::newRow("persons archived") << "ActOsoby" << 2 << "T.Archiwum = 'T'" << QStringList{"4"};
        QTest::newRow("persons deceased") << "ActOsoby" << 3 << "T.Zmarl = 'T'" << QStringList{"3"};
        QTest::newRow("persons all") << "ActOsoby" << 4 << "" << QStringList{"1", "2", "3", "4"};
        QTest::newRow("houses current") << "ActDomyZakonne" << 0 << "T.Archiwum = 'F'" << QStringList{"1", "2"};
        QTest::newRow("houses all") << "ActDomyZakonne" << 2 << "" << QStringList{"1", "2", "3"};
        QTest::newRow("families all") << "ActRodziny" << 0 << "" << QStringList{"1", "2"};
        // No communities are seeded, so the list is empty.
        QTest::newRow("communities all") << "ActWspolnoty" << 0 << "" << QStringList{};
    }
    void viewsChangeTheQuery()
    {
        QFETCH(QString, action);
        QFETCH(int, view);
        QFETCH(QString, where);
        QFETCH(QStringList, ids);
        TTabelaGlowna* p = open(action);
        QVERIFY(p);
        // The test reads the log and the dataset straight after this call, so changing the combo
        // index must reload the query before it returns.
        p->Wyswietl()->setCurrentIndex(view);
        const QString select = lastBrowseSelect();
        if (where.isEmpty())
            QVERIFY2(!select.contains(QLatin1String("WHERE")), qPrintable(select));
        else
            QVERIFY2(select.endsWith(QStringLiteral(" | WHERE ") + where), qPrintable(select));
        QStringList got = column(QStringLiteral("Id"));
        got.sort();
        QCOMPARE(got, ids);
        // Status field 1 reads 'Karta <current> z <count>', with 0 as current when the list is
        // empty.
        QCOMPARE(m_win->statusText(1),
                 QStringLiteral("Karta %1 z %2").arg(ids.isEmpty() ? 0 : cq()->recNo()).arg(ids.size()));
    }

    // The print-form and chancery-book modules list through the same panel: their queries run on
    // the real schema and show every row of their table.
    void otherModulesList_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("insert");
        QTest::newRow("print forms")
            << "ActRaporty"
            << "Raporty"
            << "INSERT INTO Raporty (Id, Tytul, IndTyp, IndModul) VALUES (9001, 'Świadectwo', 0, 13)";
        QTest::newRow("chancery book") << "ActKsiazkaKancelaryjna2"
                                       << "KsiazkaKancelaryjna2"
                                       << "INSERT INTO KsiazkaKancelaryjna2 (Id, Rok, NrWatku, LpWatku, Numer, "
                                          "AdresatNadawca, IndTypKoresp) VALUES (9001, 2026, 1, 1, 1, 'Kuria', 0)";
    }
    void otherModulesList()
    {
        QFETCH(QString, action);
        QFETCH(QString, table);
        QFETCH(QString, insert);
        // Inserted and committed before opening, so the first load already includes the row.
        run(insert);
        m_dane->commit(true);
        TTabelaGlowna* p = open(action);
        QVERIFY(p);
        QCOMPARE(m_msgs->texts(), QStringList());
        QVERIFY2(lastBrowseSelect().contains(QStringLiteral(" FROM ") + table, Qt::CaseInsensitive),
                 qPrintable(lastBrowseSelect()));
        // A separate COUNT query sets the expected number of rows, so the panel must list the
        // whole table without a view filter.
        const int rows = m_dane->scalarValue(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
        QVERIFY(rows > 0);
        QCOMPARE(cq()->recordCount(), rows);
        QVERIFY(column(QStringLiteral("Id")).contains(QStringLiteral("9001")));
        // Leaves the module before the row is deleted, and the delete is committed so later tests
        // see the table as seeded.
        open(QStringLiteral("ActRodziny"));
        run(QStringLiteral("DELETE FROM %1 WHERE Id = 9001").arg(table));
        m_dane->commit(true);
    }

    void filteredViewJoinsHouseAndFilter()
    {
        auto* p = qobject_cast<TTabelaOsob*>(open(QStringLiteral("ActOsoby")));
        QVERIFY(p);
        // View 1 is the one that applies the stored filter, as the WHERE checked next shows.
        p->setStoredFilter(QStringLiteral("T.Imiona = 'Jan'"));
        p->Wyswietl()->setCurrentIndex(1);
        QVERIFY(lastBrowseSelect().endsWith(QStringLiteral(" | WHERE T.Imiona = 'Jan'")));
        // Status field 2 reads 'Filtracja' while the filter view is on and becomes empty after
        // switching to view 4.
        QCOMPARE(m_win->statusText(2), QStringLiteral("Filtracja"));
        // Choosing a house wraps the filter in parentheses and ANDs the house id, so Jan in house
        // 1 leaves only Nowak.
        p->Domy()->setCurrentIndex(p->Domy()->findText(QStringLiteral("Dom A")));
        QVERIFY2(lastBrowseSelect().endsWith(QStringLiteral(" | WHERE (T.Imiona = 'Jan') AND T.IndDomZakonny=1")),
                 qPrintable(lastBrowseSelect()));
        QCOMPARE(column(QStringLiteral("Nazwisko")), QStringList{QStringLiteral("Nowak")});
        p->Wyswietl()->setCurrentIndex(4);
        QCOMPARE(m_win->statusText(2), QString());
    }

    // An advanced filter of several "lub" groups: the house holds for every group, not the last.
    void houseRestrictsEveryGroupOfTheFilter()
    {
        auto* p = qobject_cast<TTabelaOsob*>(open(QStringLiteral("ActOsoby")));
        QVERIFY(p);
        // Three OR groups split by carriage returns match persons 2, 1 and 3, so without a house
        // all three load.
        p->setStoredFilter(QStringLiteral("( (T.Imiona = 'Piotr') )\r OR ( (T.Imiona = 'Jan') )\r OR ( "
                                          "(T.Imiona = 'Adam') )\r"));
        p->Wyswietl()->setCurrentIndex(1);
        QCOMPARE(cq()->recordCount(), 3);
        // With house 1, Nowak and Zięba remain and Kowalski (house 2) drops out although his group
        // comes first; this needs the whole filter parenthesised before the AND.
        p->Domy()->setCurrentIndex(p->Domy()->findText(QStringLiteral("Dom A")));
        QStringList names = column(QStringLiteral("Nazwisko"));
        names.sort();
        QCOMPARE(names, (QStringList{QStringLiteral("Nowak"), QStringLiteral("Zięba")}));
        p->Domy()->setCurrentIndex(0);
        p->Wyswietl()->setCurrentIndex(4);
    }

    void houseWithApostrophe()
    {
        auto* p = qobject_cast<TTabelaOsob*>(open(QStringLiteral("ActOsoby")));
        QVERIFY(p);
        const int item = p->Domy()->findText(QStringLiteral("Dom św. O'Neilla"));
        // Item 0 is the all-houses entry, so a real house is at an index above 0.
        QVERIFY(item > 0);
        p->Domy()->setCurrentIndex(item);
        QVERIFY(m_msgs->shown().isEmpty());
        // The SELECT contains no part of the name, so the apostrophe never reaches the SQL text
        // and no error box is shown.
        QVERIFY(!lastBrowseSelect().contains(QLatin1String("Neill")));
        QCOMPARE(column(QStringLiteral("Nazwisko")), QStringList{QStringLiteral("Kowalski")});
        p->Domy()->setCurrentIndex(0);
        // Back at item 0 the current-persons view lists its two persons again.
        QCOMPARE(cq()->recordCount(), 2);
    }

    void quickFindLocates_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("surname");
        QTest::newRow("prefix") << "kow"
                                << "Kowalski";
        QTest::newRow("upper case") << "NOW"
                                    << "Nowak";
        QTest::newRow("national letter") << "zię"
                                         << "Zięba";
        // 'xyz' matches nothing, so the cursor stays on the first row, Archacki.
        QTest::newRow("no match stays") << "xyz"
                                        << "Archacki";
    }
    void quickFindLocates()
    {
        QFETCH(QString, typed);
        QFETCH(QString, surname);
        TTabelaGlowna* p = open(QStringLiteral("ActOsoby"));
        p->Wyswietl()->setCurrentIndex(4);
        cq()->first(); // sorted by surname: Archacki
        focusColumn(p, QStringLiteral("Nazwisko"));
        // Focus is on the surname column, so the typed text searches surnames from the current
        // row.
        type(p->Siatka(), typed);
        QCOMPARE(p->quickFinder()->text(), typed);
        QVERIFY(p->QuickFind()->isVisibleTo(p));
        QVERIFY(p->KeyTimer()->isActive());
        QCOMPARE(cq()->fieldByName(QStringLiteral("Nazwisko"))->asString(), surname);
        // The grid's current row follows the dataset cursor, whose recNo counts from 1.
        QCOMPARE(p->Siatka()->currentIndex().row(), cq()->recNo() - 1);
        // Backspace removes only the last typed character from the search text.
        QTest::keyClick(p->Siatka(), Qt::Key_Backspace);
        QCOMPARE(p->quickFinder()->text(), typed.chopped(1));
        // What KeyTimer does 2.5 s after the last key.
        QCOMPARE(p->KeyTimer()->interval(), 2500);
        // The timer slot is called directly instead of waiting 2.5 s; it empties the text and
        // hides the box.
        p->KeyTimerTimer();
        QVERIFY(p->quickFinder()->text().isEmpty());
        QVERIFY(!p->QuickFind()->isVisibleTo(p));
    }

    // typed is an eight-digit record number; module is where the jump lands, or 0 when the digits
    // stay ordinary search text. In the rows the first two digits pick the record type and the
    // rest the id, e.g. 'person from houses' types 01000002 and expects person 2 in module 13.
    void recordNumberJump_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("module"); // where the jump lands; 0: ordinary search text
        QTest::addColumn<qint64>("id");
        QTest::addColumn<bool>("inGrid"); // the row is among the grid's rows
        QTest::addColumn<QString>("box");
        const QString missing = QStringLiteral("Karta o podanym numerze IDN nie istnieje.");
        QTest::newRow("person from houses") << "ActDomyZakonne"
                                            << "01000002" << 13 << qint64(2) << true << "";
        QTest::newRow("person outside the view") << "ActOsoby"
                                                 << "01000003" << 13 << qint64(3) << false << "";
        QTest::newRow("house from persons") << "ActOsoby"
                                            << "02000002" << 11 << qint64(2) << true << "";
        QTest::newRow("family") << "ActOsoby"
                                << "04000001" << 14 << qint64(1) << true << "";
        // The family row lands in module 14, so this test already starts there and a failed jump
        // only shows the box.
        QTest::newRow("missing person") << "ActRodziny"
                                        << "01000123" << 14 << qint64(0) << false << missing;
        QTest::newRow("missing community") << "ActRodziny"
                                           << "03000007" << 14 << qint64(0) << false << missing;
        // The last four rows are not record numbers, so the digits stay as search text and the
        // module does not change.
        QTest::newRow("starts with 1") << "ActOsoby"
                                       << "10000123" << 0 << qint64(0) << false << "";
        QTest::newRow("seven digits") << "ActOsoby"
                                      << "0100012" << 0 << qint64(0) << false << "";
        QTest::newRow("starts with 00") << "ActOsoby"
                                        << "00000123" << 0 << qint64(0) << false << "";
        QTest::newRow("zero id") << "ActOsoby"
                                 << "01000000" << 0 << qint64(0) << false << "";
    }
    void recordNumberJump()
    {
        QFETCH(QString, action);
        QFETCH(QString, typed);
        QFETCH(int, module);
        QFETCH(qint64, id);
        QFETCH(bool, inGrid);
        QFETCH(QString, box);
        TTabelaGlowna* p = open(action);
        const int before = m_win->currentModule();
        p->Siatka()->setFocus();
        type(p->Siatka(), typed);
        QCoreApplication::processEvents(); // the open-record message is posted
        // No jump: the module is unchanged, the digits stay in the quick-find text and no input
        // guard is raised.
        if (module == 0) {
            QCOMPARE(m_win->currentModule(), before);
            QCOMPARE(p->quickFinder()->text(), typed);
            QVERIFY(!InputGuard::active());
            return;
        }
        QCOMPARE(m_msgs->texts(), box.isEmpty() ? QStringList{} : QStringList{box});
        QCOMPARE(m_win->currentModule(), module);
        // A jump empties the quick-find text whether or not the record exists.
        QVERIFY(p->quickFinder()->text().isEmpty());
        if (!box.isEmpty())
            return;
        // The card was shown on the record, from the grid's row or on its own.
        QVERIFY(m_editor);
        QCOMPARE(m_editor->execs, 1);
        QCOMPARE(m_editor->ds->fieldByName(QStringLiteral("Id"))->asInteger(), id);
        auto* landed = qobject_cast<TTabelaGlowna*>(m_win->currentPanel());
        QVERIFY(landed);
        // 'person outside the view' is deceased person 3, not among the current-persons rows, so
        // the card opens on its own and the panel's current id is not checked.
        if (inGrid)
            QCOMPARE(landed->currentId(), id);
        // Enter right after the number does not open the current card; a second later it does.
        ScriptedEditor* editor = m_editor;
        const int shown = editor->execs;
        // The clock still reads the instant of the jump, so this Enter falls inside the guard
        // time.
        QTest::keyClick(landed->Siatka(), Qt::Key_Return);
        QCOMPARE(m_editor->execs, shown);
        Clock::setFixed(kNow.addMSecs(999));
        QTest::keyClick(landed->Siatka(), Qt::Key_Return);
        QCOMPARE(m_editor->execs, shown);
        // At exactly 1000 ms after the jump the guard has passed, and Enter opens a card.
        Clock::setFixed(kNow.addMSecs(1000));
        QTest::keyClick(landed->Siatka(), Qt::Key_Return);
        // Enter may make a new editor through the factory; then m_editor is the new one with one
        // run, and adding the old count still gives shown + 1.
        QCOMPARE(m_editor == editor ? m_editor->execs : m_editor->execs + shown, shown + 1);
    }

    void sortSurvivesReopening()
    {
        TTabelaGlowna* p = open(QStringLiteral("ActDomyZakonne"));
        // View 2 lists all houses, archived included.
        p->Wyswietl()->setCurrentIndex(2);
        BrowseGrid* g = p->Siatka();
        const int col = g->columnOfField(QStringLiteral("Miejscowosc"));
        QVERIFY(col >= 0);
        QHeaderView* h = g->horizontalHeader();
        const int section = g->dataModel()->columnOf(QStringLiteral("Miejscowosc"));
        // A real mouse click 5 px into the header section, so the sort goes through the grid's own
        // header handling.
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                          QPoint(h->sectionViewportPosition(section) + 5, h->height() / 2));
        QCOMPARE(cq()->indexFieldNames().toUpper(), QStringLiteral("MIEJSCOWOSC"));
        open(QStringLiteral("ActRodziny")); // leaving the module writes its layout
        const auto saved = data::GridFile::read(m_home.filePath(QStringLiteral("DomyZakonne.grid")));
        QVERIFY(saved);
        // A bold title marks the sort column in the saved layout.
        QStringList bold;
        for (const data::GridColumn& c : *saved)
            if (c.titleFont.bold)
                bold << c.fieldName.toUpper();
        QCOMPARE(bold, QStringList{QStringLiteral("MIEJSCOWOSC")});

        p = open(QStringLiteral("ActDomyZakonne"));
        QCOMPARE(cq()->indexFieldNames().toUpper(), QStringLiteral("MIEJSCOWOSC"));
        // Reopening restores the sort from the bold title, and the sort caption shows the column's
        // title, not its field name.
        QCOMPARE(p->Siatka()->sortCaptions(), QStringList{QStringLiteral("Miejscowość")});
        const QVariant font = p->Siatka()->model()->headerData(section, Qt::Horizontal, Qt::FontRole);
        QVERIFY(font.value<QFont>().bold());
    }

    // Each row writes a Rodziny layout with the given bold titles; index is the sort after
    // opening. With no bold title the first column Imie sorts, and with Id and Nazwisko bold the
    // later one, NAZWISKO, wins. rewritten tells whether clicking the last column's title and
    // leaving changes the file.
    void layoutRules_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QList<bool>>("bold");
        QTest::addColumn<QString>("index");  // after opening
        QTest::addColumn<bool>("rewritten"); // after a title click and leaving
        // The only column already sorts, so clicking it leaves the file unchanged.
        QTest::newRow("one column is kept") << QStringList{"Nazwisko"} << QList<bool>{false} << "NAZWISKO" << false;
        QTest::newRow("no bold: first column")
            << QStringList{"Imie", "Nazwisko"} << QList<bool>{false, false} << "IMIE" << true;
        QTest::newRow("last bold decides")
            << QStringList{"Id", "Nazwisko", "Imie"} << QList<bool>{true, true, false} << "NAZWISKO" << true;
    }
    void layoutRules()
    {
        QFETCH(QStringList, fields);
        QFETCH(QList<bool>, bold);
        QFETCH(QString, index);
        QFETCH(bool, rewritten);
        QList<data::GridColumn> columns;
        for (int i = 0; i < fields.size(); ++i) {
            data::GridColumn c;
            c.fieldName = fields.at(i);
            c.title = fields.at(i);
            c.titleFont.bold = bold.at(i);
            columns << c;
        }
        const QString file = m_home.filePath(QStringLiteral("Rodziny.grid"));
        QVERIFY(data::GridFile::write(file, columns));
        QFile in(file);
        QVERIFY(in.open(QIODevice::ReadOnly));
        // Keeps the exact bytes to compare with the file after the panel leaves.
        const QByteArray original = in.readAll();
        in.close();
        TTabelaGlowna* p = open(QStringLiteral("ActRodziny"));
        QCOMPARE(cq()->indexFieldNames().toUpper(), index);
        // Clicks the last column's title; leaving through another module then writes the layout
        // only if the sort changed.
        p->SiatkaTitleClick(fields.size() - 1);
        open(QStringLiteral("ActDomyZakonne"));
        QVERIFY(in.open(QIODevice::ReadOnly));
        QCOMPARE(in.readAll() != original, rewritten);
    }

    // Colours and title alignment set in the table-definition editor show in the grid and survive
    // the panel rewriting the file; so does a column that names no field.
    void layoutKeepsColours()
    {
        data::GridColumn name;
        name.fieldName = QStringLiteral("Nazwisko");
        name.title = QStringLiteral("Nazwisko krewnego");
        name.color = QColor(0xFF, 0xFF, 0xE0);
        name.titleAlignment = Qt::AlignRight | Qt::AlignVCenter;
        name.titleColor = QColor(0xC0, 0xC0, 0xC0);
        data::GridColumn id;
        id.fieldName = QStringLiteral("Id");
        id.title = QStringLiteral("Nr ID");
        // Has no fieldName; it must still come back as the third entry with its title.
        data::GridColumn unnamed;
        unnamed.title = QStringLiteral("Nowa");
        const QString file = m_home.filePath(QStringLiteral("Rodziny.grid"));
        QVERIFY(data::GridFile::write(file, {name, id, unnamed}));
        TTabelaGlowna* p = open(QStringLiteral("ActRodziny"));
        BrowseGrid* g = p->Siatka();
        const int section = g->dataModel()->columnOf(QStringLiteral("Nazwisko"));
        // Cell background comes from the column colour, and header background and alignment come
        // from the title settings.
        QCOMPARE(g->model()->index(0, section).data(Qt::BackgroundRole).value<QColor>(), name.color);
        QCOMPARE(g->model()->headerData(section, Qt::Horizontal, Qt::BackgroundRole).value<QColor>(), name.titleColor);
        QCOMPARE(g->model()->headerData(section, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>(),
                 name.titleAlignment);
        p->SiatkaTitleClick(1); // a changed sort: the layout is written when the module closes
        open(QStringLiteral("ActDomyZakonne"));
        const auto saved = data::GridFile::read(file);
        QVERIFY(saved);
        QCOMPARE(saved->size(), 3);
        QCOMPARE(saved->at(0).color, name.color);
        QCOMPARE(saved->at(0).titleColor, name.titleColor);
        QCOMPARE(saved->at(0).titleAlignment, name.titleAlignment);
        QCOMPARE(saved->at(2).title, unnamed.title);
        // Id now has the bold title, marking the sort set by the click.
        QVERIFY(saved->at(1).titleFont.bold);
    }

    void newRowAppearsLastAndCurrent()
    {
        TTabelaGlowna* p = open(QStringLiteral("ActRodziny"));
        const int before = cq()->recordCount();
        qint64 newId = 0;
        // The card sets a surname, posts, commits and reports OK; newId is read after post, once
        // the Id has been assigned.
        m_editor->onExec = [&](DataSet& ds) {
            ds.fieldByName(QStringLiteral("Nazwisko"))->setValue(QStringLiteral("Żuraw"));
            ds.post();
            newId = ds.fieldByName(QStringLiteral("Id"))->asInteger();
            m_dane->commit(true);
            return true;
        };
        QVERIFY(m_win->runAction(QStringLiteral("ActDodaj")));
        // The generator starts at 5000, so a program-made id is above the seeded 1 and 2.
        QVERIFY(newId > 2);
        QCOMPARE(cq()->recordCount(), before + 1);
        QCOMPARE(p->currentId(), newId);
        // The new row is appended last instead of placed by the sort, and it is current in both
        // dataset and grid.
        QCOMPARE(cq()->recNo(), cq()->recordCount());
        QCOMPARE(p->Siatka()->currentIndex().row(), cq()->recordCount() - 1);
        QCOMPARE(m_win->statusText(1), QStringLiteral("Karta %1 z %1").arg(before + 1));
        run(QStringLiteral("DELETE FROM Rodziny WHERE Id = %1").arg(newId));
        m_dane->commit(true);
    }

    void rowLeavingTheViewDisappears()
    {
        TTabelaGlowna* p = open(QStringLiteral("ActOsoby")); // current persons
        // Person 1 is in the current-persons view; marking him deceased makes him leave it.
        QVERIFY(p->Siatka()->locateId(1));
        m_editor->onExec = [&](DataSet& ds) {
            ds.fieldByName(QStringLiteral("Zmarl"))->setValue(QStringLiteral("T"));
            ds.post();
            m_dane->commit(true);
            return true;
        };
        QVERIFY(m_win->runAction(QStringLiteral("ActEdytuj")));
        QCOMPARE(m_editor->execs, 1);
        // After the edit Kowalski is the only row left in the view.
        QCOMPARE(column(QStringLiteral("Nazwisko")), QStringList{QStringLiteral("Kowalski")});
        // A row that still belongs to the view is refreshed in place.
        m_editor->onExec = [&](DataSet& ds) {
            ds.fieldByName(QStringLiteral("Imiona"))->setValue(QStringLiteral("Paweł"));
            ds.post();
            m_dane->commit(true);
            return true;
        };
        QVERIFY(m_win->runAction(QStringLiteral("ActEdytuj")));
        // Kowalski still belongs to the view, so his row is updated in place.
        QCOMPARE(column(QStringLiteral("Imiona")), QStringList{QStringLiteral("Paweł")});
        // Restores both persons, since later tests expect the seeded values.
        run(QStringLiteral("UPDATE Osoby SET Zmarl = 'F' WHERE Id = 1"));
        run(QStringLiteral("UPDATE Osoby SET Imiona = 'Piotr' WHERE Id = 2"));
        m_dane->commit(true);
    }

    void editOfARecordDeletedElsewhereOpensNoCard()
    {
        run("INSERT INTO Osoby (Id, Nazwisko, Imiona, IndDomZakonny, Zmarl, Archiwum) VALUES (40, 'Usunięty', 'Jan', 1, 'F', 'F')");
        m_dane->commit(true);
        TTabelaGlowna* p = open(QStringLiteral("ActOsoby"));
        QVERIFY(p->Siatka()->locateId(40));
        const int before = cq()->recordCount();
        const qint64 persons = m_dane->scalarQuery(QStringLiteral("SELECT COUNT(*) FROM Osoby"));
        {
            // A second TDane connection deletes person 40 and commits, so the main query still
            // holds a row that no longer exists.
            data::TDane other;
            other.setConnectionParams(m_db->params());
            other.connect(false);
            fb::Statement st(other.database(), other.transaction(), QStringLiteral("DELETE FROM Osoby WHERE Id = 40"));
            st.execute();
            other.commit();
        }
        // If a card opened, posting the empty card would insert a record; the count check below
        // would catch that.
        m_editor->onExec = [&](DataSet& ds) {
            ds.post(); // an empty card's OK would insert a new record
            m_dane->commit(true);
            return true;
        };
        m_win->runAction(QStringLiteral("ActEdytuj"));
        // No card opens; the panel reports the deletion and drops the row from the list.
        QCOMPARE(m_editor->execs, 0);
        QCOMPARE(m_msgs->texts(), QStringList{QStringLiteral(
                                      "Dane nie mogą zostać zachowane ponieważ inny użytkownik skasował ten zapis.")});
        QCOMPARE(cq()->recordCount(), before - 1);
        QVERIFY(!cq()->locate(QStringLiteral("Id"), 40));
        // The table lost one row, so nothing was inserted in its place.
        QCOMPARE(m_dane->scalarQuery(QStringLiteral("SELECT COUNT(*) FROM Osoby")), persons - 1);
    }

    // mode is written as DataLoadMode, and interval and packet are what the panel derives from it.
    // Mode 0 loads everything at once (packet -1), and 7 is out of range and gets the same values
    // as mode 2.
    void loadsInPackets_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("interval");
        QTest::addColumn<int>("packet");
        QTest::newRow("off") << 0 << 1 << -1;
        QTest::newRow("slow") << 1 << 100 << 100;
        QTest::newRow("default") << 2 << 50 << 250;
        QTest::newRow("fast") << 3 << 10 << 1000;
        QTest::newRow("out of range") << 7 << 50 << 250;
    }
    void loadsInPackets()
    {
        QFETCH(int, mode);
        QFETCH(int, interval);
        QFETCH(int, packet);
        // Inserts ids 100..1399, 1300 rows, which with the two seeded families makes the 1302
        // below.
        run("EXECUTE BLOCK AS DECLARE i INTEGER = 100; BEGIN WHILE (i < 1400) DO BEGIN "
            "INSERT INTO Rodziny (Id, Nazwisko, IndOsoba) VALUES (:i, 'Krewny', -1); i = i + 1; END END");
        m_dane->commit(true);
        m_settings->write(QStringLiteral("DataLoadMode"), mode);
        TTabelaGlowna* p = open(QStringLiteral("ActRodziny"));
        QCOMPARE(p->loadInterval(), interval);
        QCOMPARE(p->packetRecords(), packet);
        const int total = 1302;
        // The first load holds one packet, or all rows when packets are off.
        QCOMPARE(cq()->recordCount(), packet < 0 ? total : packet);
        QSignalSpy finished(p, &shell::TPanel::loadingFinished);
        int ticks = 0;
        // Each direct call loads the next packet; the 100-call cap stops the loop if loading never
        // ends.
        while (p->isLoading() && ticks < 100) {
            p->KeepLoadingTimerTimer();
            ++ticks;
        }
        QCOMPARE(cq()->recordCount(), total);
        QCOMPARE(finished.count(), 1);
        // section(' ', 3) takes the fourth word of 'Karta n z total', the total.
        QCOMPARE(m_win->statusText(1).section(QLatin1Char(' '), 3), QString::number(total));
        // With packet 100 the first load brings 100, and (1302 - 1) / 100 = 13 calls bring the
        // other 1202, the last one only 2; with packets off a single call ends loading.
        QCOMPARE(ticks, packet < 0 ? 1 : (total - 1) / packet);
        run("DELETE FROM Rodziny WHERE Id >= 100");
        m_dane->commit(true);
    }

    // Rows that arrive while the grid is sorted slot in around the rows already shown: what the
    // user selected and the current row stay on the same records.
    void selectionSurvivesLoadingUnderSort()
    {
        // Surnames 'Krewny ' plus MOD(i * 37, 101) spread the rows over 101 values, so the sort
        // order differs from the load order.
        run("EXECUTE BLOCK AS DECLARE i INTEGER = 100; BEGIN WHILE (i < 1400) DO BEGIN "
            "INSERT INTO Rodziny (Id, Nazwisko, IndOsoba) VALUES (:i, 'Krewny ' || MOD(:i * 37, 101), -1); "
            "i = i + 1; END END");
        m_dane->commit(true);
        // Mode 1 loads in packets of 100, so loading is still going on when the sort starts.
        m_settings->write(QStringLiteral("DataLoadMode"), 1);
        TTabelaGlowna* p = open(QStringLiteral("ActRodziny"));
        QVERIFY(p->isLoading());
        BrowseGrid* g = p->Siatka();
        QHeaderView* h = g->horizontalHeader();
        const int section = g->dataModel()->columnOf(QStringLiteral("Nazwisko"));
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                          QPoint(h->sectionViewportPosition(section) + 5, h->height() / 2));
        QCOMPARE(cq()->indexFieldNames().toUpper(), QStringLiteral("NAZWISKO"));
        // Reads the record id the model exposes for a row, independent of which columns are shown.
        auto idAt = [&](int row) { return g->model()->index(row, 0).data(data::DataSetModel::RecordIdRole).toInt(); };
        auto selectedIds = [&] {
            QList<int> ids;
            for (const QModelIndex& i : g->selectionModel()->selectedRows())
                ids << idAt(i.row());
            std::sort(ids.begin(), ids.end());
            return ids;
        };
        // Making row 20 current also selects it, which with rows 3 and 50 gives the three ids
        // below.
        g->setCurrentIndex(g->model()->index(20, section));
        for (int row : {3, 50})
            g->selectionModel()->select(g->model()->index(row, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
        const QList<int> chosen = selectedIds();
        QCOMPARE(chosen.size(), 3);
        const int currentId = idAt(20);
        while (p->isLoading())
            p->KeepLoadingTimerTimer();
        QCOMPARE(cq()->recordCount(), 1302);
        QCOMPARE(selectedIds(), chosen);
        QCOMPARE(idAt(g->currentIndex().row()), currentId);
        QCOMPARE(cq()->fieldByName(QStringLiteral("Id"))->asInteger(), currentId);
        const QStringList names = column(QStringLiteral("Nazwisko"));
        // Every neighbouring pair is in collator order, so the new rows were merged into the sort.
        for (int i = 1; i < names.size(); ++i)
            QVERIFY(cq()->collator().compare(names[i - 1], names[i]) <= 0);
        run("DELETE FROM Rodziny WHERE Id >= 100");
        m_dane->commit(true);
    }

    void simpleFilterWithoutEditorIsNotAvailable()
    {
        // Rebuilds the window with m_withEditors false, so no module gets a card editor; cleanup
        // sets the flag back.
        m_win.reset();
        m_msgs.reset(); // one answering facade at a time
        m_withEditors = false;
        init();
        TTabelaGlowna* p = open(QStringLiteral("ActWspolnoty"));
        // With no card to fill in, the simple filter reports NotAvailableText, as the message
        // check below expects.
        p->FiltrujBtn()->click();
        // The advanced filter needs no card: its editor opens (and is cancelled here).
        bool opened = false;
        // Queued before the menu action, this runs once the modal editor's event loop starts; it
        // records whether that editor is TFilterEditor and rejects it.
        QTimer::singleShot(0, p, [&] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                opened = d->objectName() == QLatin1String("TFilterEditor");
                d->reject();
            }
        });
        // Action 2 of the filter menu opens the advanced filter; after the cancel it stays checked
        // and action 0 does not.
        p->MenuFiltracji()->actions().at(2)->trigger();
        QVERIFY(opened);
        QCOMPARE(m_msgs->texts(), (QStringList{shell::NotAvailableText}));
        QVERIFY(p->MenuFiltracji()->actions().at(2)->isChecked());
        QVERIFY(!p->MenuFiltracji()->actions().at(0)->isChecked());
    }

    void simpleFilterThroughTheEditor()
    {
        auto* p = qobject_cast<TTabelaOsob*>(open(QStringLiteral("ActOsoby")));
        p->Domy()->setCurrentIndex(p->Domy()->findText(QStringLiteral("Dom A")));
        m_editor->filter = QStringLiteral("T.Nazwisko = 'Zięba'");
        m_editor->onExec = [&](DataSet&) {
            // QCOMPARE returns from the function it is in, so it sits in an inner lambda to keep
            // the outer one returning bool.
            [&] { QCOMPARE(m_editor->mode, ModuleEditor::Mode::Filter); }();
            return true;
        };
        p->FiltrujBtn()->click();
        // The mode returns to Normal once the filter card closes.
        QCOMPARE(m_editor->mode, ModuleEditor::Mode::Normal);
        QCOMPARE(p->Wyswietl()->currentIndex(), 1);
        QCOMPARE(p->storedFilter().sql, QStringLiteral("T.Nazwisko = 'Zięba'"));
        // Only Zięba: the editor's condition ANDed with house 1.
        QCOMPARE(column(QStringLiteral("Nazwisko")), QStringList{QStringLiteral("Zięba")});
        QCOMPARE(p->Domy()->currentIndex(), 0); // shows "all houses" although the house still applied
    }

    void restoreFactoryLayout()
    {
        TTabelaGlowna* p = open(QStringLiteral("ActOsoby"));
        p->Siatka()->removeColumn(p->Siatka()->columnOfField(QStringLiteral("Imie")));
        // The queued Yes answers RestoreQuestion, so the factory layout brings the removed column
        // back.
        m_msgs->queue(Msg::Yes);
        p->PrzywrocUkladClick();
        QCOMPARE(m_msgs->texts(), QStringList{TTabelaGlowna::RestoreQuestion});
        QVERIFY(p->Siatka()->columnOfField(QStringLiteral("Imie")) >= 0);
        QVERIFY(QFile::exists(p->factoryLayoutFile()));
        // A module the program has no factory copy for.
        p->setGridLayoutFile(m_home.filePath(QStringLiteral("Nieznany.grid")));
        m_msgs->clear();
        p->PrzywrocUkladClick();
        QCOMPARE(m_msgs->texts(), QStringList{TTabelaGlowna::NoFactoryLayout});
    }

    void recordIdTitle_data()
    {
        // When the setting is absent or '1', the Id column shows record ids titled 'Nr ID'; with
        // '0' it shows row numbers titled 'Lp.'. Sorted by surname the ids run Archacki 4,
        // Kowalski 2, Nowak 1, Zięba 3.
        QTest::addColumn<QString>("setting"); // empty: absent
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("absent") << ""
                                << "Nr ID" << QStringList{"4", "2", "1", "3"};
        QTest::newRow("on") << "1"
                            << "Nr ID" << QStringList{"4", "2", "1", "3"};
        QTest::newRow("off") << "0"
                             << "Lp." << QStringList{"1", "2", "3", "4"};
    }
    void recordIdTitle()
    {
        QFETCH(QString, setting);
        QFETCH(QString, title);
        QFETCH(QStringList, shown);
        if (setting.isEmpty())
            m_settings->remove(QStringLiteral("ShowRecordId"));
        else
            m_settings->write(QStringLiteral("ShowRecordId"), setting);
        TTabelaGlowna* p = open(QStringLiteral("ActOsoby"));
        p->Wyswietl()->setCurrentIndex(4);
        BrowseGrid* g = p->Siatka();
        const int section = g->dataModel()->columnOf(QStringLiteral("Id"));
        QCOMPARE(g->model()->headerData(section, Qt::Horizontal).toString(), title);
        QStringList got;
        for (int r = 0; r < g->model()->rowCount(); ++r)
            got << g->model()->index(r, section).data().toString();
        QCOMPARE(got, shown); // sorted by surname
        // cleanup does not remove ShowRecordId, so the test removes it itself.
        m_settings->remove(QStringLiteral("ShowRecordId"));
    }
};

QTEST_MAIN(TestTablePanel)
#include "tst_tablepanel.moc"
