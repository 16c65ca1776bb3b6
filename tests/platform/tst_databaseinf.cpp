/*
 * Tests DatabaseInf, which stores connection parameters as name=value lines enciphered with a pass
 * phrase and written as Base64. Known answers pin encipher and decipher in both directions, and
 * write must produce exactly those bytes for the standard phrase. read must return what write
 * stored, fill defaults for absent or empty values, and reject missing or damaged files with
 * Polish messages. Each test starts from init, which points the program home into a temporary
 * folder and removes the settings and parameter files, so no setting from an earlier test is seen.
 */
#include "platform/databaseinf.h"
#include "platform/settings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace valdrin;

namespace {

// Matches the phrase that write and read use when the settings name none:
// writtenFileIsTheDocumentedFormat gets the same bytes as the "ascii" row enciphered with it.
const QByteArray kStandardPhrase = "Rq7mWz2k!Tb9vLn4yHc5pXs8gJd3fVe6uNa1Bo^";

// On failure QVERIFY returns only from this helper; the failure is still recorded and the calling
// test goes on.
void writeFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

} // namespace

class TestDatabaseInf : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Rebuilt in init on a freshly removed user.ini, so each test sees only the settings it wrote
    // itself.
    std::unique_ptr<WorkstationSettings> m_settings;
    QString m_file;

