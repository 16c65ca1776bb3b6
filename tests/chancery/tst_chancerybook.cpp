// The chancery book: marking, numbering across workstations, threads and their history, the panel's
// year and tabs, in the running program over a real database.
#include "browse/browsegrid.h"
#include "access/permissions.h"
#include "browse/tlocate.h"
#include "chancery/tedytorksiazkikanc.h"
#include "chancery/tedytorksiazkikanc2.h"
#include "chancery/tkreatorkoresp.h"
#include "chancery/ttabelaksiag.h"
#include "chancery/ttabelasksiag.h"
#include "controls/dbcontrols.h"
#include "controls/tdbadvgrid.h"
#include "dataset/dataset.h"
#include "fb/error.h"
#include "fb/statement.h"
#include "fb/transaction.h"
#include "platform/inputguard.h"
#include "platform/messages.h"
#include "platform/settings.h"
#include "register/chancerybook.h"
#include "register/tdane.h"
#include "schema/schemacreate.h"
#include "settings/appsettings.h"
#include "settings/sharedvalues.h"
#include "shell/programcontext.h"
#include "shell/tmain.h"
#include "support/schemadb.h"
#include "support/testenv.h"
#include "support/testshellservices.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace valdrin;
using namespace valdrin::chancery;
using data::DataSet;
namespace book = data::chancery;
using TFormTemplateMode = valdrin::editors::TFormTemplate;

namespace {

// Runs `step` on the modal window of class T once it is the active one.
template <class T> void onModal(std::function<void(T*)> step)
{
    // The retry closure lives in a shared pointer that it also captures, so every timer shot can
    // post the very same closure again until the wanted window shows up.
    auto attempt = std::make_shared<std::function<void()>>();
    *attempt = [step, attempt] {
        // qobject_cast yields null when no modal window is active or when it is of another class,
        // so an unrelated dialog in front only makes the check wait another 5 ms rather than run
        // the step on the wrong window.
        auto* w = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!w || !w->isVisible()) {
            QTimer::singleShot(5, *attempt);
            return;
        }
        // The QPointer turns null if the step destroys the window, so the check after the step
        // never touches a deleted dialog.
        QPointer<T> guard(w);
        step(w);
        // Rejecting a window the step left open ends the modal loop the caller is blocked in, so
        // the test goes on to fail on its assertions rather than hanging.
        if (guard && guard->isVisible()) {
            qWarning("modal window left open by the test step");
            guard->done(QDialog::Rejected);
        }
    };
    // A zero delay makes the first check run from the event loop, that is once the caller has gone
    // on into the call that opens the dialog, such as runAction.
    QTimer::singleShot(0, *attempt);
}

// A fresh database of the current schema on the test server.
fb::ConnectionParams serverDatabase(const test::ServerConfig& server, const QString& name)
{
    // The database string is host, colon, directory, slash and name; for example host "srv",
    // directory "/data" and name "x.fdb" give "srv:/data/x.fdb".
    fb::ConnectionParams p;
    p.database = server.host + QLatin1Char(':') + server.directory + QLatin1Char('/') + name;
    p.user = server.user;
    p.password = server.password;
    // Any database already at that path is dropped so each call starts from an empty schema;
    // fb::Error from attaching is swallowed, which also covers the case of no database there.
    try {
        fb::Attachment::attach(p)->dropDatabase();
    } catch (const fb::Error&) {
        // not there yet
    }
    // The attachment returned by createDatabase is detached at once; callers attach on their own
    // with the returned parameters.
    schema::createDatabase(p)->detach();
    return p;
}

} // namespace

