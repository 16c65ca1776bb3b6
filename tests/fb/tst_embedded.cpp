/*
 * Tests ensureEmbeddedRoot, which builds a private engine folder under a base folder from a system
 * Firebird folder, and then checks what the running engine gains from such a root. initTestCase
 * lays out a fake system folder inside one temporary directory, with its two configuration files
 * reached through symbolic links. Each root-building slot uses its own base folder, but all of
 * them share that system folder, and reusesACurrentRootAndRebuildsAfterAnUpdate rewrites the
 * module inside it, so slots declared after it see the updated module. The last slot reads the
 * root from the FIREBIRD environment variable and starts a helper program that opens the same
 * database from a second process.
 */
#include "fb/attachment.h"
#include "fb/embedded.h"
#include "fb/error.h"
#include "fb/statement.h"
#include "fb/transaction.h"
#include "support/tempdb.h"

#include <QProcess>
#include <QtTest>

#include <thread>

using namespace valdrin;
using namespace valdrin::fb;

namespace {

// Parent folders are made first because QFile does not create them. A failed open is recorded as a
// test failure, but only this helper returns, so the calling slot keeps running.
void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// A missing or unreadable file gives an empty array, so a comparison against a copy that was never
// made fails instead of throwing.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestEmbedded : public QObject {
    Q_OBJECT

private:
    // Holds the system folder and every base folder for the whole test case, and is removed with
    // the test object.
    QTemporaryDir temp;
    // Set in initTestCase; every ensureEmbeddedRoot call here copies or links from it, and one
    // slot rewrites a file inside it.
    QString system; // a stand-in for the installed Firebird root

private slots:
    void initTestCase()
    {
        QVERIFY(temp.isValid());
        system = temp.filePath(QStringLiteral("system"));
        // Laid out like the Debian package: configuration files linked from elsewhere.
        writeFile(temp.filePath(QStringLiteral("etc/firebird.conf")),
                  "# comment\nServerMode = Super\nDefaultDbCachePages = 2048\n");
        writeFile(temp.filePath(QStringLiteral("etc/fbintl.conf")), "<intl_module fbintl>\n</intl_module>\n");
        // 4096 bytes, so the later rewrite to 5000 bytes changes both the size and the content.
        writeFile(system + QStringLiteral("/intl/libfbintl.so"), QByteArray(4096, 'x'));
        writeFile(system + QStringLiteral("/plugins/libEngine12.so"), "engine");
        writeFile(system + QStringLiteral("/firebird.msg"), "messages");
        // These links make the system folder's firebird.conf and intl/fbintl.conf symbolic links,
        // so buildsAPrivateRoot can check that the root holds real files with the targets'
        // contents.
        QVERIFY(
            QFile::link(temp.filePath(QStringLiteral("etc/firebird.conf")), system + QStringLiteral("/firebird.conf")));
        QVERIFY(QFile::link(temp.filePath(QStringLiteral("etc/fbintl.conf")),
                            system + QStringLiteral("/intl/fbintl.conf")));
    }

    void buildsAPrivateRoot()
    {
        const QString base = temp.filePath(QStringLiteral("base1"));
        // Only the prefix is checked: the root may be a subfolder of base rather than base itself.
        const QString root = ensureEmbeddedRoot(base, system);
        QVERIFY(!root.isEmpty());
        QVERIFY(root.startsWith(base));

        const QByteArray conf = readFile(root + QStringLiteral("/firebird.conf"));
        QVERIFY(conf.contains("DefaultDbCachePages = 2048"));
        // The original ServerMode line survives only commented out, and a single SuperClassic line
        // is appended last. "# ServerMode" does not match "\nServerMode", so the count of 1 is the
        // appended line alone.
        QVERIFY(conf.contains("# ServerMode = Super\n"));
        QVERIFY(conf.trimmed().endsWith("ServerMode = SuperClassic"));
        QCOMPARE(conf.count("\nServerMode"), 1);

        // The character-set module and its configuration are real copies in a real folder.
        const QFileInfo intl(root + QStringLiteral("/intl"));
        QVERIFY(intl.isDir() && !intl.isSymLink());
        // QVERIFY2 prints the name of the file that failed the check.
        for (const char* name : {"/intl/libfbintl.so", "/intl/fbintl.conf"}) {
            const QFileInfo copy(root + QLatin1String(name));
            QVERIFY2(copy.isFile() && !copy.isSymLink(), name);
            QCOMPARE(readFile(copy.filePath()), readFile(system + QLatin1String(name)));
        }
        // Everything else is linked.
        for (const char* name : {"/plugins", "/firebird.msg"}) {
            const QFileInfo link(root + QLatin1String(name));
            QVERIFY2(link.isSymLink(), name);
            QCOMPARE(link.symLinkTarget(), system + QLatin1String(name));
        }
        // No backup of the configuration is left inside the root.
        QVERIFY(!QFileInfo::exists(root + QStringLiteral("/firebird.conf.orig")));
    }

