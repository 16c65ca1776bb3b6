/*
 * Tests the main window TMain over FakeShellServices, with every table module's panel replaced by
 * a FakePanel. Each test builds its window through makeWindow, logged in as user 5 with chosen
 * flags and module states. The tests cover which actions each module enables, the ShowOldKK
 * setting, rights on the record commands, deleting a selection with scripted answers and a failing
 * row, where the Del key goes, refused or blocked module switches, deferred actions and the module
 * bar. They also cover features not yet available, the status bar, starting an external program
 * and the alert line. FakePanel records every add, edit, delete and commit the window asks for, so
 * each test checks those requests instead of a real database.
 */
#include "controls/datasetactions.h"
#include "dataset/dataset.h"
#include "dataset/datasetmodel.h"
#include "platform/messages.h"
#include "platform/programlog.h"
#include "shell/modulebar.h"
#include "shell/panel.h"
#include "support/fakeshellservices.h"
#include "shell/tmain.h"

#include <QFile>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMenu>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include <stdexcept>

using namespace valdrin;
using namespace valdrin::shell;
using valdrin::data::DataSet;

namespace {

// A table panel over an in-memory dataset of Ids 1..n. Its "database" is the list of Ids that were
// deleted and committed, so the tests see what the window asked the data side to do.
class FakePanel : public TPanel {
public:
    // Fills an in-memory dataset with rows Id 1 to rows, each named "Karta n", and shows it in a
    // grid next to a line edit.
    FakePanel(int rows, QWidget* parent = nullptr)
        : TPanel(parent)
    {
        setObjectName(QStringLiteral("TTabelaTestowa"));
        ds.setName(QStringLiteral("ClientQuery"));
        ds.setFieldDefs({data::FieldDef{.name = "Id", .type = data::FieldType::Integer},
                         data::FieldDef{.name = "Nazwa", .type = data::FieldType::String, .size = 20}});
        // The dataset is opened before loadRows fills it.
        ds.open();
        // The callback captures rows by value and writes one row per Id, columns Id and Nazwa.
        ds.loadRows([rows](data::RowAppender& out) {
            for (int i = 1; i <= rows; ++i) {
                out.beginRow();
                out.setInteger(0, i);
                out.setString(1, QStringLiteral("Karta %1").arg(i));
                out.endRow();
            }
        });
        // Places the cursor on Id 1, so currentId starts at 1.
        ds.first();
        model.setDataSet(&ds);
        view = new QTableView(this);
        view->setObjectName(QStringLiteral("Siatka"));
        view->setModel(&model);
        // Row-wise extended selection lets the delete command receive several Ids at once.
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        // A text box inside the panel, used to check that Del edits text here instead of deleting
        // a record.
        find = new QLineEdit(this);
        auto* l = new QHBoxLayout(this);
        l->addWidget(view);
        l->addWidget(find);
    }

