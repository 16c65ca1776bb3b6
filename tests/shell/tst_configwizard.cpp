#include "access/firstusers.h"
#include "schema/schemacreate.h"
#include "fb/statement.h"
#include "fb/transaction.h"
#include "platform/databaseinf.h"
#include "platform/messages.h"
#include "access/passwords.h"
#include "platform/paths.h"
#include "platform/settings.h"
#include "shell/tkreatorustawien.h"
#include "support/schemadb.h"

#include "access/users.h"
#include <QRadioButton>
#include <QtTest>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

using namespace valdrin;
using shell::TKreatorUstawien;

namespace {

template <typename T> T* child(QWidget* form, const char* name)
{
    T* w = form->findChild<T*>(QString::fromLatin1(name));
    if (!w)
        qFatal("no child %s", name);
    return w;
}

void click(QWidget* form, const char* button)
{
    QTest::mouseClick(child<QPushButton>(form, button), Qt::LeftButton);
}

void touch(const QString& path)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write("x");
}

QList<QVariantList> select(fb::Attachment& db, const QString& sql)
{
    fb::Transaction tr(db);
    tr.start();
    fb::Statement st(db, tr, sql);
    st.open();
    QList<QVariantList> out;
    while (st.fetch())
        out << st.values();
    return out;
}

} // namespace

class TestConfigWizard : public QObject {
    Q_OBJECT

    // A fresh machine for every test: program directory, common data folder, workstation store.
    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<WorkstationSettings> m_ws;
    QString m_home;
    QString m_common;

    QString target() const { return m_home + QStringLiteral("KV_VALDRIN_2.GDB"); }

