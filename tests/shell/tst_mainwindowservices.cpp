/*
 * Qt Test suite that drives the main window TMain against test::FakeShellServices and checks five
 * areas: the help window and its pages, the notice shown when no browser or mail program opens a
 * link, opening linked record cards, installing print-form packages found at start-up, and colour
 * schemes. init gives every test a fresh fake and an empty program log. makeWindow then builds and
 * shows a window, and cleanup destroys it and resets the clock. ScriptedMessages captures each
 * message box, feeds it queued answers and records the texts. Every module panel except module 1
 * becomes a LoadingPanel, so a test can see whether work ran while a grid was still loading.
 */
#include "platform/clock.h"
#include "platform/messages.h"
#include "platform/programlog.h"
#include "shell/modulebar.h"
#include "shell/panel.h"
#include "browse/moduleeditor.h"
#include "dataset/dataset.h"
#include "shell/thelpwindow.h"
#include "support/fakeshellservices.h"
#include "shell/tmain.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QLabel>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <QApplication>
#include <QClipboard>
#include <QtTest>

#include <stdexcept>

using namespace valdrin;
using namespace valdrin::shell;
using valdrin::data::Flag;

namespace {

// These texts are compared word for word with the captured message boxes, so any change to the
// window's wording must be made here as well.
const QString NoLinkedCard = QStringLiteral("Żadna karta nie jest powiązana z bieżącym wpisem.");
const QString CardNotFound = QStringLiteral("Karta nie została znaleziona. Prawdopodobna przyczyna: Usunięcie karty.");
const QString Denied = QStringLiteral("Odmowa dostępu. Brak uprawnień.");
const QString NewForms = QStringLiteral(
    "Dostępne są nowe i zaktualizowane formularze wydruków pism i dokumentów. Czy zainstalować je teraz?");
const QString BackupFailed = QStringLiteral(
    "Nie udało się wykonać kopii zapasowej i wprzyszłości nie będzie możliwości przywrócenia starych formularzy. "
    "Czy mimo to kontynuować instalację?");

// A record card: showing it only records the module and the state its dataset was in.
class FakeEditor : public browse::ModuleEditor {
public:
    // Each editor raises *alive when it is built and lowers it when it is destroyed, so a count of
    // 0 after a card closes shows that every editor was freed. Both pointers refer to locals of
    // the test and must outlive the editor.
    FakeEditor(int module, QStringList* shown, int* alive)
        : m_module(module)
        , m_shown(shown)
        , m_alive(alive)
    {
        ++*m_alive;
    }
    ~FakeEditor() override { --*m_alive; }
    data::DataSet* dataSet() const override { return m_ds; }
    void setDataSet(data::DataSet* ds) override { m_ds = ds; }
    void setMode(Mode) override {}
    // Records "module|editing". For example, module 13 with a dataset in edit state gives "13|1",
    // and a null or non-editing dataset gives "13|0". It returns true, the same as a confirmed
    // dialog.
    bool execModal() override
    {
        *m_shown << QStringLiteral("%1|%2").arg(m_module).arg(m_ds && m_ds->isEditing());
        return true;
    }

private:
    int m_module;
    QStringList* m_shown;
    int* m_alive;
    // Not owned; it stays null until setDataSet is called.
    data::DataSet* m_ds = nullptr;
};

// A module panel whose grid finishes loading from the event loop after it is shown.
class LoadingPanel : public TPanel {
public:
    using TPanel::TPanel;
    // The panel has no grid view; only its loading state is used.
    QAbstractItemView* grid() const override { return nullptr; }
    // isLoading stays true until the event loop runs the queued lambda, which clears the flag and
    // emits loadingFinished. Because `this` is the context object, the call is dropped if the
    // panel is destroyed first.
    void FormShow() override
    {
        m_loading = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_loading = false;
                emit loadingFinished();
            },
            Qt::QueuedConnection);
    }
    bool isLoading() const override { return m_loading; }

private:
    bool m_loading = false;
};

