/*
 * Widget-level tests drive the community and family cards of the running program against a test
 * register database. initTestCase seeds houses, communities, persons, three community rows and two
 * families once. Each test starts the program afresh in init and stops it in cleanup. Cards are
 * opened either through the main window's actions, with the modal card handled by a callback
 * registered beforehand with onModal, or built directly on a data set and run with execModal.
 * Message boxes are answered from a queue on m_msgs and recorded there, database state is read
 * back with other, and the program's statements are checked in ProgramLog.
 */
#include "browse/browsegrid.h"
#include "browse/tlocate.h"
#include "browse/ttabelaglowna.h"
#include "controls/dbcontrols.h"
#include "controls/tdbadvgrid.h"
#include "controls/tdbcomboposition.h"
#include "dataset/dataset.h"
#include "editors/common/tformtemplate.h"
#include "editors/community/tedytorwspolnot.h"
#include "editors/family/tedytorrodziny.h"
#include "fb/usertext.h"
#include "fb/statement.h"
#include "fb/transaction.h"
#include "platform/clock.h"
#include "platform/inifile.h"
#include "platform/inputguard.h"
#include "platform/messages.h"
#include "platform/programlog.h"
#include "platform/settings.h"
#include "register/lookupservice.h"
#include "register/tdane.h"
#include "settings/appsettings.h"
#include "shell/conflictboxes.h"
#include "shell/programcontext.h"
#include "shell/tmain.h"
#include "support/cardfixture.h"
#include "support/schemadb.h"
#include "support/testshellservices.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace valdrin;
using test::onModal;
using namespace valdrin::editors;
using data::DataSet;

// Slots run in declaration order against one seeded database, so several tests restore the rows
// they change, or reset the rows they rely on at their start.
class TestCards : public test::CardFixture {
    Q_OBJECT

    // Rows of `table` (aliased T) a condition selects, its values bound.
    int countWhere(const QString& table, const data::SqlCondition& where)
    {
        // Values are collected in the order of where.params, which has to match the order of the
        // '?' marks in where.sql.
        QVariantList values;
        for (const auto& p : where.params)
            values << p.value;
        // The alias T matches the column prefix that the conditions use, as in T.Nazwisko.
        return other(QStringLiteral("SELECT COUNT(*) FROM %1 T WHERE %2").arg(table, where.sql), values).toInt();
    }

    // Returns null when the action leaves a current panel of another type, which the callers catch
    // with QVERIFY.
    browse::TTabelaGlowna* open(const QString& action)
    {
        m_win->runAction(action);
        return qobject_cast<browse::TTabelaGlowna*>(m_win->currentPanel());
    }

private slots:
    // Seeds the data once for the whole class. House 1 alone gets an address and country 7, both
    // persons belong to house 1 and community 1, and family 2's name is written with a doubled
    // quote so that it is stored as O'Brien.
    void initTestCase()
    {
        QVERIFY(openRegister());
        run("INSERT INTO DomyZakonne (Id, Nazwa, Archiwum, Adres1, IndKraj) VALUES (1, 'Dom A', 'F', 'ul. Długa 1', 7)");
        run("INSERT INTO DomyZakonne (Id, Nazwa, Archiwum) VALUES (2, 'Dom B', 'F')");
        run("INSERT INTO Wspolnoty (Id, Nazwa) VALUES (1, 'Wspólnota A')");
        run("INSERT INTO Wspolnoty (Id, Nazwa) VALUES (2, 'Wspólnota B')");
        run("INSERT INTO Osoby (Id, Nazwisko, Imiona, IndDomZakonny, IndWspolnota, Zmarl, Archiwum) "
            "VALUES (1, 'Nowak', 'Jan', 1, 1, 'F', 'F')");
        run("INSERT INTO Osoby (Id, Nazwisko, Imiona, IndDomZakonny, IndWspolnota, Zmarl, Archiwum) "
            "VALUES (2, 'Kowalski', 'Piotr', 1, 1, 'F', 'F')");
        // Worked: community rows 1, 2 and 3 get community 1, 1, 2 and house 1, 2, 2, with phones
        // 'tel 1' to 'tel 3' and a fixed modification time.
        for (int i = 1; i <= 3; ++i)
            run(QStringLiteral("INSERT INTO DomyWspolnoty (Id, IndWspolnota, IndDomZakonny, Telefon, Archiwum, "
                               "DataModyfikacji) VALUES (%1, %2, %3, 'tel %1', 'F', '2020-01-01 10:00:00')")
                    .arg(i)
                    .arg(i == 3 ? 2 : 1)
                    .arg(i == 1 ? 1 : 2));
        run("INSERT INTO Rodziny (Id, Nazwisko, IndOsoba, Zyje) VALUES (1, 'Nowakowa', 1, 'T')");
        run("INSERT INTO Rodziny (Id, Nazwisko, IndOsoba, Zyje) VALUES (2, 'O''Brien', 2, 'F')");
        // The generators start above the seeded Ids, so a community row added by a card gets an Id
        // over 1000, which communityCardThroughThePanel checks.
        run("SET GENERATOR GEN_DOMYWSPOLNOTY TO 1000");
        run("SET GENERATOR GEN_RODZINY TO 1000");
        run("SET GENERATOR GEN_WSPOLNOTY TO 100");
        m_dane->commit(true);
    }

    // Every test gets a freshly started program, so no panel or card state carries over; only the
    // database contents do.
    void init() { QVERIFY(startProgram(true)); }

    void cleanup() { stopProgram(); }

    // ---- the running program: the communities panel opens, adds, edits and deletes through the card

