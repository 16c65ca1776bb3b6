/*
 * Drives the publication wizard through the main window. Each test opens the person grid, starts
 * the wizard with the ActPublikuj command, and works through its pages by clicking named controls.
 * It then checks the file written, the messages shown or the refusal. initTestCase builds the
 * settings, database and data layer once and commits a small set of persons. init and cleanup
 * rebuild the window, program context and scripted messages for every test. Because the wizard is
 * modal, runWizard schedules its driving code on a zero timer so it runs inside the wizard's own
 * event loop.
 */
#include "access/permissions.h"
#include "browse/moduleeditor.h"
#include "browse/ttabelaglowna.h"
#include "fb/statement.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "platform/settings.h"
#include "printing/tkreatorpublikacji.h"
#include "register/tdane.h"
#include "reports/addressdata.h"
#include "settings/appsettings.h"
#include "shell/programcontext.h"
#include "support/testshellservices.h"
#include "shell/tmain.h"
#include "support/schemadb.h"

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace valdrin;
using printing::TKreatorPublikacji;

namespace {

template <class T> T* ch(QObject* o, const char* name)
{
    // Controls are looked up by object name. A missing one ends the whole test run through qFatal,
    // so a renamed control shows up at once instead of as a null dereference.
    T* c = o->findChild<T*>(QString::fromLatin1(name));
    if (!c)
        qFatal("no control %s", name);
    return c;
}

template <class T> T* modal()
{
    // Returns null when no modal widget is active or the active one is not a T, so callers can
    // tell whether the expected dialog is open.
    return qobject_cast<T*>(QApplication::activeModalWidget());
}

} // namespace

