// The program as the user gets it: the assembly that start-up builds, on a real database with a
// logged-in user. Each test goes through the window's commands, not through the parts behind them.
#include "access/users.h"
#include "dataset/dataset.h"
#include "editors/common/tformtemplate.h"
#include "fb/statement.h"
#include "fb/transaction.h"
#include "platform/messages.h"
#include "platform/settings.h"
#include "register/lookupservice.h"
#include "register/tdane.h"
#include "settings/appsettings.h"
#include "shell/dataservices.h"
#include "shell/program.h"
#include "shell/startpage.h"
#include "shell/infopage.h"
#include "shell/taboutbox.h"
#include "shell/tmain.h"
#include "shell/twellcome.h"
#include "shell/webpages.h"
#include "support/schemadb.h"
#include "usersfixture.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTextBrowser>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>
#include <QSignalSpy>
#include <QtTest>

using namespace valdrin;
using namespace valdrin::shell;

namespace {

// Exact refusal text, matched against what ScriptedMessages captured, so any change in its wording
// breaks these comparisons.
const QString Denied = QStringLiteral("Odmowa dostępu. Brak uprawnień.");
// The message expected when a record number names no card, as unknownRecordNumber checks.
const QString IdnMissing = QStringLiteral("Karta o podanym numerze IDN nie istnieje.");

// The program's own services; only the desktop is the test's.
class TestServices : public DataModuleServices {
public:
    // opened points to the test's own list, which must outlive these services; the home path
    // becomes the program directory, so bundled pages and the updater are looked up in the
    // temporary directory.
    TestServices(data::TDane& dane, data::AppSettings& settings, QString home, QList<QUrl>* opened)
        : DataModuleServices(dane, settings)
        , m_home(std::move(home))
        , m_opened(opened)
    {
    }
    QString programDir() const override { return m_home; }
    // Nothing is opened; the URL is recorded and success is reported, so tests read from m_opened
    // what would have gone to the desktop.
    bool openUrl(const QUrl& url) override
    {
        m_opened->append(url);
        return true;
    }
    // The working directory is ignored; each call is kept as the program followed by its
    // arguments, for productPageAndUpdater to compare.
    bool startProgram(const QString& program, const QStringList& arguments, const QString&) override
    {
        started << (QStringList{program} + arguments);
        return true;
    }
    QList<QStringList> started;

private:
    QString m_home;
    QList<QUrl>* m_opened;
};

} // namespace