// Maps the answer names used in the data rows to buttons. Any name other than "Yes" or "No",
// including "Cancel", becomes Msg::Cancel.
Msg::Button button(const QString& name)
{
    if (name == u"Yes")
        return Msg::Yes;
    if (name == u"No")
        return Msg::No;
    return Msg::Cancel;
}

} // namespace

// Every test row calls makeWindow, which replaces win. services is a member, so references taken
// to its lists stay valid for the whole row.
class TestMainWindowServices : public QObject {
    Q_OBJECT

    test::FakeShellServices services;
    std::unique_ptr<TMain> win;

    // Module 1 keeps its real panel factory, so the start panel is real while every other module
    // shows a LoadingPanel. The user is logged in as user 5, and the Administrator and Eksport
    // flags are set from the arguments.
    void makeWindow(bool admin, bool exportRight = false)
    {
        win = std::make_unique<TMain>(services);
        for (const ModuleDescriptor& m : win->modules().all())
            if (m.number != 1)
                win->modules().setPanelFactory(m.number, [](QWidget* parent) { return new LoadingPanel(parent); });
        win->commands().setLoggedIn(true);
        win->permissions().setUser(5, QStringLiteral("Jan Kowalski"));
        win->permissions().set(Flag::Administrator, admin);
        win->permissions().set(Flag::Eksport, exportRight);
        win->resize(900, 600);
        win->show();
        // The grab and pixel checks in colourSchemes need a window that has actually been exposed
        // on screen.
        QVERIFY(QTest::qWaitForWindowExposed(win.get()));
    }

private slots:
    void init()
    {
        // A fresh fake clears the opened URLs, loads, settings and counts left by the previous
        // row.
        services = test::FakeShellServices{};
        // The log is reset so that ProgramLog::text() holds only the lines of this test.
        ProgramLog::resetForTests();
    }
    void cleanup()
    {
        // The window is destroyed first, then the fixed time set by autostartForms is undone, so
        // the next test starts on the normal clock.
        win.reset();
        Clock::reset();
    }

    // Help ------------------------------------------------------------------------------------------

    void helpOpensThePageOfTheModule_data()
    {
        QTest::addColumn<QString>("action");    // run before asking for help; empty: none
        QTest::addColumn<QString>("help");      // the help action
        QTest::addColumn<QString>("installed"); // a page installed beside the program; empty: none
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<bool>("builtIn");
        // With no action the start panel is current, so help opens index.html.
        QTest::newRow("start") << ""
                               << "ActPomoc"
                               << ""
                               << "index.html"
                               << "Centrum pomocy" << true;
        QTest::newRow("persons") << "ActOsoby"
                                 << "ActPomoc"
                                 << ""
                                 << "ModOsoby.html"
                                 << "Osoby" << true;
        QTest::newRow("chancery book") << "ActKsiazkaKancelaryjna2"
                                       << "ActPomoc"
                                       << ""
                                       << "ModKsiazkaKancelaryjna2.html"
                                       << "Książka kancelaryjna" << true;
        // A module without a page of its own falls back to the help index.
        QTest::newRow("no page of its own") << "ActAdministracja"
                                            << "ActPomoc"
                                            << ""
                                            << "index.html"
                                            << "Centrum pomocy" << true;
        // ActFAQ opens faq.html whichever module is current.
        QTest::newRow("questions") << "ActOsoby"
                                   << "ActFAQ"
                                   << ""
                                   << "faq.html"
                                   << "Najczęściej zadawane pytania" << true;
        // A page of the same name under home/help is used in place of the built-in one. builtIn is
        // false here, so the shown file must lie under the temporary home.
        QTest::newRow("installed page first") << "ActOsoby"
                                              << "ActPomoc"
                                              << "ModOsoby.html"
                                              << "ModOsoby.html"
                                              << "Nasza pomoc" << false;
    }
    void helpOpensThePageOfTheModule()
    {
        QFETCH(QString, action);
        QFETCH(QString, help);
        QFETCH(QString, installed);
        QFETCH(QString, page);
        QFETCH(QString, heading);
        QFETCH(bool, builtIn);
        // The temporary home and any page written into it are removed when the row ends.
        QTemporaryDir home;
        services.home = home.path();
        if (!installed.isEmpty()) {
            QVERIFY(QDir(home.path()).mkpath(QStringLiteral("help")));
            QFile f(home.filePath(QStringLiteral("help/") + installed));
            QVERIFY(f.open(QIODevice::WriteOnly));
            // This heading appears only in the installed file, so finding it in pageText proves
            // that file was shown and not the built-in page.
            f.write("<h1>Nasza pomoc</h1>");
        }
        // A reference, so the comparison below sees every URL recorded after the window was built.
        const QList<QUrl>& opened = services.opened;
        makeWindow(true);
        // No answers are queued, so the empty list of texts proves that asking for help raised no
        // message box.
        ScriptedMessages msgs;
        if (!action.isEmpty())
            QVERIFY(win->runAction(action));
        QVERIFY(win->runAction(help));
        QCOMPARE(msgs.texts(), QStringList());
        // The program's own help window shows it; nothing depends on a browser.
        QCOMPARE(opened, QList<QUrl>());
        THelpWindow* window = THelpWindow::instance();
        QVERIFY(window && window->isVisible());
        const QString file = window->currentPage().toLocalFile();
        QCOMPARE(QFileInfo(file).fileName(), page);
        // Built-in pages lie outside the temporary home, so the path starts with home only in the
        // installed-page row.
        QCOMPARE(file.startsWith(home.path()), !builtIn);
        QVERIFY(window->pageText().contains(heading));
        window->close();
    }