    void communityCardThroughThePanel()
    {
        browse::TTabelaGlowna* p = open(QStringLiteral("ActWspolnoty"));
        QVERIFY(p);
        QVERIFY(dynamic_cast<TEdytorWspolnot*>(p->editor()));
        // Add: a new community of house 2 whose community name is typed and added to the dictionary.
        bool seen = false;
        // The callback is registered before the action that shows the card and runs while the card
        // is modal. The checks after runAction see the state left once the card has closed.
        onModal([&](QWidget* w) {
            auto* card = qobject_cast<TEdytorWspolnot*>(w);
            QVERIFY(card);
            seen = true;
            QCOMPARE(card->cardText(), TFormTemplate::NewCardText);
            QVERIFY(card->windowTitle().contains(QStringLiteral("Nowa karta")));
            QVERIFY(!card->action(QStringLiteral("ActNext"))->isEnabled());
            card->dataSet()->fieldByName(QStringLiteral("IndDomZakonny"))->setAsInteger(2);
            auto* combo = card->findChild<controls::TDBComboPosition*>(QStringLiteral("IndWspolnota"));
            QVERIFY(combo);
            // The combo fills in names through the list service. Clearing its line edit first
            // makes the typed name its whole text, which is not in the dictionary yet, hence the
            // Yes queued next.
            QVERIFY(combo->usesListService());
            combo->setFocus();
            combo->lineEdit()->setText(QString());
            QTest::keyClicks(combo->lineEdit(), QStringLiteral("Wspolnota Nowa"));
            m_msgs->queue(Msg::Yes); // add the missing entry
            auto* phone = card->findChild<controls::TDBEdit*>(QStringLiteral("Telefon"));
            phone->setFocus();
            QTest::keyClicks(phone, QStringLiteral("22 123"));
            card->BtnOKClick();
            // On failure, the recorded message texts are printed so that a refused save shows why.
            QVERIFY2(!card->isVisible(), qPrintable(m_msgs->texts().join(QLatin1Char('|'))));
        });
        m_win->runAction(QStringLiteral("ActDodaj"));
        QVERIFY(seen);
        // The generator was set to 1000, so the highest Id is the row just added and has to exceed
        // 1000.
        const qint64 id = other(QStringLiteral("SELECT MAX(Id) FROM DomyWspolnoty")).toLongLong();
        QVERIFY(id > 1000);
        QCOMPARE(other(QStringLiteral("SELECT Telefon FROM DomyWspolnoty WHERE Id=%1").arg(id)).toString(),
                 QStringLiteral("22 123"));
        const qint64 community =
            other(QStringLiteral("SELECT IndWspolnota FROM DomyWspolnoty WHERE Id=%1").arg(id)).toLongLong();
        QCOMPARE(other(QStringLiteral("SELECT Nazwa FROM Wspolnoty WHERE Id=%1").arg(community)).toString(),
                 QStringLiteral("Wspolnota Nowa"));
        // After OK, the panel's grid query is positioned on the added row.
        QCOMPARE(m_dane->clientQuery()->fieldByName(QStringLiteral("Id"))->asInteger(), id);

        // Edit: the phone changes; the UPDATE carries the old value in its WHERE.
        ProgramLog::resetForTests();
        onModal([&](QWidget* w) {
            auto* card = qobject_cast<TEdytorWspolnot*>(w);
            QCOMPARE(card->dataSet()->fieldByName(QStringLiteral("Id"))->asInteger(), id);
            auto* combo = card->findChild<controls::TDBComboPosition*>(QStringLiteral("IndWspolnota"));
            QCOMPARE(combo->currentText(), QStringLiteral("Wspolnota Nowa"));
            combo->setFocus();
            combo->lineEdit()->selectAll();
            QTest::keyClicks(combo->lineEdit(), QStringLiteral("Wspolnota Druga"));
            m_msgs->queue(Msg::Yes); // add the missing entry
            auto* phone = card->findChild<controls::TDBEdit*>(QStringLiteral("Telefon"));
            phone->setFocus();
            phone->selectAll();
            QTest::keyClicks(phone, QStringLiteral("22 999"));
            card->BtnOKClick();
        });
        m_win->runAction(QStringLiteral("ActEdytuj"));
        QCOMPARE(other(QStringLiteral("SELECT Telefon FROM DomyWspolnoty WHERE Id=%1").arg(id)).toString(),
                 QStringLiteral("22 999"));
        // The log separates statements with carriage returns. Keeping only the UPDATE lines and
        // finding the old phone there shows that the update is guarded by the field's previous
        // value.
        const QStringList updates = ProgramLog::text().split(QLatin1Char('\r')).filter(QStringLiteral("UPDATE"));
        QVERIFY2(updates.join(QString()).contains(QStringLiteral("Telefon='22 123'")),
                 qPrintable(updates.join(QLatin1Char('\n'))));
        // The grid row was fetched again by its Id and shows the new community.
        QCOMPARE(m_dane->clientQuery()->fieldByName(QStringLiteral("Id"))->asInteger(), id);
        // The community name is read from the grid row, so the row must have been fetched again
        // after the edit.
        QCOMPARE(m_dane->clientQuery()->fieldByName(QStringLiteral("Wspolnota"))->asString().trimmed(),
                 QStringLiteral("Wspolnota Druga"));

        // Delete.
        m_msgs->queue(Msg::Yes);
        // The Yes queued just before answers the delete confirmation.
        m_win->runAction(QStringLiteral("ActUsun"));
        QCOMPARE(other(QStringLiteral("SELECT COUNT(*) FROM DomyWspolnoty WHERE Id=%1").arg(id)).toInt(), 0);
    }

    // ---- save protocol

    void unchangedOkWritesNothing()
    {
        // The card is built straight from the register, the window's permissions and the window,
        // without going through a panel.
        TEdytorWspolnot card({m_dane.get(), &m_win->permissions(), m_win.get()});
        DataSet* ds = m_dane->dataSet(QStringLiteral("DomyWspolnoty"));
        card.setDataSet(ds);
        // Opens the data set on the row with Id 1, and edit then puts it in edit state without
        // changing any field.
        m_dane->locateAndOpenRecord(ds, 1, true);
        ds->edit();
        ProgramLog::resetForTests();
        // The callback presses OK inside execModal's own loop while no field has been touched.
        onModal([&](QWidget*) { card.BtnOKClick(); });
        QVERIFY(card.execModal());
        QVERIFY(!ProgramLog::text().contains(QStringLiteral("UPDATE")));
        // The modification time still equals the seeded value, so OK on an unchanged card neither
        // updated the row nor stamped it.
        QCOMPARE(other(QStringLiteral("SELECT CAST(DataModyfikacji AS VARCHAR(30)) FROM DomyWspolnoty WHERE Id=1"))
                     .toString(),
                 QStringLiteral("2020-01-01 10:00:00.0000"));
    }

