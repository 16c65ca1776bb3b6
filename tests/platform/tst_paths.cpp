/*
 * Tests Paths, programPath, withDefaultSuffix and PrivateTempFolder against folders under a
 * temporary root. init gives each test function its own program home through VALDRIN_HOME, points
 * XDG_DATA_HOME into the root and installs fresh WorkstationSettings as the global instance that
 * Paths reads. cleanup clears that instance before destroying it. The tests pin where the program,
 * common, editor and print-form folders go and that they are created on demand. They also pin
 * which names resolve inside a folder, how Windows-style stored names map into the program home,
 * and how private temporary folders are made, emptied and cleaned up.
 */
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/programpath.h"
#include "platform/savename.h"
#include "platform/settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace valdrin;

namespace {

// Creates or truncates the file and writes one byte; a failed open returns from this helper only,
// with the failure recorded.
void touch(const QString& path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
}

// A process id that cannot belong to a running process.
qint64 impossiblePid()
{
    // Process ids never exceed pid_max, so one above it belongs to no process; without /proc a
    // large fixed value is used instead.
    QFile f(QStringLiteral("/proc/sys/kernel/pid_max"));
    if (!f.open(QIODevice::ReadOnly))
        return 1LL << 30;
    return f.readAll().trimmed().toLongLong() + 1;
}

} // namespace

class TestPaths : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    QString m_home;
    std::unique_ptr<WorkstationSettings> m_settings;