    // Without a browser or a mail program no command ends in silence: the user is told and offered
    // the address (or the whole report) to copy.
    void noHandlerIsToldAndOffersACopy_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("answer");
        // When this is empty, the clipboard must still hold the "przedtem" text seeded before the
        // action.
        QTest::addColumn<QString>("copied"); // what the clipboard must contain; empty: unchanged
        // Answering Yes copies the whole report, which has a subject line, a "Do:" line with the
        // support address and a section of computer data. Answering No leaves the clipboard alone.
        QTest::newRow("error report, copied")
            << "ActZglosBlad" << int(Msg::Yes) << "Temat: Zgłoszenie błędu w programie";
        QTest::newRow("error report, not copied") << "ActZglosBlad" << int(Msg::No) << "";
        // Even when the answer is Yes, this row expects the clipboard to be left unchanged.
        QTest::newRow("e-mail on the start panel") << "ActEMail" << int(Msg::Yes) << "";
    }
    void noHandlerIsToldAndOffersACopy()
    {
        QFETCH(QString, action);
        QFETCH(int, answer);
        QFETCH(QString, copied);
        // Every URL the window asks the fake to open fails, the same as a desktop with no handler
        // for it.
        services.openUrlResult = false;
        // This address must appear in the "Do:" line of the copied report.
        services.support = QStringLiteral("pomoc@example.org");
        makeWindow(true);
        // Seeding the clipboard with a known value lets the "unchanged" case be checked exactly.
        QApplication::clipboard()->setText(QStringLiteral("przedtem"));
        ScriptedMessages msgs;
        msgs.queue(Msg::Button(answer));
        QVERIFY(win->runAction(action));
        // Exactly one box is shown, and its text must start with the notice that no mail program
        // was found.
        QCOMPARE(msgs.texts().size(), 1);
        QVERIFY2(
            msgs.texts().first().startsWith(QStringLiteral("Nie znaleziono programu, który otworzy wiadomość e-mail")),
            qPrintable(msgs.texts().first()));
        const QString clipboard = QApplication::clipboard()->text();
        if (copied.isEmpty())
            QCOMPARE(clipboard, QStringLiteral("przedtem"));
        else
            QVERIFY2(clipboard.contains(copied) && clipboard.contains(QStringLiteral("Do: pomoc@example.org")) &&
                         clipboard.contains(QStringLiteral("Dane komputera:")),
                     qPrintable(clipboard.left(200)));
    }

    // A web link inside the help window goes to the desktop; without a browser the user is told.
    void helpWindowWebLinkWithoutBrowser()
    {
        // The fake records a URL even when opening it fails, so the link appears here although no
        // browser opens it.
        const QList<QUrl>& opened = services.opened;
        services.openUrlResult = false;
        QTemporaryDir home;
        services.home = home.path();
        // A user who is not an administrator can still open help.
        makeWindow(false);
        QVERIFY(win->runAction(QStringLiteral("ActPomoc")));
        THelpWindow* window = THelpWindow::instance();
        QVERIFY(window);
        ScriptedMessages msgs;
        // Answering Yes copies the address: the clipboard then holds the bare URL.
        msgs.queue(Msg::Yes);
        window->PrzegladarkaAnchorClicked(QUrl(QStringLiteral("https://example.org/valdrin")));
        QCOMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("https://example.org/valdrin"))});
        QCOMPARE(msgs.texts().size(), 1);
        QVERIFY(msgs.texts().first().contains(QStringLiteral("stronę internetową (https://example.org/valdrin)")));
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("https://example.org/valdrin"));
        // A link to another page stays in the window.
        window->PrzegladarkaAnchorClicked(QUrl(QStringLiteral("faq.html")));
        QCOMPARE(QFileInfo(window->currentPage().toLocalFile()).fileName(), QStringLiteral("faq.html"));
        QCOMPARE(opened.size(), 1);
        window->close();
    }

    // Every link between the built-in pages leads to a page that exists.
    void helpLinksResolve()
    {
        const QList<QUrl>& opened = services.opened;
        QTemporaryDir home;
        services.home = home.path();
        makeWindow(false);
        QVERIFY(win->runAction(QStringLiteral("ActPomoc")));
        QCOMPARE(opened.size(), 0);
        QVERIFY(THelpWindow::instance());
        // The folder of the built-in index page is where every link target must be found.
        const QDir folder = QFileInfo(THelpWindow::instance()->currentPage().toLocalFile()).dir();
        THelpWindow::instance()->close();
        const QStringList pages = folder.entryList({QStringLiteral("*.html")});
        // All files are listed, not only pages, so links to images and other files also count as
        // resolved.
        const QStringList files = folder.entryList(QDir::Files);
        // Requiring at least ten pages stops an empty or wrong folder from passing with no links
        // to check.
        QVERIFY(pages.size() >= 10);
        // Captures each href value as written. A target with an anchor, a subfolder or a scheme
        // would not match a file name, so every link must be a plain file name in this folder.
        static const QRegularExpression link(QStringLiteral("href=\"([^\"]+)\""));
        for (const QString& name : pages) {
            QFile f(folder.filePath(name));
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QString html = QString::fromUtf8(f.readAll());
            // Every page must declare UTF-8, since the texts hold Polish letters.
            QVERIFY2(html.contains(QStringLiteral("<meta charset=\"utf-8\">")), qPrintable(name));
            for (auto it = link.globalMatch(html); it.hasNext();) {
                const QString target = it.next().captured(1);
                QVERIFY2(files.contains(target), qPrintable(name + QStringLiteral(" → ") + target));
            }
        }
    }

    // Linked cards -----------------------------------------------------------------------------------

    void linkedCard_data()
    {
        // The module selected before the card is requested; it must still be current afterwards.
        QTest::addColumn<int>("current");
        QTest::addColumn<bool>("admin");
        // When this is empty the card is requested by module number, otherwise by table name.
        QTest::addColumn<QString>("table"); // empty: by module number
        QTest::addColumn<int>("module");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QStringList>("boxes");
        // Expected entries in services.loads, as "Table:id".
        QTest::addColumn<QStringList>("loaded");
        // Expected FakeEditor records, as "module|editing".
        QTest::addColumn<QStringList>("editors");

        // An id of 0 or less means no card is linked: an information box is shown and nothing is
        // loaded.
        QTest::newRow("no target") << 11 << true << "" << 13 << qint64(0) << true << QStringList{NoLinkedCard}
                                   << QStringList{} << QStringList{};
        QTest::newRow("negative target") << 11 << true << "" << 13 << qint64(-1) << true << QStringList{NoLinkedCard}
                                         << QStringList{} << QStringList{};
        // A card of the module that is already current opens nothing and shows no box.
        QTest::newRow("current module") << 13 << true << "" << 13 << qint64(7) << true << QStringList{} << QStringList{}
                                        << QStringList{};
        // The card of module 13 loads "Osoby:7" and is shown with its dataset in edit state,
        // giving "13|1".
        QTest::newRow("person from a house") << 11 << true << "" << 13 << qint64(7) << true << QStringList{}
                                             << QStringList{"Osoby:7"} << QStringList{"13|1"};
        QTest::newRow("house from the start panel") << 1 << true << "" << 11 << qint64(3) << true << QStringList{}
                                                    << QStringList{"DomyZakonne:3"} << QStringList{"11|1"};
        // The upper-case table name resolves to module 14, which loads "Rodziny:4" and shows
        // "14|1".
        QTest::newRow("family by table name") << 13 << true << "RODZINY" << 0 << qint64(4) << true << QStringList{}
                                              << QStringList{"Rodziny:4"} << QStringList{"14|1"};
        // exists is false, so the pair is not registered as existing, and the missing card is
        // reported as an error.
        QTest::newRow("deleted card") << 11 << true << "" << 12 << qint64(9) << false << QStringList{CardNotFound}
                                      << QStringList{} << QStringList{};
        // A user who is not an administrator on the start panel has no right to module 13 and is
        // refused.
        QTest::newRow("module not open to the user")
            << 1 << false << "" << 13 << qint64(7) << true << QStringList{Denied} << QStringList{} << QStringList{};
    }
    void linkedCard()
    {
        QFETCH(int, current);
        QFETCH(bool, admin);
        QFETCH(QString, table);
        QFETCH(int, module);
        QFETCH(qint64, id);
        QFETCH(bool, exists);
        QFETCH(QStringList, boxes);
        QFETCH(QStringList, loaded);
        QFETCH(QStringList, editors);

        // The window is built with administrator rights so that selectModule works for every row.
        // The row's own right is set only afterwards.
        makeWindow(true);
        win->selectModule(current);
        win->permissions().set(Flag::Administrator, admin);
        QStringList shown;
        int alive = 0;
        // Every module that a row can target gets an editor factory. The lambda captures shown and
        // alive by reference, so these locals must outlive the call.
        for (int m : {11, 12, 13, 14})
            win->editors().add(
                m, [&](int module, QWidget*) { return std::make_unique<FakeEditor>(module, &shown, &alive); });
        // A one-row dataset whose Id field holds the row's id. The fake keeps a pointer to this
        // local, so it must stay alive until the checks end.
        data::DataSet record;
        record.setFieldDefs({data::FieldDef{.name = "Id", .type = data::FieldType::Integer}});
        record.open();
        record.append();
        record.fieldByName(QStringLiteral("Id"))->setValue(id);
        record.post();
        services.recordSet = &record;
        if (exists)
            services.existing << qMakePair(win->modules().find(module ? module : 14)->table, id);

        ScriptedMessages msgs;
        if (table.isEmpty())
            win->openLinkedCard(module, id);
        else
            win->openLinkedCard(table, id);

        QCOMPARE(msgs.texts(), boxes);
        // Only the "no linked card" notice is informational; the not-found and access-denied boxes
        // are errors.
        if (!boxes.isEmpty())
            QCOMPARE(msgs.shown().first().kind,
                     boxes.first() == NoLinkedCard ? Msg::Kind::Information : Msg::Kind::Error);
        QCOMPARE(services.loads, loaded);
        QCOMPARE(shown, editors);
        // Every editor created must be destroyed again once its card closes.
        QCOMPARE(alive, 0); // freed once closed
        QCOMPARE(win->currentModule(), current);
    }

    // Print forms of the installation ------------------------------------------------------------------

    void autostartForms_data()
    {
        // These files are placed in the Autostart folder under "Formularze wydruków".
        QTest::addColumn<QStringList>("files"); // in Formularze wydruków/Autostart
        // The row count of the Raporty table. At 0 the register has no forms yet.
        QTest::addColumn<qint64>("forms");      // rows of Raporty
        QTest::addColumn<bool>("admin");
        QTest::addColumn<bool>("exportRight");
        // Whether the backup export writes its file and reports success.
        QTest::addColumn<bool>("backupWritten");
        // Package names whose install throws.
        QTest::addColumn<QStringList>("failing"); // packages whose import fails
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QStringList>("questions");
        // Whether exportAll is expected to be called once, whatever it returns.
        QTest::addColumn<bool>("backedUp");
        QTest::addColumn<QStringList>("imported");
        // Text that some log line must contain; when empty, nothing is checked.
        QTest::addColumn<QString>("logged"); // a line of the program log holds this

        // The package extension is matched without regard to case, so both .cva files count and
        // the text file is skipped.
        const QStringList two = {"a.cva", "b.CVA", "uwagi.txt"};
        const QStringList both = {"a.cva", "b.CVA"};
        // With no package present the user is asked nothing and nothing is backed up or installed.
        QTest::newRow("no packages") << QStringList{"uwagi.txt"} << qint64(5) << true << false << true << QStringList{}
                                     << QStringList{} << QStringList{} << false << QStringList{} << "";
        QTest::newRow("declined") << two << qint64(5) << true << false << true << QStringList{} << QStringList{"No"}
                                  << QStringList{NewForms} << false << QStringList{} << "";
        QTest::newRow("cancelled") << two << qint64(5) << true << false << true << QStringList{}
                                   << QStringList{"Cancel"} << QStringList{NewForms} << false << QStringList{} << "";
        // After a Yes the existing forms are backed up, both packages are installed and the log
        // records it.
        QTest::newRow("accepted") << two << qint64(5) << true << false << true << QStringList{} << QStringList{"Yes"}
                                  << QStringList{NewForms} << true << both << "zainstalowano";
        // With no forms to lose, both packages are installed without a question or a backup.
        QTest::newRow("first forms of the register") << two << qint64(0) << true << false << true << QStringList{}
                                                     << QStringList{} << QStringList{} << false << both << "";
        // A failed backup raises a second question. Answering No stops before any install, yet
        // backedUp stays true because the export was tried.
        QTest::newRow("backup failed, stop")
            << two << qint64(5) << true << false << false << QStringList{} << QStringList{"Yes", "No"}
            << QStringList{NewForms, BackupFailed} << true << QStringList{} << "kopii zapasowej";
        QTest::newRow("backup failed, go on")
            << two << qint64(5) << true << false << false << QStringList{} << QStringList{"Yes", "Yes"}
            << QStringList{NewForms, BackupFailed} << true << both << "kopii zapasowej";
        // Without the administrator or export right nothing is asked or installed, and the reason
        // is logged.
        QTest::newRow("user without export right")
            << two << qint64(5) << false << false << true << QStringList{} << QStringList{} << QStringList{} << false
            << QStringList{} << "uprawnień";
        // The export right alone is enough to be asked and to install.
        QTest::newRow("user with export right") << two << qint64(5) << false << true << true << QStringList{}
                                                << QStringList{"Yes"} << QStringList{NewForms} << true << both << "";
        // The throwing package is logged with its full path, and the other package is still
        // installed.
        QTest::newRow("import failure") << two << qint64(0) << true << false << true << QStringList{"a.cva"}
                                        << QStringList{} << QStringList{} << false << both
                                        << "nie udało się zainstalować";
    }
    void autostartForms()
    {
        QFETCH(QStringList, files);
        QFETCH(qint64, forms);
        QFETCH(bool, admin);
        QFETCH(bool, exportRight);
        QFETCH(bool, backupWritten);
        QFETCH(QStringList, failing);
        QFETCH(QStringList, answers);
        QFETCH(QStringList, questions);
        QFETCH(bool, backedUp);
        QFETCH(QStringList, imported);
        QFETCH(QString, logged);

        QTemporaryDir home;
        const QDir formsDir(home.filePath(QStringLiteral("Formularze wydruków")));
        QVERIFY(QDir().mkpath(formsDir.filePath(QStringLiteral("Autostart"))));
        for (const QString& f : files) {
            QFile file(formsDir.filePath(QStringLiteral("Autostart/") + f));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("MSCF");
        }
        // The fixed time appears in the backup file name with its colons replaced by dashes, as
        // the expected export path shows.
        Clock::setFixed(QDateTime(QDate(2024, 3, 7), QTime(9, 5, 2)));

        // services.home is set only after the window is built, so the install must read the home
        // when it is called.
        makeWindow(admin, exportRight);
        services.home = home.path();
        services.rowCounts.insert(QStringLiteral("Raporty"), forms);
        QStringList exports, imports;
        QList<bool> ownRightsDuringWork; // the installation raises no right of the user
        // True while the administrator flag, the export flag and the right to open module 13 all
        // still match the user's own. makeWindow grants no module rights, so the module 13 right
        // equals admin.
        auto ownRights = [&] {
            return win->permissions().isAdministrator() == admin &&
                   win->permissions().has(Flag::Eksport) == exportRight &&
                   win->permissions().modulePermission(13, data::Operation::Open) == admin;
        };
        // Becomes true if any install runs while the current panel's grid is still loading.
        // LoadingPanel clears that state only from the event loop.
        bool loadingAtImport = false;
        // Records each backup path and writes four bytes to it when backupWritten is set;
        // otherwise it reports failure without creating the file.
        win->printFormPackages().exportAll = [&](const QString& path) {
            exports << path;
            ownRightsDuringWork << ownRights();
            if (backupWritten) {
                QFile f(path);
                return f.open(QIODevice::WriteOnly) && f.write("MSCF") == 4;
            }
            return false;
        };
        // Records the file name and the rights at that moment. Throwing for a failing package
        // checks that the window logs the error and goes on.
        win->printFormPackages().install = [&](const QString& path) {
            imports << QFileInfo(path).fileName();
            ownRightsDuringWork << ownRights();
            loadingAtImport = loadingAtImport || (win->currentPanel() && win->currentPanel()->isLoading());
            if (failing.contains(QFileInfo(path).fileName()))
                throw std::runtime_error("uszkodzony pakiet");
            return true;
        };

        ScriptedMessages msgs;
        for (const QString& a : answers)
            msgs.queue(button(a));
        win->installAutostartForms();
        // The second call must change nothing. The questions, exports and imports are compared
        // with the lists expected for a single run.
        win->installAutostartForms(); // once per window

        QCOMPARE(msgs.texts(), questions);
        QCOMPARE(exports,
                 backedUp ? QStringList{formsDir.filePath(QStringLiteral("Kopia formularzy (2024-03-07 09-05-02).cva"))}
                          : QStringList{});
        QCOMPARE(imports, imported);
        QVERIFY(!loadingAtImport);
        // The user's own rights hold throughout: nothing is raised while questions wait.
        QVERIFY(!ownRightsDuringWork.contains(false));
        // The rights are the user's own again, and the window is back on the start panel when it moved.
        QCOMPARE(win->permissions().isAdministrator(), admin);
        QCOMPARE(win->permissions().has(Flag::Eksport), exportRight);
        // No alert may be left on the window after the installation.
        QCOMPARE(win->alertText(), QString());
        // After a backup or an install the window is back on start panel 1; otherwise no module
        // has been selected and 0 remains.
        const bool worked = backedUp || !imported.isEmpty();
        QCOMPARE(win->currentModule(), worked ? 1 : 0);
        if (!logged.isEmpty())
            QVERIFY2(ProgramLog::text().contains(logged), qPrintable(ProgramLog::text()));
        // Each failing package is logged together with its full path inside the Autostart folder.
        for (const QString& f : failing)
            QVERIFY(ProgramLog::text().contains(QStringLiteral("nie udało się zainstalować %1")
                                                    .arg(formsDir.filePath(QStringLiteral("Autostart/") + f))));
    }

    // Colour scheme ----------------------------------------------------------------------------------

    void schemeFromSetting_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("scheme");
        // A missing setting gives OfficeXP.
        QTest::newRow("default") << QVariant() << int(TMain::ColourScheme::OfficeXP);
        QTest::newRow("xp") << QVariant("OfficeXP") << int(TMain::ColourScheme::OfficeXP);
        // Names are matched without regard to case.
        QTest::newRow("blue") << QVariant("office2003blue") << int(TMain::ColourScheme::Office2003Blue);
        QTest::newRow("olive") << QVariant("Office2003Olive") << int(TMain::ColourScheme::Office2003Olive);
        // A number is taken as an index: 3 gives Office2003Silver.
        QTest::newRow("silver by number") << QVariant("3") << int(TMain::ColourScheme::Office2003Silver);
        // A number past the last scheme, like a name that is not known, falls back to OfficeXP.
        QTest::newRow("out of range") << QVariant("4") << int(TMain::ColourScheme::OfficeXP);
        QTest::newRow("unknown") << QVariant("Whidbey") << int(TMain::ColourScheme::OfficeXP);
    }
    void schemeFromSetting()
    {
        QFETCH(QVariant, value);
        QFETCH(int, scheme);
        QCOMPARE(int(TMain::colourSchemeFromSetting(value)), scheme);
    }

    void colourSchemes()
    {
        makeWindow(true);
        // The start panel is shown so that the module bar and the toolbar are laid out.
        win->runAction(QStringLiteral("ActPanelStartowy"));
        // The application palette is captured once, before any scheme is applied, and serves as
        // the fixed reference.
        const QPalette app = QApplication::palette();
        QString setting;
        QToolBar* toolBar = win->findChild<QToolBar*>(QStringLiteral("PasekStandardowy"));
        QVERIFY(toolBar);
        // What the toolbar shows at its top and bottom edge, beside its buttons.
        auto edges = [toolBar] {
            const QImage img = toolBar->grab().toImage();
            const int x = img.width() - 2;
            return std::pair{QColor(img.pixel(x, 0)), QColor(img.pixel(x, img.height() - 1))};
        };
        // The channel differences must add up to less than 24, which allows for gradients and
        // rounding when the image is grabbed.
        auto near = [](const QColor& a, const QColor& b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 24;
        };
        QSet<QRgb> barColours, toolBarColours;
        // The order of the names matches the enum values 0 to 3. The empty name removes the
        // setting, which gives OfficeXP at index 0.
        const QStringList names = {"", "Office2003Blue", "Office2003Olive", "Office2003Silver"};
        for (const QString& name : names) {
            setting = name;
            if (setting.isEmpty())
                services.settings.remove(TMain::ColourSchemeSetting);
            else
                services.settings.insert(TMain::ColourSchemeSetting, setting);
            win->applyColourScheme();
            QCOMPARE(int(win->colourScheme()), int(names.indexOf(name)));
            const QPalette bar = win->moduleBar()->palette();
            switch (win->colourScheme()) {
            case TMain::ColourScheme::OfficeXP:
                // The design look: button-shadow bar and groups, toolbars fading into the button face.
                QCOMPARE(bar.color(QPalette::Window), app.color(QPalette::Dark));
                QCOMPARE(bar.color(QPalette::Button), app.color(QPalette::Dark));
                QVERIFY(near(edges().first, Qt::white));
                QVERIFY(near(edges().second, app.color(QPalette::Button)));
                break;
            // Blue also takes the application's button colour for the bar, then falls through to
            // the shared check.
            case TMain::ColourScheme::Office2003Blue:
                QCOMPARE(bar.color(QPalette::Window), app.color(QPalette::Button));
                [[fallthrough]];
            default:
                // The bar takes the colour of its groups.
                QCOMPARE(bar.color(QPalette::Window), bar.color(QPalette::Button));
                break;
            }
            barColours.insert(bar.color(QPalette::Window).rgb());
            toolBarColours.insert(edges().second.rgb());
            // Grabbing the window and the start menu renders them under each scheme; an empty
            // image fails the test.
            QVERIFY(!win->grab().isNull());
            QMenu* menu = win->menuBar()->findChild<QMenu*>(QStringLiteral("MenuStart"));
            QVERIFY(menu);
            QVERIFY(!menu->grab().isNull());
        }
        // Four schemes must give four distinct bar colours and four distinct bottom colours of the
        // toolbar.
        QCOMPARE(barColours.size(), 4);
        QCOMPARE(toolBarColours.size(), 4);
    }
};

// QTEST_MAIN creates the QApplication that the widgets, palette and clipboard need.
QTEST_MAIN(TestMainWindowServices)
#include "tst_mainwindowservices.moc"
