/*
 * Tests the workstation settings store, which reads a per-user file over a machine-wide file, and
 * the window-placement fitting helper. Every test builds WorkstationSettings from m_files, two
 * paths inside one temporary folder that init empties before each run, so no test sees another's
 * files. Tests that open a second store on the same files check what save or savePlacement put on
 * disk, while reads from the first store show what it holds in memory. ProgramLog is reset before
 * its text is checked, so only messages from the call under test count.
 */
#include "platform/settings.h"
#include "platform/programlog.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace valdrin;

namespace {

// Creates the parent folders first, because the user and machine paths sit in subfolders that do
// not exist yet. A failed open marks the test failed but only returns from this helper, so the
// caller goes on.
void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    // A missing or unreadable file gives an empty array, so a comparison against it compares
    // against empty.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestSettings : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // The user and machine file paths handed to every WorkstationSettings built by the tests.
    WorkstationSettings::Files m_files;

private slots:
    // Runs before every test function and every data row. It removes both files but leaves their
    // folders, so each test starts with no stored settings.
    void init()
    {
        // The file names contain a space, so every test also checks that such paths are handled as
        // written.
        m_files = {m_dir.filePath(QStringLiteral("user/Valdrin 2.ini")),
                   m_dir.filePath(QStringLiteral("machine/Valdrin 2.ini"))};
        QFile::remove(m_files.user);
        QFile::remove(m_files.machine);
    }