    // Welcome → database page → Dalej.
    void toDatabaseCheck(TKreatorUstawien& w, const QString& location = {})
    {
        QCOMPARE(w.page(), TKreatorUstawien::PagePowitanie);
        QVERIFY(child<QPushButton>(&w, "BtnWstecz")->isHidden());
        click(&w, "BtnDalej");
        QCOMPARE(w.page(), TKreatorUstawien::PageBaza);
        child<QLineEdit>(&w, "EdLokalizacja")->setText(location);
        click(&w, "BtnDalej");
    }

private slots:
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        m_home = m_root->filePath(QStringLiteral("program")) + QLatin1Char('/');
        m_common = m_root->filePath(QStringLiteral("common")) + QLatin1Char('/');
        QDir().mkpath(m_home);
        qputenv("VALDRIN_HOME", QFile::encodeName(m_home));
        m_ws = std::make_unique<WorkstationSettings>(
            WorkstationSettings::Files{m_root->filePath(QStringLiteral("Valdrin 2.ini")), {}});
        m_ws->setSectionValue(QString(), QStringLiteral("CommonDir"), m_common);
        WorkstationSettings::setInstance(m_ws.get());
    }
    void cleanup()
    {
        WorkstationSettings::setInstance(nullptr);
        m_ws.reset();
        m_root.reset();
    }

    void freshMachine()
    {
        ScriptedMessages boxes;
        QDir().mkpath(m_common + QStringLiteral("Osoby"));
        for (const char* name :
             {"defaults.ini", "filter.ini", "Osoby.grid", "historia1.xml", "notatki.txt", "Osoby/blocked.ini"})
            touch(m_common + QString::fromLatin1(name));
        QVERIFY(QFile::link(m_common + QStringLiteral("notatki.txt"), m_common + QStringLiteral("link.ini")));

        TKreatorUstawien w(*m_ws);
        QCOMPARE(w.windowTitle(), QStringLiteral("Kreator konfiguracji programu Valdrin"));
        QCOMPARE(child<QLineEdit>(&w, "EdUzytkownik")->text(), QStringLiteral("SYSDBA"));
        QCOMPARE(child<QLineEdit>(&w, "EdHaslo")->echoMode(), QLineEdit::Password);
        toDatabaseCheck(w);
        QVERIFY2(boxes.texts().isEmpty(), qPrintable(boxes.texts().join(QLatin1Char('\n'))));
        QVERIFY(QFileInfo::exists(target())); // created from the schema
        QCOMPARE(w.page(), TKreatorUstawien::PageUzytkownicy);

        // The passwords must be given and agree.
        auto* warning = child<QLabel>(&w, "OstrzezenieHasla");
        child<QLineEdit>(&w, "EdHasloAdministratora")->setText(QStringLiteral("Tajne hasło 1"));
        QVERIFY(!warning->isHidden());
        click(&w, "BtnDalej");
        QCOMPARE(boxes.texts(), QStringList{TKreatorUstawien::PasswordRequiredText});
        QCOMPARE(w.page(), TKreatorUstawien::PageUzytkownicy);
        child<QLineEdit>(&w, "EdHasloPowtornie")->setText(QStringLiteral("Tajne hasło 1"));
        QVERIFY(warning->isHidden());

        child<QLineEdit>(&w, "EdUzytkownik1")->setText(QStringLiteral("Jan Kowalski-Nowak"));
        child<QLineEdit>(&w, "EdUzytkownik2")->setText(QStringLiteral("   "));
        child<QLineEdit>(&w, "EdUzytkownik4")->setText(QStringLiteral("  Żaneta Ćwik "));
        click(&w, "BtnDalej");
        QCOMPARE(w.page(), TKreatorUstawien::PageKoniec);
        QCOMPARE(child<QPushButton>(&w, "BtnDalej")->text(), QStringLiteral("Zakończ"));
        click(&w, "BtnWstecz");
        QCOMPARE(w.page(), TKreatorUstawien::PageUzytkownicy);
        click(&w, "BtnDalej");
        QVERIFY(child<QCheckBox>(&w, "CbSamouczek")->isChecked());
        child<QCheckBox>(&w, "CbAktualizacje")->setChecked(false);
        click(&w, "BtnDalej");
        QVERIFY2(w.completed(), qPrintable(boxes.texts().join(QLatin1Char('\n'))));
        QCOMPARE(w.result(), int(QDialog::Accepted));

        // database.inf: owner-only, the five lines of the new connection
        const QString inf = m_home + QStringLiteral("database.inf");
        QCOMPARE(QFile::permissions(inf) & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
                 QFile::Permissions());
        QFile file(inf);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const std::optional<QString> text = DatabaseInf::decipher(file.readAll(), DatabaseInf::passPhrase(*m_ws));
        QVERIFY(text);
        QCOMPARE(text->split(QStringLiteral("\r\n"), Qt::SkipEmptyParts),
                 (QStringList{QStringLiteral("user_name=SYSDBA"),
                              QStringLiteral("password=") + DatabaseInf::defaults(*m_ws).password,
                              QStringLiteral("lc_ctype=WIN1250"), QStringLiteral("sql_role_name="),
                              QStringLiteral("database=") + target()}));

        // the first users, each with every module right
        fb::ConnectionParams params;
        params.database = target();
        auto db = fb::Attachment::attach(params);
        const QList<QVariantList> users =
            select(*db, QStringLiteral("SELECT Id, Nazwa, Login, Haslo, Administrator, Zablokowany, Eksport, "
                                       "Ustawienia, PracaPozostale FROM Uzytkownicy ORDER BY Id"));
        QCOMPARE(users.size(), 3);
        const QStringList names{QStringLiteral("Administrator"), QStringLiteral("Jan Kowalski-Nowak"),
                                QStringLiteral("Żaneta Ćwik")};
        const QStringList logins{QStringLiteral("Administrator"), QStringLiteral("Jan_Kowalski_Nowak"),
                                 QStringLiteral("_aneta__wik")};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(users[i][1].toString(), names[i]);
            QCOMPARE(users[i][2].toString(), logins[i]);
            QCOMPARE(users[i][4].toString(), i == 0 ? QStringLiteral("T") : QStringLiteral("F"));
            QCOMPARE(users[i][5].toString(), QStringLiteral("F"));
            for (int flag = 6; flag <= 8; ++flag)
                QCOMPARE(users[i][flag].toString(), QStringLiteral("T"));
        }
        QVERIFY(Passwords::isHash(users[0][3].toString()));
        QCOMPARE(Passwords::check(QStringLiteral("Tajne hasło 1"), users[0][3].toString()),
                 Passwords::Verdict::Accepted);
        // The other users have no password yet (NULL): they choose one at their first login.
        QVERIFY(users[1][3].isNull() && users[2][3].isNull());
        {
            data::UserStore store(*db);
            QCOMPARE(store.checkLogin(users[1][0].toInt(), QStringLiteral("coś")), data::LoginCheck::Rejected);
            QCOMPARE(store.checkLogin(users[1][0].toInt(), QString()), data::LoginCheck::AcceptedSetPassword);
            QVERIFY(store.setPassword(users[1][0].toInt(), QStringLiteral("moje")));
            QCOMPARE(store.checkLogin(users[1][0].toInt(), QStringLiteral("moje")), data::LoginCheck::Accepted);
        }
        const int modules = select(*db, QStringLiteral("SELECT count(*) FROM Moduly"))[0][0].toInt();
        QVERIFY(modules > 0);
        const QList<QVariantList> rights = select(
            *db,
            QStringLiteral(
                "SELECT IndUzytkownik, count(*), count(DISTINCT IndModul), min(Stan), max(Stan) FROM Uprawnienia GROUP BY IndUzytkownik"));
        QCOMPARE(rights.size(), 3);
        for (const QVariantList& r : rights) {
            QCOMPARE(r[1].toInt(), modules);
            QCOMPARE(r[2].toInt(), modules);
            // Changing print forms is not among the rights a new user starts with.
            QCOMPARE(r[3].toInt(), 127 - 2 - 4 - 8);
            QCOMPARE(r[4].toInt(), 127);
        }
        QCOMPARE(select(*db, QStringLiteral("SELECT count(*) FROM Uprawnienia U JOIN Moduly M ON M.Id = U.IndModul "
                                            "WHERE M.Tabela = 'Raporty' AND U.Stan = 113"))[0][0]
                     .toInt(),
                 3);
        // No password in clear: a hash or none at all.
        QCOMPARE(select(*db, QStringLiteral("SELECT count(*) FROM Uzytkownicy WHERE Haslo IS NOT NULL AND "
                                            "Haslo NOT STARTING WITH '$argon2id$'"))[0][0]
                     .toInt(),
                 0);
        db->detach();

        // the first workstation settings, stored
        WorkstationSettings reread(m_ws->files());
        QCOMPARE(reread.read(QStringLiteral("TutorialVisible")).toString(), QStringLiteral("1"));
        QCOMPARE(reread.read(QStringLiteral("DisableInfoPanel")).toString(), QStringLiteral("1"));

        // only the program's own files of the common folder are gone
        QStringList left =
            QDir(m_common).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
        QCOMPARE(left,
                 (QStringList{QStringLiteral("Osoby"), QStringLiteral("link.ini"), QStringLiteral("notatki.txt")}));
        QVERIFY(QFileInfo::exists(m_common + QStringLiteral("Osoby/blocked.ini")));

        // The next start logs in: the connection file opens the database with its users.
        const std::optional<ConnectionParameters> p = DatabaseInf::read(inf, *m_ws);
        QVERIFY(p);
        fb::ConnectionParams again;
        again.database = p->database;
        again.user = p->userName;
        again.password = p->password;
        auto next = fb::Attachment::attach(again);
        fb::Transaction tr(*next);
        QCOMPARE(data::firstusers::userCount(*next, tr), 3);
    }

    // A single workstation with the embedded database is the common case: it is the first choice.
    void embeddedDatabaseIsTheDefault()
    {
        TKreatorUstawien w(*m_ws);
        click(&w, "BtnDalej");
        QCOMPARE(w.page(), TKreatorUstawien::PageBaza);
        QVERIFY(child<QRadioButton>(&w, "RbLokalna")->isChecked());
        QVERIFY(!child<QRadioButton>(&w, "RbSieciowa")->isChecked());
    }

    void databaseWithUsersSkipsTheUsersPage()
    {
        ScriptedMessages boxes;
        test::SchemaDatabase existing;
        QVERIFY2(existing.isValid(), qPrintable(existing.errorString()));
        data::firstusers::createFirstUsers(existing.attachment(), QStringLiteral("x"), {QStringLiteral("Anna")});

        TKreatorUstawien w(*m_ws);
        toDatabaseCheck(w, existing.path());
        QVERIFY2(boxes.texts().isEmpty(), qPrintable(boxes.texts().join(QLatin1Char('\n'))));
        QCOMPARE(w.page(), TKreatorUstawien::PageKoniec);
        click(&w, "BtnWstecz");
        QCOMPARE(w.page(), TKreatorUstawien::PageBaza);
        click(&w, "BtnDalej");
        click(&w, "BtnDalej");
        QVERIFY(w.completed());
        QCOMPARE(select(existing.attachment(), QStringLiteral("SELECT count(*) FROM Uzytkownicy"))[0][0].toInt(), 2);
        QCOMPARE(DatabaseInf::read(m_home + QStringLiteral("database.inf"), *m_ws)->database, existing.path());
        QVERIFY(!QFileInfo::exists(target())); // nothing else was created
    }

    void refusedDatabases_data()
    {
        QTest::addColumn<QString>("change"); // statement run on a fresh database first; "missing": no such file
        QTest::addColumn<QString>("message");
        QTest::newRow("another program") << "UPDATE Setup SET Wartosc = 'Brevlo' WHERE Klucz = 'Program name'"
                                         << TKreatorUstawien::WrongProgramText;
        QTest::newRow("another version") << "UPDATE Setup SET Wartosc = '3' WHERE Klucz = 'Program version'"
                                         << TKreatorUstawien::WrongVersionText;
        QTest::newRow("not a database") << "garbage" << TKreatorUstawien::ConnectionErrorText;
    }
    void refusedDatabases()
    {
        QFETCH(QString, change);
        QFETCH(QString, message);
        ScriptedMessages boxes;
        test::SchemaDatabase existing;
        QVERIFY2(existing.isValid(), qPrintable(existing.errorString()));
        QString location = existing.path();
        if (change == QLatin1String("garbage")) {
            location = m_root->filePath(QStringLiteral("garbage.fdb"));
            touch(location);
        } else {
            fb::Transaction tr(existing.attachment());
            tr.start();
            fb::executeImmediate(existing.attachment(), tr, change);
            tr.commit();
        }
        TKreatorUstawien w(*m_ws);
        toDatabaseCheck(w, location);
        QCOMPARE(w.page(), TKreatorUstawien::PageBaza);
        QCOMPARE(boxes.shown().size(), 1);
        QVERIFY2(boxes.texts()[0].startsWith(message), qPrintable(boxes.texts()[0]));
        QCOMPARE(boxes.shown()[0].kind, Msg::Kind::Error);
        QVERIFY(!QFileInfo::exists(m_home + QStringLiteral("database.inf")));
    }

    void typedNewFileIsCreatedOnlyWhenConfirmed_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("yes") << int(Msg::Yes);
        QTest::newRow("no") << int(Msg::No);
    }
    void typedNewFileIsCreatedOnlyWhenConfirmed()
    {
        QFETCH(int, answer);
        ScriptedMessages boxes;
        boxes.queue(Msg::Button(answer));
        const QString location = m_root->filePath(QStringLiteral("nowa.fdb"));
        TKreatorUstawien w(*m_ws);
        toDatabaseCheck(w, location);
        QCOMPARE(boxes.shown().size(), 1);
        QCOMPARE(QFileInfo::exists(location), answer == Msg::Yes);
        QCOMPARE(w.page(), answer == Msg::Yes ? TKreatorUstawien::PageUzytkownicy : TKreatorUstawien::PageBaza);
    }

    void failedReconnection_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("infKept");
        QTest::newRow("OK keeps the file") << int(Msg::Ok) << true;
        QTest::newRow("Cancel deletes it") << int(Msg::Cancel) << false;
    }
    void failedReconnection()
    {
        QFETCH(int, answer);
        QFETCH(bool, infKept);
        ScriptedMessages boxes;
        test::SchemaDatabase existing;
        QVERIFY2(existing.isValid(), qPrintable(existing.errorString()));
        TKreatorUstawien w(*m_ws);
        w.reconnectDataModule = [](const ConnectionParameters&) { throw std::runtime_error("serwer nie odpowiada"); };
        toDatabaseCheck(w, existing.path());
        QCOMPARE(w.page(), TKreatorUstawien::PageUzytkownicy);
        child<QLineEdit>(&w, "EdHasloAdministratora")->setText(QStringLiteral("a"));
        child<QLineEdit>(&w, "EdHasloPowtornie")->setText(QStringLiteral("a"));
        click(&w, "BtnDalej");
        boxes.queue(Msg::Button(answer));
        click(&w, "BtnDalej");
        QVERIFY(!w.completed());
        QCOMPARE(w.result(), int(QDialog::Rejected));
        QCOMPARE(boxes.shown().size(), 1);
        QVERIFY(boxes.texts()[0].startsWith(
            QStringLiteral("Wystąpił krytyczny błąd podczas próby połączenia z bazą danych. ")));
        QVERIFY(boxes.texts()[0].contains(QStringLiteral("serwer nie odpowiada")));
        QCOMPARE(boxes.shown()[0].buttons, Msg::Ok | Msg::Cancel);
        QCOMPARE(QFileInfo::exists(m_home + QStringLiteral("database.inf")), infKept);
        QCOMPARE(select(existing.attachment(), QStringLiteral("SELECT count(*) FROM Uzytkownicy"))[0][0].toInt(), 0);
    }

    void loadsConnectionParameters()
    {
        ScriptedMessages boxes;
        const QString file = m_root->filePath(QStringLiteral("inny.inf"));
        ConnectionParameters p = DatabaseInf::defaults(*m_ws);
        p.userName = QStringLiteral("SEKRETARZ");
        p.password = QStringLiteral("inne hasło");
        p.database = QStringLiteral("serwer/3051:/srv/valdrin/kv.fdb");
        QVERIFY(DatabaseInf::write(file, p, *m_ws));
        TKreatorUstawien w(*m_ws);
        QStringList titles;
        w.chooseFile = [&](const QString& title, const QString&) {
            titles << title;
            return file;
        };
        click(&w, "BtnDalej");
        QVERIFY(child<QFrame>(&w, "PanelZaawansowany")->isHidden());
        click(&w, "BtnWczytajParametry");
        QCOMPARE(titles, QStringList{QStringLiteral("Przeglądaj w poszukiwaniu plików z parametrami")});
        QCOMPARE(child<QLineEdit>(&w, "EdUzytkownik")->text(), QStringLiteral("SEKRETARZ"));
        QCOMPARE(child<QLineEdit>(&w, "EdHaslo")->text(), QStringLiteral("inne hasło"));
        QCOMPARE(w.target(), QStringLiteral("serwer/3051:/srv/valdrin/kv.fdb"));
        QVERIFY(!child<QFrame>(&w, "PanelZaawansowany")->isHidden());
        QCOMPARE(child<QPushButton>(&w, "BtnOpcjeZaawansowane")->text(), QStringLiteral("Ukryj opcje zaawansowane"));
        click(&w, "BtnOpcjeZaawansowane");
        QCOMPARE(child<QPushButton>(&w, "BtnOpcjeZaawansowane")->text(), QStringLiteral("Pokaż opcje zaawansowane"));
        QVERIFY(boxes.texts().isEmpty());
    }

    void loginRule_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("login");
        QTest::newRow("blank and hyphen") << "Jan Kowalski-Nowak"
                                          << "Jan_Kowalski_Nowak";
        QTest::newRow("Polish letters") << "Łukasz Żółć"
                                        << "_ukasz_____";
        QTest::newRow("digits kept") << "Brat 2"
                                     << "Brat_2";
        QTest::newRow("40 characters") << QString(40, QLatin1Char('a')) << QString(30, QLatin1Char('a'));
        QTest::newRow("one character outside the basic plane") << QString::fromUtf8("A\xF0\x9F\x98\x80"
                                                                                    "B")
                                                               << "A_B";
    }
    void loginRule()
    {
        QFETCH(QString, name);
        QFETCH(QString, login);
        QCOMPARE(data::firstusers::loginFromName(name), login);
    }

    void cancelLeavesNothing()
    {
        ScriptedMessages boxes;
        TKreatorUstawien w(*m_ws);
        click(&w, "BtnDalej");
        click(&w, "BtnAnuluj");
        QVERIFY(!w.completed());
        QCOMPARE(w.result(), int(QDialog::Rejected));
        QVERIFY(!QFileInfo::exists(m_home + QStringLiteral("database.inf")));
        QVERIFY(!QFileInfo::exists(target()));
    }
};

QTEST_MAIN(TestConfigWizard)
#include "tst_configwizard.moc"
