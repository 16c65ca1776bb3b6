// The program as the user gets it: the assembly that start-up builds, on a real database with a
// logged-in user. Each test goes through the window's commands, not through the parts behind them.
#include "access/users.h"
#include "fb/statement.h"
#include "fb/transaction.h"
#include "platform/messages.h"
#include "platform/settings.h"
#include "register/lookupservice.h"
#include "register/tdane.h"
#include "settings/appsettings.h"
#include "shell/dataservices.h"
#include "shell/program.h"
#include "shell/tmain.h"
#include "support/schemadb.h"
#include "usersfixture.h"

#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>
#include <QtTest>

using namespace valdrin;
using namespace valdrin::shell;

namespace {

const QString Denied = QStringLiteral("Odmowa dostępu. Brak uprawnień.");
const QString IdnMissing = QStringLiteral("Karta o podanym numerze IDN nie istnieje.");

// The program's own services; only the desktop is the test's.
class TestServices : public DataModuleServices {
public:
    TestServices(data::TDane& dane, data::AppSettings& settings, QString home, QList<QUrl>* opened)
        : DataModuleServices(dane, settings)
        , m_home(std::move(home))
        , m_opened(opened)
    {
    }
    QString programDir() const override { return m_home; }
    bool openUrl(const QUrl& url) override
    {
        m_opened->append(url);
        return true;
    }
    bool startProgram(const QString&, const QStringList&, const QString&) override { return true; }

private:
    QString m_home;
    QList<QUrl>* m_opened;
};

} // namespace