    // Both XDG variables point into the temporary folder, so the user path is predictable and a
    // planted system-wide file can be checked. They are not restored afterwards.
    void standardLocations()
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("home-config"))));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(m_dir.filePath(QStringLiteral("etc-xdg"))));
        QCOMPARE(WorkstationSettings::standardFiles().user,
                 m_dir.filePath(QStringLiteral("home-config/Corvalen Software/Valdrin 2.ini")));
        // A machine-wide file where the starting user's environment points is not the machine's.
        writeFile(m_dir.filePath(QStringLiteral("etc-xdg/Corvalen Software/Valdrin 2.ini")),
                  "ServiceCodeSecret=mine\n[Settings]\nA=1\n");
        const QString machine = WorkstationSettings::standardFiles().machine;
        // Either there is no machine file or it is the fixed MachineFile path; the etc-xdg file
        // written above must never be returned.
        QVERIFY(machine.isEmpty() || machine == QLatin1String(WorkstationSettings::MachineFile));
    }

    // A row is accepted only when root owns the file and neither the file nor its folder grants
    // write access to group or others. For example, 0646 gives others write and 0775 gives the
    // folder's group write, so both are refused.
    void machineFileOwner_data()
    {
        QTest::addColumn<bool>("rootOwned");
        QTest::addColumn<int>("fileMode");
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<bool>("read");
        QTest::newRow("root, 0644") << true << 0644 << 0755 << true;
        QTest::newRow("root, 0600") << true << 0600 << 0700 << true;
        QTest::newRow("group-writable") << true << 0664 << 0755 << false;
        QTest::newRow("writable by others") << true << 0646 << 0755 << false;
        QTest::newRow("folder group-writable") << true << 0644 << 0775 << false;
        QTest::newRow("another owner") << false << 0644 << 0755 << false;
    }

    void machineFileOwner()
    {
        QFETCH(bool, rootOwned);
        QFETCH(int, fileMode);
        QFETCH(int, folderMode);
        QFETCH(bool, read);
        // writeFile creates the file as the running user, so rows that need root ownership are
        // skipped unless the test runs as root.
        const bool root = ::geteuid() == 0;
        if (rootOwned && !root)
            QSKIP("only root can make a file owned by root");
        const QString folder = m_dir.filePath(QStringLiteral("xdg-machine"));
        const QString path = folder + QStringLiteral("/Valdrin 2.ini");
        writeFile(path, "ServiceCodeSecret=abc\n");
        // Someone other than root: the owner the test is run as, or nobody when that is root.
        if (!rootOwned && root)
            QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(fileMode)), 0);
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), mode_t(folderMode)), 0);
        // Clears the log so the check below sees only what this single call reported.
        ProgramLog::resetForTests();
        QCOMPARE(WorkstationSettings::trustedMachineFile(path), read ? path : QString());
        // A refused file is named in the program log by its path; an accepted one is not
        // mentioned.
        QCOMPARE(ProgramLog::text().contains(path), !read);
        QVERIFY(QFile::remove(path));
        // Once the file is gone, the result is empty as well.
        QVERIFY(WorkstationSettings::trustedMachineFile(path).isEmpty());
    }

    // No files exist after init. A read without a default gives an invalid QVariant, defaults pass
    // through unchanged, and placement gives an empty result.
    void freshWorkstation()
    {
        WorkstationSettings s(m_files);
        QVERIFY(s.names().isEmpty());
        QVERIFY(!s.exists(QStringLiteral("ShowRecordId")));
        QVERIFY(!s.read(QStringLiteral("ShowRecordId")).isValid());
        QCOMPARE(s.read(QStringLiteral("EditorFontName"), QStringLiteral("MS Sans Serif")).toString(),
                 QStringLiteral("MS Sans Serif"));
        QCOMPARE(s.readInt(QStringLiteral("DataLoadMode"), 2), 2);
        QVERIFY(!s.readFlag(QStringLiteral("TutorialVisible")));
        QVERIFY(!s.placement());
    }

    void registrationSkipsBookkeeping()
    {
        // The lowercase formversion shows that bookkeeping names are skipped whatever their case.
        // Keys under [MainForm] are not setting names either.
        writeFile(m_files.user, "[Settings]\nformversion=5\nLastUserIndex=3\nEmpty=\n[MainForm]\nLeft=1\n");
        writeFile(m_files.machine, "[Settings]\nFormVersion=1\nDataLoadMode=1\nLastUserIndex=9\n");
        WorkstationSettings s(m_files);
        // LastUserIndex is stored in both files but listed once, and FormVersion is left out from
        // both files.
        QCOMPARE(s.names(), (QStringList{QStringLiteral("DataLoadMode"), QStringLiteral("LastUserIndex"),
                                         QStringLiteral("Empty")}));
        QCOMPARE(s.read(QStringLiteral("LastUserIndex")).toString(), QStringLiteral("3")); // the user's value wins
        QCOMPARE(s.read(QStringLiteral("dataloadmode")).toString(), QStringLiteral("1"));  // names ignore case
        QVERIFY(s.exists(QStringLiteral("Empty")));                                        // a stored empty text exists
        // A stored empty value wins over the default "x".
        QCOMPARE(s.read(QStringLiteral("Empty"), QStringLiteral("x")).toString(), QString());
        QVERIFY(!s.exists(QStringLiteral("formversion")));
    }

    // Rows without reload read the QVariant held in memory. Rows with reload read back after save,
    // when every value is text: "0" and the integer 0 give false, and any other non-empty text,
    // such as "tak", gives true.
    void readFlag_data()
    {
        QTest::addColumn<QVariant>("value"); // invalid: never written
        QTest::addColumn<bool>("reload");
        QTest::addColumn<bool>("expected");
        QTest::newRow("absent") << QVariant() << false << false;
        QTest::newRow("flag true") << QVariant(true) << false << true;
        QTest::newRow("flag false") << QVariant(false) << false << false;
        QTest::newRow("flag false after restart") << QVariant(false) << true << false;
        QTest::newRow("flag true after restart") << QVariant(true) << true << true;
        QTest::newRow("text 0") << QVariant(QStringLiteral("0")) << true << false;
        QTest::newRow("text 1") << QVariant(QStringLiteral("1")) << true << true;
        QTest::newRow("other text") << QVariant(QStringLiteral("tak")) << true << true;
        QTest::newRow("integer 0") << QVariant(0) << true << false;
    }
    void readFlag()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, reload);
        QFETCH(bool, expected);
        WorkstationSettings s(m_files);
        if (value.isValid())
            s.write(QStringLiteral("Flag"), value);
        if (reload)
            QVERIFY(s.save());
        WorkstationSettings again(m_files);
        // With reload, the result comes from again, which is built after save and so shows the
        // file. Otherwise it comes from s, the store that did the writing.
        QCOMPARE((reload ? again : s).readFlag(QStringLiteral("Flag")), expected);
    }

    // Text is trimmed before it is parsed. Text that is not a number, or empty text, falls back to
    // the default 2, so "dwa" gives 2 and " 1 " gives 1.
    void readInt_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("expected");
        QTest::newRow("number") << "3" << 3;
        QTest::newRow("blanks") << " 1 " << 1;
        QTest::newRow("negative") << "-1" << -1;
        QTest::newRow("not a number") << "dwa" << 2;
        QTest::newRow("empty") << "" << 2;
    }
    void readInt()
    {
        QFETCH(QString, stored);
        QFETCH(int, expected);
        // Written straight into the user file, so the value reaches readInt as raw text rather
        // than through write.
        writeFile(m_files.user, "[Settings]\nDataLoadMode=" + stored.toUtf8() + "\n");
        QCOMPARE(WorkstationSettings(m_files).readInt(QStringLiteral("DataLoadMode"), 2), expected);
    }

    // Each value must come back after a restart as exactly the text in the second column,
    // including semicolons, commas, equals signs and a leading @. Non-text values come back as
    // text: true as "1", and the date in ISO form.
    void valuesSurviveRestartAsText_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("text with diacritics") << QVariant(QStringLiteral("Zażółć gęślą jaźń")) << "Zażółć gęślą jaźń";
        QTest::newRow("commas and equals") << QVariant(QStringLiteral("Arial;10;b, x=y")) << "Arial;10;b, x=y";
        QTest::newRow("leading at") << QVariant(QStringLiteral("@Variant(x)")) << "@Variant(x)";
        QTest::newRow("path") << QVariant(QStringLiteral("/home/ks/Kopie/arch 1.fbk")) << "/home/ks/Kopie/arch 1.fbk";
        QTest::newRow("integer") << QVariant(8) << "8";
        QTest::newRow("boolean") << QVariant(true) << "1";
        QTest::newRow("date") << QVariant(QDate(2024, 3, 1)) << "2024-03-01";
    }
    void valuesSurviveRestartAsText()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        {
            WorkstationSettings s(m_files);
            s.write(QStringLiteral("Value"), value);
            QCOMPARE(s.read(QStringLiteral("Value")), value); // keeps its type during the run
            QVERIFY(s.save());
        }
        WorkstationSettings s(m_files);
        // After a restart the type is gone: the integer 8 now equals QVariant("8"), not
        // QVariant(8).
        QCOMPARE(s.read(QStringLiteral("Value")), QVariant(text));
    }

    // save writes the whole [Settings] section to the user file, including values loaded from the
    // machine file, plus any other sections set through setSectionValue. The machine file stays
    // byte for byte the same.
    void saveWritesTheSettingsSectionOnly()
    {
        writeFile(m_files.machine, "[Settings]\nDataLoadMode=1\n");
        const QByteArray machineBefore = readFile(m_files.machine);
        WorkstationSettings s(m_files);
        s.write(QStringLiteral("LastUserIndex"), 4);
        s.setSectionValue(QStringLiteral("AutoAddress"), QStringLiteral("Nadawca"), QStringLiteral("Dom"));
        QVERIFY(s.save());
        const QString user = QString::fromUtf8(readFile(m_files.user));
        QVERIFY(user.contains(QStringLiteral("[Settings]")));
        QVERIFY(user.contains(QStringLiteral("LastUserIndex=4")));
        QVERIFY(user.contains(QStringLiteral("DataLoadMode=1"))); // a loaded value is written back as well
        QVERIFY(user.contains(QStringLiteral("[AutoAddress]")));
        QCOMPARE(readFile(m_files.machine), machineBefore);

        // Removing a key and saving drops it from the file, while the [AutoAddress] section set
        // earlier is still there.
        s.remove(QStringLiteral("LastUserIndex"));
        QVERIFY(s.save());
        QVERIFY(!WorkstationSettings(m_files).exists(QStringLiteral("LastUserIndex")));
        QCOMPARE(WorkstationSettings(m_files)
                     .sectionValue(QStringLiteral("AutoAddress"), QStringLiteral("Nadawca"))
                     .toString(),
                 QStringLiteral("Dom"));
    }

    // rootValue reads keys outside any section, here from the machine file's [General] group. A
    // value set with an empty section name overrides it, and a missing key gives an empty QString.
    void rootValuesFallBackToMachine()
    {
        writeFile(m_files.machine, "[General]\nCommonDir=/srv/valdrin\n");
        WorkstationSettings s(m_files);
        QCOMPARE(s.rootValue(QStringLiteral("CommonDir")), QStringLiteral("/srv/valdrin"));
        s.setSectionValue(QString(), QStringLiteral("CommonDir"), QStringLiteral("/home/u/wspolne"));
        QCOMPARE(s.rootValue(QStringLiteral("CommonDir")), QStringLiteral("/home/u/wspolne"));
        QCOMPARE(s.rootValue(QStringLiteral("Missing")), QString());
    }

    // When the user file cannot be written, save reports this by returning false.
    void unwritableFileFailsSave()
    {
        // The user's "file" is a folder: nothing can be written there.
        QDir().mkpath(m_files.user);
        WorkstationSettings s(m_files);
        s.write(QStringLiteral("A"), 1);
        QVERIFY(!s.save());
        // init's QFile::remove cannot delete a folder, so the folder is removed here; otherwise it
        // would block later tests that write this path.
        QDir(m_files.user).removeRecursively();
    }

    void placementRoundTrip()
    {
        WorkstationSettings s(m_files);
        // No save is called before again is built: savePlacement puts the placement on disk
        // itself. The default name is the main form, which the [MainForm] check further down
        // relies on.
        s.savePlacement({QRect(40, 30, 1024, 700), true});
        s.savePlacement({QRect(5, 6, 300, 200), false}, QStringLiteral("TKreatorUstawien"));
        WorkstationSettings again(m_files);
        const auto main = again.placement();
        QVERIFY(main);
        QCOMPARE(main->geometry, QRect(40, 30, 1024, 700));
        QVERIFY(main->maximized);
        QCOMPARE(again.placement(QStringLiteral("TKreatorUstawien"))->geometry, QRect(5, 6, 300, 200));
        QVERIFY(!again.placement(QStringLiteral("Other")));
        // A non-numeric Top makes the whole placement unreadable, giving an empty result rather
        // than a partial rectangle.
        writeFile(m_files.user, "[MainForm]\nLeft=1\nTop=x\nWidth=10\nHeight=10\n");
        QVERIFY(!WorkstationSettings(m_files).placement());
    }

    // The screen is 1280x1024. For example, x=2000 with width 800 moves left to 1280-800=480,
    // y=-300 moves down to 0, and a 3000x2000 window shrinks to the screen at 0,0.
    void fitted_data()
    {
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QRect>("expected");
        const QRect screen(0, 0, 1280, 1024);
        QTest::newRow("inside") << QRect(10, 10, 800, 600) << QRect(10, 10, 800, 600);
        QTest::newRow("off the right") << QRect(2000, 10, 800, 600) << QRect(480, 10, 800, 600);
        QTest::newRow("above") << QRect(10, -300, 800, 600) << QRect(10, 0, 800, 600);
        QTest::newRow("too large") << QRect(-50, -50, 3000, 2000) << screen;
    }
    void fitted()
    {
        QFETCH(QRect, geometry);
        QFETCH(QRect, expected);
        QCOMPARE(WindowPlacement::fitted(geometry, QRect(0, 0, 1280, 1024)), expected);
    }

    // setInstance(nullptr) must run before mine goes out of scope. After it, instance() returns
    // some other object, so the process-wide reference no longer points at the local store.
    void processWideInstance()
    {
        WorkstationSettings mine(m_files);
        WorkstationSettings::setInstance(&mine);
        QCOMPARE(&WorkstationSettings::instance(), &mine);
        WorkstationSettings::setInstance(nullptr);
        QVERIFY(&WorkstationSettings::instance() != &mine);
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
