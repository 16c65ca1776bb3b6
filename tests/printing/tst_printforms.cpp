/*
 * GUI tests of the print-form chooser (TWydruki) that ActDrukuj opens, and of the report parameter
 * dialog. initTestCase inserts three persons with certificates, writes RTF templates into the
 * temporary home and registers four reports for module 13: a list, a card, one whose file is
 * absent and one whose query runs a slow stored procedure. init builds a fresh main window with
 * the features installed. It also replaces the report engine's Shell hook, so each document is
 * captured as its verb and plain text instead of being opened. withChooser drives the modal
 * chooser from a zero-delay timer; the tests then compare the captured text, verbs and messages.
 */
#include "access/permissions.h"
#include "browse/browsegrid.h"
#include "browse/ttabelaglowna.h"
#include "dataset/dataset.h"
#include "fb/statement.h"
#include "platform/clock.h"
#include "platform/codec1250.h"
#include "platform/inputguard.h"
#include "platform/messages.h"
#include "platform/settings.h"
#include "printing/printingfeature.h"
#include "printing/treportparams.h"
#include "printing/twydruki.h"
#include "register/tdane.h"
#include "reports/reportsdata.h"
#include "settings/appsettings.h"
#include "shell/programcontext.h"
#include "support/testshellservices.h"
#include "shell/tmain.h"
#include "../reports/rtftext.h"
#include "support/schemadb.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace valdrin;
using namespace valdrin::printing;

namespace {

// Encodes the text in Windows-1250, keeping ASCII bytes as they are and writing every byte above
// 127 as \' followed by two lowercase hex digits. The result is wrapped as one RTF paragraph, so
// "Kos" passes unchanged while each Polish letter becomes an escape.
QByteArray rtfPara(const QString& text)
{
    QByteArray out;
    for (const char c : toWin1250(text)) {
        if (uchar(c) < 128)
            out += c;
        else
            out += "\\'" + QByteArray::number(uchar(c), 16);
    }
    return "{\\insrsid1 " + out + "}{\\insrsid1 \\par }";
}

} // namespace

