/*
 * Tests the uninstaller's question about whether to keep the user's data. Each test starts from a
 * temporary tree holding a program directory, two settings files and a web-update file in which
 * this program is registered next to another program's entry. The answer test queues a Yes or No
 * reply, runs Uninstaller::run and checks three things: exactly one Yes/No message with the exact
 * text was shown; the data files, the settings files and the registration are removed only on No;
 * unrelated files and the other program's entry stay either way. missingFilesAreNoError points the
 * targets at paths that do not exist and expects removeData to return an empty result without
 * creating the web-update file.
 */
#include "platform/messages.h"
#include "platform/uninstall.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace valdrin;

class TestUninstall : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Every target path is placed inside the temporary directory. programDir ends with a slash, so
    // file names are simply appended to it.
    Uninstaller::Targets targets() const
    {
        Uninstaller::Targets t;
        t.programDir = m_dir.filePath(QStringLiteral("program/"));
        t.settingsFiles << m_dir.filePath(QStringLiteral("etc/Valdrin 2.ini"))
                        << m_dir.filePath(QStringLiteral("config/Valdrin 2.ini"));
        t.webUpdateFile = m_dir.filePath(QStringLiteral("config/WebUpdate 1.ini"));
        return t;
    }
    // Creates any missing parent directories, then a one-byte file. A failed QVERIFY here returns
    // only from this helper, although the failure is still recorded for the running test.
    static void touch(const QString& path)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
    }

private slots:
    // Runs before each data row, so the No row starts again with every file present after the Yes
    // row.
    void init()
    {
        const Uninstaller::Targets t = targets();
        // Of these six names, the test expects only "Valdrin" and "notatki.txt" to survive a No
        // answer.
        for (const char* name :
             {"KV_VALDRIN_2.GDB", "program.inf", "database.inf", "working.lck", "Valdrin", "notatki.txt"})
            touch(t.programDir + QLatin1String(name));
        for (const QString& f : t.settingsFiles)
            touch(f);
        // Removed first so that registerProgram starts from an empty file and not from the
        // previous row's registration.
        QFile::remove(t.webUpdateFile);
        QVERIFY(WebUpdateRegistration::registerProgram(QStringLiteral("/opt/valdrin/Valdrin"), QStringLiteral("2.0.0"),
                                                       t.webUpdateFile));
        // A second program's entry, used to check that the uninstaller leaves everything except
        // its own registration alone.
        QSettings(t.webUpdateFile, QSettings::IniFormat)
            .setValue(QStringLiteral("Programs/Inny/Program"), QStringLiteral("/opt/inny"));
    }

    void answer_data()
    {
        QTest::addColumn<bool>("keep");
        QTest::newRow("Tak keeps everything") << true;
        QTest::newRow("Nie removes the data") << false;
    }
    void answer()
    {
        QFETCH(bool, keep);
        const Uninstaller::Targets t = targets();
        ScriptedMessages messages;
        // The single queued reply answers the uninstaller's only question: Yes when the data is to
        // be kept, No when it is to be removed.
        messages.queue(keep ? Msg::Yes : Msg::No);
        QCOMPARE(Uninstaller::run(t), 0);
        QCOMPARE(messages.shown().size(), 1);
        QCOMPARE(messages.shown().first().buttons, Msg::Yes | Msg::No);
        QCOMPARE(messages.shown().first().text,
                 QStringLiteral(
                     "Czy pozostawić na dysku dane wprowadzone do programu Valdrin? \n\nNaciśnij „Tak” aby pozostawić "
                     "pliki bazy danych na dysku komputera (zalecane).\nNaciśnij „Nie” aby usunąć wszystkie dane "
                     "wprowadzone do ksiąg i kartotek."));
        // These are the program's data files: they exist afterwards exactly when the answer was
        // Yes.
        for (const char* name : {"KV_VALDRIN_2.GDB", "program.inf", "database.inf", "working.lck"})
            QCOMPARE(QFile::exists(t.programDir + QLatin1String(name)), keep);
        for (const QString& f : t.settingsFiles)
            QCOMPARE(QFile::exists(f), keep);
        QCOMPARE(WebUpdateRegistration::isRegistered(t.webUpdateFile), keep);
        // What is not the program's data stays.
        QVERIFY(QFile::exists(t.programDir + QStringLiteral("Valdrin")));
        QVERIFY(QFile::exists(t.programDir + QStringLiteral("notatki.txt")));
        QCOMPARE(
            QSettings(t.webUpdateFile, QSettings::IniFormat).value(QStringLiteral("Programs/Inny/Program")).toString(),
            QStringLiteral("/opt/inny"));
    }

    void missingFilesAreNoError()
    {
        Uninstaller::Targets t = targets();
        // Neither directory is created by init, so nothing exists under these paths.
        t.programDir = m_dir.filePath(QStringLiteral("empty/"));
        t.webUpdateFile = m_dir.filePath(QStringLiteral("none/WebUpdate 1.ini"));
        // With nothing to delete, removeData is expected to return an empty result.
        QVERIFY(Uninstaller::removeData(t).isEmpty());
        QVERIFY(!QFile::exists(t.webUpdateFile)); // not created
    }
};

QTEST_GUILESS_MAIN(TestUninstall)
#include "tst_uninstall.moc"