class TestProgramWiring : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    // Built once for the whole case and made the global instance, so a value one test writes is
    // still there for later tests unless it is cleared.
    std::unique_ptr<WorkstationSettings> m_settings;
    std::unique_ptr<test::SchemaDatabase> m_db;
    // Rebuilt by each start and dropped in cleanup or earlier, so no window outlives its test.
    std::unique_ptr<ProgramAssembly> m_program;
    // Filled by TestServices::openUrl and emptied in cleanup.
    QList<QUrl> m_opened;

    // Each call commits its own transaction, so the row reaches the program's connection the way
    // another workstation's change would.
    void run(const QString& sql, const QVariantList& params = {})
    {
        fb::Transaction tr(m_db->attachment());
        fb::Statement st(m_db->attachment(), tr, sql);
        st.setParams(params);
        st.execute();
        tr.commit();
    }

    TMain& window() { return m_program->window(); }
    // The cast holds because the factory in start always builds TestServices.
    TestServices& services() { return static_cast<TestServices&>(m_program->services()); }

    // The program started and user `id` logged in, as the start-up does it (`login` false: the
    // window before the login has ended).
    void start(int id, bool login = true)
    {
        // The assembly gets its services from this factory; capturing this ties them to the test's
        // temporary home and its m_opened list.
        m_program = std::make_unique<ProgramAssembly>(*m_settings, [this](data::TDane& d, data::AppSettings& s) {
            return std::make_unique<TestServices>(d, s, m_home.path(), &m_opened);
        });
        data::TDane& dane = m_program->dane();
        dane.setConnectionParams(m_db->params());
        dane.connect(true); // as the start-up connects: dictionaries and checks included
        // The order follows start-up: the current user is set, the user's rights are written into
        // the window's permissions, and the assembly is then told of the login.
        if (login) {
            dane.setCurrentUser(id);
            data::UserStore users(dane.database());
            users.applyPermissions(window().permissions(), id);
            m_program->userLoggedIn();
        }
        window().resize(1000, 650);
        window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&window()));
        // Every test starts from the start panel; startPageRunsTheWindowsActions relies on it
        // being the current panel.
        window().runAction(QStringLiteral("ActPanelStartowy"));
    }

    // FindId returns its answer in param: the place's id, or -1 when the name is not in the cached
    // list.
    int findPlace(const QString& name)
    {
        int param = 0;
        QString text = name;
        // text is taken by reference, which is why a copy of the name is passed.
        m_program->dane().lookup().processListEvent(QStringLiteral("Miejscowosci"), data::LookupService::FindId, param,
                                                    text);
        return param;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // Set before any settings object or program exists, so that any code reading this variable
        // gets the temporary directory.
        qputenv("VALDRIN_HOME", m_home.path().toUtf8());
        m_settings = std::make_unique<WorkstationSettings>(
            WorkstationSettings::Files{m_home.filePath(QStringLiteral("user.ini")), {}});
        // Made the global instance, so code that asks for the workstation settings without a
        // reference gets this file.
        WorkstationSettings::setInstance(m_settings.get());
        m_db = std::make_unique<test::SchemaDatabase>();
        QVERIFY2(m_db->isValid(), qPrintable(m_db->errorString()));
        test::insertUser(m_db->attachment(),
                         {7, QStringLiteral("Anna Administratorka"), QStringLiteral("x"), false, true});
        test::insertUser(m_db->attachment(), {8, QStringLiteral("Jan Bez Słowników"), QStringLiteral("x"), false, false,
                                              QStringLiteral("F")});
        // The single right given to user 8; commandRights expects it to reach persons and the
        // address book but not the other registers.
        test::insertRight(m_db->attachment(), 1, 8, 13, 127);
        // Person 41 has an e-mail address for emailGoesToTheRecord; person 42 has none and is the
        // target of the record-jump tests.
        run(QStringLiteral("INSERT INTO Osoby (Id, Nazwisko, Imiona, Email, Zmarl, Archiwum) "
                           "VALUES (41, 'Nowak', 'Jan', 'jan.nowak@example.org', 'F', 'F')"));
        run(QStringLiteral(
            "INSERT INTO Osoby (Id, Nazwisko, Imiona, Zmarl, Archiwum) VALUES (42, 'Kowalski', 'Piotr', 'F', 'F')"));
    }

    void cleanup()
    {
        // Dropping the assembly removes its window and services; the settings and the database
        // stay for the next test.
        m_program.reset();
        m_opened.clear();
    }

    void refreshReadsTheDictionariesAgain()
    {
        start(7);
        QVERIFY(window().runAction(QStringLiteral("ActOsoby")));
        // The -1 before the insert shows that the place is new and was not left behind by another
        // test.
        QCOMPARE(findPlace(QStringLiteral("Nowy Sącz")), -1);
        // Another workstation adds the place.
        run(QStringLiteral("INSERT INTO Miejscowosci (Id, Nazwa) VALUES (9001, 'Nowy Sącz')"));
        QCOMPARE(findPlace(QStringLiteral("Nowy Sącz")), -1); // the list is cached
        QVERIFY(window().runAction(QStringLiteral("ActOdswiez")));
        // After the refresh the same lookup finds 9001, the id just inserted.
        QCOMPARE(findPlace(QStringLiteral("Nowy Sącz")), 9001);
    }

    void openRecordSelectsTheRow_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("record number typed") << "idn";
        QTest::newRow("command of another copy") << "command";
    }
    void openRecordSelectsTheRow()
    {
        QFETCH(QString, how);
        start(7);
        ScriptedMessages msgs;
        // Another module is opened first, so the jump has to switch modules to reach the person.
        QVERIFY(window().runAction(QStringLiteral("ActDomyZakonne")));
        // The jump ends on the person's card: it is shown on the record and closed here.
        qint64 shownOnCard = 0;
        // The card is modal and the jump blocks until it closes, so this timer polls every 5 ms
        // and is what closes it.
        QTimer closer;
        closer.setInterval(5);
        connect(&closer, &QTimer::timeout, this, [&] {
            auto* card = qobject_cast<editors::TFormTemplate*>(QApplication::activeModalWidget());
            // Ticks are skipped until a visible card is the modal widget; any other modal widget
            // is left alone.
            if (!card || !card->isVisible())
                return;
            closer.stop();
            // The card's own Id field is read, which shows the card was opened on the record that
            // was jumped to.
            shownOnCard = card->dataSet()->fieldByName(QStringLiteral("Id"))->asInteger();
            card->BtnCancelClick();
        });
        closer.start();
        if (how == u"command") {
            // Delivered the way a command from another running copy arrives; the timer above
            // handles the card that it opens.
            m_program->instanceCommand(1, 42);
        } else {
            // The typed digits take the record-number route; both routes must end on the same
            // module, row and card.
            QWidget* grid = window().currentPanel()->grid();
            grid->setFocus();
            QTest::keyClicks(grid, QStringLiteral("01000042"));
        }
        // QTRY because the jump completes through the event loop.
        QTRY_COMPARE(window().currentModule(), 13);
        QTRY_COMPARE(window().currentPanel()->currentId(), qint64(42));
        QVERIFY(window().editors().has(13));
        QTRY_COMPARE(shownOnCard, qint64(42));
        // No message box at all, so IdnMissing was not shown either.
        QCOMPARE(msgs.texts(), QStringList());
    }

    void unknownRecordNumber()
    {
        start(7);
        ScriptedMessages msgs;
        QVERIFY(window().runAction(QStringLiteral("ActWspolnoty")));
        // Record 999 has no card, so the message appears and the user stays in module 12, which
        // ActWspolnoty opened.
        m_program->instanceCommand(1, 999);
        QTRY_COMPARE(msgs.texts(), QStringList{IdnMissing});
        QCOMPARE(window().currentModule(), 12);
    }

    // A module whose panel is not there yet leaves the user where he was.
    void modulesWithoutPanelKeepTheCurrentOne()
    {
        start(7);
        QVERIFY(window().runAction(QStringLiteral("ActOsoby")));
        // Kept so the else branch can check that a failed switch leaves this very panel current.
        TPanel* persons = window().currentPanel();
        for (const QString& action : {QStringLiteral("ActAdministracja"), QStringLiteral("ActWykazy")}) {
            const ModuleDescriptor* module = window().modules().findByAction(action);
            QVERIFY(module);
            ScriptedMessages msgs;
            window().runAction(action);
            // Whether the module has a panel is read from its descriptor, so the test holds either
            // way; a module with a panel must become current, and persons is then reopened for the
            // next action.
            if (module->createPanel) {
                QCOMPARE(window().currentModule(), module->number);
                QVERIFY(!window().titleText().isEmpty());
                window().runAction(QStringLiteral("ActOsoby"));
                persons = window().currentPanel();
            } else {
                QCOMPARE(msgs.texts(), QStringList{NotAvailableText});
                QCOMPARE(window().currentModule(), 13);
                // The same panel object, not just the same module number.
                QCOMPARE(window().currentPanel(), persons);
                QCOMPARE(window().titleText(), QStringLiteral("Osoby"));
            }
        }
    }

    void errorReportNamesEngineAndRecipient()
    {
        start(7);
        QVERIFY(window().runAction(QStringLiteral("ActZglosBlad")));
        // Exactly one URL: the report is a mail link handed to the desktop.
        QCOMPARE(m_opened.size(), 1);
        const QUrl mail = m_opened.first();
        QCOMPARE(mail.scheme(), QStringLiteral("mailto"));
        QCOMPARE(mail.path(), DataModuleServices::DefaultSupportAddress);
        const QString body = QUrlQuery(mail).queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded);
        // Only the major.minor shape of the engine version is checked, since the number depends on
        // the machine; the start of the body goes into the failure text.
        QVERIFY2(QRegularExpression(QStringLiteral("Wersja silnika Firebird: \\d+\\.\\d+")).match(body).hasMatch(),
                 qPrintable(body.left(800)));
        // Either form of the database path is accepted, since native separators may differ from
        // the stored path.
        QVERIFY(body.contains(QStringLiteral("Baza danych: ") + QDir::toNativeSeparators(m_db->path())) ||
                body.contains(m_db->path()));
    }

    void emailGoesToTheRecord()
    {
        start(7);
        QVERIFY(window().runAction(QStringLiteral("ActOsoby")));
        // Person 41 is selected so the mail command takes its address from the current row.
        QVERIFY(window().currentPanel()->locateRecord(41));
        QVERIFY(window().runAction(QStringLiteral("ActEMail")));
        QCOMPARE(m_opened.size(), 1);
        QCOMPARE(m_opened.first().scheme(), QStringLiteral("mailto"));
        QCOMPARE(m_opened.first().path(), QStringLiteral("jan.nowak@example.org"));
    }

    void addingToADictionaryNeedsTheRight_data()
    {
        QTest::addColumn<int>("user");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("administrator") << 7 << true;
        QTest::newRow("user without the dictionary right") << 8 << false;
    }
    void addingToADictionaryNeedsTheRight()
    {
        QFETCH(int, user);
        QFETCH(bool, allowed);
        start(user);
        const QString name = QStringLiteral("Wola %1").arg(user);
        ScriptedMessages msgs;
        // Yes answers any question, so whether the editor opens depends only on the dictionary
        // right.
        msgs.setDefaultAnswer(Msg::Yes);
        // The dictionary editor opens on the typed name; it is confirmed as it stands.
        bool editorShown = false;
        // Runs once the modal editor is up; if no editor opens, as for user 8, no such button is
        // found and editorShown stays false.
        QTimer::singleShot(0, this, [&] {
            QWidget* editor = QApplication::activeModalWidget();
            if (!editor || !editor->findChild<QPushButton*>(QStringLiteral("BtnZatwierdz")))
                return;
            editorShown = true;
            editor->findChild<QPushButton*>(QStringLiteral("BtnZatwierdz"))->click();
            editor->findChild<QPushButton*>(QStringLiteral("BtnOK"))->click();
        });
        int param = 0; // the dictionary's type code
        QString text = name;
        m_program->dane().lookup().processListEvent(QStringLiteral("Miejscowosci"), data::LookupService::OfferAdd,
                                                    param, text);
        QCOMPARE(editorShown, allowed);
        // Worked example: for user 7 the editor confirms, param comes back as 0 and text keeps the
        // typed name; for user 8 the refusal sets param to 1, empties text and adds nothing to the
        // dictionary.
        if (allowed) {
            // Confirmed: the combo gets the entry's text, and the entry is in the dictionary.
            QVERIFY(!msgs.texts().contains(Denied));
            QCOMPARE(param, 0);
            QCOMPARE(text, name);
            // A positive id means the entry reached both the database and the lookup list.
            QVERIFY(findPlace(name) > 0);
        } else {
            QVERIFY(msgs.texts().contains(Denied));
            QCOMPARE(param, 1);
            QVERIFY(text.isEmpty());
            QCOMPARE(findPlace(name), -1);
        }
    }

    // Every action of the list has its command, except these, which later work brings.
    void unregisteredActions()
    {
        start(7);
        // Sorted so the comparison does not depend on the order in which actions were registered.
        QStringList missing = window().unregisteredActions();
        missing.sort();
        const QStringList expected = {
            QStringLiteral("ActDaneParafii"), QStringLiteral("ActDostosujEdytor"), QStringLiteral("ActEksport"),
            QStringLiteral("ActImport"),      QStringLiteral("ActWyslijDo"),
        };
        // Any newly registered or newly unregistered action changes this list and must be
        // reflected here.
        QCOMPARE(missing, expected);
    }

    void addressBookListsTheRegister()
    {
        start(7);
        // Inserted only after start, yet the book is expected to list it, so the book reads the
        // register when it opens.
        run(QStringLiteral(
            "INSERT INTO DomyZakonne (Id, Nazwa, Email, Archiwum) VALUES (5, 'Dom w Krakowie', 'krakow@example.org', 'F')"));
        // The book is modal, so its checks run from a zero timer inside runAction.
        QTimer::singleShot(0, this, [this] {
            auto* book = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QVERIFY(book);
            auto* search = book->findChild<QLineEdit*>(QStringLiteral("Szukaj"));
            auto* grid = book->findChild<QTableView*>(QStringLiteral("Siatka"));
            QVERIFY(search && grid);
            QCOMPARE(grid->model()->rowCount(), 2);
            search->setText(QStringLiteral("kraków")); // typed keys cover ASCII only
            QCOMPARE(grid->model()->rowCount(), 0);    // the address, not the name with its accent
            search->clear();
            // Real key presses rather than setText, which checks that the filter reacts to typing;
            // only the house's row is left.
            QTest::keyClicks(search, QStringLiteral("krakow"));
            QCOMPARE(grid->model()->rowCount(), 1);
            grid->setCurrentIndex(grid->model()->index(0, 0));
            // Writing to the selected row passes its address to openUrl; reject then closes the
            // book so runAction can return.
            book->findChild<QPushButton*>(QStringLiteral("BtnNapisz"))->click();
            book->reject();
        });
        QVERIFY(window().runAction(QStringLiteral("ActKsiazkaAdresowa")));
        QCOMPARE(m_opened.size(), 1);
        QCOMPARE(m_opened.first().path(), QStringLiteral("krakow@example.org"));
    }

    // ---- rights: every command declares what it needs, and the registry checks it

    void commandRights_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("beforeLogin"); // "run", or the refusal shown
        QTest::addColumn<QString>("plainUser");   // user 8: no flags, persons only
        QTest::addColumn<QString>("administrator");
        // "run" means the command must go ahead; any other value is the exact refusal text
        // expected.
        const QString run = QStringLiteral("run");
        const QString admin = QStringLiteral("Odmowa dostępu. Wymagane uprawnienia administratora.");
        QTest::newRow("about") << "ActOProgramie" << run << run << run;
        QTest::newRow("help") << "ActPomoc" << run << run << run;
        QTest::newRow("persons") << "ActOsoby" << Denied << run << run;
        QTest::newRow("houses") << "ActDomyZakonne" << Denied << Denied << run;
        QTest::newRow("print forms") << "ActRaporty" << Denied << Denied << run;
        QTest::newRow("dictionaries") << "ActSlowniki" << Denied << Denied << run;
        QTest::newRow("administration") << "ActAdministracja" << Denied << admin << run;
        QTest::newRow("lists") << "ActWykazy" << Denied << Denied << run;
        QTest::newRow("form assistant") << "ActBrevlo" << Denied << Denied << run;
        QTest::newRow("options") << "ActOpcje" << Denied << Denied << run;
        QTest::newRow("envelopes") << "ActAdresowanieKopert" << Denied << Denied << run;
        QTest::newRow("address book") << "ActKsiazkaAdresowa" << Denied << run << run;
        QTest::newRow("password") << "ActZmianaHasla" << Denied << run << run;
    }
    void commandRights()
    {
        QFETCH(QString, action);
        // The three users take turns within one data row; the assembly is reset at the end of each
        // turn, so every start builds a fresh window.
        for (const char* who : {"beforeLogin", "plainUser", "administrator"}) {
            const QByteArray column(who);
            QString wanted;
            if (column == "beforeLogin") {
                QFETCH(QString, beforeLogin);
                wanted = beforeLogin;
                // With login false the window is left as it is before login, when most commands
                // must refuse.
                start(7, false);
            } else if (column == "plainUser") {
                QFETCH(QString, plainUser);
                wanted = plainUser;
                start(8);
            } else {
                QFETCH(QString, administrator);
                wanted = administrator;
                start(7);
            }
            ScriptedMessages msgs;
            // No answers every question, so a command cannot carry on past a confirmation.
            msgs.setDefaultAnswer(Msg::No);
            // Whatever the command opens (a card, a wizard, a dialog) is closed again.
            QTimer closer;
            bool opened = false;
            // Polls every 20 ms and closes whatever modal widget the command opened, without which
            // runAction would wait forever; opened records that anything appeared.
            connect(&closer, &QTimer::timeout, this, [&opened] {
                if (QWidget* w = QApplication::activeModalWidget()) {
                    opened = true;
                    if (auto* d = qobject_cast<QDialog*>(w))
                        d->reject();
                    else
                        w->close();
                }
            });
            closer.start(20);
            // Read before running: a disabled action counts as refused only if it also opened
            // nothing and showed no message.
            const bool enabled = window().action(action)->isEnabled();
            window().runAction(action);
            closer.stop();
            const bool refused =
                msgs.texts().contains(Denied) ||
                msgs.texts().contains(QStringLiteral("Odmowa dostępu. Wymagane uprawnienia administratora."));
            // Worked example: for "persons" with user 8 the expected value is "run", so neither
            // refusal text may appear; for "administration" with user 8 the administrator refusal
            // text must be among the messages, unless the action was disabled and stayed silent.
            if (wanted == u"run")
                QVERIFY2(!refused, qPrintable(QStringLiteral("%1 refused %2: %3")
                                                  .arg(QString::fromLatin1(who), action, msgs.texts().join(u'|'))));
            else // refused with its box, or offered disabled and nothing opened
                QVERIFY2(msgs.texts().contains(wanted) || (!enabled && !opened && msgs.texts().isEmpty()),
                         qPrintable(QStringLiteral("%1 ran %2: %3")
                                        .arg(QString::fromLatin1(who), action, msgs.texts().join(u'|'))));
            // The program is dropped at the end of each turn so the next user starts on a fresh
            // window.
            m_program.reset();
        }
    }

    // ---- the start panel, the tutorial and the help menu's way out

    void startLinks_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("action");
        const QString dir = QStringLiteral("/opt/Valdrin/Panel M/");
        QTest::newRow("action") << dir + "ExecuteAction#ActOsoby" << int(web::StartLink::RunAction) << "ActOsoby";
        QTest::newRow("any case") << "/opt/valdrin/panel m/executeaction#actosoby" << int(web::StartLink::RunAction)
                                  << "actosoby";
        QTest::newRow("exit") << dir + "ProgramExit" << int(web::StartLink::ExitProgram) << "";
        QTest::newRow("exit as action") << dir + "ExecuteAction#programexit" << int(web::StartLink::ExitProgram) << "";
        QTest::newRow("page of the panel") << dir + "info.htm" << int(web::StartLink::Navigate) << "";
        QTest::newRow("outside the panel")
            << "/opt/Valdrin/ExecuteAction#ActOsoby" << int(web::StartLink::Navigate) << "";
        QTest::newRow("web") << "https://example.org/Panel M/ProgramExit" << int(web::StartLink::Navigate) << "";
    }
    void startLinks()
    {
        QFETCH(QString, address);
        QFETCH(int, kind);
        QFETCH(QString, action);
        // fromLocalFile takes a path without a fragment, so the fragment is cut off here and set
        // again below; web addresses keep theirs in the QUrl.
        const QUrl url = address.startsWith(u'/') ? QUrl::fromLocalFile(address.section(u'#', 0, 0)) : QUrl(address);
        QUrl withFragment = url;
        if (address.startsWith(u'/') && address.contains(u'#'))
            withFragment.setFragment(address.section(u'#', 1));
        // Classified against the program directory given here: ExecuteAction inside its panel
        // folder runs the fragment's action, in the case it was typed, and the folder is matched
        // in any case. ProgramExit, as a page or as an action, exits. Other pages of the panel,
        // paths outside it and the web address navigate.
        const web::StartLink link = web::classifyStartLink(withFragment, QStringLiteral("/opt/Valdrin/"));
        QCOMPARE(int(link.kind), kind);
        QCOMPARE(link.action, action);
    }

    void versionCodes_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("shown");
        QTest::newRow("one digit each") << "2.1.3"
                                        << "20103"
                                        << "2.1.3";
        QTest::newRow("two digits") << "2.10.13"
                                    << "21013"
                                    << "2.10.13";
        QTest::newRow("build number ignored") << "2.0.0.17"
                                              << "20000"
                                              << "2.0.0";
        QTest::newRow("short") << "3"
                               << "30000"
                               << "";
    }
    void versionCodes()
    {
        QFETCH(QString, version);
        QFETCH(QString, code);
        QFETCH(QString, shown);
        // Worked example: "2.10.13" gives "21013", the major followed by minor and patch as two
        // digits each; "2.1.3" pads to "20103"; a fourth part is dropped; a lone "3" fills with
        // zeros to "30000" but has no about-box version.
        QCOMPARE(web::versionCode(version), code);
        QCOMPARE(web::aboutVersion(version), shown);
        const QUrlQuery q(web::productPage(QStringLiteral("https://example.org/start/"), version));
        // The product page carries a fixed product key and the same version code as in
        // versionCode.
        QCOMPARE(q.queryItemValue(QStringLiteral("prg")), QStringLiteral("ValdrinM"));
        QCOMPARE(q.queryItemValue(QStringLiteral("ver")), code);
    }

    void startPageRunsTheWindowsActions()
    {
        start(7);
        auto* panel = qobject_cast<TWellcome*>(window().currentPanel());
        QVERIFY(panel);
        // The pages that come with the program were put in place and the start page is shown.
        QVERIFY(QFileInfo::exists(m_home.filePath(QStringLiteral("Panel M/welcome.htm"))));
        QVERIFY(QFileInfo::exists(m_home.filePath(QStringLiteral("Samouczek/tutorial.htm"))));
        // A text from the bundled welcome page, which shows that the page was loaded into the
        // browser.
        QVERIFY(panel->browser()->toPlainText().contains(QStringLiteral("Książka kancelaryjna")));
        ScriptedMessages msgs;
        // A link of the page, in other letter case, runs the action after the click is over.
        panel->WebBrowserAnchorClicked(QUrl(QStringLiteral("ExecuteAction#actosoby")));
        // Straight after the click the module is still 1, because the action runs later from the
        // event loop; QTRY then waits for module 13.
        QCOMPARE(window().currentModule(), 1);
        QTRY_COMPARE(window().currentModule(), 13);
        QVERIFY(window().runAction(QStringLiteral("ActPanelStartowy")));
        QCOMPARE(window().currentPanel(), panel); // the start panel lives for the whole run
        panel->WebBrowserAnchorClicked(QUrl(QStringLiteral("ExecuteAction#Nieznana")));
        // An unknown action name yields exactly one message naming it.
        QCOMPARE(msgs.texts(), QStringList{QStringLiteral("Akcja Nieznana nie istnieje.")});
        // Another page of the panel is shown in it; the web goes to the desktop.
        panel->WebBrowserAnchorClicked(QUrl(QStringLiteral("info.htm")));
        // A page of the panel loads in the panel's own browser, not on the desktop.
        QCOMPARE(QFileInfo(panel->browser()->source().toLocalFile()).fileName(), QStringLiteral("info.htm"));
        panel->WebBrowserAnchorClicked(QUrl(QStringLiteral("https://example.org/")));
        QCOMPARE(m_opened, QList<QUrl>{QUrl(QStringLiteral("https://example.org/"))});
        // A page already in the folder (the installation's own) is never replaced.
        QFile own(m_home.filePath(QStringLiteral("Panel M/welcome.htm")));
        QVERIFY(own.open(QIODevice::WriteOnly));
        own.write("<html><body>Strona parafii</body></html>");
        own.close();
        // Installing again over an existing page must keep it; FormShow reloads the browser so
        // that the edited file's text is shown.
        installBundledPages(m_home.path());
        panel->FormShow();
        QCOMPARE(panel->browser()->toPlainText().trimmed(), QStringLiteral("Strona parafii"));
        // With the page removed, the next start installs the bundled one again.
        QFile::remove(own.fileName());
    }

    void tutorialShowsItsContentsAndOpensFiles()
    {
        start(7);
        QVERIFY(window().runAction(QStringLiteral("ActSamouczek")));
        // The tutorial opens on its contents page, and an anchor to a lesson loads that lesson in
        // the same view.
        QCOMPARE(QFileInfo(window().tutorialSource().toLocalFile()).fileName(), QStringLiteral("tutorial.htm"));
        window().SamouczekAnchorClicked(QUrl(QStringLiteral("lekcja1.htm")));
        QCOMPARE(QFileInfo(window().tutorialSource().toLocalFile()).fileName(), QStringLiteral("lekcja1.htm"));
        // A film or a PDF beside the lessons opens in its own program; the lesson stays.
        QFile film(m_home.filePath(QStringLiteral("Samouczek/film.mp4")));
        QVERIFY(film.open(QIODevice::WriteOnly));
        film.close();
        window().SamouczekAnchorClicked(QUrl(QStringLiteral("film.mp4")));
        // A file that is not a lesson page goes to openUrl as a local file URL, while the tutorial
        // keeps showing the lesson.
        QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(film.fileName())});
        QCOMPARE(QFileInfo(window().tutorialSource().toLocalFile()).fileName(), QStringLiteral("lekcja1.htm"));
        QVERIFY(window().runAction(QStringLiteral("ActSamouczek"))); // hidden again
        // The second run hides the tutorial, and its visibility is stored as "0" in the
        // workstation settings.
        QCOMPARE(m_settings->read(QStringLiteral("TutorialVisible")).toString(), QStringLiteral("0"));
    }

    void aboutBoxShowsTheLogOnItsCode()
    {
        start(7);
        bool shown = false;
        // The box is modal, so its checks run from a zero timer inside runAction; shown proves
        // that the lambda ran.
        QTimer::singleShot(0, this, [&] {
            auto* box = qobject_cast<TAboutBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            shown = true;
            QCOMPARE(box->windowTitle(), QStringLiteral("Valdrin - Informacje"));
            auto* ok = box->findChild<QPushButton*>(QStringLiteral("BtnOK"));
            QTest::keyClicks(ok, QStringLiteral("xlo"));
            QVERIFY(!box->logShown());
            QTest::keyClicks(ok, QStringLiteral("llog")); // the code's first letter starts over
            QVERIFY(box->logShown());
            // The height once the log is shown; typing the code again must not grow the box
            // further.
            const int grown = box->height();
            QTest::keyClicks(ok, QStringLiteral("log"));
            QCOMPARE(box->height(), grown); // larger only once
            box->accept();
        });
        QVERIFY(window().runAction(QStringLiteral("ActOProgramie")));
        QVERIFY(shown);
    }

    void productPageAndUpdater()
    {
        start(7);
        // Set before the command so the product page is built from this base and the running
        // version; it is cleared afterwards so later tests see no start page.
        m_settings->write(QStringLiteral("WebStartPage"), QStringLiteral("https://example.org/start/"));
        QVERIFY(window().runAction(QStringLiteral("ActInternet")));
        QCOMPARE(m_opened, QList<QUrl>{web::productPage(QStringLiteral("https://example.org/start/"),
                                                        QCoreApplication::applicationVersion())});
        m_settings->write(QStringLiteral("WebStartPage"), QString());
        // Without the updater the user is told so; with it, it starts with the product code.
        ScriptedMessages msgs;
        QVERIFY(window().runAction(QStringLiteral("ActWebUpdate")));
        // Before the updater file exists, the command shows one message and starts nothing.
        QCOMPARE(msgs.texts().size(), 1);
        QVERIFY(services().started.isEmpty());
        QFile updater(m_home.filePath(QStringLiteral("Aktualizacja programu")));
        QVERIFY(updater.open(QIODevice::WriteOnly));
        updater.write("#!/bin/sh\n");
        updater.close();
        // Made executable, after which the command starts the file from the program directory with
        // the product key as its only argument.
        updater.setPermissions(updater.permissions() | QFile::ExeOwner);
        QVERIFY(window().runAction(QStringLiteral("ActWebUpdate")));
        QCOMPARE(services().started, (QList<QStringList>{{updater.fileName(), QStringLiteral("ValdrinM")}}));
        updater.remove();
    }

    void informationPageIsFetchedOnce()
    {
        QTemporaryDir server;
        QFile page(server.filePath(QStringLiteral("start.htm")));
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.write("<html><body>Nowa wersja programu</body></html>");
        page.close();
        // A local file URL acts as the information server, so the fetch needs no network.
        m_settings->write(QStringLiteral("WebStartPage"), QUrl::fromLocalFile(page.fileName()).toString());
        start(7);
        m_program->startInfoPageDownload();
        QVERIFY(m_program->infoPage());
        // The spy is attached after the download has started; wait spins the event loop until
        // finished arrives, carrying true for success.
        QSignalSpy done(m_program->infoPage(), &InfoPageDownload::finished);
        QVERIFY(done.wait(10000));
        QCOMPARE(done.first().first().toBool(), true);
        QFile info(m_home.filePath(QStringLiteral("Panel M/info.htm")));
        QVERIFY(info.open(QIODevice::ReadOnly));
        QVERIFY(info.readAll().contains("Nowa wersja programu"));
        // A second start on the same assembly is refused, so the page is fetched only once per
        // program start.
        QVERIFY(!m_program->infoPage()->start()); // once per start
        // Switched off: nothing is fetched.
        m_program.reset();
        // With DisableInfoPanel set, the new assembly's download does not start; both settings are
        // cleared afterwards so later tests fetch nothing.
        m_settings->write(QStringLiteral("DisableInfoPanel"), QStringLiteral("1"));
        start(7);
        m_program->startInfoPageDownload();
        QVERIFY(!m_program->infoPage()->start());
        m_settings->write(QStringLiteral("DisableInfoPanel"), QString());
        m_settings->write(QStringLiteral("WebStartPage"), QString());
    }

    // For a look at the program as assembled: the start panel with its page and the tutorial.
    void screenshot()
    {
        // Skipped unless the directory is set, so ordinary runs save no images.
        const QString dir = qEnvironmentVariable("VALDRIN_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("VALDRIN_SCREENSHOT_DIR not set");
        start(7);
        QVERIFY(window().runAction(QStringLiteral("ActSamouczek")));
        QTest::qWait(200);
        QVERIFY(window().grab().save(QDir(dir).filePath(QStringLiteral("startpanel.png"))));
        // The about box is modal; this timer grabs it and closes it so runAction can return.
        QTimer::singleShot(100, this, [dir] {
            if (QWidget* box = QApplication::activeModalWidget()) {
                box->grab().save(QDir(dir).filePath(QStringLiteral("about.png")));
                box->close();
            }
        });
        QVERIFY(window().runAction(QStringLiteral("ActOProgramie")));
    }
};

QTEST_MAIN(TestProgramWiring)
#include "tst_programwiring.moc"
