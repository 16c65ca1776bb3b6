// The SQL console of module 51 in the assembled program: save and open of statement files, the
// table script export and its re-run, on a real embedded database and real files.
#include "admin/resultmodel.h"
#include "admin/tadministracja.h"

#include "access/users.h"
#include "fb/statement.h"
#include "fb/transaction.h"
#include "platform/messages.h"
#include "platform/settings.h"
#include "register/tdane.h"
#include "settings/appsettings.h"
#include "shell/dataservices.h"
#include "shell/program.h"
#include "shell/tmain.h"
#include "shell/usersfixture.h"
#include "support/schemadb.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

using namespace valdrin;

namespace {

// Shell services for the assembled program: the program directory is the temporary home, and
// opening a URL or starting a program reports success without doing anything.
class Services : public shell::DataModuleServices {
public:
    // Hands the data module and settings to the base services and keeps the home path that
    // programDir returns.
    Services(data::TDane& dane, data::AppSettings& settings, QString home)
        : DataModuleServices(dane, settings)
        , m_home(std::move(home))
    {
    }
    QString programDir() const override { return m_home; }
    bool openUrl(const QUrl&) override { return true; }
    bool startProgram(const QString&, const QStringList&, const QString&) override { return true; }

private:
    // Returned as is by programDir; init passes the temporary directory's path with a trailing
    // slash.
    QString m_home;
};

// Stored in Tresc of row 1. It holds a line starting with '#', a CR LF, quotes, an empty line and
// no final newline, and it must come back unchanged after the export is run again.
const QString Memo = QStringLiteral("Wiersz pierwszy;\n# wiersz drugi, nie komentarz\r\n'cytat';\n\nkoniec");
// Only read and write bits for the owner and user, nothing for group or others; both exported and
// saved files must carry exactly this.
constexpr QFile::Permissions OwnerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;

} // namespace

// The schema database and its Notatki table are built once; each test gets a fresh program, a
// panel opened from its menu action and a table reset to two rows.
class TestSqlConsole : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    std::unique_ptr<WorkstationSettings> m_settings;
    std::unique_ptr<test::SchemaDatabase> m_db;
    std::unique_ptr<shell::ProgramAssembly> m_program;
    // Answers queued for message boxes and, through texts(), the texts of those shown, in order.
    std::unique_ptr<ScriptedMessages> m_msgs;
    admin::TAdministracja* m_panel = nullptr;
    // init makes chooseFile return these paths one per call, and an empty string once the list is
    // empty.
    QStringList m_chosen; // answers of the file dialogs, in order

    fb::Attachment& db() { return m_program->dane().database(); }
    // Runs one statement in its own transaction and commits it, so the change is visible to the
    // panel's later reads.
    void run(const QString& sql, const QVariantList& params = {})
    {
        fb::Transaction tr(db());
        fb::Statement st(db(), tr, sql);
        st.setParams(params);
        st.execute();
        tr.commit();
    }
    // Snapshot of the whole table ordered by Id, so tests can compare contents before and after
    // running a script.
    QList<QVariantList> rows()
    {
        fb::Transaction tr(db());
        fb::Statement st(db(), tr, QStringLiteral("SELECT * FROM Notatki ORDER BY Id"));
        st.open();
        QList<QVariantList> out;
        while (st.fetch())
            out << st.values();
        tr.commit();
        return out;
    }
    template <class T> T* child(const char* name) { return m_panel->findChild<T*>(QLatin1String(name)); }
    // The memo uses QChar::LineSeparator between lines; it is turned into '\n' so the tests can
    // split the text into lines.
    QString messages()
    {
        return child<QTextEdit>("MemoKomunikaty")->toPlainText().replace(QChar::LineSeparator, QLatin1Char('\n'));
    }
    void click(const char* button) { child<QPushButton>(button)->click(); }