class TestPrintForms : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;
    std::unique_ptr<WorkstationSettings> m_ws;
    std::unique_ptr<data::AppSettings> m_settings;
    std::unique_ptr<test::SchemaDatabase> m_db;
    std::unique_ptr<data::TDane> m_dane;
    std::unique_ptr<test::TestShellServices> m_services;
    std::unique_ptr<shell::TMain> m_win;
    std::unique_ptr<shell::ProgramContext> m_context;
    std::unique_ptr<ScriptedMessages> m_msgs;
    QStringList m_shown; // plain text of every document handed to the desktop
    // The verb passed to the Shell hook for each captured document, in the same order as m_shown.
    QStringList m_verbs;

    void run(const QString& sql)
    {
        fb::Statement st(m_dane->database(), m_dane->transaction(), sql);
        st.execute();
    }

    // Wraps the body in a minimal RTF header with a one-font table and returns the path to store
    // in Raporty.Plik. The whole run aborts if the file cannot be written.
    QString writeTemplate(const QString& name, const QByteArray& body)
    {
        const QString path = m_home.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write a template");
        f.write("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fcharset0 Liberation Serif;}}\r\n\\pard\\plain " + body +
                "\r\n}");
        return path;
    }

    // Runs `action` while `drive` works the modal chooser it opens.
    void withChooser(const std::function<void(TWydruki*)>& drive)
    {
        // Without this flag, an action that never opened the chooser would pass without drive
        // having run at all.
        bool driven = false;
        QTimer::singleShot(0, this, [&] {
            auto* chooser = qobject_cast<TWydruki*>(QApplication::activeModalWidget());
            if (!chooser)
                return;
            driven = true;
            drive(chooser);
            // Cancels a chooser left open, so that runAction can return.
            if (chooser->isVisible())
                chooser->AnulujBtnClick();
        });
        m_win->runAction(QStringLiteral("ActDrukuj"));
        QVERIFY(driven);
    }

    browse::TTabelaGlowna* openPersons()
    {
        m_win->runAction(QStringLiteral("ActOsoby"));
        auto* panel = qobject_cast<browse::TTabelaGlowna*>(m_win->currentPanel());
        if (panel)
            panel->Wyswietl()->setCurrentIndex(4); // every person
        return panel;
    }

    // Clears the selection, then selects each grid row whose client-query record has its Id in
    // ids. This relies on grid row i showing record i; an empty ids leaves nothing selected.
    void selectPersons(browse::TTabelaGlowna* panel, const QList<qint64>& ids)
    {
        browse::BrowseGrid* g = panel->Siatka();
        data::DataSet* cq = m_dane->clientQuery();
        const int f = cq->fieldIndex(QStringLiteral("Id"));
        g->selectionModel()->clearSelection();
        for (int row = 0; row < cq->recordCount(); ++row)
            if (ids.contains(cq->valueAt(row, f).toLongLong()))
                g->selectionModel()->select(g->model()->index(row, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("VALDRIN_HOME", m_home.path().toUtf8());
        m_ws = std::make_unique<WorkstationSettings>(
            WorkstationSettings::Files{m_home.filePath(QStringLiteral("user.ini")), {}});
        WorkstationSettings::setInstance(m_ws.get());
        Clock::setFixed(QDateTime(QDate(2024, 7, 15), QTime(10, 30)));
        m_db = std::make_unique<test::SchemaDatabase>();
        QVERIFY2(m_db->isValid(), qPrintable(m_db->errorString()));
        m_dane = std::make_unique<data::TDane>();
        data::TDane::setInstance(m_dane.get());
        m_dane->setConnectionParams(m_db->params());
        m_dane->connect(true);
        // Łęcki gets no certificate, so the list prints "Łęcki:" with nothing beneath it.
        run("INSERT INTO Osoby (Id, Nazwisko, Imiona, Zmarl, Archiwum) VALUES (1, 'Nowak', 'Jan', 'F', 'F')");
        run("INSERT INTO Osoby (Id, Nazwisko, Imiona, Zmarl, Archiwum) VALUES (2, 'Łęcki', 'Anna', 'F', 'F')");
        run("INSERT INTO Osoby (Id, Nazwisko, Imiona, Zmarl, Archiwum) VALUES (3, 'Kos', 'Piotr', 'F', 'F')");
        run("INSERT INTO Certyfikaty (Id, IndOsoba, Nazwa) VALUES (1, 1, 'Prawo jazdy')");
        run("INSERT INTO Certyfikaty (Id, IndOsoba, Nazwa) VALUES (2, 3, 'Spawacz')");
        run("INSERT INTO Certyfikaty (Id, IndOsoba, Nazwa) VALUES (3, 3, 'Kucharz')");
        // An outer scan over Osoby and an inner scan over Certyfikaty, each closed by its own
        // [Koniec]. This gives one surname line per person, followed by that person's certificate
        // lines.
        const QString list = writeTemplate(
            QStringLiteral("lista.rtf"), rtfPara(QStringLiteral("[Skanuj; Tabela=Osoby]")) +
                                             rtfPara(QStringLiteral("[Osoby.Nazwisko]:")) +
                                             rtfPara(QStringLiteral("[Skanuj; Tabela=Certyfikaty]")) +
                                             rtfPara(QStringLiteral("- [Certyfikaty.Nazwa]")) +
                                             rtfPara(QStringLiteral("[Koniec]")) + rtfPara(QStringLiteral("[Koniec]")));
        const QString card = writeTemplate(QStringLiteral("karta.rtf"),
                                           rtfPara(QStringLiteral("Karta: [Osoby.Imiona] [Osoby.Nazwisko]")));
        // Inserts reports 1–3 for module 13. Report 3 points at brak.rtf, which is never written.
        fb::Statement st(
            m_dane->database(), m_dane->transaction(),
            QStringLiteral(
                "INSERT INTO Raporty (Id, Tytul, Plik, IndTyp, IndModul, IndWypelnianie) VALUES (?, ?, ?, ?, 13, ?)"));
        st.setParams({1, QStringLiteral("Lista osób"), list, 1, 0});
        st.execute();
        st.setParams({2, QStringLiteral("Karta osoby"), card, 0, 0});
        st.execute();
        st.setParams({3, QStringLiteral("Brakujący plik"), m_home.filePath(QStringLiteral("brak.rtf")), 1, 0});
        st.execute();
        // A report whose query counts for minutes before its only row.
        run("CREATE PROCEDURE P_WOLNA RETURNS (X BIGINT) AS DECLARE I BIGINT = 0; BEGIN "
            "WHILE (I < 4000000000) DO I = I + 1; X = I; SUSPEND; END");
        m_dane->commit(true);
        // Forms run as the print account: it may run this one as it may the schema's own.
        run(QStringLiteral("GRANT EXECUTE ON PROCEDURE P_WOLNA TO USER %1")
                .arg(m_dane->scalarValue(QStringLiteral("SELECT Login FROM KontoWydrukow")).toString().trimmed()));
        m_dane->commit(true);
        const QString slow =
            writeTemplate(QStringLiteral("wolny.rtf"), rtfPara(QStringLiteral("[Skanuj; Tabela=MasterQuery]")) +
                                                           rtfPara(QStringLiteral("[MasterQuery.X]")) +
                                                           rtfPara(QStringLiteral("[Koniec]")));
        // Report 4 carries its own SQL over P_WOLNA, and its template scans MasterQuery.
        fb::Statement slowReport(
            m_dane->database(), m_dane->transaction(),
            QStringLiteral("INSERT INTO Raporty (Id, Tytul, Plik, IndTyp, IndModul, IndWypelnianie, "
                           "SQL) VALUES (4, 'Raport wolny', ?, 2, 13, 0, 'SELECT X FROM P_WOLNA')"));
        slowReport.setParam(0, slow);
        slowReport.execute();
        m_dane->commit(true);
    }

    void init()
    {
        m_msgs = std::make_unique<ScriptedMessages>();
        InputGuard::reset();
        m_settings = std::make_unique<data::AppSettings>(*m_ws);
        // Connected for each test here and disconnected again in cleanup.
        m_settings->connectShared(m_dane->database(), 0);
        m_services = std::make_unique<test::TestShellServices>(*m_dane, *m_settings, QString());
        m_win = std::make_unique<shell::TMain>(*m_services);
        m_win->permissions().setUser(0);
        m_win->permissions().apply(std::nullopt);
        m_win->commands().setLoggedIn(true);
        // Assembled as the program assembles it.
        m_context = std::make_unique<shell::ProgramContext>(
            shell::ProgramContext{*m_dane, *m_settings, *m_win, m_win->commands(), m_win->modules(), m_win->editors()});
        shell::installFeatures(*m_context);
        reports::TReportsData* reports = reportsData(*m_win);
        QVERIFY(reports);
        m_shown.clear();
        m_verbs.clear();
        // Each document handed to the desktop is read back and reduced to plain text. A failed
        // QVERIFY inside this lambda returns only from the lambda.
        reports->engine().Shell = [this](const QString& verb, const QString& file) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            m_verbs << verb;
            m_shown << rtftest::plainText(f.readAll());
        };
        m_win->resize(1000, 650);
        m_win->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_win.get()));
    }

    void cleanup()
    {
        m_win.reset();
        m_context.reset();
        m_settings->disconnectShared();
        m_settings.reset();
        m_msgs.reset();
        // Deletes any *.grid files left in the temporary home, so each test starts without them.
        for (const QString& f : QDir(m_home.path()).entryList({QStringLiteral("*.grid")}))
            QFile::remove(m_home.filePath(f));
    }

    void printsTheScopeChosenInTheWindow_data()
    {
        QTest::addColumn<QList<qint64>>("selected");
        QTest::addColumn<QString>("scope");
        QTest::addColumn<QString>("expected");
        // In the grid's order (by surname).
        QTest::newRow("selected cards") << QList<qint64>{1, 3} << "PrintSelected"
                                        << "Kos:\n- Spawacz\n- Kucharz\nNowak:\n- Prawo jazdy\n";
        QTest::newRow("all cards") << QList<qint64>{} << "PrintAll"
                                   << "Kos:\n- Spawacz\n- Kucharz\nŁęcki:\nNowak:\n- Prawo jazdy\n";
    }
    void printsTheScopeChosenInTheWindow()
    {
        QFETCH(QList<qint64>, selected);
        QFETCH(QString, scope);
        QFETCH(QString, expected);
        browse::TTabelaGlowna* panel = openPersons();
        QVERIFY(panel);
        selectPersons(panel, selected);
        withChooser([&](TWydruki* w) {
            if (qEnvironmentVariableIsSet("VALDRIN_SCREENSHOTS"))
                w->grab().save(qEnvironmentVariable("VALDRIN_SCREENSHOTS") + QStringLiteral("/wydruki.png"));
            // The chooser preselects its scope from the window: PrintSelected when rows are
            // selected, PrintAll otherwise.
            QVERIFY(w->findChild<QRadioButton*>(scope)->isChecked());
            QCOMPARE(w->PrintSelected()->isEnabled(), !selected.isEmpty());
            // Form 1 is the list of persons with their certificates.
            QVERIFY(w->selectForm(1));
            QVERIFY(!w->listedIds().contains(2)); // a one-card form that fills itself needs one card
            w->PodgladBtn()->click();
            QVERIFY(!w->isVisible());
        });
        QCOMPARE(m_msgs->texts(), QStringList());
        QCOMPARE(m_shown, QStringList{expected});
        // A preview hands the document to the desktop exactly once, with the verb "open".
        QCOMPARE(m_verbs, QStringList{QStringLiteral("open")});
    }

    void currentCardAndPrinting()
    {
        browse::TTabelaGlowna* panel = openPersons();
        QVERIFY(panel);
        // The client query moves to Id 2, Łęcki, and the panel follows it, so the card form prints
        // Anna Łęcki.
        m_dane->clientQuery()->locate(QStringLiteral("Id"), 2);
        QCOMPARE(panel->currentId(), qint64(2));
        withChooser([&](TWydruki* w) {
            w->PrintOne()->click();
            QVERIFY(w->PrintOne()->isChecked());
            QVERIFY(w->selectForm(2));
            w->DrukujBtn()->click();
        });
        QCOMPARE(m_shown, QStringList{QStringLiteral("Karta: Anna Łęcki\n")});
        QCOMPARE(m_verbs, QStringList{QStringLiteral("open")});
        // The grid stays on its row.
        QCOMPARE(panel->currentId(), qint64(2));
    }

    // "Anuluj" clicked while the report's query runs stops it: the window stays open with nothing
    // handed to the desktop and no error, and the program's connection goes on working.
    void cancelStopsTheRunningQuery()
    {
        QVERIFY(openPersons());
        withChooser([&](TWydruki* w) {
            QVERIFY(w->selectForm(4));
            // Fires 300 ms after the query starts. By then the chooser is expected to be busy,
            // with Drukuj disabled.
            QTimer::singleShot(300, w, [w] {
                QVERIFY(!w->DrukujBtn()->isEnabled()); // busy
                w->AnulujBtn()->click();
            });
            w->PodgladBtn()->click();
            QVERIFY(w->isVisible());
            QVERIFY(w->DrukujBtn()->isEnabled());
        });
        QCOMPARE(m_msgs->texts(), QStringList());
        QVERIFY(m_shown.isEmpty());
        // The program's connection still answers queries after the cancel.
        const QVariant count = m_dane->scalarValue(QStringLiteral("SELECT COUNT(*) FROM Osoby"));
        QCOMPARE(count.toInt(), 3);
    }

    void missingTemplateIsReported()
    {
        QVERIFY(openPersons());
        withChooser([&](TWydruki* w) {
            QVERIFY(w->selectForm(3));
            w->PodgladBtn()->click();
            QVERIFY(w->isVisible());
        });
        QCOMPARE(m_msgs->texts(), QStringList{TWydruki::MissingFile.arg(m_home.filePath(QStringLiteral("brak.rtf")))});
        QVERIFY(m_shown.isEmpty());
    }

    void autoPrintAreaOffChoosesTheCurrentCard()
    {
        // With AutoPrintArea set to "0", the chooser starts on the current card. The value is
        // written back as "1" afterwards for the tests that follow.
        QVERIFY(
            m_settings->writeShared(QStringLiteral("AutoPrintArea"), data::SharedScope::Default, QStringLiteral("0")));
        QVERIFY(openPersons());
        withChooser([&](TWydruki* w) { QVERIFY(w->PrintOne()->isChecked()); });
        QVERIFY(
            m_settings->writeShared(QStringLiteral("AutoPrintArea"), data::SharedScope::Default, QStringLiteral("1")));
    }

    void printRightIsChecked()
    {
        QVERIFY(openPersons());
        // User 7 with an empty rights hash and only the Open bit for module 13 is refused
        // ActDrukuj with the denial text. Adding the Print bit lets the command run.
        m_win->permissions().setUser(7);
        m_win->permissions().apply(QHash<QString, QString>{});
        m_win->permissions().setModuleStates({{13, 1 << data::stanBit(data::Operation::Open)}});
        QVERIFY(!m_win->commands().run(QStringLiteral("ActDrukuj")));
        QCOMPARE(m_msgs->texts(), QStringList{data::AccessText::denied});
        m_win->permissions().setModuleStates(
            {{13, (1 << data::stanBit(data::Operation::Open)) | (1 << data::stanBit(data::Operation::Print))}});
        QVERIFY(m_win->commands().mayRun(QStringLiteral("ActDrukuj")));
    }

    void parameterDialogChecksEntries_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message"); // empty: accepted
        QTest::addColumn<QVariant>("value");
        QTest::newRow("number") << 3 << "12,5"
                                << "" << QVariant(12.5);
        // Kinds used here: 3 is a number with a decimal comma, 5 an amount with a space before the
        // thousands, 4 a dd-mm-yyyy date in which 31-02 is rejected, and 2 plain text.
        QTest::newRow("bad number") << 3 << "12a" << TReportParams::BadNumber << QVariant();
        QTest::newRow("amount") << 5 << "1 234,50"
                                << "" << QVariant(1234.5);
        QTest::newRow("date") << 4 << "29-02-2024"
                              << "" << QVariant(QDate(2024, 2, 29));
        QTest::newRow("bad date") << 4 << "31-02-2024" << TReportParams::BadDate << QVariant();
        QTest::newRow("text") << 2 << "Wizytacja"
                              << "" << QVariant(QStringLiteral("Wizytacja"));
    }
    void parameterDialogChecksEntries()
    {
        QFETCH(int, kind);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(QVariant, value);
        reports::ReportDefinition def;
        def.title = QStringLiteral("Raport");
        reports::ReportParameter p;
        p.name = QStringLiteral("P");
        p.kind = kind;
        QList<reports::ReportParameter> params{p};
        TReportParams dialog(def, params, &m_dane->lookup(), m_win.get());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Parametry dla raportu"));
        auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("ParamEdit0"));
        QVERIFY(edit);
        edit->setText(typed);
        // OK is invoked directly. On a rejected entry, the dialog is not accepted and the
        // parameter's value stays invalid.
        dialog.BtnOKClick();
        if (message.isEmpty()) {
            QCOMPARE(m_msgs->texts(), QStringList());
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QCOMPARE(params.first().value, value);
        } else {
            QCOMPARE(m_msgs->texts(), QStringList{message});
            QVERIFY(dialog.result() != QDialog::Accepted);
            QVERIFY(!params.first().value.isValid());
        }
    }
};

QTEST_MAIN(TestPrintForms)
#include "tst_printforms.moc"