class TestPublicationWizard : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;
    std::unique_ptr<WorkstationSettings> m_settings;
    std::unique_ptr<data::AppSettings> m_app;
    std::unique_ptr<test::SchemaDatabase> m_db;
    std::unique_ptr<data::TDane> m_dane;
    std::unique_ptr<test::TestShellServices> m_services;
    std::unique_ptr<shell::TMain> m_win;
    std::unique_ptr<shell::ProgramContext> m_context;
    std::unique_ptr<ScriptedMessages> m_msgs;

    void run(const QString& sql)
    {
        // The statement runs in the data layer's current transaction, so inserted rows stay
        // uncommitted until m_dane->commit is called, as initTestCase does.
        fb::Statement st(m_dane->database(), m_dane->transaction(), sql);
        st.execute();
    }

    // Keeps the named fields checked, in the list's order.
    static void keepFields(TKreatorPublikacji* w, const QStringList& labels)
    {
        auto* list = ch<QListWidget>(w, "Rubryki");
        // Items are checked or unchecked in place. The resulting field order is therefore the
        // list's order, not the order of labels, and a label with no matching item is ignored.
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setCheckState(labels.contains(list->item(i)->text()) ? Qt::Checked : Qt::Unchecked);
    }

    void runWizard(const std::function<void(TKreatorPublikacji*)>& drive)
    {
        // driven records whether a wizard was found. If the command opened nothing, or opened
        // another dialog, the timer callback does nothing and the final check fails.
        bool driven = false;
        // The zero timer fires inside the nested event loop of the modal wizard started by the
        // command below, which is why it is scheduled before run is called.
        QTimer::singleShot(0, this, [&] {
            if (auto* w = modal<TKreatorPublikacji>()) {
                driven = true;
                drive(w);
                // The wizard is rejected if drive left it open, so the command returns and a
                // failed step cannot hang the test.
                if (w->isVisible())
                    w->reject();
            }
        });
        QVERIFY(m_win->commands().run(QStringLiteral("ActPublikuj")));
        QVERIFY(driven);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("VALDRIN_HOME", m_home.path().toUtf8());
        m_settings = std::make_unique<WorkstationSettings>(
            WorkstationSettings::Files{m_home.filePath(QStringLiteral("user.ini")), {}});
        WorkstationSettings::setInstance(m_settings.get());
        m_app = std::make_unique<data::AppSettings>(*m_settings);
        // Fixes the program clock so results do not depend on the day the tests run.
        Clock::setFixed(QDateTime(QDate(2024, 7, 15), QTime(10, 30)));
        m_db = std::make_unique<test::SchemaDatabase>();
        QVERIFY2(m_db->isValid(), qPrintable(m_db->errorString()));
        m_dane = std::make_unique<data::TDane>();
        data::TDane::setInstance(m_dane.get());
        m_dane->setConnectionParams(m_db->params());
        m_dane->connect(true);
        // Four persons follow. Id 3 belongs to house 1 and has the only birth date, 1950-03-12. Id
        // 1 has IndDomZakonny -1. Id 4 is archived ('T') and must never appear in an export.
        run("INSERT INTO DomyZakonne (Id, Nazwa, Archiwum) VALUES (1, 'Dom św. Józefa', 'F')");
        run("INSERT INTO Osoby (Id, Nazwisko, Imiona, IndDomZakonny, DataUrodzenia, Zmarl, Archiwum) VALUES (3, 'Nowak', 'Jan', 1, '19500312', 'F', 'F')");
        run("INSERT INTO Osoby (Id, Nazwisko, Imiona, IndDomZakonny, Zmarl, Archiwum) VALUES (1, 'Żółkiewski', 'Łukasz', -1, 'F', 'F')");
        run("INSERT INTO Osoby (Id, Nazwisko, Imiona, IndDomZakonny, Zmarl, Archiwum) VALUES (2, 'Kowalski', 'Piotr', 1, 'F', 'F')");
        run("INSERT INTO Osoby (Id, Nazwisko, Imiona, IndDomZakonny, Zmarl, Archiwum) VALUES (4, 'Archiwalny', 'Jan', 1, 'F', 'T')");
        // Committed so the person grid opened in init, which reads through this data layer, sees
        // the rows.
        m_dane->commit(true);
    }

    void init()
    {
        m_msgs = std::make_unique<ScriptedMessages>();
        m_services = std::make_unique<test::TestShellServices>(*m_dane, *m_app, m_home.path() + QLatin1Char('/'));
        m_win = std::make_unique<shell::TMain>(*m_services);
        m_context.reset(
            new shell::ProgramContext{*m_dane, *m_app, *m_win, m_win->commands(), m_win->modules(), m_win->editors()});
        shell::installFeatures(*m_context);
        m_win->permissions().setUser(0);
        m_win->permissions().apply(std::nullopt);
        m_win->commands().setLoggedIn(true);
        m_win->resize(1000, 650);
        m_win->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_win.get()));
        m_win->runAction(QStringLiteral("ActOsoby"));
        QVERIFY(m_win->currentPanel());
        // The grid may still be loading after runAction. QTRY_VERIFY polls until loading has
        // ended, so every wizard starts from a filled grid.
        QTRY_VERIFY(!m_win->currentPanel()->isLoading());
    }

    void cleanup()
    {
        m_win.reset();
        m_context.reset();
        m_msgs.reset();
    }

    // The grid's own rows (current persons, not the archived one) in Id order, as text.
    void quickModeToCsv()
    {
        QTemporaryDir out;
        const QString file = out.filePath(QStringLiteral("Publikacja.csv"));
        QStringList opened;
        runWizard([&](TKreatorPublikacji* w) {
            w->openDocument = [&](const QString& f) { opened << f; };
            QCOMPARE(w->windowTitle(), QStringLiteral("Kreator publikacji danych"));
            ch<QCheckBox>(w, "QuickMode")->setChecked(true);
            ch<QPushButton>(w, "BtnDalej")->click();
            QCOMPARE(w->page(), int(TKreatorPublikacji::PageFields));
            ch<QPushButton>(w, "UsunZaznaczenie")->click();
            // Earlier messages are dropped so the comparison below sees only the notice shown for
            // pressing Dalej with no field checked.
            m_msgs->clear();
            ch<QPushButton>(w, "BtnDalej")->click();
            QCOMPARE(m_msgs->texts(), QStringList{TKreatorPublikacji::NoFieldsText});
            keepFields(w, {"Nazwisko", "Imiona", "Data urodzenia", "Dom zakonny"});
            // The check asks for at least three, not four, so it does not require every one of the
            // four labels to exist in the list.
            QVERIFY(w->checkedFields().size() >= 3);
            ch<QPushButton>(w, "BtnDalej")->click();
            QCOMPARE(w->page(), int(TKreatorPublikacji::PageFormat));
            ch<QRadioButton>(w, "FormatCSV")->setChecked(true);
            ch<QLineEdit>(w, "Plik")->setText(file);
            ch<QPushButton>(w, "BtnDalej")->click();
            QCOMPARE(w->page(), int(TKreatorPublikacji::PageSummary));
            QVERIFY(ch<QPlainTextEdit>(w, "Parametry")->toPlainText().contains(QStringLiteral("Nazwa pliku:")));
            ch<QPushButton>(w, "BtnZakoncz")->click();
            QVERIFY(!w->isVisible());
        });
        QCOMPARE(opened, QStringList{file});
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The file is decoded as UTF-8, any byte order mark is removed, and the text is split on
        // CRLF line ends with empty lines dropped.
        const QStringList lines =
            QString::fromUtf8(f.readAll()).remove(QChar(0xFEFF)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        // Worked case: one header line plus persons 1, 2 and 3 in Id order gives 4 lines; archived
        // person 4 is left out.
        QCOMPARE(lines.size(), 4);
        QVERIFY2(lines.at(1).startsWith(QStringLiteral("Żółkiewski,Łukasz")), qPrintable(lines.join('|')));
        QVERIFY(lines.at(2).startsWith(QStringLiteral("Kowalski,Piotr")));
        QVERIFY2(lines.at(3).contains(QStringLiteral("Dom św. Józefa")), qPrintable(lines.at(3)));
        // Person 3's stored date 19500312 appears in day/month/year form as 12/03/1950, on the
        // same line as the name of house 1.
        QVERIFY(lines.at(3).contains(QStringLiteral("12/03/1950")));
        QVERIFY(!lines.join(' ').contains(QStringLiteral("Archiwalny")));
    }

    // More fields than an old spreadsheet had columns: every checked one is written.
    void everyCheckedFieldIsWritten()
    {
        QTemporaryDir out;
        const QString file = out.filePath(QStringLiteral("Szeroka.csv"));
        const int columns = 300;
        runWizard([&](TKreatorPublikacji* w) {
            w->openDocument = [](const QString&) {};
            ch<QPushButton>(w, "BtnDalej")->click();
            auto* list = ch<QListWidget>(w, "Rubryki");
            // UsunZaznaczenie unchecks the wizard's own fields first, so only the 300 items added
            // below count.
            ch<QPushButton>(w, "UsunZaznaczenie")->click();
            for (int i = 1; i <= columns; ++i) {
                auto* it = new QListWidgetItem(QStringLiteral("Nazwisko %1").arg(i), list);
                // Every added item carries the same field in Qt::UserRole while its text differs,
                // so 300 columns are requested even though they repeat one field.
                it->setData(Qt::UserRole, QStringLiteral("Nazwisko"));
                it->setCheckState(Qt::Checked);
            }
            m_msgs->clear();
            ch<QPushButton>(w, "BtnDalej")->click();
            QCOMPARE(w->page(), int(TKreatorPublikacji::PageFormat));
            QCOMPARE(w->checkedFields().size(), columns);
            ch<QRadioButton>(w, "FormatCSV")->setChecked(true);
            ch<QLineEdit>(w, "Plik")->setText(file);
            ch<QPushButton>(w, "BtnDalej")->click();
            ch<QPushButton>(w, "BtnZakoncz")->click();
            QVERIFY(!w->isVisible());
        });
        QCOMPARE(m_msgs->texts(), QStringList());
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList lines =
            QString::fromUtf8(f.readAll()).remove(QChar(0xFEFF)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QVERIFY(lines.size() > 1);
        // Worked numbers: the header holds 300 comma-separated names, the last being item 300's
        // label, and the first data row also has 300 values, so no column was dropped.
        QCOMPARE(lines.at(0).split(QLatin1Char(',')).size(), columns);
        QCOMPARE(lines.at(0).split(QLatin1Char(',')).last(), QStringLiteral("Nazwisko 300"));
        QCOMPARE(lines.at(1).split(QLatin1Char(',')).size(), columns);
    }

    void existingFileNeedsConsent()
    {
        QTemporaryDir out;
        const QString file = out.filePath(QStringLiteral("Publikacja.xlsx"));
        QFile old(file);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // The old file is 5 bytes long, so the size check at the end passes only if a new workbook
        // replaced it.
        old.write("stary");
        old.close();
        runWizard([&](TKreatorPublikacji* w) {
            w->openDocument = [](const QString&) {};
            // Two Dalej clicks take the wizard past the fields page, with its default choices, to
            // the format page.
            ch<QPushButton>(w, "BtnDalej")->click();
            ch<QPushButton>(w, "BtnDalej")->click();
            ch<QLineEdit>(w, "Plik")->setText(file);
            // Each queued answer replies to the next question box. No keeps the wizard on the
            // format page; the later Yes lets it move on to the summary.
            m_msgs->queue(Msg::No);
            ch<QPushButton>(w, "BtnDalej")->click();
            QCOMPARE(w->page(), int(TKreatorPublikacji::PageFormat));
            m_msgs->queue(Msg::Yes);
            ch<QPushButton>(w, "BtnDalej")->click();
            QCOMPARE(w->page(), int(TKreatorPublikacji::PageSummary));
            ch<QPushButton>(w, "BtnZakoncz")->click();
        });
        QVERIFY(QFileInfo(file).size() > 1000); // a workbook replaced the old file
    }

    // Without the publish bit of the module the wizard does not open and the user is told why.
    void withoutThePublishBitTheUserIsTold()
    {
        m_win->permissions().setUser(7);
        m_win->permissions().apply(QHash<QString, QString>{});
        // User 7 has only the Open bit for module 13, so the Publish bit is missing.
        m_win->permissions().setModuleStates({{13, 1 << data::stanBit(data::Operation::Open)}});
        m_msgs->clear();
        bool opened = false;
        // If a wizard opens by mistake, the timer closes it, so a wrong result fails the checks
        // instead of blocking in a modal loop.
        QTimer::singleShot(0, this, [&opened] {
            if (auto* w = modal<TKreatorPublikacji>()) {
                opened = true;
                w->reject();
            }
        });
        QVERIFY(!m_win->commands().run(QStringLiteral("ActPublikuj")));
        QVERIFY(!opened);
        QCOMPARE(m_msgs->texts(), QStringList{data::AccessText::denied});
        // Adding the Publish bit to the same module state makes mayRun accept the command.
        m_win->permissions().setModuleStates(
            {{13, (1 << data::stanBit(data::Operation::Open)) | (1 << data::stanBit(data::Operation::Publish))}});
        QVERIFY(m_win->commands().mayRun(QStringLiteral("ActPublikuj")));
    }
};

QTEST_MAIN(TestPublicationWizard)
#include "tst_publicationwizard.moc"
