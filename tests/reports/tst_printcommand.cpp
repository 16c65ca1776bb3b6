/*
 * These tests cover printing from the command line. They check PrintCommand::parse arguments,
 * printing with a user's rights and a password taken from VALDRIN_PASSWORD, refusal of form
 * queries that read beyond the register, login failures without a password, and PDF output through
 * LibreOffice. initTestCase builds the shared state that every later slot relies on: a temporary
 * home, workstation settings, a fixed clock, a schema database with two persons and three users
 * holding rights on module 13, and report 7 whose template lists Osoby. Some slots call
 * PrintCommand in-process, while others start the built Valdrin binary with their own environment.
 */
#include "fb/statement.h"
#include "fb/transaction.h"
#include "access/users.h"
#include "platform/clock.h"
#include "platform/settings.h"
#include "reports/printcommand.h"
#include "reports/reportsdata.h"
#include "support/schemadb.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

// This registration lets std::optional<QString> be used as a QTest column.
Q_DECLARE_METATYPE(std::optional<QString>)

using namespace valdrin;
using namespace valdrin::reports;

class TestPrintCommand : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;
    // The settings object must outlive its use through setInstance, so the test object holds it.
    std::unique_ptr<WorkstationSettings> m_ws;
    std::unique_ptr<test::SchemaDatabase> m_db;

    // Each call runs and commits in its own transaction, so later statements see the data.
    void exec(const QString& sql, const QVariantList& params = {})
    {
        fb::Transaction tr(m_db->attachment());
        fb::Statement st(m_db->attachment(), tr, sql);
        st.setParams(params);
        st.execute();
        tr.commit();
    }

    qint64 generatorValue()
    {
        fb::Transaction tr(m_db->attachment());
        // GEN_ID with step 0 reads the generator without advancing it.
        const qint64 v =
            fb::scalar(m_db->attachment(), tr, QStringLiteral("SELECT GEN_ID(GEN_OSOBY, 0) FROM RDB$DATABASE"))
                .toLongLong();
        tr.commit();
        return v;
    }

    int print(const QStringList& args, const QString& password)
    {
        // The password travels only through the environment, never as an argument. --db is
        // appended so every call uses the test database.
        qputenv("VALDRIN_PASSWORD", password.toUtf8());
        return PrintCommand::parse(args + QStringList{QStringLiteral("--db"), m_db->path()}).run();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("VALDRIN_HOME", m_home.path().toUtf8());
        m_ws = std::make_unique<WorkstationSettings>(
            WorkstationSettings::Files{m_home.filePath(QStringLiteral("user.ini")), {}});
        WorkstationSettings::setInstance(m_ws.get());
        Clock::setFixed(QDateTime(QDate(2024, 7, 15), QTime(10, 30)));
        m_db = std::make_unique<test::SchemaDatabase>();
        QVERIFY2(m_db->isValid(), qPrintable(m_db->errorString()));
        exec("INSERT INTO Osoby (Id, Nazwisko, Imiona, Zmarl, Archiwum) VALUES (1, 'Nowak', 'Jan', 'F', 'F')");
        exec("INSERT INTO Osoby (Id, Nazwisko, Imiona, Zmarl, Archiwum) VALUES (2, 'Łęcki', 'Adam', 'F', 'F')");
        exec(
            "INSERT INTO Uzytkownicy (Id, Login, Nazwa, Zablokowany, Administrator) VALUES (5, 'sekretarz', 'Jan Sekretarz', 'F', 'F')");
        exec(
            "INSERT INTO Uzytkownicy (Id, Login, Nazwa, Zablokowany, Administrator) VALUES (6, 'gosc', 'Gość', 'F', 'F')");
        // Stan is a bit mask. User 5 gets the Open and Print bits on module 13, while user 6 gets
        // only Open, which gives the "no print right" case.
        exec("INSERT INTO Uprawnienia (Id, IndUzytkownik, IndModul, Stan) VALUES (1, 5, 13, ?)",
             {(1 << data::stanBit(data::Operation::Open)) | (1 << data::stanBit(data::Operation::Print))});
        exec("INSERT INTO Uprawnienia (Id, IndUzytkownik, IndModul, Stan) VALUES (2, 6, 13, ?)",
             {1 << data::stanBit(data::Operation::Open)});
        // A user added in the administration and never logged in: no password (NULL).
        exec(
            "INSERT INTO Uzytkownicy (Id, Login, Nazwa, Zablokowany, Administrator) VALUES (8, 'nowy', 'Nowy', 'F', 'F')");
        // 127 sets bits 0–6, so user 8 holds every right but has no password.
        exec("INSERT INTO Uprawnienia (Id, IndUzytkownik, IndModul, Stan) VALUES (3, 8, 13, 127)");
        data::UserStore users(m_db->attachment());
        // Only users 5 and 6 get passwords; user 8's stays NULL.
        QVERIFY(users.setPassword(5, QStringLiteral("tajne")));
        QVERIFY(users.setPassword(6, QStringLiteral("inne")));
        QFile t(m_home.filePath(QStringLiteral("lista.rtf")));
        QVERIFY(t.open(QIODevice::WriteOnly));
        // The template scans Osoby, writes each person's Nazwisko and closes the scan with Koniec.
        t.write(
            "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\r\n\\pard\\plain {[Skanuj; Tabela=Osoby]}\\par {[Osoby.Nazwisko]}\\par {[Koniec]}\\par }");
        t.close();
        // Report 7 ("Lista osób", module 13) points at that template. Slots refer to it by id or
        // by title.
        exec(
            "INSERT INTO Raporty (Id, Tytul, Plik, IndTyp, IndModul, IndWypelnianie) VALUES (7, 'Lista osób', ?, 1, 13, 0)",
            {m_home.filePath(QStringLiteral("lista.rtf"))});
    }

    void arguments_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("error"); // empty: usable
        QTest::newRow("ids") << QStringList{"--print", "7",     "--module", "13",     "--ids",
                                            "1,2",     "--out", "a.rtf",    "--user", "x"}
                             << "";
        QTest::newRow("all") << QStringList{"--print", "Lista", "--module", "13", "--all",
                                            "--out",   "a.pdf", "--user",   "x"}
                             << "";
        // Exactly one of --ids or --all is required, so both and neither fail with the same
        // message.
        QTest::newRow("both scopes") << QStringList{"--print", "7",     "--module", "13",     "--all", "--ids",
                                                    "1",       "--out", "a.rtf",    "--user", "x"}
                                     << "Należy podać albo --ids, albo --all.";
        QTest::newRow("no scope") << QStringList{"--print", "7", "--module", "13", "--out", "a.rtf", "--user", "x"}
                                  << "Należy podać albo --ids, albo --all.";
        QTest::newRow("bad module") << QStringList{"--print", "7",     "--module", "51", "--all",
                                                   "--out",   "a.rtf", "--user",   "x"}
                                    << "Niepoprawny numer modułu (10-29).";
        QTest::newRow("bad id") << QStringList{"--print", "7",     "--module", "13",     "--ids",
                                               "1,x",     "--out", "a.rtf",    "--user", "x"}
                                << "Niepoprawny identyfikator karty: x";
        QTest::newRow("bad extension") << QStringList{"--print", "7",     "--module", "13", "--all",
                                                      "--out",   "a.doc", "--user",   "x"}
                                       << "Plik wyniku musi mieć rozszerzenie .rtf, .pdf lub .xlsx.";
        // --password is not an accepted argument at all.
        QTest::newRow("password on the command line")
            << QStringList{"--print", "7",      "--module", "13",         "--all", "--out",
                           "a.rtf",   "--user", "x",        "--password", "p"}
            << "Nieznany argument: --password";
        // --out immediately followed by another option counts as a missing value.
        QTest::newRow("missing value") << QStringList{"--print", "7", "--module", "13", "--all", "--out", "--user", "x"}
                                       << "Brak wartości argumentu --out.";
    }
    void arguments()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, error);
        const PrintCommand c = PrintCommand::parse(args);
        QCOMPARE(c.error, error);
        // After a failed parse, run() returns 2, which is distinct from the 1 returned for refused
        // credentials or rights.
        if (error.isEmpty())
            QCOMPARE(c.module, 13);
        else
            QCOMPARE(c.run(), 2);
    }

    void printsWithTheUsersRights_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("code");
        // Any refusal returns 1, including an unknown user with an empty password.
        QTest::newRow("allowed") << "sekretarz"
                                 << "tajne" << 0;
        QTest::newRow("wrong password") << "sekretarz"
                                        << "zle" << 1;
        QTest::newRow("no print right") << "gosc"
                                        << "inne" << 1;
        QTest::newRow("unknown user") << "nikt"
                                      << "" << 1;
    }
    void printsWithTheUsersRights()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(int, code);
        // Yesterday's print of the same name: a failure leaves it byte for byte.
        const QString out = m_home.filePath(QStringLiteral("wynik.rtf"));
        const QByteArray yesterday = "{\\rtf1 wczorajszy wydruk}";
        {
            QFile old(out);
            QVERIFY(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
            old.write(yesterday);
        }
        QCOMPARE(print({"--print", "Lista osób", "--module", "13", "--all", "--out", out, "--user", user}, password),
                 code);
        QVERIFY(QFile::exists(out));
        // After the run, no hidden entry starting with ".wynik" may remain beside the output,
        // whether the run succeeded or failed.
        const QStringList passing =
            QDir(m_home.path()).entryList({QStringLiteral(".wynik*")}, QDir::Files | QDir::Hidden);
        QVERIFY2(passing.isEmpty(), qPrintable(passing.join(u',')));
        if (code != 0) {
            QFile f(out);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), yesterday);
        } else {
            QFile f(out);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray rtf = f.readAll();
            QVERIFY(rtf.contains("Nowak"));
            QVERIFY(rtf.contains("\\u321\\'a3\\u281\\'eacki"));
        }
    }

    // A print-only user's form reads what the register holds and nothing else: the users' passwords
    // and the generators are out of its reach, and the refusal names what it tried to read.
    void formsReadOnlyTheRegister_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("refusal"); // empty: prints
        QTest::newRow("persons") << "SELECT Nazwisko FROM Osoby ORDER BY Id" << QString();
        QTest::newRow("users and passwords") << "SELECT Login, Haslo, Administrator FROM Uzytkownicy"
                                             << "Formularz wydruku nie ma dostępu do tabeli UZYTKOWNICY";
        QTest::newRow("rights") << "SELECT IndUzytkownik, Stan FROM Uprawnienia"
                                << "Formularz wydruku nie ma dostępu do tabeli UPRAWNIENIA";
        // The alias makes the column match the template's MasterQuery.Nazwisko. Step 1000000 would
        // move the generator if it ran, which the generator check below would catch.
        QTest::newRow("generator") << "SELECT GEN_ID(GEN_OSOBY, 1000000) AS Nazwisko FROM RDB$DATABASE"
                                   << "Formularz wydruku nie ma dostępu do generatora GEN_OSOBY";
        QTest::newRow("next value") << "SELECT NEXT VALUE FOR GEN_OSOBY AS Nazwisko FROM RDB$DATABASE"
                                    << "Formularz wydruku nie ma dostępu do generatora GEN_OSOBY";
        // The block would return a Nazwisko column, yet it is refused because it is not a plain
        // SELECT.
        QTest::newRow("block") << "EXECUTE BLOCK RETURNS (Nazwisko VARCHAR(100)) AS BEGIN "
                                  "FOR SELECT Haslo FROM Uzytkownicy INTO :Nazwisko DO SUSPEND; END"
                               << "Zapytanie formularza wydruku może tylko odczytywać dane (SELECT).";
    }
    void formsReadOnlyTheRegister()
    {
        QFETCH(QString, sql);
        QFETCH(QString, refusal);
        // Report 7 gets the row's query and a template that scans MasterQuery instead of Osoby.
        exec("UPDATE Raporty SET SQL = ?, Plik = ? WHERE Id = 7",
             {sql, m_home.filePath(QStringLiteral("zapytanie.rtf"))});
        QFile t(m_home.filePath(QStringLiteral("zapytanie.rtf")));
        QVERIFY(t.open(QIODevice::WriteOnly));
        t.write("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\r\n\\pard\\plain {[Skanuj; Tabela=MasterQuery]}\\par "
                "{[MasterQuery.Nazwisko]}\\par {[Koniec]}\\par }");
        t.close();
        const qint64 generator = generatorValue();
        const QString out = m_home.filePath(QStringLiteral("zapytanie-wynik.rtf"));
        QFile::remove(out);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VALDRIN_PASSWORD"), QStringLiteral("tajne"));
        env.insert(QStringLiteral("VALDRIN_HOME"), m_home.path());
        // XDG_CONFIG_HOME points into the temporary home, so the child process does not read the
        // real user's configuration.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(VALDRIN_BINARY_DIR "/bin/Valdrin"),
                {"--print", "7", "--module", "13", "--all", "--out", out, "--user", "sekretarz", "--db", m_db->path()});
        QVERIFY(p.waitForFinished(120000));
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        // Report 7 is restored before any check below, because a failing QVERIFY returns early and
        // would otherwise leave the query in place for later rows and slots.
        exec("UPDATE Raporty SET SQL = NULL, Plik = ? WHERE Id = 7", {m_home.filePath(QStringLiteral("lista.rtf"))});
        // An unchanged generator shows that neither GEN_ID nor NEXT VALUE FOR was executed.
        QCOMPARE(generatorValue(), generator);
        // Standard error must never contain an Argon2 hash from Uzytkownicy, not even in a
        // refusal.
        QVERIFY2(!err.contains(QStringLiteral("$argon2")), qPrintable(err));
        if (refusal.isEmpty()) {
            QVERIFY2(p.exitCode() == 0, qPrintable(err));
            QFile f(out);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray rtf = f.readAll();
            QVERIFY(rtf.contains("Nowak"));
            QVERIFY(rtf.contains("\\u321\\'a3\\u281\\'eacki"));
            return;
        }
        QCOMPARE(p.exitCode(), 1);
        QVERIFY2(err.contains(refusal), qPrintable(err));
        // The output was removed before the run, so its absence shows that a refused print writes
        // nothing.
        QVERIFY(!QFile::exists(out));
    }

    // The real program: what a script sees on standard error and as the exit status.
    void noAccountWithoutAPassword_data()
    {
        QTest::addColumn<QString>("user");
        // nullopt leaves VALDRIN_PASSWORD unset, while an empty string sets it to empty.
        QTest::addColumn<std::optional<QString>>("password"); // nothing: VALDRIN_PASSWORD unset
        QTest::addColumn<QString>("message");
        QTest::newRow("no password chosen yet, none given")
            << "nowy" << std::optional<QString>(QString()) << data::UserStore::NoPasswordGivenText;
        QTest::newRow("unset, user without password")
            << "nowy" << std::optional<QString>() << data::UserStore::NoPasswordGivenText;
        QTest::newRow("empty") << "sekretarz" << std::optional<QString>(QString())
                               << data::UserStore::NoPasswordGivenText;
        QTest::newRow("unset") << "sekretarz" << std::optional<QString>() << data::UserStore::NoPasswordGivenText;
        // Only a password typed for a user who has none gives PasswordNotChosenText; every empty
        // or unset password gives NoPasswordGivenText.
        QTest::newRow("typed for a user without one")
            << "nowy" << std::optional<QString>(QStringLiteral("cokolwiek")) << data::UserStore::PasswordNotChosenText;
    }
    void noAccountWithoutAPassword()
    {
        QFETCH(QString, user);
        QFETCH(std::optional<QString>, password);
        QFETCH(QString, message);
        const QString out = m_home.filePath(QStringLiteral("bez-hasla.rtf"));
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // print() sets VALDRIN_PASSWORD in this process with qputenv, and systemEnvironment would
        // otherwise pass it on to the child.
        env.remove(QStringLiteral("VALDRIN_PASSWORD"));
        if (password)
            env.insert(QStringLiteral("VALDRIN_PASSWORD"), *password);
        env.insert(QStringLiteral("VALDRIN_HOME"), m_home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        p.setProcessEnvironment(env);
        p.start(
            QStringLiteral(VALDRIN_BINARY_DIR "/bin/Valdrin"),
            {"--print", "Lista osób", "--module", "13", "--all", "--out", out, "--user", user, "--db", m_db->path()});
        QVERIFY(p.waitForFinished(120000));
        QCOMPARE(p.exitCode(), 1);
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        QVERIFY2(err.contains(message), qPrintable(err));
        QVERIFY(!QFile::exists(out));
    }

    void printsPdfThroughLibreOffice()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
            QSKIP("LibreOffice is not installed");
        const QString out = m_home.filePath(QStringLiteral("wynik.pdf"));
        // --ids 2 prints only the card of person 2.
        QCOMPARE(print({"--print", "7", "--module", "13", "--ids", "2", "--out", out, "--user", "sekretarz"},
                       QStringLiteral("tajne")),
                 0);
        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Only the PDF signature in the first five bytes is checked.
        QVERIFY(f.read(5) == "%PDF-");
    }
};

QTEST_MAIN(TestPrintCommand)
#include "tst_printcommand.moc"