class TestProgramWiring : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    std::unique_ptr<WorkstationSettings> m_settings;
    std::unique_ptr<test::SchemaDatabase> m_db;
    std::unique_ptr<ProgramAssembly> m_program;
    QList<QUrl> m_opened;

    void run(const QString& sql, const QVariantList& params = {})
    {
        fb::Transaction tr(m_db->attachment());
        fb::Statement st(m_db->attachment(), tr, sql);
        st.setParams(params);
        st.execute();
        tr.commit();
    }

    TMain& window() { return m_program->window(); }

    // The program started and user `id` logged in, as the start-up does it.
    void start(int id)
    {
        m_program = std::make_unique<ProgramAssembly>(*m_settings, [this](data::TDane& d, data::AppSettings& s) {
            return std::make_unique<TestServices>(d, s, m_home.path(), &m_opened);
        });
        data::TDane& dane = m_program->dane();
        dane.setConnectionParams(m_db->params());
        dane.connect(false);
        dane.setCurrentUser(id);
        data::UserStore users(dane.database());
        users.applyPermissions(window().permissions(), id);
        m_program->userLoggedIn();
        window().resize(1000, 650);
        window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&window()));
        window().runAction(QStringLiteral("ActPanelStartowy"));
    }

    int findPlace(const QString& name)
    {
        int param = 0;
        QString text = name;
        m_program->dane().lookup().processListEvent(QStringLiteral("Miejscowosci"), data::LookupService::FindId, param, text);
        return param;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("VALDRIN_HOME", m_home.path().toUtf8());
        m_settings = std::make_unique<WorkstationSettings>(
            WorkstationSettings::Files{m_home.filePath(QStringLiteral("user.ini")), {}});
        WorkstationSettings::setInstance(m_settings.get());
        m_db = std::make_unique<test::SchemaDatabase>();
        QVERIFY2(m_db->isValid(), qPrintable(m_db->errorString()));
        test::insertUser(m_db->attachment(), {7, QStringLiteral("Anna Administratorka"), QStringLiteral("x"), false, true});
        test::insertUser(m_db->attachment(),
                         {8, QStringLiteral("Jan Bez Słowników"), QStringLiteral("x"), false, false, QStringLiteral("F")});
        test::insertRight(m_db->attachment(), 1, 8, 13, 127);
        run(QStringLiteral("INSERT INTO Osoby (Id, Nazwisko, Imiona, Email, Zmarl, Archiwum) "
                           "VALUES (41, 'Nowak', 'Jan', 'jan.nowak@example.org', 'F', 'F')"));
        run(QStringLiteral("INSERT INTO Osoby (Id, Nazwisko, Imiona, Zmarl, Archiwum) VALUES (42, 'Kowalski', 'Piotr', 'F', 'F')"));
    }

    void cleanup()
    {
        m_program.reset();
        m_opened.clear();
    }

    void refreshReadsTheDictionariesAgain()
    {
        start(7);
        QVERIFY(window().runAction(QStringLiteral("ActOsoby")));
        QCOMPARE(findPlace(QStringLiteral("Nowy Sącz")), -1);
        // Another workstation adds the place.
        run(QStringLiteral("INSERT INTO Miejscowosci (Id, Nazwa) VALUES (9001, 'Nowy Sącz')"));
        QCOMPARE(findPlace(QStringLiteral("Nowy Sącz")), -1); // the list is cached
        QVERIFY(window().runAction(QStringLiteral("ActOdswiez")));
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
        QVERIFY(window().runAction(QStringLiteral("ActDomyZakonne")));
        if (how == u"command") {
            m_program->instanceCommand(1, 42);
        } else {
            QWidget* grid = window().currentPanel()->grid();
            grid->setFocus();
            QTest::keyClicks(grid, QStringLiteral("01000042"));
        }
        QTRY_COMPARE(window().currentModule(), 13);
        QTRY_COMPARE(window().currentPanel()->currentId(), qint64(42));
        // Until the persons module has its card, the row is where the jump ends.
        if (!window().editors().has(13))
            QCOMPARE(msgs.texts(), QStringList());
    }

    void unknownRecordNumber()
    {
        start(7);
        ScriptedMessages msgs;
        QVERIFY(window().runAction(QStringLiteral("ActWspolnoty")));
        m_program->instanceCommand(1, 999);
        QTRY_COMPARE(msgs.texts(), QStringList{IdnMissing});
        QCOMPARE(window().currentModule(), 12);
    }

    // A module whose panel is not there yet leaves the user where he was.
    void modulesWithoutPanelKeepTheCurrentOne()
    {
        start(7);
        QVERIFY(window().runAction(QStringLiteral("ActOsoby")));
        TPanel* persons = window().currentPanel();
        for (const QString action : {QStringLiteral("ActAdministracja"), QStringLiteral("ActWykazy")}) {
            const ModuleDescriptor* module = window().modules().findByAction(action);
            QVERIFY(module);
            ScriptedMessages msgs;
            window().runAction(action);
            if (module->createPanel) {
                QCOMPARE(window().currentModule(), module->number);
                QVERIFY(!window().titleText().isEmpty());
                window().runAction(QStringLiteral("ActOsoby"));
                persons = window().currentPanel();
            } else {
                QCOMPARE(msgs.texts(), QStringList{NotAvailableText});
                QCOMPARE(window().currentModule(), 13);
                QCOMPARE(window().currentPanel(), persons);
                QCOMPARE(window().titleText(), QStringLiteral("Osoby"));
            }
        }
    }

    void errorReportNamesEngineAndRecipient()
    {
        start(7);
        QVERIFY(window().runAction(QStringLiteral("ActZglosBlad")));
        QCOMPARE(m_opened.size(), 1);
        const QUrl mail = m_opened.first();
        QCOMPARE(mail.scheme(), QStringLiteral("mailto"));
        QCOMPARE(mail.path(), DataModuleServices::DefaultSupportAddress);
        const QString body = QUrlQuery(mail).queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded);
        QVERIFY2(QRegularExpression(QStringLiteral("Wersja silnika Firebird: \\d+\\.\\d+")).match(body).hasMatch(),
                 qPrintable(body.left(800)));
        QVERIFY(body.contains(QStringLiteral("Baza danych: ") + QDir::toNativeSeparators(m_db->path())) ||
                body.contains(m_db->path()));
    }

    void emailGoesToTheRecord()
    {
        start(7);
        QVERIFY(window().runAction(QStringLiteral("ActOsoby")));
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
        msgs.setDefaultAnswer(Msg::Yes);
        // The dictionary editor opens on the typed name; it is confirmed as it stands.
        bool editorShown = false;
        QTimer::singleShot(0, this, [&] {
            QWidget* editor = QApplication::activeModalWidget();
            if (!editor || !editor->findChild<QPushButton*>(QStringLiteral("BtnZatwierdz")))
                return;
            editorShown = true;
            editor->findChild<QPushButton*>(QStringLiteral("BtnZatwierdz"))->click();
            editor->findChild<QPushButton*>(QStringLiteral("BtnOK"))->click();
        });
        int param = -1;
        QString text = name;
        m_program->dane().lookup().processListEvent(QStringLiteral("Miejscowosci"), data::LookupService::OfferAdd, param, text);
        QCOMPARE(editorShown, allowed);
        if (allowed) {
            QVERIFY(!msgs.texts().contains(Denied));
            QVERIFY(param > 0);
            QCOMPARE(findPlace(name), param);
        } else {
            QVERIFY(msgs.texts().contains(Denied));
            QVERIFY(param <= 0);
            QCOMPARE(findPlace(name), -1);
        }
    }

    // Every action of the list has its command, except these, which later work brings.
    void unregisteredActions()
    {
        start(7);
        QStringList missing = window().unregisteredActions();
        missing.sort();
        const QStringList expected = {
            QStringLiteral("ActDaneParafii"), QStringLiteral("ActDostosujEdytor"),
            QStringLiteral("ActDrukuj"), QStringLiteral("ActEksport"), QStringLiteral("ActImport"),
            QStringLiteral("ActInternet"), QStringLiteral("ActOProgramie"), QStringLiteral("ActPublikuj"),
            QStringLiteral("ActWebUpdate"), QStringLiteral("ActWyslijDo"),
        };
        QCOMPARE(missing, expected);
    }

    void addressBookListsTheRegister()
    {
        start(7);
        run(QStringLiteral("INSERT INTO DomyZakonne (Id, Nazwa, Email, Archiwum) VALUES (5, 'Dom w Krakowie', 'krakow@example.org', 'F')"));
        QTimer::singleShot(0, this, [this] {
            auto* book = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QVERIFY(book);
            auto* search = book->findChild<QLineEdit*>(QStringLiteral("Szukaj"));
            auto* grid = book->findChild<QTableView*>(QStringLiteral("Siatka"));
            QVERIFY(search && grid);
            QCOMPARE(grid->model()->rowCount(), 2);
            QTest::keyClicks(search, QStringLiteral("kraków"));
            QCOMPARE(grid->model()->rowCount(), 0); // the address, not the name with its accent
            search->clear();
            QTest::keyClicks(search, QStringLiteral("krakow"));
            QCOMPARE(grid->model()->rowCount(), 1);
            grid->setCurrentIndex(grid->model()->index(0, 0));
            book->findChild<QPushButton*>(QStringLiteral("BtnNapisz"))->click();
            book->reject();
        });
        QVERIFY(window().runAction(QStringLiteral("ActKsiazkaAdresowa")));
        QCOMPARE(m_opened.size(), 1);
        QCOMPARE(m_opened.first().path(), QStringLiteral("krakow@example.org"));
    }
};

QTEST_MAIN(TestProgramWiring)
#include "tst_programwiring.moc"