private slots:
    // Leaves a settings file in the temporary home, user 7 and the Notatki table with GEN_NOTATKI.
    // The setup attachment is then detached; each program connects on its own through
    // m_db->params().
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("VALDRIN_HOME", m_home.path().toUtf8());
        m_settings = std::make_unique<WorkstationSettings>(
            WorkstationSettings::Files{m_home.filePath(QStringLiteral("user.ini")), {}});
        WorkstationSettings::setInstance(m_settings.get());
        m_db = std::make_unique<test::SchemaDatabase>();
        QVERIFY2(m_db->isValid(), qPrintable(m_db->errorString()));
        test::insertUser(m_db->attachment(),
                         {7, QStringLiteral("Anna Administratorka"), QStringLiteral("x"), false, true});
        fb::Transaction tr(m_db->attachment());
        fb::executeImmediate(m_db->attachment(), tr,
                             QStringLiteral("CREATE TABLE Notatki (Id INTEGER NOT NULL PRIMARY KEY, "
                                            "Tytul VARCHAR(60), Tresc BLOB SUB_TYPE TEXT, Dzien DATE)"));
        fb::executeImmediate(m_db->attachment(), tr, QStringLiteral("CREATE SEQUENCE GEN_NOTATKI"));
        tr.commit();
        m_db->attachment().detach();
    }

    void init()
    {
        // The factory gives every new program the Services above, rooted at the temporary home.
        m_program = std::make_unique<shell::ProgramAssembly>(*m_settings, [this](data::TDane& d, data::AppSettings& s) {
            return std::make_unique<Services>(d, s, m_home.path() + QLatin1Char('/'));
        });
        data::TDane& dane = m_program->dane();
        dane.setConnectionParams(m_db->params());
        dane.connect(true);
        dane.setCurrentUser(7);
        data::UserStore(dane.database()).applyPermissions(m_program->window().permissions(), 7);
        m_program->userLoggedIn();
        m_msgs = std::make_unique<ScriptedMessages>();
        // Every test starts from the same two rows: row 1 with Polish diacritics, the memo and a
        // date, and row 2 with a quote in its title and nulls elsewhere.
        run(QStringLiteral("DELETE FROM Notatki"));
        run(QStringLiteral("INSERT INTO Notatki VALUES (?, ?, ?, ?)"),
            {1, QStringLiteral("Zażółć gęślą jaźń"), Memo, QDate(2024, 5, 1)});
        run(QStringLiteral("INSERT INTO Notatki (Id, Tytul) VALUES (2, 'O''Brien')"));
        QVERIFY(m_program->window().runAction(QStringLiteral("ActAdministracja")));
        m_panel = qobject_cast<admin::TAdministracja*>(m_program->window().currentPanel());
        QVERIFY(m_panel);
        m_chosen.clear();
        m_panel->chooseFile = [this](const QString&, const QString&, const QString&, bool) {
            return m_chosen.isEmpty() ? QString() : m_chosen.takeFirst();
        };
    }

    // m_panel points into the program's window, so it is cleared before the program is destroyed.
    void cleanup()
    {
        m_panel = nullptr;
        m_msgs.reset();
        m_program.reset();
    }

    void exportedTableRunsBackWhole()
    {
        QVERIFY(!child<QPushButton>("BtnEksportuj")->isHidden());
        const QList<QVariantList> before = rows();
        const QString file = m_home.filePath(QStringLiteral("Notatki.sql"));
        child<QPlainTextEdit>("EdZapytanie")->setPlainText(QStringLiteral("SELECT * FROM Notatki"));
        m_chosen << file;
        click("BtnEksportuj");
        // A successful export shows no message box at all.
        QCOMPARE(m_msgs->texts(), QStringList());
        QCOMPARE(QFile::permissions(file), OwnerOnly);
        // With SELECT *, the grid holds both rows and the memo reports the count, "Rekordów: 2".
        QCOMPARE(child<QTableView>("SiatkaWynikow")->model()->rowCount(), 2);
        QVERIFY(messages().contains(QStringLiteral("Rekordów: 2")));

        // Changed since; running the file brings the table back.
        run(QStringLiteral("UPDATE Notatki SET Tresc = 'inna' WHERE Id = 1"));
        run(QStringLiteral("INSERT INTO Notatki (Id) VALUES (3)"));
        m_chosen << file;
        // Opening answers two boxes in order, the file-loaded notice (Ok) and the run confirmation
        // (Yes).
        m_msgs->queue(Msg::Ok);
        m_msgs->queue(Msg::Yes);
        click("BtnOtworz");
        QCOMPARE(m_msgs->texts(), (QStringList{admin::AdminText::fileLoaded, admin::AdminText::confirmRun}));
        QCOMPARE(rows(), before);
        const QStringList lines = messages().split(QLatin1Char('\n'));
        // The exported script has four statements: a DELETE, one INSERT for each of the two rows
        // and a SET GENERATOR. The history count of 4, the "3> " line for the second INSERT and
        // the last statement left in the editor all match that.
        QCOMPARE(lines.value(0), admin::AdminText::pending.arg(4));
        QCOMPARE(lines.value(1), admin::AdminText::doneAll);
        QVERIFY(messages().contains(QStringLiteral("3> ") + admin::AdminText::statementOk.trimmed()));
        QVERIFY(lines.contains(admin::AdminText::statementText.arg(QStringLiteral("DELETE FROM Notatki;"))));
        QCOMPARE(m_panel->history().size(), 4);
        QCOMPARE(child<QPlainTextEdit>("EdZapytanie")->toPlainText(),
                 QStringLiteral("SET GENERATOR GEN_Notatki TO 2;"));

        // A row the table refuses, after the DELETE: nothing of the block stays.
        QFile in(file);
        QVERIFY(in.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(in.readAll());
        in.close();
        // The added row is placed before the script's "# END" line and puts 'wczoraj' into the
        // DATE column Dzien. The server refuses it, so it becomes statement 5, after the DELETE
        // and the earlier INSERTs.
        text.replace(QStringLiteral("# END"),
                     QStringLiteral("INSERT INTO Notatki (Id, Dzien) VALUES ('9', 'wczoraj');\n# END"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(text.toUtf8());
        out.close();
        // Row 2 is changed after the file was written, so a DELETE and INSERTs that stayed in
        // effect would show up as a difference from this snapshot.
        run(QStringLiteral("UPDATE Notatki SET Tytul = 'po zmianie' WHERE Id = 2"));
        const QList<QVariantList> changed = rows();
        m_msgs->clear();
        m_chosen << file;
        m_msgs->queue(Msg::Ok);
        m_msgs->queue(Msg::Yes);
        click("BtnOtworz");
        QCOMPARE(rows(), changed);
        // The second memo line reports one failed statement.
        QCOMPARE(messages().split(QLatin1Char('\n')).value(1), admin::AdminText::doneWithErrors.arg(1));
        QVERIFY(messages().contains(QStringLiteral("5> ") + admin::AdminText::serverError.trimmed()));
        // The rollback notice names the table and carries the numbers 1 and 5.
        QVERIFY(messages().contains(admin::AdminText::blockRolledBack.arg(QStringLiteral("Notatki")).arg(1).arg(5)));
    }

    void exportTakesOnlyWholeTables()
    {
        child<QPlainTextEdit>("EdZapytanie")->setPlainText(QStringLiteral("SELECT Id FROM Notatki"));
        m_chosen << m_home.filePath(QStringLiteral("nie.sql"));
        click("BtnEksportuj");
        QCOMPARE(m_msgs->texts(), QStringList{admin::AdminText::badExport});
        // The choice list still holds its one path, so chooseFile was never called: the check on
        // the statement comes before the file dialog.
        QCOMPARE(m_chosen.size(), 1); // no file was asked for
        QVERIFY(!QFile::exists(m_home.filePath(QStringLiteral("nie.sql"))));
    }

    void savedStatementsOpenWithTheirText()
    {
        const QString text = QStringLiteral("SELECT Tytul FROM Notatki WHERE Tytul = 'Zażółć gęślą jaźń';\n"
                                            "SELECT 'Łódź; Kraków' FROM RDB$DATABASE");
        child<QPlainTextEdit>("EdZapytanie")->setPlainText(text);
        const QString file = m_home.filePath(QStringLiteral("Zapytanie.sql"));
        // Saved under a name without an extension, which must land in Zapytanie.sql.
        m_chosen << m_home.filePath(QStringLiteral("Zapytanie"));
        click("BtnZapiszSql");
        QCOMPARE(QFile::permissions(file), OwnerOnly);
        click("BtnWyczysc");
        QCOMPARE(child<QPlainTextEdit>("EdZapytanie")->toPlainText(), QString());

        m_chosen << file;
        m_msgs->queue(Msg::Ok);
        m_msgs->queue(Msg::Yes);
        click("BtnOtworz");
        // Each line becomes its own history entry, the first with its trailing ';'. The ';' inside
        // the literal 'Łódź; Kraków' does not split the second statement.
        QCOMPARE(m_panel->history(), QStringList(text.split(QLatin1Char('\n'))));
        QCOMPARE(child<QPlainTextEdit>("EdZapytanie")->toPlainText(),
                 QStringLiteral("SELECT 'Łódź; Kraków' FROM RDB$DATABASE"));
        QCOMPARE(messages().split(QLatin1Char('\n')).value(1), admin::AdminText::doneAll);
        // The last statement's rows are in the grid.
        const QAbstractItemModel* grid = child<QTableView>("SiatkaWynikow")->model();
        QCOMPARE(grid->rowCount(), 1);
        QCOMPARE(grid->index(0, 0).data().toString(), QStringLiteral("Łódź; Kraków"));
        click("BtnWstecz");
        // Going back brings the first statement into the editor, up to its end of line.
        QCOMPARE(child<QPlainTextEdit>("EdZapytanie")->toPlainText(), text.section(QLatin1Char('\n'), 0, 0));
    }

    void largeResultsReachTheGridInPackets()
    {
        // Ids 10 to 509 add 500 rows to the two already there, which gives the 502 expected below.
        run(QStringLiteral("EXECUTE BLOCK AS DECLARE i INTEGER = 10; BEGIN WHILE (i < 510) DO BEGIN "
                           "INSERT INTO Notatki (Id) VALUES (:i); i = i + 1; END END"));
        QCOMPARE(m_panel->runStatement(QStringLiteral("SELECT * FROM Notatki")), qint64(502));
        QAbstractItemModel* grid = child<QTableView>("SiatkaWynikow")->model();
        // Only the first packet of rows is in the grid at first; fetchMore adds the rest until
        // canFetchMore turns false.
        QCOMPARE(grid->rowCount(), admin::ResultModel::Packet);
        QVERIFY(grid->canFetchMore({}));
        while (grid->canFetchMore({}))
            grid->fetchMore({});
        QCOMPARE(grid->rowCount(), 502);
        QVERIFY(messages().contains(QStringLiteral("Rekordów: 502")));
    }
};

QTEST_MAIN(TestSqlConsole)
#include "tst_sqlconsole.moc"