    QAbstractItemView* grid() const override { return view; }
    // The override is const but hands out the mutable dataset, hence the const_cast.
    data::DataSet* recordDataSet() const override { return const_cast<DataSet*>(&ds); }
    qint64 currentId() const override
    {
        // 0 for an empty dataset; otherwise the Id of the record under the cursor.
        return ds.isEmpty() ? 0 : ds.fieldByName(QStringLiteral("Id"))->value().toLongLong();
    }
    // Selected rows are sorted by index, so the Ids come back in grid order, 1 to 10 when
    // everything is selected.
    QList<qint64> selectedIds() const override
    {
        QList<qint64> ids;
        QModelIndexList rows = view->selectionModel()->selectedRows();
        std::sort(rows.begin(), rows.end());
        for (const QModelIndex& i : rows)
            ids << ds.valueAt(i.row(), 0).toLongLong();
        return ids;
    }
    // The summary the single-row delete question quotes, for example "Nazwa: Karta 4" and a
    // newline.
    QString cardSummary() const override { return QStringLiteral("Nazwa: Karta %1\n").arg(currentId()); }
    // Whether the window may leave this panel; the tests set it to false to block a module switch.
    bool FormCloseQuery(QObject*) override { return mayClose; }
    bool addRecord() override
    {
        ++adds;
        return true;
    }
    bool editRecord(qint64 id) override
    {
        edits << id;
        return true;
    }
    void beginDeleting() override { pending.clear(); }
    void deleteRecord(qint64 id) override
    {
        // The throw comes before anything is recorded or removed, so the failing Id stays in the
        // grid and out of pending.
        if (id == failOn)
            throw std::runtime_error("violation of FOREIGN KEY constraint");
        pending << id;
        // Only after the database accepted it does the row leave the grid.
        if (ds.locate(QStringLiteral("Id"), id))
            ds.deleteRecord();
    }
    // Pending Ids reach committed only on commit; finishes counts the calls, whatever the outcome.
    void finishDeleting(bool commit) override
    {
        ++finishes;
        if (commit)
            committed << pending;
        pending.clear();
    }
    // Only counted; the rows in the grid stay as they are.
    void refreshRecords() override { ++refreshes; }

    void selectAll()
    {
        // Focus goes to the grid first; the tests give the grid focus before they trigger record
        // commands.
        view->setFocus();
        view->selectAll();
    }
    // The Ids still in the dataset, in row order, after any deletes.
    QList<qint64> remainingIds() const
    {
        QList<qint64> ids;
        for (int i = 0; i < ds.recordCount(); ++i)
            ids << ds.valueAt(i, 0).toLongLong();
        return ids;
    }

