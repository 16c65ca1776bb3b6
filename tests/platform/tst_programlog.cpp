#include "platform/clock.h"
#include "platform/programlog.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace valdrin;

class TestProgramLog : public QObject {
    Q_OBJECT
private slots:
    void shorten_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("expected");
        QTest::newRow("short") << 10 << 10;
        QTest::newRow("exactly 1000 stays whole") << 1000 << 1000;
        QTest::newRow("1001 becomes 795+5+201") << 1001 << 1001;
        QTest::newRow("long") << 5000 << 1001;
    }
    void shorten()
    {
        QFETCH(int, length);
        QFETCH(int, expected);
        QString text;
        for (int i = 0; i < length; ++i)
            text += QChar(u'a' + i % 26);
        const QString out = ProgramLog::shorten(text);
        QCOMPARE(out.length(), expected);
        if (length > 1000) {
            QCOMPARE(out.left(795), text.left(795));
            QCOMPARE(out.mid(795, 5), QStringLiteral(" ... "));
            QCOMPARE(out.right(201), text.right(201));
        }
    }

    void formatLine_data()
    {
        QTest::addColumn<int>("counter");
        QTest::addColumn<qint64>("elapsed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << 7 << qint64(61234) << "SQL: x" << "[0007] 01:01.234> SQL: x";
        QTest::newRow("hours dropped") << 12 << qint64(3600000 + 5000) << "a" << "[0012] 00:05.000> a";
        QTest::newRow("CR and LF") << 1 << qint64(0) << "a\r\nb\rc\n" << "[0001] 00:00.000> a | b | c";
    }
    void formatLine()
    {
        QFETCH(int, counter);
        QFETCH(qint64, elapsed);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(ProgramLog::formatLine(counter, elapsed, text), expected);
    }

    void header()
    {
        const QDateTime when(QDate(2026, 12, 14), QTime(9, 5));
        QCOMPARE(ProgramLog::headerLine(when),
                 QStringLiteral("Zapis logowania utworzony dnia: poniedziałek, 14 grudzień 2026 roku, godz. 9:05"));
    }

    void windowOf250Lines()
    {
        ProgramLog::resetForTests();
        for (int i = 1; i <= 300; ++i)
            ProgramLog::add(QStringLiteral("line %1").arg(i));
        const QStringList lines = ProgramLog::text().split(QLatin1Char('\r'));
        QCOMPARE(lines.size(), 250);
        QVERIFY(lines.first().startsWith(QStringLiteral("[0051]")));
        QVERIFY(lines.last().startsWith(QStringLiteral("[0300]")));
        QVERIFY(!ProgramLog::text().contains(QStringLiteral("Zapis logowania")));
    }

    void mirrorFileIsPrivateAndComplete()
    {
        ProgramLog::resetForTests();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Valdrin.log"));
        QVERIFY(ProgramLog::setMirrorFile(path));
        ProgramLog::add(QStringLiteral("pierwsza"));
        ProgramLog::add(QStringLiteral("druga"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines[0].startsWith(QStringLiteral("Zapis logowania utworzony dnia: ")));
        QVERIFY(lines[2].endsWith(QStringLiteral("> druga")));
        QCOMPARE(f.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    }
};

QTEST_GUILESS_MAIN(TestProgramLog)
#include "tst_programlog.moc"