    void responsiblePersonKeptByOkUndoneByCancel_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::newRow("OK") << true;
        QTest::newRow("Anuluj") << false;
    }
    void responsiblePersonKeptByOkUndoneByCancel()
    {
        QFETCH(bool, ok);
        // Starting from -1 tells the two outcomes apart: OK must store person 2, and Cancel must
        // leave -1.
        run("UPDATE DomyWspolnoty SET IndOsobyOdp = -1 WHERE Id = 1");
        m_dane->commit(true);
        TEdytorWspolnot card({m_dane.get(), &m_win->permissions(), m_win.get()});
        DataSet* ds = m_dane->dataSet(QStringLiteral("DomyWspolnoty"));
        card.setDataSet(ds);
        m_dane->locateAndOpenRecord(ds, 1, true);
        ds->edit();
        onModal([&](QWidget*) {
            controls::TDBAdvGrid* grid = card.SiatkaOsoby();
            // Both seeded persons belong to house 1 and community 1, which the row with Id 1
            // references, so the grid has two rows.
            QCOMPARE(grid->dataSet()->recordCount(), 2);
            QVERIFY(grid->locateId(2));
            card.BtnOsobaOdpowiedzialnaClick();
            QCOMPARE(grid->currentId(), qint64(2));
            // The row marked as responsible gets the highlight colour. recNo counts from one while
            // model rows count from zero, hence the minus one.
            QCOMPARE(grid->model()->index(grid->dataSet()->recNo() - 1, 0).data(Qt::BackgroundRole).value<QColor>(),
                     QColor(255, 242, 191));
            // The row order is not fixed, so either of the two rows may hold the name.
            QVERIFY(grid->cellText(0, 3).contains(QStringLiteral("Piotr Kowalski")) ||
                    grid->cellText(1, 3).contains(QStringLiteral("Piotr Kowalski")));
            ok ? card.BtnOKClick() : card.BtnCancelClick();
        });
        // execModal returns true after OK and false after Cancel.
        QCOMPARE(card.execModal(), ok);
        QCOMPARE(other(QStringLiteral("SELECT IndOsobyOdp FROM DomyWspolnoty WHERE Id=1")).toLongLong(), ok ? 2 : -1);
    }

    // Yes saves the change and moves to the next card, No drops the change and moves on, and
    // Cancel stays on card 1 with nothing saved. In every case exactly one question is asked.
    void walkingAsksAndActs_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("stored");   // phone of card 1 afterwards
        QTest::addColumn<qint64>("cardAfter"); // card shown after the walk
        QTest::newRow("yes") << int(Msg::Yes) << "zmieniony" << qint64(2);
        QTest::newRow("no") << int(Msg::No) << "tel 1" << qint64(2);
        QTest::newRow("cancel") << int(Msg::Cancel) << "tel 1" << qint64(1);
    }
    void walkingAsksAndActs()
    {
        QFETCH(int, answer);
        QFETCH(QString, stored);
        QFETCH(qint64, cardAfter);
        // The phone is reset at the start because an earlier Yes row leaves 'zmieniony' stored.
        run("UPDATE DomyWspolnoty SET Telefon = 'tel 1' WHERE Id = 1");
        m_dane->commit(true);
        browse::TTabelaGlowna* p = open(QStringLiteral("ActWspolnoty"));
        QVERIFY(p);
        QVERIFY(p->Siatka()->locateId(1));
        QVERIFY(p->Siatka()->locateId(1));
        qint64 shownAfter = 0;
        int asked = 0;
        onModal([&](QWidget* w) {
            auto* card = qobject_cast<TFormTemplate*>(w);
            card->dataSet()->fieldByName(QStringLiteral("Telefon"))->setAsString(QStringLiteral("zmieniony"));
            // Msg::Button(answer) turns the int column back into the answer type.
            m_msgs->queue(Msg::Button(answer));
            // The growth in the number of shown boxes is the number of questions the walk asked.
            const int before = int(m_msgs->shown().size());
            card->ActNextExecute();
            asked = int(m_msgs->shown().size()) - before;
            shownAfter = card->dataSet()->fieldByName(QStringLiteral("Id"))->asInteger();
            // Whichever card the walk reaches is in edit state, and Cancel then closes it without
            // saving.
            QCOMPARE(card->dataSet()->isEditing(), true);
            card->BtnCancelClick();
        });
        m_win->runAction(QStringLiteral("ActEdytuj"));
        QCOMPARE(asked, 1);
        QCOMPARE(m_msgs->shown().constLast().text, TFormTemplate::SaveQuestion);
        QCOMPARE(shownAfter, cardAfter);
        QCOMPARE(other(QStringLiteral("SELECT Telefon FROM DomyWspolnoty WHERE Id=1")).toString(), stored);
    }

    // The next card was deleted on another workstation: said so, and the card stays on its record
    // instead of showing a blank card whose OK would insert a new one.
    void walkingOntoACardDeletedElsewhere()
    {
        // Row 4 is added only for this test and deleted again at the end, whichever row the test
        // deletes in between.
        run("INSERT INTO DomyWspolnoty (Id, IndWspolnota, IndDomZakonny, Telefon, Archiwum) VALUES (4, 2, 2, 'tel 4', 'F')");
        m_dane->commit(true);
        browse::TTabelaGlowna* p = open(QStringLiteral("ActWspolnoty"));
        QVERIFY(p);
        QVERIFY(p->Siatka()->locateId(1));
        const int count = other(QStringLiteral("SELECT COUNT(*) FROM DomyWspolnoty")).toInt();
        // The program's conflict boxes, as the assembled program installs them.
        shell::ConflictBoxes boxes;
        // The local struct's destructor clears the resolver when the slot returns, also on an
        // early return from a failed check, so the stack object is not left installed in the
        // register.
        m_dane->setConflictResolver(&boxes);
        struct Unset {
            data::TDane* d;
            ~Unset() { d->setConflictResolver(nullptr); }
        } unset{m_dane.get()};
        qint64 next = 0, shownAfter = 0;
        bool editing = false;
        onModal([&](QWidget* w) {
            auto* card = qobject_cast<TFormTemplate*>(w);
            // Steps the grid forward to read the Id of the next row and then back, which leaves
            // the grid on row 1.
            p->Siatka()->dataSet()->next();
            next = p->Siatka()->dataSet()->fieldByName(QStringLiteral("Id"))->asInteger();
            p->Siatka()->dataSet()->prior();
            // A separate transaction on the test's own attachment deletes that row and commits, as
            // another workstation would, while the card is open.
            fb::Transaction tr(m_db->attachment());
            fb::Statement st(m_db->attachment(), tr, QStringLiteral("DELETE FROM DomyWspolnoty WHERE Id=%1").arg(next));
            st.execute();
            tr.commit();
            // Walking onto the vanished row reports it and keeps the card on row 1, numbered 1 and
            // in edit state, instead of showing a blank card.
            card->ActNextExecute();
            shownAfter = card->dataSet()->fieldByName(QStringLiteral("Id"))->asInteger();
            editing = card->dataSet()->state() == data::DataSetState::Edit;
            QCOMPARE(card->cardText(), TFormTemplate::CardNumberText.arg(1));
            card->dataSet()->fieldByName(QStringLiteral("Telefon"))->setAsString(QStringLiteral("po przejściu"));
            card->BtnOKClick();
        });
        m_win->runAction(QStringLiteral("ActEdytuj"));
        QVERIFY(next > 1);
        QVERIFY2(m_msgs->texts().join(QLatin1Char('|')).contains(QStringLiteral("skasował")),
                 qPrintable(m_msgs->texts().join(QLatin1Char('|'))));
        QCOMPARE(shownAfter, qint64(1));
        QVERIFY(editing);
        // Exactly one row fewer than before shows that OK updated row 1 rather than inserting a
        // row.
        QCOMPARE(other(QStringLiteral("SELECT COUNT(*) FROM DomyWspolnoty")).toInt(), count - 1);
        QCOMPARE(other(QStringLiteral("SELECT Telefon FROM DomyWspolnoty WHERE Id=1")).toString(),
                 QStringLiteral("po przejściu"));
        run("UPDATE DomyWspolnoty SET Telefon = 'tel 1' WHERE Id = 1");
        // Puts the deleted row back with its seeded values: for next 2, community 1 and house 2;
        // for next 3, community 2 and house 2. Row 4 is deleted just below in any case.
        if (next != 4)
            run(QStringLiteral("INSERT INTO DomyWspolnoty (Id, IndWspolnota, IndDomZakonny, Telefon, Archiwum, "
                               "DataModyfikacji) VALUES (%1, %2, 2, 'tel %1', 'F', '2020-01-01 10:00:00')")
                    .arg(next)
                    .arg(next == 3 ? 2 : 1));
        run("DELETE FROM DomyWspolnoty WHERE Id = 4");
        m_dane->commit(true);
    }

    // Another workstation holds the row: the user reads in Polish what happened and what to do,
    // the card stays open with what was typed, and the engine's own words go to the log only.
    void lockConflictSaidInPolish()
    {
        browse::TTabelaGlowna* p = open(QStringLiteral("ActWspolnoty"));
        QVERIFY(p);
        QVERIFY(p->Siatka()->locateId(2));
        // The second transaction's uncommitted update keeps row 2 locked until it rolls back.
        fb::Transaction holder(m_db->attachment());
        fb::Statement hold(m_db->attachment(), holder,
                           QStringLiteral("UPDATE DomyWspolnoty SET Telefon = 'ich' WHERE Id = 2"));
        hold.execute();
        bool stayedOpen = false;
        QString shown;
        onModal([&](QWidget* w) {
            auto* card = qobject_cast<TFormTemplate*>(w);
            card->dataSet()->fieldByName(QStringLiteral("Telefon"))->setAsString(QStringLiteral("moje"));
            // The first OK runs into the lock, and the card must stay visible with the typed
            // value.
            card->BtnOKClick();
            stayedOpen = card->isVisible();
            shown = m_msgs->texts().join(QLatin1Char('|'));
            // Rolling back releases the lock, so the second OK can save 'moje'.
            holder.rollback();
            card->BtnOKClick();
        });
        m_win->runAction(QStringLiteral("ActEdytuj"));
        QVERIFY2(shown.contains(fb::LockConflictText), qPrintable(shown));
        // The user's text must not repeat the engine's wording, while the log has to contain it.
        QVERIFY2(!shown.contains(QStringLiteral("conflict"), Qt::CaseInsensitive) &&
                     !shown.contains(QStringLiteral("deadlock"), Qt::CaseInsensitive),
                 qPrintable(shown));
        QVERIFY(stayedOpen);
        QVERIFY(ProgramLog::text().contains(QStringLiteral("deadlock"), Qt::CaseInsensitive));
        QCOMPARE(other(QStringLiteral("SELECT Telefon FROM DomyWspolnoty WHERE Id=2")).toString(),
                 QStringLiteral("moje"));
        run("UPDATE DomyWspolnoty SET Telefon = 'tel 2' WHERE Id = 2");
        m_dane->commit(true);
    }

    void saveAndStayReopensOnItsOwnId()
    {
        browse::TTabelaGlowna* p = open(QStringLiteral("ActWspolnoty"));
        QVERIFY(p);
        qint64 posted = 0, shown = 0;
        onModal([&](QWidget* w) {
            auto* card = qobject_cast<TFormTemplate*>(w);
            card->dataSet()->fieldByName(QStringLiteral("IndDomZakonny"))->setAsInteger(1);
            card->dataSet()->fieldByName(QStringLiteral("IndWspolnota"))->setAsInteger(2);
            // Another workstation adds a card with a larger Id meanwhile.
            fb::Transaction tr(m_db->attachment());
            fb::Statement st(
                m_db->attachment(), tr,
                QStringLiteral("INSERT INTO DomyWspolnoty (Id, IndWspolnota, IndDomZakonny) VALUES (5000, 1, 2)"));
            st.execute();
            tr.commit();
            // ActSaveChanges posts without closing the card. The card has to reload the row it
            // posted, not the highest Id, which is now 5000.
            card->action(QStringLiteral("ActSaveChanges"))->trigger();
            posted = card->postedId();
            shown = card->dataSet()->fieldByName(QStringLiteral("Id"))->asInteger();
            QCOMPARE(card->cardText(), TFormTemplate::CardNumberText.arg(posted));
            QVERIFY(card->dataSet()->state() == data::DataSetState::Edit);
            card->BtnOKClick();
        });
        m_win->runAction(QStringLiteral("ActDodaj"));
        // The posted Id comes from the generator, which lies above the seeded 1000 and below the
        // other row's 5000.
        QVERIFY(posted > 1000 && posted < 5000);
        QCOMPARE(shown, posted);
        QCOMPARE(other(QStringLiteral("SELECT IndWspolnota FROM DomyWspolnoty WHERE Id=%1").arg(posted)).toInt(), 2);
        run(QStringLiteral("DELETE FROM DomyWspolnoty WHERE Id IN (5000, %1)").arg(posted));
        m_dane->commit(true);
    }

    // A change the database refuses is offered for correction and never shown as saved.
    void refusedChangeKeepsTheCardOpen()
    {
        // The exception is committed before the trigger that raises it is created.
        run("CREATE EXCEPTION TestOdrzucenie 'Odrzucono zmianę'");
        m_dane->commit(true);
        // The trigger refuses only the phone 'odrzucony', so only this test's edit is rejected.
        run("CREATE TRIGGER TestOdrzucenieTrg FOR DomyWspolnoty BEFORE UPDATE AS BEGIN "
            "IF (NEW.Telefon = 'odrzucony') THEN EXCEPTION TestOdrzucenie; END");
        m_dane->commit(true);
        browse::TTabelaGlowna* p = open(QStringLiteral("ActWspolnoty"));
        QVERIFY(p->Siatka()->locateId(2));
        bool stayed = false;
        QString box;
        onModal([&](QWidget* w) {
            auto* card = qobject_cast<TFormTemplate*>(w);
            auto* phone = card->findChild<controls::TDBEdit*>(QStringLiteral("Telefon"));
            phone->setFocus();
            phone->selectAll();
            QTest::keyClicks(phone, QStringLiteral("odrzucony"));
            // Clearing the recorded messages leaves only the boxes from this save in box, and the
            // queued Ignore is the answer given to them.
            m_msgs->clear();
            m_msgs->queue(Msg::Ignore);
            card->BtnOKClick();
            stayed = card->isVisible();
            box = m_msgs->texts().join(QLatin1Char('|'));
            card->BtnCancelClick();
        });
        m_win->runAction(QStringLiteral("ActEdytuj"));
        // The trigger and the exception are dropped before the checks, so a failed check does not
        // leave them behind for later tests.
        run("DROP TRIGGER TestOdrzucenieTrg");
        run("DROP EXCEPTION TestOdrzucenie");
        m_dane->commit(true);
        QVERIFY(stayed);
        // The box must name the refusal, carry the exception's text and show the change as old
        // value → new value.
        QVERIFY2(box.contains(QStringLiteral("Zmiana nie została zapisana")) &&
                     box.contains(QStringLiteral("Odrzucono")) && box.contains(QStringLiteral("tel 2 → odrzucony")),
                 qPrintable(box));
        QCOMPARE(other(QStringLiteral("SELECT Telefon FROM DomyWspolnoty WHERE Id=2")).toString(),
                 QStringLiteral("tel 2"));
    }

    // ---- validation

    void communityValidation_data()
    {
        QTest::addColumn<int>("house");
        QTest::addColumn<int>("community");
        QTest::addColumn<QString>("message");
        // -1 means nothing was chosen. With both missing, only the house message appears, so
        // validation reports the house first and stops there.
        QTest::newRow("no house") << -1 << 1 << TEdytorWspolnot::NoHouseText;
        QTest::newRow("no community") << 1 << -1 << TEdytorWspolnot::NoCommunityText;
        QTest::newRow("neither") << -1 << -1 << TEdytorWspolnot::NoHouseText;
        QTest::newRow("both") << 1 << 2 << QString();
    }
    void communityValidation()
    {
        QFETCH(int, house);
        QFETCH(int, community);
        QFETCH(QString, message);
        TEdytorWspolnot card({m_dane.get(), &m_win->permissions(), m_win.get()});
        DataSet* ds = m_dane->dataSet(QStringLiteral("DomyWspolnoty"));
        card.setDataSet(ds);
        // Id 0 matches no seeded row, and append then adds a blank record to validate.
        m_dane->locateAndOpenRecord(ds, 0);
        ds->append();
        ds->fieldByName(QStringLiteral("IndDomZakonny"))->setAsInteger(house);
        ds->fieldByName(QStringLiteral("IndWspolnota"))->setAsInteger(community);
        bool ok = false;
        // ValidateRecord reports its result through the reference argument. Exactly the expected
        // message, or none at all, must have been shown.
        card.ValidateRecord(ok);
        QCOMPARE(ok, message.isEmpty());
        QCOMPARE(m_msgs->texts(), message.isEmpty() ? QStringList() : QStringList{message});
        // Cancel and close so the shared data set is not left holding an inserted row for later
        // tests.
        ds->cancel();
        ds->close();
    }

    void houseAddressCopiedIntoCommunity()
    {
        TEdytorWspolnot card({m_dane.get(), &m_win->permissions(), m_win.get()});
        DataSet* ds = m_dane->dataSet(QStringLiteral("DomyWspolnoty"));
        card.setDataSet(ds);
        // Row 1 belongs to house 1, the only house seeded with an address and a country.
        m_dane->locateAndOpenRecord(ds, 1, true);
        ds->edit();
        card.BtnWstawAdresClick();
        QCOMPARE(ds->fieldByName(QStringLiteral("Adres1"))->asString(), QStringLiteral("ul. Długa 1"));
        QCOMPARE(ds->fieldByName(QStringLiteral("IndKraj"))->asInteger(), 7);
        // The phone keeps its seeded value through the copy.
        QCOMPARE(ds->fieldByName(QStringLiteral("Telefon"))->asString(), QStringLiteral("tel 1"));
        ds->cancel();
        ds->close();
    }

    // ---- family card

    void familyLinksFromPickDialogAndUnlinks()
    {
        browse::TTabelaGlowna* p = open(QStringLiteral("ActRodziny"));
        QVERIFY(p);
        QVERIFY(dynamic_cast<TEdytorRodziny*>(p->editor()));
        // Family 1 is seeded as linked to person 1, Nowak.
        QVERIFY(p->Siatka()->locateId(1));
        onModal([&](QWidget* w) {
            auto* card = qobject_cast<TEdytorRodziny*>(w);
            QVERIFY(card);
            QCOMPARE(card->findChild<QLineEdit*>(QStringLiteral("Osoba"))->text(), QStringLiteral("Nowak"));
            QVERIFY(card->findChild<QToolButton*>(QStringLiteral("BtnUsunOsobe"))->isEnabled());
            // Unlinking stores -1 and disables the unlink button until a person is linked again.
            card->findChild<QToolButton*>(QStringLiteral("BtnUsunOsobe"))->click();
            QCOMPARE(card->dataSet()->fieldByName(QStringLiteral("IndOsoba"))->asInteger(), -1);
            QVERIFY(!card->findChild<QToolButton*>(QStringLiteral("BtnUsunOsobe"))->isEnabled());
            // The nested callback handles the pick dialog that BtnWstawOsobe opens inside the
            // card, so it is registered before the click.
            onModal([](QWidget* pick) {
                auto* locate = qobject_cast<browse::TLocate*>(pick);
                QVERIFY(locate);
                QVERIFY(locate->Siatka()->locateId(2));
                locate->BtnOKClick();
            });
            card->findChild<QToolButton*>(QStringLiteral("BtnWstawOsobe"))->click();
            QCOMPARE(card->dataSet()->fieldByName(QStringLiteral("IndOsoba"))->asInteger(), 2);
            QVERIFY(card->findChild<QLineEdit*>(QStringLiteral("Osoba"))->text().contains(QStringLiteral("Kowalski")));
            QVERIFY(card->findChild<QToolButton*>(QStringLiteral("BtnUsunOsobe"))->isEnabled());
            card->BtnOKClick();
        });
        m_win->runAction(QStringLiteral("ActEdytuj"));
        QCOMPARE(other(QStringLiteral("SELECT IndOsoba FROM Rodziny WHERE Id=1")).toInt(), 2);
        // The person's family list shows the relative.
        DataSet* list = m_dane->dataSet(QStringLiteral("RodzinaWOsobie"));
        list->close();
        list->setParam(QStringLiteral("Ind"), 2);
        list->open();
        QVERIFY(list->locate(QStringLiteral("Id"), 1));
        list->close();
        // Links family 1 back to person 1 so later tests see the seeded link.
        run("UPDATE Rodziny SET IndOsoba = 1 WHERE Id = 1");
        m_dane->commit(true);
    }

    // ---- filter mode and default values

    void filterConditionSelectsRows_data()
    {
        // In filter mode, a typed value becomes one condition with one bound parameter. '*' and
        // '?' become the LIKE wildcards '%' and '_', while a literal '_', '%' or '^' is escaped
        // with '^', which the ESCAPE clause names. A value without wildcards is compared with '='.
        // Quotes stay inside the bound value, so the injection row matches nothing, and a number
        // field is bound as a 64-bit integer.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QVariant>("bound");
        QTest::addColumn<int>("rows");
        const QString like = QStringLiteral("(T.Nazwisko LIKE ? ESCAPE '^')");
        const QString eq = QStringLiteral("T.Nazwisko = ?");
        // 'Nowak*' and 'Nowak?wa' each match only Nowakowa among the seeded families.
        QTest::newRow("star") << "Nazwisko"
                              << "Nowak*" << like << QVariant("Nowak%") << 1;
        QTest::newRow("plain") << "Nazwisko"
                               << "Nowakowa" << eq << QVariant("Nowakowa") << 1;
        QTest::newRow("apostrophe") << "Nazwisko"
                                    << "O'Brien" << eq << QVariant("O'Brien") << 1;
        QTest::newRow("injection") << "Nazwisko"
                                   << "x' OR '1'='1" << eq << QVariant("x' OR '1'='1") << 0;
        QTest::newRow("underscore") << "Nazwisko"
                                    << "a_b" << like << QVariant("a^_b") << 0;
        QTest::newRow("percent") << "Nazwisko"
                                 << "50%" << like << QVariant("50^%") << 0;
        QTest::newRow("caret") << "Nazwisko"
                               << "^" << like << QVariant("^^") << 0;
        QTest::newRow("question") << "Nazwisko"
                                  << "Nowak?wa" << like << QVariant("Nowak_wa") << 1;
        QTest::newRow("number") << "IndOsoba"
                                << "2"
                                << "T.IndOsoba = ?" << QVariant(qint64(2)) << 1;
        QTest::newRow("flag") << "Zyje"
                              << "F"
                              << "T.Zyje = ?" << QVariant("F") << 1;
    }
    void filterConditionSelectsRows()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, condition);
        QFETCH(QVariant, bound);
        QFETCH(int, rows);
        browse::TTabelaGlowna* p = open(QStringLiteral("ActRodziny"));
        QVERIFY(p);
        auto* card = dynamic_cast<TFormTemplate*>(p->editor());
        QVERIFY(card);
        // The editor gets the Rodziny data set and filter mode before its modal runs. Normal mode
        // is restored once the condition has been read.
        card->setDataSet(m_dane->dataSet(QStringLiteral("Rodziny")));
        card->setMode(browse::ModuleEditor::Mode::Filter);
        onModal([&](QWidget* w) {
            auto* c = qobject_cast<TFormTemplate*>(w);
            QVERIFY(c->windowTitle().endsWith(TFormTemplate::FilterCaption));
            c->dataSet()->fieldByName(field)->setAsString(value);
            c->BtnOKClick();
        });
        QVERIFY(card->execModal());
        // After OK in filter mode, filterCondition holds the condition built from the field typed
        // in the callback.
        const data::SqlCondition where = card->filterCondition();
        card->setMode(browse::ModuleEditor::Mode::Normal);
        QCOMPARE(where.sql, condition);
        QCOMPARE(where.params.size(), 1);
        QCOMPARE(where.params.first().value.toString(), bound.toString());
        QCOMPARE(countWhere(QStringLiteral("Rodziny"), where), rows);
    }

    void filterPartsAndBounds()
    {
        // Numbers, dates and partial dates by their known parts, every value bound.
        DataSet ds;
        // A standalone data set with one field of each kind. Its loader returns no rows, so append
        // gives the only record.
        ds.setFieldDefs({data::FieldDef{.name = "Id", .type = data::FieldType::Integer},
                         data::FieldDef{.name = "Kwota", .type = data::FieldType::Float},
                         data::FieldDef{.name = "DataUr", .type = data::FieldType::FixedChar, .size = 8},
                         data::FieldDef{.name = "Dzien", .type = data::FieldType::Date},
                         data::FieldDef{.name = "Uwagi", .type = data::FieldType::Memo}});
        ds.setLoader([](DataSet&, data::RowAppender&, int) { return false; });
        ds.open();
        ds.append();
        ds.fieldByName("Kwota")->setAsFloat(1.5);
        ds.fieldByName("DataUr")->setAsString("1950");
        ds.fieldByName("Dzien")->setAsDate(QDate(2024, 3, 1));
        ds.fieldByName("Uwagi")->setAsString("notatka");
        QStringList memos;
        // recordCondition turns each set field into a bound test and skips the unset Id. Memo text
        // is collected into memos and does not enter the SQL.
        data::SqlCondition c = recordCondition(ds, &memos);
        // The partial date '1950' knows only its year, so only the first four characters are
        // compared. '195003' compares six, and a complete value compares the whole column.
        QCOMPARE(c.sql, QStringLiteral("T.Kwota = ? and SUBSTRING(T.DataUr FROM 1 FOR 4) = ? and T.Dzien = ?"));
        QCOMPARE(c.params.size(), 3);
        QCOMPARE(c.params.at(0).value.toDouble(), 1.5);
        QCOMPARE(c.params.at(1).value.toString(), QStringLiteral("1950"));
        QCOMPARE(c.params.at(2).value.toDate(), QDate(2024, 3, 1));
        QCOMPARE(memos, QStringList{QStringLiteral("notatka")});
        ds.fieldByName("DataUr")->setAsString("195003");
        QVERIFY(recordCondition(ds).sql.contains(QStringLiteral("SUBSTRING(T.DataUr FROM 1 FOR 6) = ?")));
        ds.fieldByName("DataUr")->setAsString("19500315");
        QVERIFY(recordCondition(ds).sql.contains(QStringLiteral("T.DataUr = ?")));
        // A value that is not a readable partial date adds no DataUr test at all.
        ds.fieldByName("DataUr")->setAsString("19';--");
        QVERIFY(!recordCondition(ds).sql.contains(QStringLiteral("DataUr")));
        // Each period field that is set adds one test: createdAfter gives a strict greater-than on
        // DataUtworzenia, and modifier gives an equality on KtoZmodyfikowal.
        TimePeriodFilter period;
        period.createdAfter = QDate(2024, 1, 2);
        period.modifier = 3;
        const data::SqlCondition t = timePeriodCondition(period);
        QCOMPARE(t.sql, QStringLiteral("T.DataUtworzenia>? and T.KtoZmodyfikowal = ?"));
        QCOMPARE(t.params.at(0).value.toDate(), QDate(2024, 1, 2));
        // Running the condition on the real table checks that its SQL is accepted; no seeded row
        // matches.
        QCOMPARE(countWhere(QStringLiteral("DomyWspolnoty"), t), 0);
    }

    void specialModesHideAndRestoreButtons()
    {
        TEdytorWspolnot card({m_dane.get(), &m_win->permissions(), m_win.get()});
        card.setDataSet(m_dane->dataSet(QStringLiteral("DomyWspolnoty")));
        // Filter and default-values modes hide the pick-house button and normal mode shows it
        // again. A button the card hid itself before the mode change stays hidden.
        QToolButton* pick = card.findChild<QToolButton*>(QStringLiteral("BtnWskazDom"));
        QPushButton* address = card.findChild<QPushButton*>(QStringLiteral("BtnWstawAdres"));
        address->hide(); // hidden by the card itself: stays hidden
        card.setCardMode(TFormTemplate::FilterMode);
        QVERIFY(pick->isHidden());
        // Filter mode shows reset and hides save-and-stay, and normal mode swaps them back.
        QVERIFY(card.action(QStringLiteral("ActReset"))->isVisible());
        QVERIFY(!card.action(QStringLiteral("ActSaveChanges"))->isVisible());
        card.setCardMode(TFormTemplate::DefaultValuesMode);
        QVERIFY(pick->isHidden());
        card.setCardMode(TFormTemplate::Normal);
        QVERIFY(!pick->isHidden());
        QVERIFY(address->isHidden());
        QVERIFY(!card.action(QStringLiteral("ActReset"))->isVisible());
        QVERIFY(card.action(QStringLiteral("ActSaveChanges"))->isVisible());
    }

    void defaultValuesRoundTripAndSkipAudit()
    {
        browse::TTabelaGlowna* p = open(QStringLiteral("ActRodziny"));
        auto* card = dynamic_cast<TFormTemplate*>(p->editor());
        card->setDataSet(m_dane->dataSet(QStringLiteral("Rodziny")));
        // In default-values mode, OK stores the typed values in defaults.ini.
        card->setMode(browse::ModuleEditor::Mode::DefaultValues);
        onModal([&](QWidget* w) {
            auto* c = qobject_cast<TFormTemplate*>(w);
            c->dataSet()->fieldByName(QStringLiteral("Uwagi"))->setAsString(QStringLiteral("Zażółć gęślą jaźń"));
            c->dataSet()->fieldByName(QStringLiteral("Id"))->setAsInteger(77);
            c->BtnOKClick();
        });
        QVERIFY(card->execModal());
        card->setMode(browse::ModuleEditor::Mode::Normal);
        const IniFile ini(TFormTemplate::commonFile(QStringLiteral("defaults.ini")));
        // The values go to the 'Rodziny B64' section. Id is not stored even though it was set, and
        // neither is KtoUtworzyl.
        QVERIFY(ini.hasSection(QStringLiteral("Rodziny B64")));
        QVERIFY(!ini.hasKey(QStringLiteral("Rodziny B64"), QStringLiteral("Id")));
        QVERIFY(!ini.hasKey(QStringLiteral("Rodziny B64"), QStringLiteral("KtoUtworzyl")));
        // A new card starts with the stored values.
        QString uwagi;
        onModal([&](QWidget* w) {
            auto* c = qobject_cast<TFormTemplate*>(w);
            uwagi = c->dataSet()->fieldByName(QStringLiteral("Uwagi"))->asString();
            c->BtnCancelClick();
        });
        // A card added afterwards starts with the stored note. The file is then removed so later
        // tests start without defaults.
        m_win->runAction(QStringLiteral("ActDodaj"));
        QCOMPARE(uwagi, QStringLiteral("Zażółć gęślą jaźń"));
        QFile::remove(TFormTemplate::commonFile(QStringLiteral("defaults.ini")));
    }

    void iniReadsWindows1250AndKeepsSectionNames()
    {
        const QString path = m_home.filePath(QStringLiteral("cp.ini"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Raw bytes in the code page named by the test, with CRLF line ends. Reading must decode
        // them and keep the section names, the one with a space included, in file order.
        f.write("[Osoby B64]\r\nNazwisko=\xA3\xF3\x64\x9F\r\n[Osoby]\r\nMiejsce=Zg\xB3oszenie\r\n");
        f.close();
        IniFile ini(path);
        QCOMPARE(ini.sections(), (QStringList{QStringLiteral("Osoby B64"), QStringLiteral("Osoby")}));
        QCOMPARE(ini.value(QStringLiteral("Osoby B64"), QStringLiteral("Nazwisko")), QStringLiteral("Łódź"));
        // Saving and reading back keeps both the new value and the untouched value in the other
        // section.
        ini.setValue(QStringLiteral("Osoby B64"), QStringLiteral("Imie"), QStringLiteral("Żaneta"));
        QVERIFY(ini.save(path));
        const IniFile again(path);
        QCOMPARE(again.value(QStringLiteral("Osoby B64"), QStringLiteral("Imie")), QStringLiteral("Żaneta"));
        QCOMPARE(again.value(QStringLiteral("Osoby"), QStringLiteral("Miejsce")), QStringLiteral("Zgłoszenie"));
    }

    void blockedFieldSurvivesReopening()
    {
        // Removes any blocked.ini from an earlier run so the list of blocked controls starts
        // empty.
        QFile::remove(TFormTemplate::commonFile(QStringLiteral("blocked.ini")));
        browse::TTabelaGlowna* p = open(QStringLiteral("ActWspolnoty"));
        QVERIFY(p->Siatka()->locateId(1));
        onModal([&](QWidget* w) {
            auto* c = qobject_cast<TEdytorWspolnot*>(w);
            c->findChild<QWidget*>(QStringLiteral("Fax"))->setFocus();
            // Lets the focus change be delivered before the block action runs on the focused
            // control.
            QApplication::processEvents();
            c->action(QStringLiteral("ActBlockControl"))->trigger();
            QCOMPARE(c->blockedControls(), QStringList{QStringLiteral("Fax")});
            c->BtnCancelClick();
        });
        m_win->runAction(QStringLiteral("ActEdytuj"));
        QVERIFY(p->Siatka()->locateId(2));
        bool blocked = false;
        onModal([&](QWidget* w) {
            auto* c = qobject_cast<TEdytorWspolnot*>(w);
            // A blocked control loses Tab focus. Seeing that on the Fax field of a different card
            // shows the block was stored and read back.
            blocked = !(c->findChild<QWidget*>(QStringLiteral("Fax"))->focusPolicy() & Qt::TabFocus) &&
                      c->blockedControls().contains(QStringLiteral("Fax"));
            c->BtnCancelClick();
        });
        m_win->runAction(QStringLiteral("ActEdytuj"));
        QVERIFY(blocked);
        QFile::remove(TFormTemplate::commonFile(QStringLiteral("blocked.ini")));
    }

    // ---- services

    void webAddresses_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("address");
        QTest::newRow("bare") << "www.example.pl"
                              << "http://www.example.pl";
        QTest::newRow("http") << "HTTP://example.pl"
                              << "HTTP://example.pl";
        QTest::newRow("https") << "https://example.pl/a"
                               << "https://example.pl/a";
        QTest::newRow("other scheme kept, then refused") << "ftp://x"
                                                         << "ftp://x";
    }
    void webAddresses()
    {
        QFETCH(QString, typed);
        QFETCH(QString, address);
        QCOMPARE(TFormTemplate::webAddress(typed), address);
    }

    void onlyWebAddressesOpen()
    {
        // The test services record each URL the card opens.
        const QList<QUrl>& opened = m_services->opened;
        TEdytorRodziny card({m_dane.get(), &m_win->permissions(), m_win.get()});
        card.openWebAddress(QStringLiteral("https://example.pl"));
        card.openWebAddress(QStringLiteral("file:///etc/passwd"));
        card.openWebAddress(QString());
        // Only the https address reaches the services. The file URL and the empty text are not
        // opened, and the last box shown is NoWwwText.
        QCOMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("https://example.pl"))});
        QCOMPARE(m_msgs->texts().constLast(), TFormTemplate::NoWwwText);
    }
};

// QTEST_MAIN builds a full application object, which the widget tests need.
QTEST_MAIN(TestCards)
#include "tst_cards.moc"