    DataSet ds;
    data::DataSetModel model;
    QTableView* view;
    QLineEdit* find;
    // The answer FormCloseQuery gives.
    bool mayClose = true;
    int adds = 0;
    QList<qint64> edits;
    QList<qint64> pending, committed;
    // -1 matches no row, since the Ids start at 1.
    qint64 failOn = -1;
    int finishes = 0;
    int refreshes = 0;
};

// Every flag column is "F", so a user built from this row has no flags, and only the Administrator
// column varies.
QHash<QString, QString> userRow(bool admin)
{
    QHash<QString, QString> r;
    for (const auto& c : data::flagColumns())
        r.insert(QString::fromLatin1(c.column), QStringLiteral("F"));
    r.insert(QStringLiteral("Administrator"), admin ? QStringLiteral("T") : QStringLiteral("F"));
    return r;
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

    test::FakeShellServices services;
    // Each test builds a fresh window; cleanup destroys it together with its panels.
    std::unique_ptr<TMain> win;
    // The newest FakePanel, created with the window as its parent's owner; after a module switch
    // it may point at a panel that was freed.
    FakePanel* lastPanel = nullptr;
    // Counts factory calls, so a test can tell whether a panel was built at all.
    int panelsCreated = 0;

    // A window whose modules are fake table panels, logged in as user 5.
    void makeWindow(bool admin, const data::ModuleStates& states = {})
    {
        // A fresh services object, so settings and read counts from the previous test are gone.
        services = test::FakeShellServices{};
        lastPanel = nullptr;
        panelsCreated = 0;
        win = std::make_unique<TMain>(services);
        for (const ModuleDescriptor& m : win->modules().all())
            if (m.number != 1)
                win->modules().setPanelFactory(m.number, [this](QWidget* parent) {
                    ++panelsCreated;
                    lastPanel = new FakePanel(10, parent);
                    return lastPanel;
                });
        win->commands().setLoggedIn(true);
        win->permissions().setUser(5, QStringLiteral("Jan Kowalski"));
        // Flags come from userRow, so a non-administrator has none of them.
        win->permissions().apply(userRow(admin));
        // Maps module numbers to a Stan value, for example {{13, 7}} for the persons module.
        win->permissions().setModuleStates(states);
        win->showUser();
        win->resize(1000, 650);
        win->show();
        // A failure inside this helper returns from the helper only, but the test is still marked
        // as failed.
        QVERIFY(QTest::qWaitForWindowExposed(win.get()));
    }

private slots:
    void cleanup() { win.reset(); }

    void enablingPerModule_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("module");
        // One column covers both ActDrukuj and ActPublikuj, which are expected to be enabled
        // together.
        QTest::addColumn<bool>("print"); // print and publish
        QTest::addColumn<bool>("envelopes");

        QTest::newRow("start panel") << "ActPanelStartowy" << 1 << false << false;
        QTest::newRow("houses") << "ActDomyZakonne" << 11 << true << true;
        QTest::newRow("communities") << "ActWspolnoty" << 12 << true << true;
        QTest::newRow("persons") << "ActOsoby" << 13 << true << true;
        QTest::newRow("families") << "ActRodziny" << 14 << true << true;
        QTest::newRow("print forms") << "ActRaporty" << 21 << true << false;
        QTest::newRow("chancery book") << "ActKsiazkaKancelaryjna2" << 22 << true << true;
        QTest::newRow("old chancery book") << "ActKsiazkaKancelaryjna" << 23 << true << true;
        QTest::newRow("administration") << "ActAdministracja" << 51 << false << false;
        QTest::newRow("lists") << "ActWykazy" << 61 << false << false;
    }
    void enablingPerModule()
    {
        QFETCH(QString, action);
        QFETCH(int, module);
        QFETCH(bool, print);
        QFETCH(bool, envelopes);
        makeWindow(true);
        // The old chancery book row needs this setting, since ActKsiazkaKancelaryjna is hidden
        // without it.
        services.settings.insert(QStringLiteral("ShowOldKK"), true);
        win->refreshSettings();
        ScriptedMessages msgs;
        QVERIFY(win->runAction(action));
        // Opening any of these modules as administrator shows no message.
        QCOMPARE(msgs.texts(), QStringList());
        QCOMPARE(win->currentModule(), module);
        QCOMPARE(win->action("ActDrukuj")->isEnabled(), print);
        QCOMPARE(win->action("ActPublikuj")->isEnabled(), print);
        QCOMPARE(win->action("ActAdresowanieKopert")->isEnabled(), envelopes);
        // The module bar shows the table module in front, and only that one.
        for (ModuleBarItem* item : win->moduleBar()->items()) {
            // Only modules 10 to 29 highlight their own item; the start panel, administration and
            // lists highlight none.
            QCOMPARE(item->isHighlighted(), module < 30 && module >= 10 && item->actionName() == action);
            // The status bar shows a hint, never the action's internal name.
            QCOMPARE(item->statusTip(), QStringLiteral("Otwiera moduł „%1”").arg(item->text()));
        }
        if (module != 1)
            QCOMPARE(win->titleText(), win->currentPanel()->caption());
    }

    void oldChanceryBookFollowsSetting_data()
    {
        QTest::addColumn<QVariant>("setting");
        QTest::addColumn<bool>("visible");
        QTest::newRow("absent") << QVariant() << false;
        // The string "0" hides the action just as an absent setting does; "1" and true show it.
        QTest::newRow("0") << QVariant(QStringLiteral("0")) << false;
        QTest::newRow("1") << QVariant(QStringLiteral("1")) << true;
        QTest::newRow("true") << QVariant(true) << true;
    }
    void oldChanceryBookFollowsSetting()
    {
        QFETCH(QVariant, setting);
        QFETCH(bool, visible);
        makeWindow(true);
        if (setting.isValid())
            services.settings.insert(QStringLiteral("ShowOldKK"), setting);
        win->refreshSettings();
        // The number of reads so far, taken right after refreshSettings has read the value.
        const int reads = services.settingReads.value(QStringLiteral("ShowOldKK"));
        QCOMPARE(win->action("ActKsiazkaKancelaryjna")->isVisible(), visible);
        QCOMPARE(win->moduleBar()->item("ActKsiazkaKancelaryjna")->isVisibleTo(win.get()), visible);
        // Opening the menus again and again reads nothing more: the value is kept until it changes.
        for (QMenu* menu : win->menuBar()->findChildren<QMenu*>())
            for (int i = 0; i < 3; ++i)
                emit menu->aboutToShow();
        // updateActions also reuses the kept value.
        win->updateActions();
        QCOMPARE(services.settingReads.value(QStringLiteral("ShowOldKK")), reads);
        QCOMPARE(win->action("ActKsiazkaKancelaryjna")->isVisible(), visible);
    }

