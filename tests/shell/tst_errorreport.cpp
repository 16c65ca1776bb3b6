#include "shell/errorreport.h"

#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

using namespace valdrin::shell;

class TestErrorReport : public QObject {
    Q_OBJECT

    static QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& content)
    {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::WriteOnly))
            return {};
        f.write(content);
        return f.fileName();
    }

private slots:
    void maskSecrets_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("masked");
        QTest::newRow("sql literal") << "UPDATE Uzytkownicy SET Haslo='tajne 1' WHERE Id=3"
                                     << "UPDATE Uzytkownicy SET Haslo=***** WHERE Id=3";
        QTest::newRow("doubled quote inside") << "Haslo = 'a''b', Nazwa='x'"
                                              << "Haslo = *****, Nazwa='x'";
        QTest::newRow("connection text") << "user_name=SYSDBA;password=masterkey;"
                                         << "user_name=SYSDBA;password=*****;";
        QTest::newRow("switch") << "Brevlo /db=x.fdb /pass=abc"
                                << "Brevlo /db=x.fdb /pass=*****";
        QTest::newRow("url") << "ftp://jan:sekret@host/plik"
                             << "ftp://jan:*****@host/plik";
        QTest::newRow("nothing secret") << "SELECT * FROM Osoby WHERE Id=1"
                                        << "SELECT * FROM Osoby WHERE Id=1";
    }
    void maskSecrets()
    {
        QFETCH(QString, text);
        QFETCH(QString, masked);
        QCOMPARE(ErrorReport::maskSecrets(text), masked);
    }

    void operatingSystemLine_data()
    {
        QTest::addColumn<QByteArray>("osRelease");
        QTest::addColumn<QString>("start");
        QTest::newRow("pretty name")
            << QByteArray("NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n")
            << "Linux Debian GNU/Linux 12 (bookworm) (";
        QTest::newRow("name and version") << QByteArray("NAME=Fedora\nVERSION=\"39\"\n") << "Linux Fedora 39 (";
        QTest::newRow("missing file") << QByteArray() << "Linux ??? (";
    }
    void operatingSystemLine()
    {
        QFETCH(QByteArray, osRelease);
        QFETCH(QString, start);
        QTemporaryDir dir;
        const QString path = osRelease.isEmpty() ? dir.filePath("none") : writeFile(dir, "os-release", osRelease);
        const QString line = ErrorReport::operatingSystem(path);
        QVERIFY2(line.startsWith(start), qPrintable(line));
        QVERIFY(line.endsWith(QStringLiteral(") ")));
    }

    void memoryInMegabytes()
    {
        QTemporaryDir dir;
        QCOMPARE(ErrorReport::memory(writeFile(dir, "meminfo", "MemTotal:       16323584 kB\nMemFree: 1 kB\n")),
                 QStringLiteral("15941 MB"));
        QCOMPARE(ErrorReport::memory(dir.filePath("none")), QStringLiteral("???"));
    }

    void diskFormat()
    {
        QVERIFY(QRegularExpression(QStringLiteral("^\\d+\\.\\d\\d z \\d+\\.\\d\\d GB$"))
                    .match(ErrorReport::disk(QDir::tempPath()))
                    .hasMatch());
    }

    void bodyAndMail()
    {
        ErrorReportFacts f;
        f.operatingSystem = "Linux Debian (6.1 x86_64) ";
        f.memory = "2048 MB";
        f.installDir = "/opt/valdrin";
        f.disk = "1.00 z 2.00 GB";
        f.version = "2.0.0.0";
        const QString body = ErrorReport::body(f, "1. SELECT 1\n2. Haslo='x'");
        const QStringList lines = body.split(u'\n');
        QCOMPARE(lines.first(),
                 QStringLiteral("W tym miejscu należy zamieścić szczegółowy opis błędu, który przed chwilą wystąpił."));
        const int data = int(lines.indexOf(QStringLiteral("Dane komputera:")));
        QVERIFY(data > 1);
        QCOMPARE(lines.mid(data + 2, 8),
                 (QStringList{"System operacyjny: Linux Debian (6.1 x86_64) ", "Pamięć RAM: 2048 MB",
                              "Folder instalacji: /opt/valdrin", "Folder danych: ???",
                              "Wolne miejsce na dysku: 1.00 z 2.00 GB", "Wersja programu: 2.0.0.0",
                              "Wersja silnika Firebird: < 2.1", "Baza danych: b.d."}));
        QVERIFY(body.endsWith(QStringLiteral("proszę nie zmieniać):\n") + QString(60, u'-') +
                              QStringLiteral("\n1. SELECT 1\n2. Haslo=*****")));

        const QString subject = ErrorReport::subject("Valdrin", "2.0.0");
        QCOMPARE(subject, QStringLiteral("Zgłoszenie błędu w programie Valdrin 2.0.0"));
        const QUrl url = ErrorReport::mailto("pomoc@example.org", subject, body);
        QCOMPARE(url.scheme(), QStringLiteral("mailto"));
        QCOMPARE(url.path(), QStringLiteral("pomoc@example.org"));
        const QUrlQuery q(url);
        QCOMPARE(q.queryItemValue("subject", QUrl::FullyDecoded), subject);
        QCOMPARE(q.queryItemValue("body", QUrl::FullyDecoded), body);
    }
};

QTEST_GUILESS_MAIN(TestErrorReport)
#include "tst_errorreport.moc"
