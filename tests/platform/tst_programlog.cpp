/*
 * Tests ProgramLog: the pure helpers shorten, formatLine and headerLine, the in-memory window of
 * recent lines, and the mirror file that setMirrorFile opens. ProgramLog keeps process-wide state,
 * so each stateful test calls resetForTests at its start and end, and a reset stands for the
 * program ending. The file tests pin that the mirror starts with the header and every earlier
 * line, and that it is created owner-only as a new file on each start. They also pin that it
 * replaces a link under its name and is refused while another copy holds a lock on it.
 */
#include "platform/clock.h"
#include "platform/programlog.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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
        // Above 1000 characters the text keeps its first 795 and last 201 characters around " ...
        // ", 1001 in all.
        QTest::newRow("1001 becomes 795+5+201") << 1001 << 1001;
        // Longer texts give the same 1001 characters, whatever their length.
        QTest::newRow("long") << 5000 << 1001;
    }
    void shorten()
    {
        QFETCH(int, length);
        QFETCH(int, expected);
        QString text;
        // Cycling through a to z makes neighbouring characters differ, so the kept slices can be
        // compared by position.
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
        // 61234 ms is 1 minute, 1 second and 234 ms, giving 01:01.234; the counter is padded to
        // four digits.
        QTest::newRow("plain") << 7 << qint64(61234) << "SQL: x"
                               << "[0007] 01:01.234> SQL: x";
        // 3605000 ms is 1 hour and 5 seconds; the hour is dropped, leaving 00:05.000.
        QTest::newRow("hours dropped") << 12 << qint64(3600000 + 5000) << "a"
                                       << "[0012] 00:05.000> a";
        // CR LF, CR and LF each become " | ", and a trailing line end is dropped.
        QTest::newRow("CR and LF") << 1 << qint64(0) << "a\r\nb\rc\n"
                                   << "[0001] 00:00.000> a | b | c";
    }
    void formatLine()
    {
        QFETCH(int, counter);
        QFETCH(qint64, elapsed);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(ProgramLog::formatLine(counter, elapsed, text), expected);
    }

    void header_data()
    {
        QTest::addColumn<QDateTime>("when");
        QTest::addColumn<QString>("expected");
        // Weekday and month are spelled in Polish, with the month in its genitive form; the hour
        // has no leading zero.
        QTest::newRow("December") << QDateTime(QDate(2026, 12, 14), QTime(9, 5))
                                  << "Zapis logowania utworzony dnia: poniedziałek, 14 grudnia 2026 roku, godz. 9:05";
        QTest::newRow("January") << QDateTime(QDate(2027, 1, 1), QTime(23, 59))
                                 << "Zapis logowania utworzony dnia: piątek, 1 stycznia 2027 roku, godz. 23:59";
        QTest::newRow("February") << QDateTime(QDate(2024, 2, 29), QTime(0, 0))
                                  << "Zapis logowania utworzony dnia: czwartek, 29 lutego 2024 roku, godz. 0:00";
        QTest::newRow("September") << QDateTime(QDate(2026, 9, 6), QTime(12, 30))
                                   << "Zapis logowania utworzony dnia: niedziela, 6 września 2026 roku, godz. 12:30";
        QTest::newRow("October") << QDateTime(QDate(2026, 10, 20), QTime(8, 0))
                                 << "Zapis logowania utworzony dnia: wtorek, 20 października 2026 roku, godz. 8:00";
    }
    void header()
    {
        QFETCH(QDateTime, when);
        QFETCH(QString, expected);
        QCOMPARE(ProgramLog::headerLine(when), expected);
    }

    void windowOf250Lines()
    {
        // The counter and the kept lines start from zero, so the numbers below are known.
        ProgramLog::resetForTests();
        for (int i = 1; i <= 300; ++i)
            ProgramLog::add(QStringLiteral("line %1").arg(i));
        // Lines of the in-memory text are separated by CR, unlike the LF-separated lines of the
        // mirror file.
        const QStringList lines = ProgramLog::text().split(QLatin1Char('\r'));
        // Only the last 250 of 300 lines remain: numbers 51 to 300.
        QCOMPARE(lines.size(), 250);
        QVERIFY(lines.first().startsWith(QStringLiteral("[0051]")));
        QVERIFY(lines.last().startsWith(QStringLiteral("[0300]")));
        // The header goes to the mirror file only and is not kept in memory.
        QVERIFY(!ProgramLog::text().contains(QStringLiteral("Zapis logowania")));
    }

    // Owner-only from its creation (checked right after the first line, with a permissive umask),
    // complete (the lines before it was set, then every line), one descriptor for the whole run.
    void mirrorFileIsPrivateAndComplete()
    {
        ProgramLog::resetForTests();
        ProgramLog::add(QStringLiteral("przed plikiem"));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Valdrin.log"));
        // With umask 0 nothing is masked, so a 0600 result shows that setMirrorFile chooses the
        // mode itself.
        const mode_t oldMask = ::umask(0);
        const bool result = ProgramLog::setMirrorFile(path);
        ::umask(oldMask);
        QVERIFY(result);
        QCOMPARE(modeOf(path), mode_t(0600));
        ProgramLog::add(QStringLiteral("pierwsza"));
        QCOMPARE(modeOf(path), mode_t(0600));
        // The descriptor count before and after one more line must match, so add writes to the
        // open file without reopening it.
        const int descriptors = openDescriptors();
        ProgramLog::add(QStringLiteral("druga"));
        QCOMPARE(openDescriptors(), descriptors);
        const QStringList lines = linesOf(path);
        // The header, the line added before setMirrorFile, pierwsza and druga.
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines[0].startsWith(QStringLiteral("Zapis logowania utworzony dnia: ")));
        QVERIFY(lines[1].endsWith(QStringLiteral("> przed plikiem")));
        QVERIFY(lines[3].endsWith(QStringLiteral("> druga")));
        // No temporary file is left beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Valdrin.log")});
        ProgramLog::resetForTests();
    }

    // Every start writes a new file: a reader who kept the previous run's file open (or a
    // hard link to it) never sees the next run, and the old text is gone from the name.
    void freshFileEveryStart()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Valdrin.log"));
        ProgramLog::resetForTests();
        QVERIFY(ProgramLog::setMirrorFile(path));
        ProgramLog::add(QStringLiteral("pierwsze uruchomienie"));
        QFile kept(path);
        // An open handle and a hard link keep the first run's file reachable after its name is
        // reused.
        QVERIFY(kept.open(QIODevice::ReadOnly));
        const QString linked = dir.filePath(QStringLiteral("dowiązanie"));
        QVERIFY(::link(QFile::encodeName(path).constData(), QFile::encodeName(linked).constData()) == 0);
        const ino_t firstInode = inodeOf(path);

        ProgramLog::resetForTests(); // the program ends and starts again
        QVERIFY(ProgramLog::setMirrorFile(path));
        ProgramLog::add(QStringLiteral("drugie uruchomienie"));
        // A different inode shows the second start made a new file rather than rewriting the old
        // one.
        QVERIFY(inodeOf(path) != firstInode);
        const QString now = linesOf(path).join(QLatin1Char('\n'));
        QVERIFY(now.contains(QStringLiteral("drugie uruchomienie")));
        QVERIFY(!now.contains(QStringLiteral("pierwsze uruchomienie")));
        const QString old = QString::fromUtf8(kept.readAll());
        QVERIFY(old.contains(QStringLiteral("pierwsze uruchomienie")));
        QVERIFY(!old.contains(QStringLiteral("drugie uruchomienie")));
        // The hard link still names the first file, which the second run never writes to.
        QVERIFY(!linesOf(linked).join(QLatin1Char('\n')).contains(QStringLiteral("drugie uruchomienie")));
        ProgramLog::resetForTests();
    }

    // A link planted under the log's name is replaced, never followed: its target stays as it was.
    void linkUnderTheNameIsNotFollowed()
    {
        QTemporaryDir dir;
        const QString victim = dir.filePath(QStringLiteral("cudzy.txt"));
        {
            QFile f(victim);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("nie ruszać\n");
        }
        // ReadOwner, WriteOwner and ReadOther give mode 0604, checked below as unchanged.
        QFile::setPermissions(victim, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
        const QString path = dir.filePath(QStringLiteral("Valdrin.log"));
        QVERIFY(QFile::link(victim, path));
        ProgramLog::resetForTests();
        QVERIFY(ProgramLog::setMirrorFile(path));
        ProgramLog::add(QStringLiteral("wiersz"));
        // The symbolic link under the log's name has been replaced by a regular file.
        QVERIFY(!QFileInfo(path).isSymLink());
        QCOMPARE(linesOf(victim), QStringList{QStringLiteral("nie ruszać")});
        QCOMPARE(modeOf(victim), mode_t(0604));
        QCOMPARE(modeOf(path), mode_t(0600));
        ProgramLog::resetForTests();
    }

    // The log file of a copy that still runs is left whole by a later start.
    void runningCopysLogIsLeftAlone()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Valdrin.log"));
        ProgramLog::resetForTests();
        ProgramLog::add(QStringLiteral("pierwsza kopia"));
        QVERIFY(ProgramLog::setMirrorFile(path));
        const QStringList before = linesOf(path);
        // Another copy holds the file the way a running copy does.
        const int held = ::open(QFile::encodeName(path).constData(), O_RDONLY);
        QVERIFY(held >= 0);
        // The shared lock fails, so the log's own descriptor holds an exclusive flock; flock locks
        // on separate opens conflict even within one process.
        QVERIFY(::flock(held, LOCK_SH | LOCK_NB) != 0); // this process's log descriptor holds it
        // The reset closes the log's descriptor and so releases its lock.
        ProgramLog::resetForTests();                    // ...and now this process is the later copy
        // The test's descriptor now takes the exclusive lock, standing in for a copy that is still
        // running.
        QVERIFY(::flock(held, LOCK_EX | LOCK_NB) == 0);
        ProgramLog::add(QStringLiteral("druga kopia"));
        // setMirrorFile must refuse the locked file rather than replace it, and mirrorFile stays
        // empty.
        QVERIFY(!ProgramLog::setMirrorFile(path));
        // Lines added without a mirror are still kept in memory.
        ProgramLog::add(QStringLiteral("druga kopia dalej"));
        QCOMPARE(linesOf(path), before);
        QCOMPARE(ProgramLog::mirrorFile(), QString());
        ::close(held);
        // Once that copy has ended, the next start writes its own file again.
        QVERIFY(ProgramLog::setMirrorFile(path));
        // The new file holds the lines kept in memory while no mirror was set.
        QVERIFY(linesOf(path).join(QLatin1Char('\n')).contains(QStringLiteral("druga kopia dalej")));
        ProgramLog::resetForTests();
    }

    void unwritableFolderFails()
    {
        ProgramLog::resetForTests();
        QVERIFY(!ProgramLog::setMirrorFile(QStringLiteral("/nonexistent-folder/Valdrin.log")));
        ProgramLog::add(QStringLiteral("bez pliku"));
        // A failed mirror leaves in-memory logging working.
        QVERIFY(ProgramLog::text().endsWith(QStringLiteral("> bez pliku")));
    }

private:
    static mode_t modeOf(const QString& path)
    {
        struct stat st {};
        // Returns the permission bits only, or mode_t(-1) when stat fails, which matches no
        // expected mode.
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : mode_t(-1);
    }
    static ino_t inodeOf(const QString& path)
    {
        struct stat st {};
        // Returns 0 when stat fails.
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
    }
    static int openDescriptors()
    {
        // Counts this process's open descriptors as listed in /proc/self/fd.
        return int(
            QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot).size());
    }
    static QStringList linesOf(const QString& path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        // Decodes the file as UTF-8 and splits it on LF, dropping empty pieces; an unreadable file
        // gives an empty list.
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
};

QTEST_GUILESS_MAIN(TestProgramLog)
#include "tst_programlog.moc"