    void recordCommandsNeedRights_data()
    {
        QTest::addColumn<QString>("action");
        // Stan bits as these rows use them: value 1 is bit 0, 2 is bit 1 for edit, 4 is bit 2 for
        // add, and 8 would be bit 3 for delete, so 1 + 2 + 4 still lacks delete.
        QTest::addColumn<int>("stan");
        QTest::addColumn<bool>("refused");

        QTest::newRow("add without bit 2") << "ActDodaj" << 1 << true;
        QTest::newRow("add with bit 2") << "ActDodaj" << 1 + 4 << false;
        QTest::newRow("edit without bit 1") << "ActEdytuj" << 1 << true;
        QTest::newRow("edit with bit 1") << "ActEdytuj" << 1 + 2 << false;
        QTest::newRow("delete without bit 3") << "ActUsun" << 1 + 2 + 4 << true;
    }
    void recordCommandsNeedRights()
    {
        QFETCH(QString, action);
        QFETCH(int, stan);
        QFETCH(bool, refused);
        // Not an administrator, and the only module state is persons with the given Stan.
        makeWindow(false, {{13, stan}});
        ScriptedMessages msgs;
        // Any question is answered No, so a delete that passes the rights check still deletes
        // nothing.
        msgs.setDefaultAnswer(Msg::No);
        win->runAction(QStringLiteral("ActOsoby"));
        QVERIFY(lastPanel);
        lastPanel->view->setFocus();
        // Lets the window react to the grid's focus before the actions are checked.
        QApplication::processEvents();
        const int rows = lastPanel->ds.recordCount();

        // The action stays enabled without the right; the refusal comes only when it is triggered.
        QVERIFY(win->action(action)->isEnabled());
        win->action(action)->trigger();

        QCOMPARE(msgs.texts().contains(QStringLiteral("Odmowa dostępu. Brak uprawnień.")), refused);
        const int done = action == u"ActDodaj" ? lastPanel->adds : int(lastPanel->edits.size());
        // Delete never counts here, refused or not, because the question is answered No.
        QCOMPARE(done, refused || action == u"ActUsun" ? 0 : 1);
        // The grid's own dataset is never touched by the routed commands.
        QCOMPARE(lastPanel->ds.state(), data::DataSetState::Browse);
        QCOMPARE(lastPanel->ds.recordCount(), rows);
        QVERIFY(lastPanel->committed.isEmpty());
    }

