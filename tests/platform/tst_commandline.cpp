/*
 * Table-driven checks of CommandLine::parse: each row gives an argument list and the expected
 * uninstall and log flags, database path and whether an error text is set. The rows pin the rules:
 * -uninstall counts only in exact lower case and only as the sole argument. -log matches in any
 * letter case at any position, but not as a prefix of a longer word. --create-database takes the
 * next argument, or the text after =, verbatim.
 */
#include "platform/commandline.h"

#include <QtTest>

using namespace valdrin;

class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void parse_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("uninstall");
        QTest::addColumn<bool>("log");
        QTest::addColumn<QString>("createDatabase");
        QTest::addColumn<bool>("error");
        QTest::newRow("none") << QStringList{} << false << false << QString() << false;
        QTest::newRow("uninstall alone") << QStringList{"-uninstall"} << true << false << QString() << false;
        QTest::newRow("uninstall in capitals") << QStringList{"-UNINSTALL"} << false << false << QString() << false;
        QTest::newRow("uninstall with another argument")
            << QStringList{"-uninstall", "-log"} << false << true << QString() << false;
        QTest::newRow("log") << QStringList{"-log"} << false << true << QString() << false;
        QTest::newRow("log any case, anywhere") << QStringList{"x", "-LoG"} << false << true << QString() << false;
        QTest::newRow("log as a prefix only") << QStringList{"-logfile"} << false << false << QString() << false;
        QTest::newRow("create database") << QStringList{"--create-database", "/d/KV_VALDRIN_2.GDB"} << false << false
                                         << "/d/KV_VALDRIN_2.GDB" << false;
        QTest::newRow("create database with =")
            << QStringList{"-log", "--create-database=/d/a b.gdb"} << false << true << "/d/a b.gdb" << false;
        // The argument after --create-database is taken as the path even when it looks like an
        // option, so -log here sets no log flag.
        QTest::newRow("create database: path looking like an option")
            << QStringList{"--create-database", "-log"} << false << false << "-log" << false;
        // A missing or empty path leaves createDatabase empty and sets a non-empty error text.
        QTest::newRow("create database without a path")
            << QStringList{"--create-database"} << false << false << QString() << true;
        QTest::newRow("create database with empty =")
            << QStringList{"--create-database="} << false << false << QString() << true;
    }
    void parse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, uninstall);
        QFETCH(bool, log);
        QFETCH(QString, createDatabase);
        QFETCH(bool, error);
        const CommandLine c = CommandLine::parse(arguments);
        QCOMPARE(c.uninstall, uninstall);
        QCOMPARE(c.log, log);
        QCOMPARE(c.createDatabase, createDatabase);
        // Only whether an error text exists is compared, not its wording.
        QCOMPARE(!c.error.isEmpty(), error);
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