// Fixture over one schema database: initTestCase seeds and commits it once, init builds a fresh
// main window for every test and cleanup tears it down and rolls back only the open transaction,
// so rows a test commits are still there for the tests after it, which QtTest runs in declaration
// order.
class TestChanceryBook : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;
    // Installed as the global workstation settings in initTestCase; m_app is rebuilt from it in
    // every init, so it has to live for the whole run.
    std::unique_ptr<WorkstationSettings> m_settings;
    // Besides the connection parameters for m_dane, its attachment serves other() and the DDL of
    // failedSaveReleasesTheNumbering as a second workstation.
    std::unique_ptr<test::SchemaDatabase> m_db;
    // The program's data module, set as the global instance; the panels, cards and run() all work
    // in its database and transaction.
    std::unique_ptr<data::TDane> m_dane;
    std::unique_ptr<data::AppSettings> m_app;
    std::unique_ptr<test::TestShellServices> m_services;
    std::unique_ptr<shell::TMain> m_win;
    // Scripted message boxes: answers default to Yes, single answers can be queued, and shown
    // texts are collected so tests can compare them or print them when a save fails.
    std::unique_ptr<ScriptedMessages> m_msgs;

    // Runs in m_dane's current transaction, so nothing is visible to other() until m_dane->commit.
    void run(const QString& sql)
    {
        fb::Statement st(m_dane->database(), m_dane->transaction(), sql);
        st.execute();
    }
    // What another workstation sees (its own attachment, committed data only).
    QVariant other(const QString& sql, const QVariantList& params = {})
    {
        // Parameters bind to the ? placeholders in order; the transaction is committed right away
        // so it never lingers beside the program's own one.
        fb::Transaction tr(m_db->attachment());
        const QVariant v = fb::scalar(m_db->attachment(), tr, sql, params);
        tr.commit();
        return v;
    }
    TTabelaKsiag* openBook()
    {
        // Returns null when the action leaves a panel of another class in front; every caller
        // checks with QVERIFY.
        m_win->runAction(QStringLiteral("ActKsiazkaKancelaryjna2"));
        return qobject_cast<TTabelaKsiag*>(m_win->currentPanel());
    }
    // Adds a letter through the panel: the wizard answered by `wizard`, the card by `card`.
    void addLetter(std::function<void(TKreatorKoresp*)> wizard, std::function<void(TEdytorKsiazkiKanc2*)> card)
    {
        // seen is set only by the card step, so the check below fails when the wizard never leads
        // to a card.
        bool seen = false;
        // seen is captured by reference, which holds because both modal loops run inside the
        // runAction call below, before this function returns.
        onModal<TKreatorKoresp>([&, wizard, card](TKreatorKoresp* w) {
            wizard(w);
            // The card watcher is armed before Next is pressed, so it is already polling when the
            // card becomes the active modal window.
            onModal<TEdytorKsiazkiKanc2>([&, card](TEdytorKsiazkiKanc2* c) {
                seen = true;
                card(c);
            });
            w->BtnDalejClick();
        });
        m_win->runAction(QStringLiteral("ActDodaj"));
        QVERIFY(seen);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // The program's home points into the temporary directory, so the settings files of this
        // run are written there and vanish with it.
        qputenv("VALDRIN_HOME", m_home.path().toUtf8());
        m_settings = std::make_unique<WorkstationSettings>(
            WorkstationSettings::Files{m_home.filePath(QStringLiteral("user.ini")), {}});
        WorkstationSettings::setInstance(m_settings.get());
        m_settings->setSectionValue(QString(), QStringLiteral("CommonDir"), m_home.filePath(QStringLiteral("common")));
        m_db = std::make_unique<test::SchemaDatabase>();
        QVERIFY2(m_db->isValid(), qPrintable(m_db->errorString()));
        m_dane = std::make_unique<data::TDane>();
        data::TDane::setInstance(m_dane.get());
        m_dane->setConnectionParams(m_db->params());
        m_dane->connect(true);
        // Signature 1 has symbol A and kind 1, signature 2 symbol B and kind 3; the cards later
        // show these kinds as "personalna" and "rzeczowa".
        run("INSERT INTO Sygnatury (Id, Nazwa, Symbol, IndRodzajSygnatury) VALUES (1, 'Sprawy osobowe', 'A', 1)");
        run("INSERT INTO Sygnatury (Id, Nazwa, Symbol, IndRodzajSygnatury) VALUES (2, 'Sprawy rzeczowe', 'B', 3)");
        // Three letters of the new book, each first of its own thread (IndPierwsza equal to Id,
        // NrWatku 1 to 3), so the next thread drawn is 4; Id 1 is incoming (type 0) and Id 2
        // outgoing (type 1), both 2008 and signature 1 with numbers 1 and 2; IndOdpNa -1 means no
        // answered letter.
        run("INSERT INTO KsiazkaKancelaryjna2 (Id, Rok, IndSygnatura, Numer, IndTypKoresp, NrWatku, LpWatku, IndPierwsza, "
            "IndOdpNa, Poziom, AdresatNadawca) VALUES (1, 2008, 1, 1, 0, 1, 1, 1, -1, 0, 'Kuria')");
        run("INSERT INTO KsiazkaKancelaryjna2 (Id, Rok, IndSygnatura, Numer, IndTypKoresp, NrWatku, LpWatku, IndPierwsza, "
            "IndOdpNa, Poziom, AdresatNadawca) VALUES (2, 2008, 1, 2, 1, 2, 1, 2, -1, 0, 'Parafia')");
        run("INSERT INTO KsiazkaKancelaryjna2 (Id, Rok, IndSygnatura, Numer, IndTypKoresp, NrWatku, LpWatku, IndPierwsza, "
            "IndOdpNa, Poziom, AdresatNadawca) VALUES (3, 2009, 1, 1, 0, 3, 1, 3, -1, 0, 'Parafia')");
        // The Id generator is set past the seeded rows, so Ids the program draws are above 100,
        // which several tests check.
        run("SET GENERATOR GEN_KSIAZKAKANCELARYJNA2 TO 100");
        // The old book: two institutions and three letters of 2010.
        run("INSERT INTO Instytucje (Id, Nazwa, Skrot, Adres1, Adres2) VALUES (1, 'Instytut Biblijny', 'IB', 'ul. Biblijna 1', "
            "'00-001 Warszawa')");
        // The doubled quote is SQL escaping: the stored name and short name carry a single
        // apostrophe, O'Connor.
        run("INSERT INTO Instytucje (Id, Nazwa, Skrot, Adres1, Adres2) VALUES (2, 'Kuria O''Connor', 'O''Connor', "
            "'ul. Irlandzka 2', '00-002 Kraków')");
        // Old-book letters: Ids 1 and 2 are 2010, signature 1, numbers 1 and 2, both from the same
        // parish with different addresses and dates; Id 3 is 2010, signature 2, number 1; so the
        // next numbers in 2010 are 3 for signature 1 and 2 for signature 2.
        run("INSERT INTO KsiazkaKancelaryjna (Id, Rok, IndSygnatura, Numer, OdKogo, Adres1Od, DoKogo, Adres1Do, TrescWy, "
            "DataModyfikacji) VALUES (1, 2010, 1, 1, 'Parafia św. Anny', 'ul. Stara 5', 'Biskup', 'pl. Katedralny 1', "
            "'odpowiedź', '2010-01-01 10:00:00')");
        run("INSERT INTO KsiazkaKancelaryjna (Id, Rok, IndSygnatura, Numer, OdKogo, Adres1Od, DataModyfikacji) "
            "VALUES (2, 2010, 1, 2, 'Parafia św. Anny', 'ul. Nowa 7', '2010-02-01 10:00:00')");
        run("INSERT INTO KsiazkaKancelaryjna (Id, Rok, IndSygnatura, Numer, OdKogo, DataModyfikacji) "
            "VALUES (3, 2010, 2, 1, 'IB', '2010-03-01 10:00:00')");
        run("SET GENERATOR GEN_KSIAZKAKANCELARYJNA TO 100");
        // Committed so that other(), the panels' queries and the later workstation checks all see
        // the seed.
        m_dane->commit(true);
    }

    void init()
    {
        // The message script is created before the window, so any box shown while the program is
        // being built is scripted too.
        m_msgs = std::make_unique<ScriptedMessages>();
        m_msgs->setDefaultAnswer(Msg::Yes);
        InputGuard::reset();
        m_app = std::make_unique<data::AppSettings>(*m_settings);
        m_services = std::make_unique<test::TestShellServices>(*m_dane, *m_app, m_home.path() + QLatin1Char('/'));
        m_win = std::make_unique<shell::TMain>(*m_services);
        m_win->permissions().setUser(0);
        m_win->permissions().apply(std::nullopt);
        m_win->commands().setLoggedIn(true);
        // installFeatures registers the program's features through this context, including the
        // actions such as ActKsiazkaKancelaryjna2 and ActDodaj that the tests run.
        shell::ProgramContext context{*m_dane, *m_app, *m_win, m_win->commands(), m_win->modules(), m_win->editors()};
        shell::installFeatures(context);
        m_win->resize(1000, 650);
        m_win->show();
        // Tests type into the window and move focus, which needs it to be shown on screen first.
        QVERIFY(QTest::qWaitForWindowExposed(m_win.get()));
    }

    // The window goes first, then what it was built on, in reverse order of init.
    void cleanup()
    {
        m_win.reset();
        m_services.reset();
        m_app.reset();
        m_msgs.reset();
        // Work a test left uncommitted, such as a cancelled insert, is rolled back so the next
        // test starts from committed data only.
        if (m_dane->transaction().isActive())
            m_dane->rollback(true);
    }

    // ---- marking

    void marking_data()
    {
        // Every row marks the same values: year 2008, number 15, signature name "Sprawy osobowe",
        // matter S-7 and file number AK/1; only the pattern and the symbol vary.
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("expected");
        QTest::newRow("default") << "[Rok]/[Sygnatura (symbol)]/[Numer]"
                                 << "A"
                                 << "2008/A/15";
        // An empty symbol leaves nothing between the slashes: 2008//15.
        QTest::newRow("no signature") << "[Rok]/[Sygnatura (symbol)]/[Numer]"
                                      << ""
                                      << "2008//15";
        QTest::newRow("case ignored") << "[rok]-[NUMER]"
                                      << "A"
                                      << "2008-15";
        // Each token is replaced once: the second [Rok] stays as written.
        QTest::newRow("first occurrence only") << "[Rok]/[Rok]"
                                               << "A"
                                               << "2008/[Rok]";
        QTest::newRow("name and text") << "KK [Sygnatura (nazwa)] nr [Numer]"
                                       << "A"
                                       << "KK Sprawy osobowe nr 15";
        QTest::newRow("matter, short spelling") << "[Numer sprawy]"
                                                << "A"
                                                << "S-7";
        // Both the long matter token and the file-number token are recognised: S-7|AK/1.
        QTest::newRow("matter, options spelling") << "[Numer sprawy/wątku]|[Numer akt]"
                                                  << "A"
                                                  << "S-7|AK/1";
        // The two matter spellings count as one token, so once the long one is replaced the short
        // one stays literal.
        QTest::newRow("one matter token") << "[Numer sprawy/wątku]-[Numer sprawy]"
                                          << "A"
                                          << "S-7-[Numer sprawy]";
        // Tokens are found wherever they stand: the number before the year still gives 15/2008.
        QTest::newRow("order: year before a number holding a token") << "[Numer]/[Rok]"
                                                                     << "A"
                                                                     << "15/2008";
    }
    void marking()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, symbol);
        QFETCH(QString, expected);
        // The values go in the order year, number, signature name, symbol, matter and file number,
        // as the expected markings show.
        book::MarkingValues v{QStringLiteral("2008"), QStringLiteral("15"),  QStringLiteral("Sprawy osobowe"), symbol,
                              QStringLiteral("S-7"),  QStringLiteral("AK/1")};
        QCOMPARE(book::marking(pattern, v), expected);
    }

    // Metryka and Watek of the entry dataset, for every record.
    void calculatedFields()
    {
        // The dataset is closed first, so the record is opened afresh rather than from a state an
        // earlier test left.
        DataSet* ds = m_dane->dataSet(book::NewTable);
        ds->close();
        QVERIFY(m_dane->locateAndOpenRecord(ds, 2, true));
        // Letter 2 is 2008, thread 2, position 1, so Metryka reads year/thread/position: 2008/2/1.
        QCOMPARE(ds->fieldByName(QStringLiteral("Metryka"))->asString(), QStringLiteral("2008/2/1"));
        // For letter 2 the year 2008, symbol A of signature 1 and the value 2 give 2008/A/2; that
        // letter has both Numer and NrWatku equal to 2.
        QCOMPARE(ds->fieldByName(QStringLiteral("Watek"))->asString(), QStringLiteral("2008/A/2"));
        // Left closed so the next user of this shared dataset opens it itself.
        ds->close();
    }

    // ---- the panel

    void panelYearAndTabs_data()
    {
        // The condition is compared character for character, double space and trailing space
        // included.
        QTest::addColumn<QString>("year");
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("condition");
        QTest::addColumn<int>("rows");
        // Only seeded letters exist at this point: 2008 has one incoming (Id 1) and one outgoing
        // (Id 2).
        QTest::newRow("2008 incoming") << "2008" << 0 << "T.Rok=2008  AND T.IndTypKoresp = 0 " << 1;
        QTest::newRow("2008 outgoing") << "2008" << 1 << "T.Rok=2008  AND T.IndTypKoresp = 1 " << 1;
        // A value outside the accepted years drops the year from the condition, so both incoming
        // letters, Ids 1 and 3, are listed.
        QTest::newRow("99 is no year") << "99" << 0 << "T.IndTypKoresp = 0 " << 2;
        QTest::newRow("3000 is no year") << "3000" << 0 << "T.IndTypKoresp = 0 " << 2;
        // An empty box also means no year filter: the only outgoing letter, Id 2.
        QTest::newRow("empty") << "" << 1 << "T.IndTypKoresp = 1 " << 1;
    }
    void panelYearAndTabs()
    {
        QFETCH(QString, year);
        QFETCH(int, tab);
        QFETCH(QString, condition);
        QFETCH(int, rows);
        TTabelaKsiag* p = openBook();
        QVERIFY(p);
        // The panel edits its letters with the new-book card.
        QVERIFY(dynamic_cast<TEdytorKsiazkiKanc2*>(p->editor()));
        // An empty item, then 56 years around the default year, which is selected.
        QCOMPARE(p->Rocznik()->count(), 57);
        // The first year item, after the empty one, is five years above the default year.
        QCOMPARE(p->Rocznik()->itemText(1), QString::number(p->defaultYear() + 5));
        QCOMPARE(p->Rocznik()->currentText(), QString::number(p->defaultYear()));
        // The filtered tab is hidden until the display box asks for it.
        QVERIFY(!p->Widok()->isTabVisible(TTabelaKsiag::Filtered));
        // The tab is set before the year, so the Return below reloads with both.
        p->setCurrentTab(tab);
        p->Rocznik()->setEditText(year);
        // Return in the box's line edit takes the typed year and reloads the client query whose
        // record count is read next.
        QTest::keyClick(p->Rocznik()->lineEdit(), Qt::Key_Return);
        QCOMPARE(p->ViewCondition(), condition);
        QCOMPARE(m_dane->clientQuery()->recordCount(), rows);
        // A fifth digit empties the box.
        p->Rocznik()->setEditText(QStringLiteral("20081"));
        QCOMPARE(p->Rocznik()->currentText(), QString());
    }

    void panelFilteredViewAndColumns()
    {
        TTabelaKsiag* p = openBook();
        QVERIFY(p);
        p->Rocznik()->setEditText(QStringLiteral("2008"));
        // Display item 1 shows the filtered tab, moves to it and limits by year only, with no type
        // condition.
        p->Wyswietl()->setCurrentIndex(1);
        QVERIFY(p->Widok()->isTabVisible(TTabelaKsiag::Filtered));
        QCOMPARE(p->currentTab(), int(TTabelaKsiag::Filtered));
        QCOMPARE(p->ViewCondition(), QStringLiteral("T.Rok=2008 "));
        // Back to item 0 the filtered tab is hidden and the incoming tab comes back, holding
        // letter 1 of 2008 only.
        p->Wyswietl()->setCurrentIndex(0);
        QVERIFY(!p->Widok()->isTabVisible(TTabelaKsiag::Filtered));
        QCOMPARE(p->currentTab(), int(TTabelaKsiag::Incoming));
        QCOMPARE(m_dane->clientQuery()->recordCount(), 1);
        // The column picker: checked items are the grid's columns; a click takes one away and back.
        QMenu* menu = p->MenuKolumn();
        // The column picker holds 13 items, one of them named after the Metryka field.
        QCOMPARE(menu->actions().size(), 13);
        QAction* metric = menu->findChild<QAction*>(QStringLiteral("Metryka"));
        QVERIFY(metric);
        // aboutToShow is emitted by hand, so the items' checks are set from the grid's columns
        // before they are read.
        emit menu->aboutToShow();
        const bool had = metric->isChecked();
        // Each trigger toggles the column, so two triggers leave the grid as it was for the tests
        // after.
        metric->trigger();
        QCOMPARE(p->Siatka()->columnOfField(QStringLiteral("Metryka")) >= 0, !had);
        metric->trigger();
        QCOMPARE(p->Siatka()->columnOfField(QStringLiteral("Metryka")) >= 0, had);
    }

    // ---- threads through the running program

    void threadsThroughTheProgram()
    {
        TTabelaKsiag* p = openBook();
        QVERIFY(p);
        // On the outgoing tab the wizard proposes type 1 and, as checked below, starter 0.
        p->setCurrentTab(TTabelaKsiag::Outgoing);
        const int year = p->defaultYear();
        // A new thread, outgoing, to a correspondent whose name has an apostrophe.
        qint64 first = 0;
        addLetter(
            [](TKreatorKoresp* w) {
                QCOMPARE(w->windowTitle(), TKreatorKoresp::Caption);
                QCOMPARE(w->type(), 1);    // the panel's tab
                QCOMPARE(w->starter(), 0); // outgoing: the curia starts
                QVERIFY(!w->isReply());
            },
            [&](TEdytorKsiazkiKanc2* c) {
                DataSet* ds = c->dataSet();
                first = ds->fieldByName(QStringLiteral("Id"))->asInteger();
                // The Id is drawn when the new letter is set up, before saving, and lies above the
                // generator's 100.
                QVERIFY(first > 100); // drawn when the letter was set up
                QCOMPARE(ds->fieldByName(QStringLiteral("IndPierwsza"))->asInteger(), first);
                // Threads 1 to 3 are taken by the seed, so a new thread gets 4 and position 1.
                QCOMPARE(ds->fieldByName(QStringLiteral("NrWatku"))->asInteger(), 4);
                QCOMPARE(ds->fieldByName(QStringLiteral("LpWatku"))->asInteger(), 1);
                QCOMPARE(ds->fieldByName(QStringLiteral("IndTypKoresp"))->asInteger(), 1);
                QCOMPARE(ds->fieldByName(QStringLiteral("Rok"))->asInteger(), year);
                QCOMPARE(c->findChild<QGroupBox*>(QStringLiteral("GrpPismo"))->title(),
                         TEdytorKsiazkiKanc2::OutgoingGroup);
                QCOMPARE(c->findChild<QLabel*>(QStringLiteral("LblKorespondent"))->text(), QStringLiteral("Adresat"));
                // Choosing a signature numbers the letter within its year and signature.
                ds->fieldByName(QStringLiteral("IndSygnatura"))->setAsInteger(1);
                QCOMPARE(ds->fieldByName(QStringLiteral("Numer"))->asInteger(), 1);
                QCOMPARE(ds->fieldByName(QStringLiteral("Oznaczenie"))->asString(), QStringLiteral("%1/A/1").arg(year));
                QCOMPARE(c->findChild<QLineEdit*>(QStringLiteral("RodzajSygnatury"))->text(),
                         QStringLiteral("personalna"));
                // The typed name reaches the record only through correspondentLeft, called here as
                // leaving the box would; the apostrophe then goes through the save and is read
                // back below.
                c->findChild<QComboBox*>(QStringLiteral("Korespondent"))->setEditText(QStringLiteral("O'Brien"));
                c->correspondentLeft();
                ds->fieldByName(QStringLiteral("Adres1"))->setAsString(QStringLiteral("ul. Zielona 1"));
                c->BtnOKClick();
                // If the card stays open, the message texts explain why in the failure output.
                QVERIFY2(!c->isVisible(), qPrintable(m_msgs->texts().join(QLatin1Char('|'))));
            });
        // The card's save was committed, so a separate attachment reads the stored name.
        QCOMPARE(
            other(QStringLiteral("SELECT AdresatNadawca FROM KsiazkaKancelaryjna2 WHERE Id = ?"), {first}).toString(),
            QStringLiteral("O'Brien"));
        // HistoriaKorespondencji is called with the letter's Id and two zeros; its Metryka for the
        // new letter is year/4/1, compared without surrounding blanks.
        QCOMPARE(
            other(QStringLiteral("SELECT Metryka FROM HistoriaKorespondencji(?, 0, 0)"), {first}).toString().trimmed(),
            QStringLiteral("%1/4/1").arg(year));

        // The answer, incoming: thread, level, position and the copied correspondent and address.
        qint64 reply = 0;
        addLetter(
            [&](TKreatorKoresp* w) {
                // Reply mode plus the incoming radio make an incoming answer; setAnswered returns
                // true once letter first is found and copies its correspondent into the wizard.
                w->setReply(true);
                w->findChild<QRadioButton*>(QStringLiteral("RbPrzychodzaca"))->click();
                QVERIFY(w->setAnswered(first));
                QCOMPARE(w->findChild<QLineEdit*>(QStringLiteral("AdresatNadawca"))->text(), QStringLiteral("O'Brien"));
            },
            [&](TEdytorKsiazkiKanc2* c) {
                DataSet* ds = c->dataSet();
                reply = ds->fieldByName(QStringLiteral("Id"))->asInteger();
                QCOMPARE(ds->fieldByName(QStringLiteral("IndOdpNa"))->asInteger(), first);
                QCOMPARE(ds->fieldByName(QStringLiteral("IndPierwsza"))->asInteger(), first);
                QCOMPARE(ds->fieldByName(QStringLiteral("NrWatku"))->asInteger(), 4);
                QCOMPARE(ds->fieldByName(QStringLiteral("LpWatku"))->asInteger(), 2);
                // The answer sits one level below the first letter, at position 2 of thread 4, and
                // is marked as an answer with "T".
                QCOMPARE(ds->fieldByName(QStringLiteral("Poziom"))->asInteger(), 1);
                QCOMPARE(ds->fieldByName(QStringLiteral("Odpowiedz"))->asString(), QStringLiteral("T"));
                QCOMPARE(ds->fieldByName(QStringLiteral("AdresatNadawca"))->asString(), QStringLiteral("O'Brien"));
                QCOMPARE(ds->fieldByName(QStringLiteral("Adres1"))->asString(), QStringLiteral("ul. Zielona 1"));
                // The answered letter's number and signature are kept (copy settings on).
                QCOMPARE(ds->fieldByName(QStringLiteral("Numer"))->asInteger(), 1);
                QVERIFY(!c->numberIsCounted());
                QCOMPARE(ds->fieldByName(QStringLiteral("IndTypKoresp"))->asInteger(), 0);
                // The answered letter is shown by its marking, year/A/1, followed by " (1)".
                QCOMPARE(c->findChild<QLineEdit*>(QStringLiteral("OdpowiedzNa"))->text(),
                         QStringLiteral("%1/A/1 (1)").arg(year));
                // Unchecked because IndPierwsza names the first letter, not this one.
                QVERIFY(!c->findChild<QCheckBox*>(QStringLiteral("PierwszaWWatku"))->isChecked());
                c->BtnOKClick();
                QVERIFY2(!c->isVisible(), qPrintable(m_msgs->texts().join(QLatin1Char('|'))));
            });
        // Ids are drawn in increasing order, so the later letter has the larger Id.
        QVERIFY(reply > first);
        // The wizard's type choice moved the panel to the incoming tab.
        QCOMPARE(p->currentTab(), int(TTabelaKsiag::Incoming));

        // The first letter's card: its history lists the thread in order, the first reply is linked.
        p->setCurrentTab(TTabelaKsiag::Outgoing);
        QVERIFY(m_dane->clientQuery()->locate(QStringLiteral("Id"), first));
        bool seen = false;
        onModal<TEdytorKsiazkiKanc2>([&](TEdytorKsiazkiKanc2* c) {
            seen = true;
            controls::TDBAdvGrid* history = c->findChild<controls::TDBAdvGrid*>(QStringLiteral("SiatkaHistorii"));
            // Two rows, the first letter before its answer; column 1 reads "Tak" for the first
            // letter and "Nie" for the answer.
            QCOMPARE(history->model()->rowCount(), 2);
            QCOMPARE(history->idAt(0), first);
            QCOMPARE(history->cellText(0, 1), QStringLiteral("Tak"));
            QCOMPARE(history->idAt(1), reply);
            QCOMPARE(history->cellText(1, 1), QStringLiteral("Nie"));
            // The shown letter is bold; the outgoing first letter has the full green tint.
            QVERIFY(history->model()->index(0, 0).data(Qt::FontRole).value<QFont>().bold());
            QCOMPARE(history->cellText(0, 6), QStringLiteral("wychodząca"));
            QCOMPARE(history->model()->index(0, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(0xAF, 0xFF, 0xA4));
            // The card links the first answer to the shown letter.
            QCOMPARE(c->firstReplyId(), reply);
            QVERIFY(c->findChild<QCheckBox*>(QStringLiteral("PierwszaWWatku"))->isChecked());
            // A letter without an answered one has nothing to preview.
            m_msgs->clear();
            // Letter first answers nothing, so the preview only shows this message.
            c->BtnPodgladOdpNaClick();
            QCOMPARE(m_msgs->texts(),
                     QStringList{QStringLiteral("Nie istnieje powiązanie między pismami korespondencji")});
            // Names of every field the card reports as changed; opening and previewing must mark
            // none, so Cancel has nothing to discard.
            QStringList changed;
            for (int i = 0; i < c->dataSet()->fieldCount(); ++i)
                if (c->FieldChanged(c->dataSet()->field(i)->name()))
                    changed << c->dataSet()->field(i)->name();
            QVERIFY2(changed.isEmpty(), qPrintable(changed.join(QLatin1Char(','))));
            c->BtnCancelClick();
        });
        m_win->runAction(QStringLiteral("ActEdytuj"));
        QVERIFY(seen);

        // Deleting the first letter leaves its answer pointing nowhere (-1).
        QCOMPARE(p->currentId(), first);
        // The closed card's control keeps the focus on the offscreen platform; the grid takes it back.
        m_win->activateWindow();
        p->Siatka()->setFocus();
        // Focus left in another window is cleared, so the delete action works on the panel's grid.
        if (QWidget* focus = QApplication::focusWidget(); focus && focus->window() != m_win.get())
            focus->clearFocus();
        m_msgs->clear();
        // The queued Yes answers the deletion question.
        m_msgs->queue(Msg::Yes);
        m_win->runAction(QStringLiteral("ActUsun"));
        QVERIFY2(other(QStringLiteral("SELECT COUNT(*) FROM KsiazkaKancelaryjna2 WHERE Id = ?"), {first}).toInt() == 0,
                 qPrintable(m_msgs->texts().join(QLatin1Char('|'))));
        // The answer survives the deletion with both links set to -1, the value the seed uses for
        // no letter.
        QCOMPARE(other(QStringLiteral("SELECT IndOdpNa FROM KsiazkaKancelaryjna2 WHERE Id = ?"), {reply}).toInt(), -1);
        QCOMPARE(other(QStringLiteral("SELECT IndPierwsza FROM KsiazkaKancelaryjna2 WHERE Id = ?"), {reply}).toInt(),
                 -1);
    }

    // A stored letter keeps its type whatever tab is open; its number stays when nothing changed.
    void storedLetterKeepsItsType()
    {
        TTabelaKsiag* p = openBook();
        QVERIFY(p);
        // Year 2008, outgoing tab, then the filtered tab: neither the tab nor the filter is
        // incoming, yet letter 1 is incoming.
        p->Rocznik()->setEditText(QStringLiteral("2008"));
        p->setCurrentTab(TTabelaKsiag::Outgoing);
        p->Wyswietl()->setCurrentIndex(1); // the filtered tab (index 2) is no type either
        m_dane->clientQuery()->close();
        DataSet* ds = m_dane->dataSet(book::NewTable);
        ds->close();
        // Letter 1 is opened for editing in the entry dataset and the panel's card is shown
        // directly with execModal rather than through the action.
        QVERIFY(m_dane->openRecordForEdit(ds, 1));
        auto* card = dynamic_cast<TEdytorKsiazkiKanc2*>(p->editor());
        bool seen = false;
        onModal<TEdytorKsiazkiKanc2>([&](TEdytorKsiazkiKanc2* c) {
            seen = true;
            // The stored type 0 and number 1 are shown, and the group title is the incoming one,
            // whatever tab is open.
            QCOMPARE(c->dataSet()->fieldByName(QStringLiteral("IndTypKoresp"))->asInteger(), 0);
            QCOMPARE(c->dataSet()->fieldByName(QStringLiteral("Numer"))->asInteger(), 1);
            QCOMPARE(c->findChild<QGroupBox*>(QStringLiteral("GrpPismo"))->title(), TEdytorKsiazkiKanc2::IncomingGroup);
            c->BtnOKClick();
        });
        card->execModal();
        QVERIFY(seen);
        // OK with no changes stores type 0 again.
        QCOMPARE(other(QStringLiteral("SELECT IndTypKoresp FROM KsiazkaKancelaryjna2 WHERE Id = 1")).toInt(), 0);
    }

    // Numbers within year and signature, or within the year only.
    void numberingBySignature_data()
    {
        // With the shared setting on, numbers run within year and signature; off, within the year
        // only.
        QTest::addColumn<bool>("bySignature");
        QTest::addColumn<int>("signature");
        QTest::addColumn<int>("expected");
        // Signature 1 of 2008 holds numbers 1 and 2, so 3; signature 2 has no 2008 letter, so 1;
        // by year only, 2008's highest number is 2, so 3.
        QTest::newRow("own signature") << true << 1 << 3;
        QTest::newRow("other signature starts at 1") << true << 2 << 1;
        QTest::newRow("year only") << false << 2 << 3;
    }
    void numberingBySignature()
    {
        QFETCH(bool, bySignature);
        QFETCH(int, signature);
        QFETCH(int, expected);
        // The shared settings are read through the program's database; the value is written for
        // all users.
        m_app->connectShared(m_dane->database(), 0);
        QVERIFY(
            m_app->writeShared(QStringLiteral("SelfNrBySignature"), data::SharedScope::AllUsers, bySignature ? 1 : 0));
        // A card built directly, without the main window, with no permissions and the test's app
        // settings.
        TEdytorKsiazkiKanc2 card({m_dane.get(), nullptr, nullptr}, m_app.get());
        DataSet* ds = m_dane->dataSet(book::NewTable);
        ds->close();
        m_dane->locateAndOpenRecord(ds, 0);
        ds->insert();
        card.setDataSet(ds);
        // The fields are the same as in wizardFailureLeavesANewThread, where the first asks for a
        // reply, the second gives the type and the last names the answered letter; here no reply
        // is asked for.
        card.setUpNewEntry({false, 0, 1, 0});
        ds->fieldByName(QStringLiteral("Rok"))->setAsInteger(2008);
        ds->fieldByName(QStringLiteral("IndSygnatura"))->setAsInteger(signature);
        // The number is counted when year and signature are set after setup.
        QCOMPARE(ds->fieldByName(QStringLiteral("Numer"))->asInteger(), expected);
        QVERIFY(card.numberIsCounted());
        // The insert is cancelled, and the setting is put back on and committed, so later tests
        // number within year and signature.
        ds->cancel();
        ds->close();
        m_app->writeShared(QStringLiteral("SelfNrBySignature"), data::SharedScope::AllUsers, 1);
        m_dane->commit(true);
    }

    // A reply to a letter that is gone: told, logged, and the letter stays a clean new thread.
    void wizardFailureLeavesANewThread()
    {
        TEdytorKsiazkiKanc2 card({m_dane.get(), nullptr, nullptr}, m_app.get());
        DataSet* ds = m_dane->dataSet(book::NewTable);
        ds->close();
        m_dane->locateAndOpenRecord(ds, 0);
        ds->insert();
        card.setDataSet(ds);
        m_msgs->clear();
        // A reply to Id 99999 is asked for, which matches no stored letter.
        card.setUpNewEntry({true, 1, 0, 99999});
        QCOMPARE(m_msgs->shown().size(), 1);
        QCOMPARE(m_msgs->shown().first().kind, Msg::Kind::Error);
        QVERIFY(
            m_msgs->texts().first().startsWith(TEdytorKsiazkiKanc2::WizardFailedText.section(QLatin1Char('%'), 0, 0)));
        // After the failure the entry is a new thread: its own Id as first letter, no answered
        // letter, "F", position 1, and the requested type 1 kept.
        const qint64 id = ds->fieldByName(QStringLiteral("Id"))->asInteger();
        QVERIFY(id > 0);
        QCOMPARE(ds->fieldByName(QStringLiteral("IndPierwsza"))->asInteger(), id);
        QCOMPARE(ds->fieldByName(QStringLiteral("IndOdpNa"))->asInteger(), -1);
        QCOMPARE(ds->fieldByName(QStringLiteral("Odpowiedz"))->asString(), QStringLiteral("F"));
        QCOMPARE(ds->fieldByName(QStringLiteral("LpWatku"))->asInteger(), 1);
        QCOMPARE(ds->fieldByName(QStringLiteral("IndTypKoresp"))->asInteger(), 1);
        ds->cancel();
        ds->close();
        // The filter card shows the plain boxes instead of the choice boxes, and the marking is editable.
        card.setCardMode(TFormTemplateMode::FilterMode);
        QVERIFY(card.findChild<QComboBox*>(QStringLiteral("Korespondent"))->isHidden());
        QVERIFY(!card.findChild<QWidget*>(QStringLiteral("AdresatNadawca"))->isHidden());
        QVERIFY(!card.findChild<QLineEdit*>(QStringLiteral("Oznaczenie"))->isReadOnly());
        card.setCardMode(TFormTemplateMode::Normal);
        QVERIFY(!card.findChild<QComboBox*>(QStringLiteral("Korespondent"))->isHidden());
        QVERIFY(card.findChild<QLineEdit*>(QStringLiteral("Oznaczenie"))->isReadOnly());
    }

    // The symbol box chooses the signature (and numbers the letter); adding the correspondent to the
    // institutions needs the dictionary right and a name that is not there yet.
    void symbolAndDictionaryBoxes()
    {
        // User 5 with no rights set, passed to the card so the dictionary button can be checked.
        data::Permissions rights;
        rights.setUser(5);
        TEdytorKsiazkiKanc2 card({m_dane.get(), &rights, nullptr}, m_app.get());
        DataSet* ds = m_dane->dataSet(book::NewTable);
        ds->close();
        m_dane->locateAndOpenRecord(ds, 0);
        ds->insert();
        card.setDataSet(ds);
        card.setUpNewEntry({false, 0, 1, 0});
        ds->fieldByName(QStringLiteral("Rok"))->setAsInteger(2008);
        // SymbolSygnExit is called as leaving the box would; symbol B picks signature 2, which has
        // no 2008 letter, so number 1 and marking 2008/B/1.
        card.findChild<QComboBox*>(QStringLiteral("SymbolSygn"))->setEditText(QStringLiteral("B"));
        card.SymbolSygnExit();
        QCOMPARE(ds->fieldByName(QStringLiteral("IndSygnatura"))->asInteger(), 2);
        QCOMPARE(ds->fieldByName(QStringLiteral("Numer"))->asInteger(), 1);
        QCOMPARE(card.findChild<QLineEdit*>(QStringLiteral("RodzajSygnatury"))->text(), QStringLiteral("rzeczowa"));
        QCOMPARE(ds->fieldByName(QStringLiteral("Oznaczenie"))->asString(), QStringLiteral("2008/B/1"));

        m_msgs->clear();
        card.findChild<QComboBox*>(QStringLiteral("Korespondent"))->setEditText(QStringLiteral("O'Connor"));
        // Without the dictionary right the button only says it is denied.
        card.BtnDodajDoSlownikaClick();
        QCOMPARE(m_msgs->texts(), QStringList{TEdytorKsiazkiKanc2::DeniedText});
        // With the right, the name is refused because the seeded institution 2 already has
        // O'Connor as its short name; the typed name still sits in the record.
        rights.set(data::Flag::Slowniki, true);
        m_msgs->clear();
        card.BtnDodajDoSlownikaClick();
        QCOMPARE(m_msgs->texts(), QStringList{TEdytorKsiazkiKanc2::EntryExistsText});
        QCOMPARE(ds->fieldByName(QStringLiteral("AdresatNadawca"))->asString(), QStringLiteral("O'Connor"));
        ds->cancel();
        ds->close();
    }

    // ---- the old book

    // A save the database refuses lets go of the numbering at once: other workstations number their
    // letters while this card stays open with the user's values.
    void failedSaveReleasesTheNumbering()
    {
        // DDL runs on the second attachment in a transaction of its own and is committed at once.
        auto ddl = [this](const QString& sql) {
            fb::Transaction tr(m_db->attachment());
            tr.start();
            fb::executeImmediate(m_db->attachment(), tr, sql);
            tr.commit();
        };
        ddl(QStringLiteral("CREATE EXCEPTION E_ODMOWA 'Pismo odrzucone'"));
        // The trigger refuses every insert whose correspondent is 'Odmowa', so the card's save
        // fails in the database.
        ddl(QStringLiteral("CREATE TRIGGER T_ODMOWA FOR KsiazkaKancelaryjna2 BEFORE INSERT AS BEGIN "
                           "IF (NEW.AdresatNadawca = 'Odmowa') THEN EXCEPTION E_ODMOWA; END"));
        QVERIFY(openBook());
        bool lockFree = false;
        addLetter([](TKreatorKoresp*) {},
                  [&](TEdytorKsiazkiKanc2* c) {
                      c->dataSet()->fieldByName(QStringLiteral("IndSygnatura"))->setAsInteger(1);
                      c->findChild<QComboBox*>(QStringLiteral("Korespondent"))->setEditText(QStringLiteral("Odmowa"));
                      c->correspondentLeft();
                      // The refused save leaves the card open with the user's values.
                      c->BtnOKClick();
                      QVERIFY(c->isVisible());
                      QCOMPARE(c->dataSet()->fieldByName(QStringLiteral("AdresatNadawca"))->asString(),
                               QStringLiteral("Odmowa"));
                      // Another workstation numbers its letter now.
                      fb::Transaction tr(m_db->attachment());
                      tr.start();
                      try {
                          fb::scalar(m_db->attachment(), tr,
                                     QStringLiteral("SELECT Wartosc FROM Setup WHERE Id = 3 WITH LOCK"));
                          lockFree = true;
                      } catch (const fb::Error& e) {
                          QVERIFY2(e.lockConflict(), qPrintable(e.message()));
                      }
                      // Rolled back so the check itself holds no lock.
                      tr.rollback();
                      c->BtnCancelClick();
                  });
        QVERIFY(lockFree);
        // Nothing was stored under the refused name.
        QCOMPARE(
            other(QStringLiteral("SELECT COUNT(*) FROM KsiazkaKancelaryjna2 WHERE AdresatNadawca = 'Odmowa'")).toInt(),
            0);
        // Trigger and exception are dropped so later tests can insert freely.
        ddl(QStringLiteral("DROP TRIGGER T_ODMOWA"));
        ddl(QStringLiteral("DROP EXCEPTION E_ODMOWA"));
    }

    // The number shown was counted for the year the letter had when it was set up; a year changed
    // since moves it, and the message says so rather than blaming another workstation.
    void changedYearIsToldAsSuch()
    {
        TTabelaKsiag* p = openBook();
        QVERIFY(p);
        // The default year is the one the letter has when the card sets it up.
        const int year = p->defaultYear();
        qint64 proposed = 0;
        int target = 0;
        qint64 expected = 0;
        m_msgs->clear();
        addLetter([](TKreatorKoresp*) {},
                  [&](TEdytorKsiazkiKanc2* c) {
                      DataSet* ds = c->dataSet();
                      ds->fieldByName(QStringLiteral("IndSygnatura"))->setAsInteger(1);
                      // The number proposed for the default year and signature 1.
                      proposed = ds->fieldByName(QStringLiteral("Numer"))->asInteger();
                      // A year whose next number differs from the one proposed.
                      target = proposed == 1 ? 2008 : 1999;
                      expected = other(QStringLiteral("SELECT COALESCE(MAX(Numer), 0) + 1 FROM KsiazkaKancelaryjna2 "
                                                      "WHERE Rok = ? AND IndSygnatura = 1"),
                                       {target})
                                     .toLongLong();
                      QVERIFY(expected != proposed);
                      ds->fieldByName(QStringLiteral("Rok"))->setAsInteger(target);
                      // Changing the year does not recount on the card; the number moves only on
                      // saving.
                      QCOMPARE(ds->fieldByName(QStringLiteral("Numer"))->asInteger(), proposed); // kept until saved
                      c->findChild<QComboBox*>(QStringLiteral("Korespondent"))->setEditText(QStringLiteral("Parafia"));
                      c->correspondentLeft();
                      c->BtnOKClick();
                      QVERIFY2(!c->isVisible(), qPrintable(m_msgs->texts().join(QLatin1Char('|'))));
                  });
        // The only message of the test names both years, the old and new numbers and the new
        // marking target/A/expected; the clear before addLetter keeps earlier texts out.
        QCOMPARE(m_msgs->texts(),
                 QStringList{TEdytorKsiazkiKanc2::YearChangedText.arg(QString::number(year), QString::number(target))
                                 .arg(proposed)
                                 .arg(expected)
                                 .arg(QStringLiteral("%1/A/%2").arg(target).arg(expected))});
    }

    void oldBookThroughTheProgram()
    {
        // The old book has its own panel and card classes, and its year box holds 52 items.
        m_win->runAction(QStringLiteral("ActKsiazkaKancelaryjna"));
        auto* p = qobject_cast<TTabelaSKsiag*>(m_win->currentPanel());
        QVERIFY(p);
        QVERIFY(dynamic_cast<TEdytorKsiazkiKanc*>(p->editor()));
        QCOMPARE(p->Rocznik()->count(), 52);
        p->Rocznik()->setEditText(QStringLiteral("2010"));
        // Year 2010 lists the three seeded old-book letters.
        QCOMPARE(m_dane->clientQuery()->recordCount(), 3);
        // The previous-letter pick offers this book's letters without the letter itself.
        const QString pick = browse::TLocate::kindQuery(browse::TLocate::OldChanceryBook, true, 3);
        QVERIFY(pick.contains(QStringLiteral("FROM KsiazkaKancelaryjna T ")) &&
                pick.contains(QStringLiteral("T.Id <> 3")));
        {
            fb::Statement st(m_dane->database(), m_dane->transaction(), pick);
            st.open();
            QStringList names;
            while (st.fetch())
                names << st.value(QStringLiteral("Oznaczenie")).toString();
            // Letter 3 is excluded and letters 2 and 1 come in that order; this book's marking
            // carries the signature's name.
            QCOMPARE(names,
                     (QStringList{QStringLiteral("2010/Sprawy osobowe/2"), QStringLiteral("2010/Sprawy osobowe/1")}));
        }

        qint64 id = 0;
        bool seen = false;
        onModal<TEdytorKsiazkiKanc>([&](TEdytorKsiazkiKanc* c) {
            seen = true;
            DataSet* ds = c->dataSet();
            // The recent correspondents keep their places: institutions 1-10, senders 11-20, addressees 21-30.
            const QStringList recent = c->recentList();
            // The list has RecentPlaces + 1 entries; places 1-3 are the institutions' short names
            // O'Connor and IB, then an empty place.
            QCOMPARE(recent.size(), TEdytorKsiazkiKanc::RecentPlaces + 1);
            QCOMPARE(recent.mid(1, 3), (QStringList{QStringLiteral("O'Connor"), QStringLiteral("IB"), QString()}));
            QCOMPARE(recent.at(11), QStringLiteral("Parafia św. Anny"));
            // Letter 3's sender "IB" is an institution, so place 12 stays empty.
            QCOMPARE(recent.at(12), QString()); // "IB" is a new institution: its place is among them
            QCOMPARE(recent.at(21), QStringLiteral("Biskup"));
            for (const char* b : {"BtnAdresParafiiOd", "BtnAdresParafiiPolskichDo"})
                QVERIFY(!c->findChild<QPushButton*>(QString::fromLatin1(b))->isEnabled());
            // Numbered within year and signature once both are given.
            ds->fieldByName(QStringLiteral("Rok"))->setAsInteger(2010);
            ds->fieldByName(QStringLiteral("IndSygnatura"))->setAsInteger(1);
            // 2010 with signature 1 already holds numbers 1 and 2, so the new letter gets 3.
            QCOMPARE(ds->fieldByName(QStringLiteral("Numer"))->asInteger(), 3);
            QVERIFY(c->numberIsCounted());
            // A sender of place 11-20 brings the address of his latest letter; an institution its own.
            auto* from = c->findChild<QComboBox*>(QStringLiteral("OdKogoCombo"));
            // The parish sent letters 1 and 2; its address comes from letter 2 (ul. Nowa 7), not
            // letter 1 (ul. Stara 5).
            c->correspondentChosen(TEdytorKsiazkiKanc::Incoming, QStringLiteral("Parafia św. Anny"));
            QCOMPARE(ds->fieldByName(QStringLiteral("Adres1Od"))->asString(), QStringLiteral("ul. Nowa 7"));
            // An institution brings its stored address, that of institution 2.
            c->correspondentChosen(TEdytorKsiazkiKanc::Outgoing, QStringLiteral("O'Connor"));
            QCOMPARE(ds->fieldByName(QStringLiteral("DoKogo"))->asString(), QStringLiteral("O'Connor"));
            QCOMPARE(ds->fieldByName(QStringLiteral("Adres1Do"))->asString(), QStringLiteral("ul. Irlandzka 2"));
            // A name not in the list keeps the address.
            from->setEditText(QStringLiteral("O'Brien"));
            c->correspondentLeft(TEdytorKsiazkiKanc::Incoming);
            QCOMPARE(ds->fieldByName(QStringLiteral("OdKogo"))->asString(), QStringLiteral("O'Brien"));
            QCOMPARE(ds->fieldByName(QStringLiteral("Adres1Od"))->asString(), QStringLiteral("ul. Nowa 7"));
            // Both annotation memos edit the annotations, not the outgoing text.
            auto* notes = c->findChild<controls::TDBMemo*>(QStringLiteral("AdnotacjePrzy"));
            QCOMPARE(notes->dataField(), QStringLiteral("Adnotacje"));
            QCOMPARE(c->findChild<controls::TDBMemo*>(QStringLiteral("AdnotacjeWy"))->dataField(),
                     QStringLiteral("Adnotacje"));
            ds->fieldByName(QStringLiteral("Adnotacje"))->setAsString(QStringLiteral("do wiadomości"));
            // Sets letter 1 as the previous letter, stored as IndPoprzedniej 1.
            c->setPrevious(1, QStringLiteral("2010/Sprawy osobowe/1"));
            c->BtnOKClick();
            QVERIFY2(!c->isVisible(), qPrintable(m_msgs->texts().join(QLatin1Char('|'))));
        });
        m_win->runAction(QStringLiteral("ActDodaj"));
        QVERIFY(seen);
        // The new letter has the highest Id, drawn above the generator's 100.
        id = other(QStringLiteral("SELECT MAX(Id) FROM KsiazkaKancelaryjna")).toLongLong();
        QVERIFY(id > 100);
        QCOMPARE(other(QStringLiteral("SELECT Adnotacje FROM KsiazkaKancelaryjna WHERE Id = ?"), {id}).toString(),
                 QStringLiteral("do wiadomości"));
        // Writing the annotation left the outgoing text empty.
        QVERIFY(other(QStringLiteral("SELECT TrescWy FROM KsiazkaKancelaryjna WHERE Id = ?"), {id}).isNull());
        QCOMPARE(other(QStringLiteral("SELECT Numer FROM KsiazkaKancelaryjna WHERE Id = ?"), {id}).toInt(), 3);
        QCOMPARE(other(QStringLiteral("SELECT OdKogo FROM KsiazkaKancelaryjna WHERE Id = ?"), {id}).toString(),
                 QStringLiteral("O'Brien"));
        QCOMPARE(other(QStringLiteral("SELECT IndPoprzedniej FROM KsiazkaKancelaryjna WHERE Id = ?"), {id}).toInt(), 1);

        // Opened again: the previous letter is shown; another signature renumbers, the first one restores.
        seen = false;
        onModal<TEdytorKsiazkiKanc>([&](TEdytorKsiazkiKanc* c) {
            seen = true;
            DataSet* ds = c->dataSet();
            QCOMPARE(c->findChild<QLineEdit*>(QStringLiteral("PoprzedniaWy"))->text(),
                     QStringLiteral("2010/Sprawy osobowe/1"));
            // Letter 3 holds number 1 of signature 2 in 2010, so signature 2 gives 2; back on
            // signature 1 the letter gets its stored 3 again rather than a fresh 4.
            ds->fieldByName(QStringLiteral("IndSygnatura"))->setAsInteger(2);
            QCOMPARE(ds->fieldByName(QStringLiteral("Numer"))->asInteger(), 2);
            ds->fieldByName(QStringLiteral("IndSygnatura"))->setAsInteger(1);
            QCOMPARE(ds->fieldByName(QStringLiteral("Numer"))->asInteger(), 3);
            // Clearing the previous letter stores -1, checked after saving.
            c->BtnWyczyscPoprzedniaClick();
            c->BtnOKClick();
        });
        // The new letter is made current so ActEdytuj opens it.
        QVERIFY(m_dane->clientQuery()->locate(QStringLiteral("Id"), id));
        m_win->runAction(QStringLiteral("ActEdytuj"));
        QVERIFY(seen);
        QCOMPARE(other(QStringLiteral("SELECT IndPoprzedniej FROM KsiazkaKancelaryjna WHERE Id = ?"), {id}).toInt(),
                 -1);
    }

    // ---- two workstations on the server

    void twoWorkstationsNumberApart()
    {
        const test::ServerConfig server = test::serverConfig();
        if (!server.available()) {
            // Without a server the test is skipped, unless the environment demands the server,
            // when it fails.
            if (test::serverRequired())
                QFAIL("Firebird server required");
            QSKIP("no Firebird server");
        }
        const fb::ConnectionParams params = serverDatabase(server, QStringLiteral("chancery_numbering.fdb"));
        // Two data modules on the same database act as two workstations, each with its own
        // attachment and user.
        data::TDane a;
        data::TDane b;
        for (data::TDane* d : {&a, &b}) {
            d->setConnectionParams(params);
            d->connect(true);
        }
        a.setCurrentUser(1);
        b.setCurrentUser(2);
        {
            fb::Statement st(
                a.database(), a.transaction(),
                QStringLiteral("INSERT INTO Sygnatury (Id, Nazwa, Symbol) VALUES (1, 'Sprawy osobowe', 'A')"));
            st.execute();
            a.commit(true);
        }
        // Cards without app settings or permissions, one for each workstation.
        TEdytorKsiazkiKanc2 cardA({&a, nullptr, nullptr}, nullptr);
        TEdytorKsiazkiKanc2 cardB({&b, nullptr, nullptr}, nullptr);
        // Both open a new letter of the same year and signature: both are offered number 1, thread 1.
        auto open = [](data::TDane& d, TEdytorKsiazkiKanc2& card) {
            DataSet* ds = d.dataSet(book::NewTable);
            d.locateAndOpenRecord(ds, 0);
            ds->insert();
            card.setDataSet(ds);
            card.setUpNewEntry({false, 0, 1, 0});
            ds->fieldByName(QStringLiteral("Rok"))->setAsInteger(2024);
            ds->fieldByName(QStringLiteral("IndSygnatura"))->setAsInteger(1);
            return ds;
        };
        DataSet* dsA = open(a, cardA);
        DataSet* dsB = open(b, cardB);
        for (DataSet* ds : {dsA, dsB}) {
            // Neither has committed, so both are offered number 1 and thread 1.
            QCOMPARE(ds->fieldByName(QStringLiteral("Numer"))->asInteger(), 1);
            QCOMPARE(ds->fieldByName(QStringLiteral("NrWatku"))->asInteger(), 1);
        }
        // Their own Ids differ and each names itself as the first of its thread.
        const qint64 idA = dsA->fieldByName(QStringLiteral("Id"))->asInteger();
        const qint64 idB = dsB->fieldByName(QStringLiteral("Id"))->asInteger();
        // Ids come from a generator, which Firebird increments outside transactions, so the two
        // differ even though neither committed.
        QVERIFY(idA > 0 && idB > 0 && idA != idB);
        QCOMPARE(dsB->fieldByName(QStringLiteral("IndPierwsza"))->asInteger(), idB);

        // A posts first and holds the numbering until it commits: B cannot post meanwhile.
        m_msgs->clear();
        // A's BeforeSave takes the numbering and holds it until A commits; B's BeforeSave
        // meanwhile throws AbortOperation after showing BusyText.
        cardA.BeforeSave();
        dsA->post();
        QVERIFY_THROWS_EXCEPTION(data::AbortOperation, cardB.BeforeSave());
        QCOMPARE(m_msgs->texts(), QStringList{TEdytorKsiazkiKanc2::BusyText});
        a.commit(true);
        // A's commit adds no further message.
        QVERIFY(m_msgs->texts().size() == 1);

        // B posts after A committed: counted again, told, and a thread of its own.
        m_msgs->clear();
        // After A's commit B counts again, from number 1 to 2, and is told with the new marking
        // 2024/A/2.
        cardB.BeforeSave();
        dsB->post();
        b.commit(true);
        QCOMPARE(m_msgs->texts(),
                 QStringList{TEdytorKsiazkiKanc2::NumberChangedText.arg(1).arg(2).arg(QStringLiteral("2024/A/2"))});
        // A new transaction on A's attachment sees both commits: two numbers, two threads, each
        // letter first of its own.
        fb::Transaction tr(a.database());
        QCOMPARE(fb::scalar(a.database(), tr, QStringLiteral("SELECT COUNT(DISTINCT Numer) FROM KsiazkaKancelaryjna2"))
                     .toInt(),
                 2);
        QCOMPARE(
            fb::scalar(a.database(), tr, QStringLiteral("SELECT COUNT(DISTINCT NrWatku) FROM KsiazkaKancelaryjna2"))
                .toInt(),
            2);
        QCOMPARE(fb::scalar(a.database(), tr,
                            QStringLiteral("SELECT COUNT(*) FROM KsiazkaKancelaryjna2 WHERE IndPierwsza = Id"))
                     .toInt(),
                 2);
        QCOMPARE(fb::scalar(a.database(), tr,
                            QStringLiteral("SELECT Oznaczenie FROM KsiazkaKancelaryjna2 WHERE Id = ?"), {idB})
                     .toString(),
                 QStringLiteral("2024/A/2"));
        tr.commit();
    }
};

// QTEST_MAIN creates the application and runs the private slots in declaration order; the moc
// include is needed because the Q_OBJECT class is declared in this file.
QTEST_MAIN(TestChanceryBook)
#include "tst_chancerybook.moc"