    void deleteSelection_data()
    {
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<qint64>("failOn");
        QTest::addColumn<int>("questions");
        QTest::addColumn<QList<qint64>>("deleted");
        QTest::addColumn<bool>("errorShown");

        // YesToAll on the first question deletes all ten rows from the last to the first, with no
        // more questions.
        QTest::newRow("yes to all") << QList<int>{Msg::YesToAll} << qint64(-1) << 1
                                    << QList<qint64>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1} << false;
        // Ids 10 and 9 go, and Cancel on the question for 8 stops the loop; the Ids deleted so far
        // are still committed.
        QTest::newRow("cancel on the third")
            << QList<int>{Msg::Yes, Msg::Yes, Msg::Cancel} << qint64(-1) << 3 << QList<qint64>{10, 9} << false;
        // No skips 10, Yes deletes 9, and NoToAll on 8 stops without deleting it.
        QTest::newRow("no skips, no to all stops")
            << QList<int>{Msg::No, Msg::Yes, Msg::NoToAll} << qint64(-1) << 3 << QList<qint64>{9} << false;
        QTest::newRow("yes then yes to all") << QList<int>{Msg::Yes, Msg::YesToAll} << qint64(-1) << 2
                                             << QList<qint64>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1} << false;
        // Ids 10, 9 and 8 are committed before 7 throws; 7 and the rows below it stay, and the
        // error text is shown.
        QTest::newRow("a failing delete stops and keeps its row")
            << QList<int>{Msg::YesToAll} << qint64(7) << 1 << QList<qint64>{10, 9, 8} << true;
    }
    void deleteSelection()
    {
        QFETCH(QList<int>, answers);
        QFETCH(qint64, failOn);
        QFETCH(int, questions);
        QFETCH(QList<qint64>, deleted);
        QFETCH(bool, errorShown);
        makeWindow(true);
        win->runAction(QStringLiteral("ActOsoby"));
        FakePanel* p = lastPanel;
        p->failOn = failOn;
        p->selectAll();
        QApplication::processEvents();
        // All ten rows are selected before the command runs.
        QCOMPARE(p->selectedIds().size(), 10);

        ScriptedMessages msgs;
        // Answers are used in order, one per question box.
        for (int a : answers)
            msgs.queue(Msg::Button(a));
        win->action("ActUsun")->trigger();

        int asked = 0;
        for (const Msg::Box& b : msgs.shown())
            if (b.buttons & Msg::YesToAll)
                ++asked;
        QCOMPARE(asked, questions);
        // The first question names the last selected card and the size of the selection.
        QCOMPARE(msgs.shown().first().text,
                 QStringLiteral(
                     "Operacja usunięcia jest nieodwracalna.\nCzy na pewno trwale usunąć kartę 10 z 10 zaznaczonych?"));
        QCOMPARE(p->committed, deleted);
        // finishDeleting runs exactly once for each delete command, whether it ended by answer, by
        // failure or by finishing the list.
        QCOMPARE(p->finishes, 1);
        QList<qint64> remaining;
        for (qint64 id = 1; id <= 10; ++id)
            if (!deleted.contains(id))
                remaining << id;
        // The rows left are the ten Ids minus those committed.
        QCOMPARE(p->remainingIds(), remaining);
        QCOMPARE(msgs.texts().contains(QStringLiteral("violation of FOREIGN KEY constraint")), errorShown);
    }

    void deleteOneAsksWithSummary()
    {
        makeWindow(true);
        win->runAction(QStringLiteral("ActOsoby"));
        FakePanel* p = lastPanel;
        p->view->setFocus();
        // Makes Id 4 the current record for the single-row question.
        p->ds.locate(QStringLiteral("Id"), 4);
        ScriptedMessages msgs;
        msgs.queue(Msg::Yes);
        QApplication::processEvents();
        QTest::keyClick(p->view, Qt::Key_Delete); // the Del key of the grid reaches the delete command
        // A single-row delete asks one question that quotes the panel's cardSummary.
        QCOMPARE(msgs.texts(),
                 QStringList{QStringLiteral(
                     "Operacja usunięcia jest nieodwracalna. Nazwa: Karta 4\n\nCzy na pewno trwale usunąć tę kartę?")});
        QCOMPARE(p->committed, QList<qint64>{4});
        QCOMPARE(p->ds.recordCount(), 9);
    }

    void delKeyInTextBoxEditsText()
    {
        makeWindow(true);
        win->runAction(QStringLiteral("ActOsoby"));
        FakePanel* p = lastPanel;
        p->find->setText(QStringLiteral("Kowal"));
        p->find->setFocus();
        // Selects "Ko", so Del should remove just those two letters.
        p->find->setSelection(0, 2);
        QApplication::processEvents();
        // The clear action is enabled while the text box has focus.
        QVERIFY(win->action("ActWyczysc")->isEnabled());
        ScriptedMessages msgs;
        QTest::keyClick(p->find, Qt::Key_Delete);
        QCOMPARE(p->find->text(), QStringLiteral("wal"));
        win->action("ActZaznaczWszystko")->trigger();
        // Select-all followed by clear empties the text box instead of touching records.
        win->action("ActWyczysc")->trigger();
        QCOMPARE(p->find->text(), QString());
        QCOMPARE(msgs.texts(), QStringList());
        // No record was deleted by any of these keys.
        QCOMPARE(p->ds.recordCount(), 10);
    }

    void refusedModuleKeepsCurrentPanel()
    {
        // Not an administrator, with Stan 1 on module 11 and no state for module 13.
        makeWindow(false, {{11, 1}});
        ScriptedMessages msgs;
        win->runAction(QStringLiteral("ActDomyZakonne"));
        QCOMPARE(win->currentModule(), 11);
        win->runAction(QStringLiteral("ActOsoby"));
        QCOMPARE(msgs.texts(), QStringList{QStringLiteral("Odmowa dostępu. Brak uprawnień.")});
        // A refused command is also written to the program log.
        QVERIFY(ProgramLog::text().contains(QStringLiteral("Odmowa wykonania polecenia ActOsoby: brak uprawnień.")));
        QCOMPARE(win->currentModule(), 11);
        // The refused module never gets a panel built.
        QCOMPARE(panelsCreated, 1);
    }

    void panelRefusingToCloseKeepsModule()
    {
        makeWindow(true);
        win->runAction(QStringLiteral("ActOsoby"));
        // QPointer turns null once the panel is destroyed.
        QPointer<FakePanel> persons = lastPanel;
        persons->mayClose = false;
        win->runAction(QStringLiteral("ActDomyZakonne"));
        // The switch is dropped while the open panel refuses to close.
        QCOMPARE(win->currentModule(), 13);
        QCOMPARE(win->currentPanel(), persons.data());
        persons->mayClose = true;
        win->runAction(QStringLiteral("ActDomyZakonne"));
        QCOMPARE(win->currentModule(), 11);
        // Left panels are freed through a deferred delete, so the posted delete events must run
        // before the pointer is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(persons.isNull()); // module panels are freed when left
    }

    void deferredActionRunsOnce()
    {
        makeWindow(true);
        int runs = 0;
        // Registers a command open to anyone, with a handler that counts its runs.
        win->commands().add({QStringLiteral("ActOProgramie"), Right::anyone(), [&] { ++runs; }, {}});
        win->runActionDeferred(QStringLiteral("ActOProgramie"));
        // The deferred run waits for the event loop.
        QCOMPARE(runs, 0);
        QCoreApplication::processEvents();
        QCOMPARE(runs, 1);
        // The hand-over command 101 carries the action's index.
        win->executeCommand(101, win->actionIndex(QStringLiteral("ActOProgramie")));
        // Command 101 also defers; the action runs only after the events are processed, and
        // exactly once more.
        QCOMPARE(runs, 1);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(runs, 2);
    }

    void moduleBarClickRunsItsAction()
    {
        makeWindow(true);
        QTest::mouseClick(win->moduleBar()->item(QStringLiteral("ActWspolnoty")), Qt::LeftButton);
        // The click only queues the action; the module changes after the events are processed.
        QCOMPARE(win->currentModule(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(win->currentModule(), 12);
        QVERIFY(win->moduleBar()->item(QStringLiteral("ActWspolnoty"))->isHighlighted());
    }

    void unknownAction()
    {
        makeWindow(true);
        ScriptedMessages msgs;
        // An unknown name makes runAction return false and shows a message; the deferred run
        // reports its own name too.
        QVERIFY(!win->runAction(QStringLiteral("ActNieistniejaca")));
        win->runActionDeferred(QStringLiteral("ActInna"));
        QCoreApplication::processEvents();
        QCOMPARE(msgs.texts(), (QStringList{QStringLiteral("Akcja ActNieistniejaca nie istnieje."),
                                            QStringLiteral("Akcja ActInna nie istnieje.")}));
    }

    void laterFeaturesSayTheyAreMissing_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<QString>("text");
        const QString na = QStringLiteral("Funkcja niedostępna w tej wersji programu.");
        QTest::newRow("dictionaries") << "ActSlowniki" << true << na;
        QTest::newRow("import") << "ActImport" << false << na;
        // Without administrator rights, administration is refused before anything else is shown.
        QTest::newRow("administration refused")
            << "ActAdministracja" << false << QStringLiteral("Odmowa dostępu. Wymagane uprawnienia administratora.");
        QTest::newRow("about") << "ActOProgramie" << false << na;
        QTest::newRow("customise editor") << "ActDostosujEdytor" << false << na;
    }
    void laterFeaturesSayTheyAreMissing()
    {
        QFETCH(QString, action);
        QFETCH(bool, admin);
        QFETCH(QString, text);
        makeWindow(admin);
        ScriptedMessages msgs;
        win->runAction(action);
        QCOMPARE(msgs.texts(), QStringList{text});
    }

    void statusBarShowsUser()
    {
        makeWindow(false);
        // The first pane shows the user's name with a leading blank.
        QCOMPARE(win->statusText(0), QStringLiteral(" Jan Kowalski"));
        // The status bar holds four labels.
        QCOMPARE(win->statusBar()->findChildren<QLabel*>().size(), 4);
    }

    void fieldPickerGetsDatabaseOnly()
    {
        makeWindow(true);
        QTemporaryDir dir;
        // An empty home directory, so the program file is not there yet.
        services.home = dir.path();
        ScriptedMessages msgs;
        win->runAction(QStringLiteral("ActBrevlo"));
        // Without the program file, one message is shown and nothing is started.
        QCOMPARE(services.started.size(), 0); // no executable: said so, nothing started
        QCOMPARE(msgs.texts().size(), 1);
        QFile exe(dir.filePath(QStringLiteral("Brevlo")));
        QVERIFY(exe.open(QIODevice::WriteOnly));
        exe.close();
        // The new empty file gets execute permission for its owner, after which it is started.
        exe.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        win->runAction(QStringLiteral("ActBrevlo"));
        QCOMPARE(services.started.size(), 1);
        // The program is started with the database argument only.
        QCOMPARE(services.started.at(0).arguments, QStringList{QStringLiteral("/db=/srv/dane/KV VALDRIN.FDB")});
    }

    void alertKeepsLatestMessage()
    {
        makeWindow(true);
        win->showAlert(QStringLiteral("Pierwszy"));
        win->showAlert(QStringLiteral("Drugi"));
        // A new alert replaces the earlier one instead of adding to it.
        QCOMPARE(win->alertText(), QStringLiteral("Drugi"));
        win->hideAlert();
        // Hiding the alert clears its text.
        QCOMPARE(win->alertText(), QString());
    }

    // Writes a picture of the window for a look at the layout (only when asked for).
    void screenshot()
    {
        const QByteArray dir = qgetenv("VALDRIN_SCREENSHOT_DIR");
        // Without the variable the test is skipped, so normal runs write no file.
        if (dir.isEmpty())
            QSKIP("VALDRIN_SCREENSHOT_DIR not set");
        makeWindow(true);
        services.settings.insert(QStringLiteral("ShowOldKK"), true);
        win->refreshSettings();
        // Applies the colour scheme before the grab, so the picture shows the window as styled.
        win->applyColourScheme();
        win->runAction(QStringLiteral("ActOsoby"));
        win->runAction(QStringLiteral("ActSamouczek"));
        win->showAlert(QStringLiteral("Trwa wczytywanie danych..."));
        // Lets the window lay out and paint before it is grabbed.
        QApplication::processEvents();
        QVERIFY(win->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/tmain.png")));
    }
};

// Creates the application object and runs every private slot as a test.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