    void reusesACurrentRootAndRebuildsAfterAnUpdate()
    {
        const QString base = temp.filePath(QStringLiteral("base2"));
        const QString first = ensureEmbeddedRoot(base, system);
        QVERIFY(!first.isEmpty());
        // Compares modification times to prove that the second call reuses the root without
        // rewriting its configuration.
        const QDateTime built = QFileInfo(first + QStringLiteral("/firebird.conf")).lastModified();
        QCOMPARE(ensureEmbeddedRoot(base, system), first);
        QCOMPARE(QFileInfo(first + QStringLiteral("/firebird.conf")).lastModified(), built);

        // A Firebird update replaces the character-set module.
        writeFile(system + QStringLiteral("/intl/libfbintl.so"), QByteArray(5000, 'y'));
        // The changed module must make the old root count as out of date, so a root at a different
        // path holding the new 5000-byte module is expected.
        const QString second = ensureEmbeddedRoot(base, system);
        QVERIFY(!second.isEmpty());
        QVERIFY(second != first);
        QCOMPARE(readFile(second + QStringLiteral("/intl/libfbintl.so")), QByteArray(5000, 'y'));
    }

    void concurrentStartsAgreeOnOneRoot()
    {
        const QString base = temp.filePath(QStringLiteral("base3"));
        // Eight empty strings; each thread writes only its own index, so no element is shared
        // between threads.
        QStringList roots(8);
        std::vector<std::thread> threads;
        for (int i = 0; i < roots.size(); ++i)
            threads.emplace_back([&, i] { roots[i] = ensureEmbeddedRoot(base, system); });
        for (auto& t : threads)
            t.join();
        QVERIFY(!roots.first().isEmpty());
        for (const QString& r : roots)
            QCOMPARE(r, roots.first());
        // Hidden entries are listed too, so exactly one folder, the agreed root, may remain under
        // base: nothing left over from the threads that lost the race.
        QCOMPARE(QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{QFileInfo(roots.first()).fileName()});
    }

    void missingSystemRootGivesNoRoot()
    {
        // An empty system path yields an empty root instead of a failure.
        QVERIFY(ensureEmbeddedRoot(temp.filePath(QStringLiteral("base4")), QString()).isEmpty());
    }

    // The engine of this process runs from a private root, so a second process can open the
    // same file while this one holds it.
    void twoProcessesOpenOneDatabase()
    {
        test::TempDatabase db;
        QVERIFY2(db.isValid(), qPrintable(db.errorString()));
        const QString root = qEnvironmentVariable("FIREBIRD");
        QVERIFY(!root.isEmpty());
        // The process's own root must have been built with the SuperClassic setting before the
        // engine started.
        QVERIFY(readFile(root + QStringLiteral("/firebird.conf")).contains("ServerMode = SuperClassic"));

        const QString text = QStringLiteral("Wspólnota św. Józefa");
        // The same transaction object is used again after each commit.
        Transaction tr(db.attachment());
        executeImmediate(db.attachment(), tr, QStringLiteral("CREATE TABLE SHARED (ID INTEGER, TXT VARCHAR(80))"));
        tr.commit();
        Statement insert(db.attachment(), tr, QStringLiteral("INSERT INTO SHARED VALUES (?, ?)"));
        insert.setParams({1, text});
        insert.execute();
        tr.commit();

        QProcess helper;
        // The helper gets the database path and the text; the test waits up to 60000 ms for it,
        // and its standard error is printed on a nonzero exit.
        helper.start(QStringLiteral(VALDRIN_BINARY_DIR "/bin/helper_fbopen"), {db.path(), text});
        QVERIFY(helper.waitForFinished(60000));
        QVERIFY2(helper.exitStatus() == QProcess::NormalExit && helper.exitCode() == 0,
                 helper.readAllStandardError().constData());

        // Nothing in this process inserts row 2, so finding it with the prefixed text shows that
        // the helper wrote to the open database while this attachment stayed connected.
        QVERIFY(db.attachment().isConnected());
        QCOMPARE(scalar(db.attachment(), tr, QStringLiteral("SELECT TXT FROM SHARED WHERE ID = 2")).toString(),
                 QStringLiteral("z pomocnika: ") + text);
    }
};

QTEST_GUILESS_MAIN(TestEmbedded)
#include "tst_embedded.moc"
