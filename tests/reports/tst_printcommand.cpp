#include "fb/statement.h"
#include "fb/transaction.h"
#include "access/users.h"
#include "platform/clock.h"
#include "platform/settings.h"
#include "reports/printcommand.h"
#include "reports/reportsdata.h"
#include "support/schemadb.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace valdrin;
using namespace valdrin::reports;

class TestPrintCommand : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;
    std::unique_ptr<WorkstationSettings> m_ws;
    std::unique_ptr<test::SchemaDatabase> m_db;

    void exec(const QString& sql, const QVariantList& params = {})
    {
        fb::Transaction tr(m_db->attachment());
        fb::Statement st(m_db->attachment(), tr, sql);
        st.setParams(params);
        st.execute();
        tr.commit();
    }

    int print(const QStringList& args, const QString& password)
    {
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
        exec("INSERT INTO Uprawnienia (Id, IndUzytkownik, IndModul, Stan) VALUES (1, 5, 13, ?)",
             {(1 << data::stanBit(data::Operation::Open)) | (1 << data::stanBit(data::Operation::Print))});
        exec("INSERT INTO Uprawnienia (Id, IndUzytkownik, IndModul, Stan) VALUES (2, 6, 13, ?)",
             {1 << data::stanBit(data::Operation::Open)});
        data::UserStore users(m_db->attachment());
        QVERIFY(users.setPassword(5, QStringLiteral("tajne")));
        QVERIFY(users.setPassword(6, QStringLiteral("inne")));
        QFile t(m_home.filePath(QStringLiteral("lista.rtf")));
        QVERIFY(t.open(QIODevice::WriteOnly));
        t.write(
            "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\r\n\\pard\\plain {[Skanuj; Tabela=Osoby]}\\par {[Osoby.Nazwisko]}\\par {[Koniec]}\\par }");
        t.close();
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
        QTest::newRow("password on the command line")
            << QStringList{"--print", "7",      "--module", "13",         "--all", "--out",
                           "a.rtf",   "--user", "x",        "--password", "p"}
            << "Nieznany argument: --password";
        QTest::newRow("missing value") << QStringList{"--print", "7", "--module", "13", "--all", "--out", "--user", "x"}
                                       << "Brak wartości argumentu --out.";
    }
    void arguments()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, error);
        const PrintCommand c = PrintCommand::parse(args);
        QCOMPARE(c.error, error);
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
        const QString out = m_home.filePath(QStringLiteral("wynik.rtf"));
        QFile::remove(out);
        QCOMPARE(print({"--print", "Lista osób", "--module", "13", "--all", "--out", out, "--user", user}, password),
                 code);
        QCOMPARE(QFile::exists(out), code == 0);
        if (code == 0) {
            QFile f(out);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray rtf = f.readAll();
            QVERIFY(rtf.contains("Nowak"));
            QVERIFY(rtf.contains("\\u321\\'a3\\u281\\'eacki"));
        }
    }

    void printsPdfThroughLibreOffice()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
            QSKIP("LibreOffice is not installed");
        const QString out = m_home.filePath(QStringLiteral("wynik.pdf"));
        QCOMPARE(print({"--print", "7", "--module", "13", "--ids", "2", "--out", out, "--user", "sekretarz"},
                       QStringLiteral("tajne")),
                 0);
        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.read(5) == "%PDF-");
    }
};

QTEST_MAIN(TestPrintCommand)
#include "tst_printcommand.moc"