private slots:
    void init()
    {
        // The home name includes the test function, so each function starts without the folder,
        // while data rows of one function share it.
        m_home = m_root.filePath(QStringLiteral("home-%1").arg(QTest::currentTestFunction()));
        qputenv("VALDRIN_HOME", QFile::encodeName(m_home));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_root.filePath(QStringLiteral("xdg-data"))));
        m_settings = std::make_unique<WorkstationSettings>(
            WorkstationSettings::Files{m_root.filePath(QStringLiteral("user.ini")), QString()});
        // Paths reads settings through this global instance, so it must be set before any Paths
        // call.
        WorkstationSettings::setInstance(m_settings.get());
    }
    void cleanup()
    {
        // The instance is cleared before the object is destroyed, so no dangling pointer stays
        // installed.
        WorkstationSettings::setInstance(nullptr);
        m_settings.reset();
        // The settings file is deleted so the next test starts with no CommonDir or other values.
        QFile::remove(m_root.filePath(QStringLiteral("user.ini")));
        qunsetenv("VALDRIN_HOME");
    }

    void programDirFromEnvironmentIsCreated()
    {
        // The folder must not exist beforehand, so the checks below prove that programDir creates
        // it.
        QVERIFY(!QFileInfo::exists(m_home));
        // The folder comes back with a trailing slash, and programFile appends names directly to
        // it.
        QCOMPARE(Paths::programDir(), m_home + QLatin1Char('/'));
        QVERIFY(QFileInfo(m_home).isDir());
        QCOMPARE(Paths::programFile(QStringLiteral("working.lck")), m_home + QStringLiteral("/working.lck"));
    }

    void programDirIsWritableExecutableFolder()
    {
        qunsetenv("VALDRIN_HOME");
        const QString exe = QCoreApplication::applicationDirPath();
        // Without VALDRIN_HOME the executable's folder is used only when writable, so a read-only
        // one cannot be checked here.
        if (!QFileInfo(exe).isWritable())
            QSKIP("the test executable's folder is read-only here");
        QCOMPARE(Paths::programDir(), exe + QLatin1Char('/'));
    }

    void namedSubfolders()
    {
        QCOMPARE(Paths::editorsDir(), m_home + QStringLiteral("/Edytory/"));
        QCOMPARE(Paths::printFormsDir(), m_home + QStringLiteral("/Formularze wydruków/"));
        QVERIFY(QFileInfo(Paths::editorsDir()).isDir());
        QVERIFY(QFileInfo(Paths::printFormsDir()).isDir());
    }

    void commonDir_data()
    {
        QTest::addColumn<QString>("setting");  // CommonDir, relative to the temporary root; "<home>" = program dir
        QTest::addColumn<QString>("expected"); // relative to the temporary root
        // With no setting, the common folder is Valdrin under XDG_DATA_HOME.
        QTest::newRow("default: data folder") << QString() << "xdg-data/Valdrin/";
        QTest::newRow("setting") << "shared/common"
                                 << "shared/common/";
        // When the setting names the program folder, a Common subfolder of it is used instead.
        QTest::newRow("setting naming the program dir") << "<home>"
                                                        << "<home>/Common/";
    }
    void commonDir()
    {
        QFETCH(QString, setting);
        QFETCH(QString, expected);
        // Canonical form of the program folder, which programDir has just created, used to expand
        // the <home> marker.
        const QString home = QFileInfo(Paths::programDir()).canonicalFilePath();
        auto expand = [&](const QString& s) {
            // mid(6) drops the six characters of <home>, so "<home>/Common/" becomes the program
            // folder followed by "/Common/"; other values are placed under the temporary root.
            return s.startsWith(QLatin1String("<home>")) ? home + s.mid(6) : m_root.filePath(s);
        };
        // An empty column leaves CommonDir unset to test the default.
        if (!setting.isEmpty())
            m_settings->setSectionValue(QString(), QStringLiteral("CommonDir"), expand(setting));
        QString error;
        const QString dir = Paths::commonDir(&error);
        // cleanPath on both sides ignores trailing and doubled separators; the trailing slash is
        // checked separately.
        QCOMPARE(QDir::cleanPath(dir), QDir::cleanPath(expand(expected)));
        QVERIFY(dir.endsWith(QLatin1Char('/')));
        QVERIFY(QFileInfo(dir).isDir());
    }

    void defaultCommonDirNeverIsTheProgramDir()
    {
        // Installed copy: program dir and the data folder + "Valdrin" are the same place.
        qputenv("VALDRIN_HOME", QFile::encodeName(m_root.filePath(QStringLiteral("xdg-data/Valdrin"))));
        // Here the default would coincide with the program folder, so commonDir falls back to
        // Common/ inside it.
        QCOMPARE(Paths::commonDir(), Paths::programDir() + QStringLiteral("Common/"));
    }

    void withDefaultSuffix_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("saved");
        QTest::newRow("no extension") << "/tmp/x/kryteria"
                                      << "/tmp/x/kryteria.xml";
        QTest::newRow("own extension") << "/tmp/x/kryteria.xml"
                                       << "/tmp/x/kryteria.xml";
        QTest::newRow("other extension kept") << "/tmp/x/kryteria.txt"
                                              << "/tmp/x/kryteria.txt";
        // A trailing dot is replaced rather than doubled: "kryteria." becomes "kryteria.xml".
        QTest::newRow("trailing dot") << "/tmp/x/kryteria."
                                      << "/tmp/x/kryteria.xml";
        // A dot in a folder name is not taken as an extension.
        QTest::newRow("dotted folder") << "/tmp/x.y/kryteria"
                                       << "/tmp/x.y/kryteria.xml";
        // An empty name, as from a cancelled dialog, stays empty.
        QTest::newRow("cancelled") << ""
                                   << "";
    }
    void withDefaultSuffix()
    {
        QFETCH(QString, typed);
        // QTEST compares the result against the saved column of the current row.
        QTEST(valdrin::withDefaultSuffix(typed, QStringLiteral(".xml")), "saved");
    }

    void resolveInside_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected"); // relative to the folder; empty: refused
        QTest::newRow("plain file") << "plain.txt"
                                    << "plain.txt";
        QTest::newRow("subfolder") << "sub/a.rtf"
                                   << "sub/a.rtf";
        QTest::newRow("backslashes") << "sub\\a.rtf"
                                     << "sub/a.rtf";
        QTest::newRow("not yet created") << "new/deeper/b.txt"
                                         << "new/deeper/b.txt";
        // Dot segments are removed before the check: sub/./../plain.txt ends at plain.txt in the
        // folder itself.
        QTest::newRow("harmless dots") << "sub/./../plain.txt"
                                       << "plain.txt";
        // The link is followed and the target's path is returned, which is accepted because sub
        // lies inside the folder.
        QTest::newRow("link staying inside") << "in-link/a.rtf"
                                             << "sub/a.rtf";
        QTest::newRow("parent") << "../outside.txt"
                                << "";
        QTest::newRow("parent via subfolder") << "sub/../../outside.txt"
                                              << "";
        QTest::newRow("backslash parent") << "..\\outside.txt"
                                          << "";
        QTest::newRow("absolute outside") << "/etc/passwd"
                                          << "";
        QTest::newRow("link leading out") << "out-link/outside.txt"
                                          << "";
        // Even a file that does not exist yet is refused when the link on its way points outside.
        QTest::newRow("link leading out, new file") << "out-link/new.txt"
                                                    << "";
        // A link whose target is missing is refused.
        QTest::newRow("dangling link") << "dangling"
                                       << "";
        QTest::newRow("empty") << ""
                               << "";
        // The folder itself is not a name inside it.
        QTest::newRow("the folder itself") << "."
                                           << "";
    }
    void resolveInside()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        // A fresh tree is built for each row, so files and links cannot carry over between rows.
        QTemporaryDir tmp;
        // A canonical base makes expected paths match resolved ones even when the temporary path
        // goes through links.
        const QString base = QFileInfo(tmp.path()).canonicalFilePath();
        QDir(base).mkpath(QStringLiteral("folder/sub"));
        QDir(base).mkpath(QStringLiteral("elsewhere"));
        touch(base + QStringLiteral("/folder/plain.txt"));
        touch(base + QStringLiteral("/folder/sub/a.rtf"));
        touch(base + QStringLiteral("/elsewhere/outside.txt"));
        touch(base + QStringLiteral("/outside.txt"));
        // out-link points to a sibling of the folder, in-link to its own subfolder, and dangling
        // to a name that never exists.
        QVERIFY(QFile::link(base + QStringLiteral("/elsewhere"), base + QStringLiteral("/folder/out-link")));
        QVERIFY(QFile::link(base + QStringLiteral("/folder/sub"), base + QStringLiteral("/folder/in-link")));
        QVERIFY(QFile::link(base + QStringLiteral("/elsewhere/missing"), base + QStringLiteral("/folder/dangling")));

        const QString folder = base + QStringLiteral("/folder");
        const auto resolved = Paths::resolveInside(folder, name);
        if (expected.isEmpty()) {
            // On refusal, the failure message shows any path that was returned anyway.
            QVERIFY2(!resolved, qPrintable(resolved.value_or(QString())));
        } else {
            QVERIFY(resolved);
            QCOMPARE(*resolved, folder + QLatin1Char('/') + expected);
        }
        // An absolute name inside the folder is accepted as well.
        QCOMPARE(Paths::resolveInside(folder, folder + QStringLiteral("/plain.txt")).value_or(QString()),
                 folder + QStringLiteral("/plain.txt"));
    }

    // Names in definitions and lists as Windows installations wrote them, found in this program
    // directory (also in another letter case); nothing outside it.
    void programPathOfWindowsNames_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected"); // relative to the program directory; "-": empty; "=": as stored
        QTest::newRow("dot backslash") << ".\\Formularze wydruków\\Karta.rtf"
                                       << "Formularze wydruków/Karta.rtf";
        QTest::newRow("backslashes without dot") << "Formularze wydruków\\Karta.rtf"
                                                 << "Formularze wydruków/Karta.rtf";
        // After a drive letter, the part from the print-forms folder on is looked up in the
        // program folder.
        QTest::newRow("drive letter") << "C:\\Program Files\\Valdrin\\Formularze wydruków\\Karta.rtf"
                                      << "Formularze wydruków/Karta.rtf";
        // Matching ignores letter case and returns the names as they are on disk.
        QTest::newRow("drive letter, other case") << "D:\\VALDRIN\\FORMULARZE WYDRUKÓW\\osoby\\LISTA.RTF"
                                                  << "Formularze wydruków/Osoby/Lista.rtf";
        QTest::newRow("other letter case") << ".\\formularze wydruków\\karta.RTF"
                                           << "Formularze wydruków/Karta.rtf";
        // Without that folder in the stored path, the bare file name is looked up in the program
        // folder.
        QTest::newRow("drive letter, no forms folder") << "C:\\Dokumenty\\Karta.rtf"
                                                       << "Karta.rtf";
        // A file not on disk still maps to the same relative place in the program folder.
        QTest::newRow("missing keeps the name") << ".\\Formularze wydruków\\Brak.rtf"
                                                << "Formularze wydruków/Brak.rtf";
        // Names climbing above the program folder give an empty result.
        QTest::newRow("leading out") << "..\\..\\etc\\passwd"
                                     << "-";
        QTest::newRow("dot leading out") << ".\\..\\outside.txt"
                                         << "-";
        // A path already in this system's form is returned unchanged.
        QTest::newRow("path of this system") << "/srv/formularze/karta.rtf"
                                             << "=";
        QTest::newRow("empty") << ""
                               << "-";
    }
    void programPathOfWindowsNames()
    {
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        QTemporaryDir tmp;
        const QString home = QFileInfo(tmp.path()).canonicalFilePath() + QStringLiteral("/home");
        QDir().mkpath(home + QStringLiteral("/Formularze wydruków/Osoby"));
        touch(home + QStringLiteral("/Formularze wydruków/Karta.rtf"));
        touch(home + QStringLiteral("/Formularze wydruków/Osoby/Lista.rtf"));
        touch(home + QStringLiteral("/Karta.rtf"));
        // A file outside the home gives a climbing name something to reach.
        touch(tmp.path() + QStringLiteral("/outside.txt"));
        // The previous home is saved here and restored right after the call, so the rest of the
        // test and cleanup see init's value.
        const QByteArray before = qgetenv("VALDRIN_HOME");
        qputenv("VALDRIN_HOME", QFile::encodeName(home));
        const QString got = programPath(stored);
        qputenv("VALDRIN_HOME", before);
        if (expected == u"-")
            QCOMPARE(got, QString());
        else if (expected == u"=")
            QCOMPARE(got, stored);
        else
            QCOMPARE(got, home + u'/' + expected);
    }

    void privateTempFolder()
    {
        QTemporaryDir base;
        QString first;
        {
            // Two folders in one base from the same process must differ and must not disturb each
            // other.
            PrivateTempFolder a(base.path());
            PrivateTempFolder b(base.path());
            QVERIFY(a.isValid() && b.isValid());
            QVERIFY(a.path() != b.path());
            // Folder names start with Valdrin-, the process id and a dash, the form the
            // stale-folder cleanup looks for.
            QVERIFY(QDir(a.path()).dirName().startsWith(QStringLiteral("Valdrin-%1-").arg(::getpid())));
            struct stat st {};
            QCOMPARE(::stat(QFile::encodeName(a.path()).constData(), &st), 0);
            // Only the owner may read, write or enter the folder.
            QCOMPARE(st.st_mode & 07777, mode_t(0700));
            // path() ends with a separator, so names are appended directly.
            touch(a.path() + QStringLiteral("keep.txt"));
            touch(b.path() + QStringLiteral("gone.txt"));
            QDir(b.path()).mkpath(QStringLiteral("inner"));
            // empty removes files and subfolders but keeps the folder itself.
            b.empty();
            QVERIFY(QDir(b.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
            QVERIFY(QFileInfo::exists(b.path()));
            // a's folder belongs to this live process, so creating b left it alone.
            QVERIFY(QFileInfo::exists(a.path() + QStringLiteral("keep.txt"))); // b's start left a's files alone
            first = a.path();
        }
        // Leaving the scope destroys a, which removes its folder.
        QVERIFY(!QFileInfo::exists(first));
    }

    void staleFoldersOfDeadProcessesOnly_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("removed");
        // No process can have this id, so the folder is stale and must be removed.
        QTest::newRow("dead process") << QStringLiteral("Valdrin-%1-Ab12Cd").arg(impossiblePid()) << true;
        // The parent process runs while the test does, so its folder is kept.
        QTest::newRow("live process") << QStringLiteral("Valdrin-%1-Ab12Cd").arg(::getppid()) << false;
        // Names not of the form Valdrin-<number>- are never removed.
        QTest::newRow("other naming") << QStringLiteral("Valdrin-notapid-Ab12Cd") << false;
        QTest::newRow("other program") << QStringLiteral("Other-%1-Ab12Cd").arg(impossiblePid()) << false;
    }
    void staleFoldersOfDeadProcessesOnly()
    {
        QFETCH(QString, name);
        QFETCH(bool, removed);
        QTemporaryDir base;
        QVERIFY(QDir(base.path()).mkpath(name));
        touch(base.filePath(name + QStringLiteral("/file.tmp")));
        // Creating a folder in the same base triggers the cleanup of the others.
        PrivateTempFolder fresh(base.path());
        QVERIFY(fresh.isValid());
        QCOMPARE(!QFileInfo::exists(base.filePath(name)), removed);
    }

    void preparingReportsFolderFailures()
    {
        // A regular file where the common folder should go: it cannot be created.
        const QString blocker = m_root.filePath(QStringLiteral("blocker"));
        touch(blocker);
        // A path under a regular file can never be created.
        m_settings->setSectionValue(QString(), QStringLiteral("CommonDir"), blocker + QStringLiteral("/sub"));
        // Collects the texts of the message boxes shown while it exists.
        ScriptedMessages boxes;
        // The failure shows both as a false result and as one message naming the folder.
        QVERIFY(!Paths::prepareWorkingDirectories());
        QCOMPARE(boxes.texts(),
                 QStringList{QStringLiteral("Nie można utworzyć katalogu z danymi aplikacji: %1. Dalsza praca z "
                                            "programem może być niemożliwa.")
                                 .arg(blocker + QStringLiteral("/sub"))});
        // Even after the failure, the current directory is the program folder and Edytory has been
        // created.
        QCOMPARE(QDir::currentPath() + QLatin1Char('/'), Paths::programDir());
        QVERIFY(QFileInfo(Paths::programDir() + QStringLiteral("Edytory")).isDir());

        QFile::remove(blocker);
        boxes.clear();
        // tempDir is read before the second call, and a file left in it must be gone afterwards.
        const QString temp = Paths::tempDir();
        touch(temp + QStringLiteral("old.tmp"));
        // With the blocker removed, the same call succeeds without any message.
        QVERIFY(Paths::prepareWorkingDirectories());
        QVERIFY(boxes.texts().isEmpty());
        QVERIFY(!QFileInfo::exists(temp + QStringLiteral("old.tmp")));
    }
};

QTEST_GUILESS_MAIN(TestPaths)
#include "tst_paths.moc"