private slots:
    void init()
    {
        // The program home lies in the temporary folder; the default database path expected in
        // missingValuesTakeDefaults_data is built from it.
        qputenv("VALDRIN_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("home"))));
        QFile::remove(m_dir.filePath(QStringLiteral("user.ini")));
        m_settings = std::make_unique<WorkstationSettings>(
            WorkstationSettings::Files{m_dir.filePath(QStringLiteral("user.ini")), QString()});
        m_file = m_dir.filePath(QStringLiteral("database.inf"));
        QFile::remove(m_file);
    }

    // Cipher texts computed independently (Python "cryptography" ARC4 with a SHA-1 key, Base64).
    void knownAnswers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("phrase");
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("ascii")
            << "user_name=SYSDBA\r\npassword=tajne\r\nlc_ctype=WIN1250\r\nsql_role_name=\r\ndatabase=/srv/dane/KV_VALDRIN_2.GDB\r\n"
            << kStandardPhrase
            << QByteArray("baYFE4V96az3uZyIbt6Jm/9qOs4QzbI+EfGEwfGezXJUpJGK5Q2fNsfwj5ddaBYlv8CceXqocI4jPoJZktdXLqQTW8kZ"
                          "NOG4kEFMi9Y2MdiQavYFBDKHwIRhSBzFIJZi5RmY2Ci0Wskd");
        QTest::newRow("Polish letters in Windows-1250")
            << QStringLiteral(
                   "user_name=SYSDBA\r\npassword=zażółć\r\nlc_ctype=WIN1250\r\nsql_role_name=\r\ndatabase=/srv/Księgi/KV_VALDRIN_2.GDB\r\n")
            << kStandardPhrase
            << QByteArray("baYFE4V96az3uZyIbt6Jm/9qOs4QzbI+EfGEz/FLUKS/o/eF2TGIO87l1/1Db2kmuMWhfgOqbb0OI4FQqOZYIqxLa853"
                          "MfStk0JenY4kbdmUM70vGT5C7LsRVQvWMoVn7xTjuDDCNoNTqp/W");
        QTest::newRow("another pass phrase") << "user_name=ADMIN\r\n"
                                             << QByteArray("inne haslo") << QByteArray("Ob2egxgfKXkh6JJvVyLKHII=");
    }
    void knownAnswers()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, phrase);
        QFETCH(QByteArray, stored);
        QCOMPARE(DatabaseInf::encipher(text, phrase), stored);
        // value_or turns a failed decipher into an empty string, which then fails the comparison.
        QCOMPARE(DatabaseInf::decipher(stored, phrase).value_or(QString()), text);
    }

    void writtenFileIsTheDocumentedFormat()
    {
        // Same values as the "ascii" known answer, so the file must hold that row's Base64 bytes:
        // fields in the order user_name, password, lc_ctype, sql_role_name, database, each ended
        // by CR LF, with the empty role still written.
        const ConnectionParameters p{QStringLiteral("SYSDBA"), QStringLiteral("tajne"), QStringLiteral("WIN1250"),
                                     QString(), QStringLiteral("/srv/dane/KV_VALDRIN_2.GDB")};
        QString error;
        QVERIFY2(DatabaseInf::write(m_file, p, *m_settings, &error), qPrintable(error));
        QFile f(m_file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(
            f.readAll(),
            QByteArray("baYFE4V96az3uZyIbt6Jm/9qOs4QzbI+EfGEwfGezXJUpJGK5Q2fNsfwj5ddaBYlv8CceXqocI4jPoJZktdXLqQTW8kZ"
                       "NOG4kEFMi9Y2MdiQavYFBDKHwIRhSBzFIJZi5RmY2Ci0Wskd"));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(m_file).constData(), &st), 0);
        // Only the owner read and write bits may be set on the written file.
        QCOMPARE(st.st_mode & 0777, mode_t(0600));
    }

    void roundTrip_data()
    {
        QTest::addColumn<ConnectionParameters>("parameters");
        QTest::newRow("server") << ConnectionParameters{"SEKRETARZ", "ą=ę;x", "UTF8", "KANCELARIA",
                                                        "serwer/3051:/var/lib/firebird/data/KV.GDB"};
        // Cyrillic and Japanese characters must come back unchanged even with a WIN1250 lc_ctype.
        QTest::newRow("characters beyond Windows-1250")
            << ConnectionParameters{"SYSDBA", "пароль", "WIN1250", "", "/home/ks/データ/KV_VALDRIN_2.GDB"};
    }
    void roundTrip()
    {
        QFETCH(ConnectionParameters, parameters);
        QVERIFY(DatabaseInf::write(m_file, parameters, *m_settings));
        // The second write must succeed over the file the first one left.
        QVERIFY(DatabaseInf::write(m_file, parameters, *m_settings)); // replacing an existing file
        QString error;
        const auto back = DatabaseInf::read(m_file, *m_settings, &error);
        QVERIFY2(back, qPrintable(error));
        QCOMPARE(*back, parameters);
    }

    void missingValuesTakeDefaults_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("defaultPassword"); // setting; empty: not set
        QTest::addColumn<ConnectionParameters>("expected");
        // Default database path: KV_VALDRIN_2.GDB in the program home that init set.
        const QString db = m_dir.filePath(QStringLiteral("home/KV_VALDRIN_2.GDB"));
        QTest::newRow("only the database")
            << "database=/d/x.gdb\r\n"
            << QString() << ConnectionParameters{"SYSDBA", "tulipgate", "WIN1250", "", "/d/x.gdb"};
        // Empty values count as absent and take the same defaults as missing ones.
        QTest::newRow("empty values") << "user_name=\r\npassword=\r\nlc_ctype=\r\ndatabase=\r\n"
                                      << QString() << ConnectionParameters{"SYSDBA", "tulipgate", "WIN1250", "", db};
        QTest::newRow("password default from the settings")
            << "user_name=ADAM\n"
            << "z-ustawien" << ConnectionParameters{"ADAM", "z-ustawien", "WIN1250", "", db};
        // When a name repeats, the first line holding it wins.
        QTest::newRow("first line of a name counts")
            << "user_name=PIERWSZY\r\nuser_name=DRUGI\r\n"
            << QString() << ConnectionParameters{"PIERWSZY", "tulipgate", "WIN1250", "", db};
        QTest::newRow("unknown names ignored")
            << "port=3050\r\nlc_ctype=UTF8\r\n"
            << QString() << ConnectionParameters{"SYSDBA", "tulipgate", "UTF8", "", db};
    }
    void missingValuesTakeDefaults()
    {
        QFETCH(QString, text);
        QFETCH(QString, defaultPassword);
        QFETCH(ConnectionParameters, expected);
        // An empty column leaves DefaultDbPassword unset, so the fallback password seen in the
        // other rows applies.
        if (!defaultPassword.isEmpty())
            m_settings->write(QStringLiteral("DefaultDbPassword"), defaultPassword);
        // The file is built with encipher directly, so only read is under test, including texts
        // write would never produce.
        writeFile(m_file, DatabaseInf::encipher(text, kStandardPhrase));
        QString error;
        const auto p = DatabaseInf::read(m_file, *m_settings, &error);
        QVERIFY2(p, qPrintable(error));
        QCOMPARE(*p, expected);
    }

    void passPhraseComesFromTheSettings()
    {
        const ConnectionParameters p{"SYSDBA", "x", "WIN1250", "", "/d/a.gdb"};
        // A DatabaseInfPassPhrase setting replaces the standard phrase for both write and read.
        m_settings->write(QStringLiteral("DatabaseInfPassPhrase"), QStringLiteral("nasze własne hasło"));
        QVERIFY(DatabaseInf::write(m_file, p, *m_settings));
        QCOMPARE(DatabaseInf::read(m_file, *m_settings).value_or(ConnectionParameters{}), p);

        // Settings backed by another, absent file carry no phrase, so read deciphers with the
        // standard phrase and must fail.
        WorkstationSettings standard({m_dir.filePath(QStringLiteral("other.ini")), QString()});
        QString error;
        QVERIFY(!DatabaseInf::read(m_file, standard, &error));
        QVERIFY(error.contains(QStringLiteral("jest uszkodzony lub zapisany z innym kluczem")));
    }

    void damagedFiles_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("not Base64") << QByteArray("to nie jest plik *** parametrów");
        QTest::newRow("clear text") << QByteArray("user_name=SYSDBA\r\n");
        // Valid Base64 whose content is not parameter text.
        QTest::newRow("Base64 of something else") << QByteArray("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=");
    }
    void damagedFiles()
    {
        QFETCH(QByteArray, contents);
        writeFile(m_file, contents);
        QString error;
        QVERIFY(!DatabaseInf::read(m_file, *m_settings, &error));
        // Every damage case gives a message that starts with the damaged-file text naming the
        // path.
        QVERIFY2(error.startsWith(QStringLiteral("Plik parametrów połączenia %1 jest uszkodzony").arg(m_file)),
                 qPrintable(error));
    }

    void missingFile()
    {
        QString error;
        QVERIFY(!DatabaseInf::read(m_file, *m_settings, &error));
        // A missing file gets its own exact message, distinct from the damaged-file one.
        QCOMPARE(error, QStringLiteral("Brak pliku parametrów połączenia %1.").arg(m_file));
    }

    void unwritableLocation()
    {
        QString error;
        // write does not create missing folders here; it returns false and fills the error text.
        QVERIFY(!DatabaseInf::write(m_dir.filePath(QStringLiteral("no/such/folder/database.inf")), {}, *m_settings,
                                    &error));
        QVERIFY(error.startsWith(QStringLiteral("Nie można zapisać pliku parametrów połączenia")));
    }
};

QTEST_GUILESS_MAIN(TestDatabaseInf)
#include "tst_databaseinf.moc"
