/*
 * Qt Test suite that drives the house card editor, TEdytorDomow, against a seeded register
 * database. Each test builds a card through houseCard() or the houses panel and registers an
 * onModal callback before the step that opens the dialog; the callback works the card and clicks
 * OK or Cancel. After the card closes, the test reads rows through mine(), which sees the card's
 * pending writes, and other(), which sees only committed ones. Seed data is written once in
 * initTestCase. init and cleanup start and stop the program around each test, and each test
 * restores the rows it changed and commits, so every test starts from the same data.
 */
#include "controls/dbcontrols.h"
#include "controls/tdbcomboposition.h"
#include "controls/tesseldbdateedit.h"
#include "dataset/dataset.h"
#include "editors/common/tformtemplate.h"
#include "editors/subrecords/subrecords.h"
#include "editors/subrecords/tedytorpodrekordu.h"
#include "editors/houses/tedytordomow.h"
#include "editors/houses/tedytorpojazdow.h"
#include "browse/ttabelaglowna.h"
#include "controls/tdbadvgrid.h"
#include "platform/clock.h"
#include "fb/statement.h"
#include "fb/transaction.h"
#include "platform/codec1250.h"
#include "platform/inputguard.h"
#include "platform/messages.h"
#include "platform/settings.h"
#include "register/lookupservice.h"
#include "register/tdane.h"
#include "settings/appsettings.h"
#include "shell/panel.h"
#include "shell/programcontext.h"
#include "shell/tmain.h"
#include "support/cardfixture.h"
#include "support/schemadb.h"
#include "support/testshellservices.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace valdrin;
using test::onModal;
using namespace valdrin::editors;
using data::DataSet;

// Uses m_win, m_dane, m_msgs, run, mine, other and cards from test::CardFixture; the private slots
// run in declaration order, with each *_data slot supplying rows to the slot of the same name.
class TestHouseCard : public test::CardFixture {
    Q_OBJECT

    // The house card on house 1, as the houses panel opens it.
    std::unique_ptr<TEdytorDomow> houseCard(qint64 id = 1)
    {
        // The card gets the DomyZakonne data set and has record id opened for edit before it is
        // returned, so callers only set up onModal and call execModal.
        auto card = std::make_unique<TEdytorDomow>(cards(), m_win.get());
        DataSet* ds = m_dane->dataSet(QStringLiteral("DomyZakonne"));
        card->setDataSet(ds);
        m_dane->openRecordForEdit(ds, id);
        return card;
    }

private slots:
    // Seed: house 1 has superior person 2. Its community link names person 1 as responsible.
    // Persons 1 and 2 both live in house 1, so the residents grid holds 2 rows. Vehicle 1 has two
    // insurances, OC-1 and AC-1, which the vehicle-delete test counts.
    void initTestCase()
    {
        QVERIFY(openRegister());
        run("INSERT INTO DomyZakonne (Id, Nazwa, Archiwum, IndPrzelozony) VALUES (1, 'Dom A', 'F', 2)");
        run("INSERT INTO Wspolnoty (Id, Nazwa) VALUES (1, 'Wspólnota A')");
        run("INSERT INTO DomyWspolnoty (Id, IndWspolnota, IndDomZakonny, IndOsobyOdp, Telefon, Archiwum) "
            "VALUES (1, 1, 1, 1, '22 1', 'F')");
        run("INSERT INTO Osoby (Id, Nazwisko, Imiona, PelnyTytul, IndDomZakonny, IndWspolnota, Zmarl, Archiwum) "
            "VALUES (1, 'Nowak', 'Jan', 'o.', 1, 1, 'F', 'F')");
        run("INSERT INTO Osoby (Id, Nazwisko, Imiona, IndDomZakonny, IndWspolnota, Zmarl, Archiwum) "
            "VALUES (2, 'Kowalski', 'Piotr', 1, 1, 'F', 'F')");
        run("INSERT INTO Pojazdy (Id, IndDomZakonny, Nazwa, Rejestracja) VALUES (1, 1, 'Fiat', 'WA 1')");
        run("INSERT INTO UbezpieczeniaPojazdow (Id, IndPojazd, IndRodzajUbezpieczenia, NrPolisy) VALUES (1, 1, 1, 'OC-1')");
        run("INSERT INTO UbezpieczeniaPojazdow (Id, IndPojazd, IndRodzajUbezpieczenia, NrPolisy) VALUES (2, 1, 2, 'AC-1')");
        // Generators start at 100, so ids the program creates lie above every seeded id;
        // houseCardThroughThePanel checks id > 100 to find the new house.
        for (const char* g : {"GEN_DOMYZAKONNE", "GEN_POJAZDY", "GEN_UBEZPIECZENIAPOJAZDOW", "GEN_UBEZPIECZENIADOMOW"})
            run(QStringLiteral("SET GENERATOR %1 TO 100").arg(QString::fromLatin1(g)));
        // Committed so that the program started in init sees the seed rows.
        m_dane->commit(true);
    }

    // A fresh program for each test keeps a card or transaction left open by one test out of the
    // next.
    void init() { QVERIFY(startProgram(true)); }

    void cleanup() { stopProgram(); }

    // ---- the running program: the houses panel adds a house, then shows its lists

    void houseCardThroughThePanel()
    {
        // Opens the houses panel; its editor must be a house card for ActDodaj to open one.
        m_win->runAction(QStringLiteral("ActDomyZakonne"));
        auto* p = qobject_cast<browse::TTabelaGlowna*>(m_win->currentPanel());
        QVERIFY(p);
        QVERIFY(dynamic_cast<TEdytorDomow*>(p->editor()));
        bool seen = false;
        // Registered before ActDodaj below, because the card runs modally and only this callback
        // can act while it is open.
        onModal([&](QWidget* w) {
            auto* card = qobject_cast<TEdytorDomow*>(w);
            QVERIFY(card);
            seen = true;
            // A new house shows no lists until it is saved.
            for (controls::TDBAdvGrid* g : card->lists())
                QVERIFY(g->isHidden());
            // With no saved house there is nothing to attach an insurance to, so the add button is
            // disabled as well.
            QVERIFY(!card->findChild<QAbstractButton*>(QStringLiteral("BtnDodajUbezp"))->isEnabled());
            auto* name = card->findChild<controls::TDBEdit*>(QStringLiteral("Nazwa"));
            // Types through the focused control instead of setting the field, so the control's own
            // path writes the name.
            name->setFocus();
            QTest::keyClicks(name, QStringLiteral("Dom Nowy"));
            card->BtnOKClick();
            // On failure the message shows every text the program displayed, so a refusal to save
            // explains itself.
            QVERIFY2(!card->isVisible(), qPrintable(m_msgs->texts().join(QLatin1Char('|'))));
        });
        m_win->runAction(QStringLiteral("ActDodaj"));
        QVERIFY(seen);
        // Read through other(), so the house must have been committed by OK, not just written in
        // the card's transaction.
        const qint64 id = other(QStringLiteral("SELECT Id FROM DomyZakonne WHERE Nazwa='Dom Nowy'")).toLongLong();
        QVERIFY(id > 100);
        // Edited: the lists are there, the insurance page's buttons work through the row card.
        onModal([&](QWidget* w) {
            auto* card = qobject_cast<TEdytorDomow*>(w);
            QCOMPARE(card->houseId(), id);
            QVERIFY(card->windowTitle().contains(QStringLiteral("Dom Nowy")));
            // Selects the last tab before clicking BtnDodajUbezp.
            card->Zakladki()->setCurrentIndex(card->Zakladki()->count() - 1);
            for (controls::TDBAdvGrid* g : card->lists())
                QVERIFY(!g->isHidden());
            // Handles the row card that BtnDodajUbezp opens; it must be a house-insurance
            // subrecord, and its policy number P-1 is checked after the house card closes.
            onModal([&](QWidget* sub) {
                auto* row = qobject_cast<TEdytorPodrekordu*>(sub);
                QVERIFY(row);
                QCOMPARE(row->kind(), SubRecord::UbezpDomow);
                row->dataSet()->fieldByName(QStringLiteral("NrPolisy"))->setAsString(QStringLiteral("P-1"));
                row->BtnOKClick();
            });
            card->findChild<QAbstractButton*>(QStringLiteral("BtnDodajUbezp"))->click();
            card->BtnOKClick();
        });
        // Reopens the card; the callback checks that it is on the new house id and shows its name
        // in the title.
        m_win->runAction(QStringLiteral("ActEdytuj"));
        QCOMPARE(
            other(QStringLiteral("SELECT IndDomZakonny FROM UbezpieczeniaDomow WHERE NrPolisy='P-1'")).toLongLong(),
            id);
        // Removes the insurance so that later tests find UbezpieczeniaDomow empty.
        run(QStringLiteral("DELETE FROM UbezpieczeniaDomow"));
        m_dane->commit(true);
    }

    // ---- residents: the superior named, then removed, by the same button

    void superiorToggledTwice()
    {
        // The superior toggles on each click for the same person. Seed value 2, then 1 after the
        // first click, -1 after the second, 1 after the third. The committed value checked after
        // OK is therefore 1.
        auto card = houseCard();
        onModal([&](QWidget*) {
            controls::TDBAdvGrid* residents = card->findChild<controls::TDBAdvGrid*>(QStringLiteral("SiatkaOsoby"));
            QCOMPARE(residents->dataSet()->recordCount(), 2);
            QVERIFY(residents->locateId(1));
            card->BtnPrzelozonyClick();
            QCOMPARE(mine(QStringLiteral("SELECT IndPrzelozony FROM DomyZakonne WHERE Id=1")).toInt(), 1);
            QCOMPARE(residents->currentId(), qint64(1));
            // recNo is 1-based and model rows are 0-based, so 1 is subtracted.
            const int row = residents->dataSet()->recNo() - 1;
            QCOMPARE(residents->model()->index(row, 0).data(Qt::BackgroundRole).value<QColor>(),
                     TEdytorDomow::SuperiorColour);
            // The community cell of the responsible person is bold.
            const int community = residents->columnOfField(QStringLiteral("WSPOLNOTA"));
            QVERIFY(residents->model()->index(row, community).data(Qt::FontRole).value<QFont>().bold());
            card->BtnPrzelozonyClick();
            QCOMPARE(mine(QStringLiteral("SELECT IndPrzelozony FROM DomyZakonne WHERE Id=1")).toInt(), -1);
            QVERIFY(
                !residents->model()->index(residents->dataSet()->recNo() - 1, 0).data(Qt::BackgroundRole).isValid());
            // A field of the house changed as well: both are saved, neither seen as another user's change.
            card->BtnPrzelozonyClick();
            // A house field is edited in the same session as the superior change; after OK,
            // other() must see both values, so neither write was refused as a conflicting change.
            card->dataSet()->fieldByName(QStringLiteral("NazwaZwyczajowa"))->setAsString(QStringLiteral("Klasztor"));
            card->BtnOKClick();
        });
        // execModal returns true when the card closed with OK.
        QVERIFY(card->execModal());
        QCOMPARE(other(QStringLiteral("SELECT IndPrzelozony FROM DomyZakonne WHERE Id=1")).toInt(), 1);
        QCOMPARE(other(QStringLiteral("SELECT NazwaZwyczajowa FROM DomyZakonne WHERE Id=1")).toString(),
                 QStringLiteral("Klasztor"));
        // Restores the seeded superior.
        run("UPDATE DomyZakonne SET IndPrzelozony=2 WHERE Id=1");
        m_dane->commit(true);
    }

    // A resident's card opened from the list works inside the house card's transaction.
    void residentCardInsideTheHouseCard_data()
    {
        QTest::addColumn<bool>("houseOk");
        QTest::addColumn<bool>("savedThenCancelled");
        QTest::newRow("OK") << true << false;
        QTest::newRow("Anuluj") << false << false;
        // "Zapisz zmiany" on the person's card, then its Anuluj: the save still waits for the house.
        QTest::newRow("Zapisz zmiany, Anuluj; OK") << true << true;
        QTest::newRow("Zapisz zmiany, Anuluj; Anuluj") << false << true;
    }
    void residentCardInsideTheHouseCard()
    {
        QFETCH(bool, houseOk);
        QFETCH(bool, savedThenCancelled);
        // Registers a factory for module 13 only if the program has none, so the person card
        // opened by BtnEdytujOsobe is the TFormTemplate that the inner callback casts to.
        if (!m_win->editors().has(13))
            m_win->editors().add(13, [this](int, QWidget* parent) -> std::unique_ptr<browse::ModuleEditor> {
                return std::make_unique<TFormTemplate>(cards(), 13, parent);
            });
        auto card = houseCard();
        onModal([&](QWidget*) {
            auto* residents = card->findChild<controls::TDBAdvGrid*>(QStringLiteral("SiatkaOsoby"));
            QVERIFY(residents->locateId(2));
            onModal([&](QWidget* w) {
                auto* person = qobject_cast<TFormTemplate*>(w);
                QVERIFY(person && person != card.get());
                // The person card does not own its data set; it works inside the house card's
                // transaction, so mine() sees Kowalczyk while other() still sees Kowalski.
                QVERIFY(!person->isMainDataSet());
                QCOMPARE(person->dataSet()->fieldByName(QStringLiteral("Id"))->asInteger(), qint64(2));
                person->dataSet()->fieldByName(QStringLiteral("Nazwisko"))->setAsString(QStringLiteral("Kowalczyk"));
                // "Zapisz zmiany" followed by Anuluj must leave the rename pending, exactly as OK
                // does.
                if (savedThenCancelled) {
                    person->action(QStringLiteral("ActSaveChanges"))->trigger();
                    person->BtnCancelClick();
                } else {
                    person->BtnOKClick();
                }
            });
            card->findChild<QAbstractButton*>(QStringLiteral("BtnEdytujOsobe"))->click();
            // The person edit marks the house card's details as changed and keeps resident 2
            // selected.
            QVERIFY(card->detailChanged());
            QCOMPARE(residents->currentId(), qint64(2));
            QCOMPARE(mine(QStringLiteral("SELECT Nazwisko FROM Osoby WHERE Id=2")).toString(),
                     QStringLiteral("Kowalczyk"));
            QCOMPARE(other(QStringLiteral("SELECT Nazwisko FROM Osoby WHERE Id=2")).toString(),
                     QStringLiteral("Kowalski"));
            // Only houseOk decides the committed surname: Kowalczyk after OK, Kowalski after
            // Anuluj, whichever way the person card was closed.
            houseOk ? card->BtnOKClick() : card->BtnCancelClick();
        });
        QCOMPARE(card->execModal(), houseOk);
        QCOMPARE(other(QStringLiteral("SELECT Nazwisko FROM Osoby WHERE Id=2")).toString(),
                 houseOk ? QStringLiteral("Kowalczyk") : QStringLiteral("Kowalski"));
        // Restores the seeded surname whatever the outcome.
        run("UPDATE Osoby SET Nazwisko='Kowalski' WHERE Id=2");
        m_dane->commit(true);
    }

    // ---- rows written through the lists go with the house card

    void insuranceKeptByOkUndoneByCancel_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::newRow("OK") << true;
        QTest::newRow("Anuluj") << false;
    }
    void insuranceKeptByOkUndoneByCancel()
    {
        QFETCH(bool, ok);
        auto card = houseCard();
        onModal([&](QWidget*) {
            onModal([&](QWidget* sub) {
                auto* row = qobject_cast<TEdytorPodrekordu*>(sub);
                // Valid from one month before Clock::now with no end date, so row 0 falls in the
                // current period.
                row->dataSet()->fieldByName(QStringLiteral("DataOd"))->setValue(Clock::now().date().addMonths(-1));
                row->dataSet()->fieldByName(QStringLiteral("NrPolisy"))->setAsString(QStringLiteral("P-2"));
                row->BtnOKClick();
            });
            // Called directly on the saved house 1, so no tab switch is needed before adding.
            card->BtnDodajUbezpClick();
            // Valid from last month with no end: drawn in the current-period colour.
            controls::TDBAdvGrid* grid = card->findChild<controls::TDBAdvGrid*>(QStringLiteral("SiatkaUbezpieczenia"));
            QCOMPARE(grid->dataSet()->recordCount(), 1);
            QCOMPARE(grid->model()->index(0, 1).data(Qt::BackgroundRole).value<QColor>(), TEdytorDomow::CurrentColour);
            // No field of the house touched: OK still saves the insurance.
            ok ? card->BtnOKClick() : card->BtnCancelClick();
        });
        // The P-2 row count follows the house card's button: 1 after OK, 0 after Anuluj, with no
        // house field edited.
        QCOMPARE(card->execModal(), ok);
        QCOMPARE(other(QStringLiteral("SELECT COUNT(*) FROM UbezpieczeniaDomow WHERE NrPolisy='P-2'")).toInt(),
                 ok ? 1 : 0);
        run("DELETE FROM UbezpieczeniaDomow");
        m_dane->commit(true);
    }

    void vehicleDeletedWithItsInsurances_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::newRow("OK") << true;
        QTest::newRow("Anuluj") << false;
    }
    void vehicleDeletedWithItsInsurances()
    {
        QFETCH(bool, ok);
        auto card = houseCard();
        onModal([&](QWidget*) {
            controls::TDBAdvGrid* vehicles = card->findChild<controls::TDBAdvGrid*>(QStringLiteral("SiatkaPojazdy"));
            QVERIFY(vehicles->locateId(1));
            // Queues Yes for the confirmation that BtnUsunPojazdClick shows; texts().constLast()
            // is that question.
            m_msgs->queue(Msg::Yes);
            card->BtnUsunPojazdClick();
            // The question names the insurances that go with the vehicle.
            const QString question = m_msgs->texts().constLast();
            // The question carries the insurance count, 2 for the seeded vehicle, and each policy
            // number.
            QVERIFY2(question.contains(TEdytorDomow::VehicleInsurancesText.arg(2)), qPrintable(question));
            QVERIFY2(question.contains(QStringLiteral("polisa OC-1")) &&
                         question.contains(QStringLiteral("polisa AC-1")),
                     qPrintable(question));
            // Vehicle and insurances are already gone in the card's own transaction before OK or
            // Anuluj is chosen.
            QCOMPARE(vehicles->dataSet()->recordCount(), 0);
            QCOMPARE(mine(QStringLiteral("SELECT COUNT(*) FROM UbezpieczeniaPojazdow WHERE IndPojazd=1")).toInt(), 0);
            ok ? card->BtnOKClick() : card->BtnCancelClick();
        });
        QCOMPARE(card->execModal(), ok);
        QCOMPARE(other(QStringLiteral("SELECT COUNT(*) FROM Pojazdy WHERE Id=1")).toInt(), ok ? 0 : 1);
        QCOMPARE(other(QStringLiteral("SELECT COUNT(*) FROM UbezpieczeniaPojazdow WHERE IndPojazd=1")).toInt(),
                 ok ? 0 : 2);
        // Only OK committed the deletes, so only then are the seed rows put back with their old
        // ids.
        if (ok) {
            run("INSERT INTO Pojazdy (Id, IndDomZakonny, Nazwa, Rejestracja) VALUES (1, 1, 'Fiat', 'WA 1')");
            run("INSERT INTO UbezpieczeniaPojazdow (Id, IndPojazd, IndRodzajUbezpieczenia, NrPolisy) VALUES (1, 1, 1, 'OC-1')");
            run("INSERT INTO UbezpieczeniaPojazdow (Id, IndPojazd, IndRodzajUbezpieczenia, NrPolisy) VALUES (2, 1, 2, 'AC-1')");
            m_dane->commit(true);
        }
    }

    // The vehicle card's insurance rows, too, are kept or undone by the house card.
    void vehicleInsuranceAddedInsideTheVehicleCard_data()
    {
        QTest::addColumn<bool>("vehicleOk");
        QTest::addColumn<bool>("houseOk");
        QTest::newRow("OK, OK") << true << true;
        QTest::newRow("Anuluj, OK") << false << true;
        QTest::newRow("OK, Anuluj") << true << false;
    }
    // The vehicle card's own OK or Anuluj does not decide the outcome. In "Anuluj, OK" NNW-1 is
    // still committed (count 1), and in "OK, Anuluj" it is gone (count 0).
    void vehicleInsuranceAddedInsideTheVehicleCard()
    {
        QFETCH(bool, vehicleOk);
        QFETCH(bool, houseOk);
        auto card = houseCard();
        onModal([&](QWidget*) {
            QVERIFY(card->findChild<controls::TDBAdvGrid*>(QStringLiteral("SiatkaPojazdy"))->locateId(1));
            onModal([&](QWidget* w) {
                auto* vehicle = qobject_cast<TEdytorPojazdow*>(w);
                QVERIFY(vehicle);
                QVERIFY(vehicle->windowTitle().contains(QStringLiteral("Fiat")));
                // Two seeded insurances; adding NNW-1 through the row card makes 3.
                QCOMPARE(vehicle->SiatkaUbezpieczenia()->dataSet()->recordCount(), 2);
                onModal([&](QWidget* sub) {
                    auto* row = qobject_cast<TEdytorPodrekordu*>(sub);
                    QCOMPARE(row->kind(), SubRecord::UbezpPojazdow);
                    row->dataSet()->fieldByName(QStringLiteral("NrPolisy"))->setAsString(QStringLiteral("NNW-1"));
                    row->BtnOKClick();
                });
                vehicle->BtnDodajUbezpClick();
                QCOMPARE(vehicle->SiatkaUbezpieczenia()->dataSet()->recordCount(), 3);
                vehicleOk ? vehicle->BtnOKClick() : vehicle->BtnCancelClick();
            });
            card->BtnEdytujPojazdClick();
            // After the vehicle card closes, the house record is still in edit, so the house
            // card's OK or Cancel decides.
            QVERIFY(card->dataSet()->isEditing());
            houseOk ? card->BtnOKClick() : card->BtnCancelClick();
        });
        QCOMPARE(card->execModal(), houseOk);
        QCOMPARE(other(QStringLiteral("SELECT COUNT(*) FROM UbezpieczeniaPojazdow WHERE NrPolisy='NNW-1'")).toInt(),
                 houseOk ? 1 : 0);
        // Deletes only the added policy and keeps the two seeded insurances.
        run("DELETE FROM UbezpieczeniaPojazdow WHERE NrPolisy='NNW-1'");
        m_dane->commit(true);
    }

    // ---- derived values

    void liquidationArchivesForGood()
    {
        auto card = houseCard();
        onModal([&](QWidget*) {
            // A liquidation date on the house is saved with Archiwum set to T.
            card->dataSet()->fieldByName(QStringLiteral("LikwidacjaData"))->setValue(QDate(2024, 6, 30));
            card->BtnOKClick();
        });
        QVERIFY(card->execModal());
        QCOMPARE(other(QStringLiteral("SELECT Archiwum FROM DomyZakonne WHERE Id=1")).toString(), QStringLiteral("T"));
        // A second card on the same house, opened after the first has closed, clears the date
        // again.
        auto again = houseCard();
        onModal([&](QWidget*) {
            again->dataSet()->fieldByName(QStringLiteral("LikwidacjaData"))->clear();
            again->BtnOKClick();
        });
        QVERIFY(again->execModal());
        QVERIFY(other(QStringLiteral("SELECT LikwidacjaData FROM DomyZakonne WHERE Id=1")).isNull());
        // Clearing the date does not bring the house out of the archive: Archiwum stays T.
        QCOMPARE(other(QStringLiteral("SELECT Archiwum FROM DomyZakonne WHERE Id=1")).toString(), QStringLiteral("T"));
        // Puts house 1 back into the active set for later tests.
        run("UPDATE DomyZakonne SET Archiwum='F' WHERE Id=1");
        m_dane->commit(true);
    }

    // Ownership rows: land and building kept apart, the caption telling which.
    void ownershipByKind()
    {
        auto card = houseCard();
        onModal([&](QWidget*) {
            // Pass 0 adds a land row and pass 1 a building row. The callback is registered before
            // each click, and the caption and first tab name the kind; owners W0 and W1 show which
            // grid got which row.
            for (int which : {0, 1}) {
                onModal([&](QWidget* sub) {
                    auto* row = qobject_cast<TEdytorPodrekordu*>(sub);
                    QVERIFY(row->windowTitle().contains(which ? QStringLiteral("Własność budynku")
                                                              : QStringLiteral("Własność gruntu")));
                    QCOMPARE(row->Zakladki()->tabText(0),
                             which ? QStringLiteral("Własność budynku") : QStringLiteral("Własność gruntu"));
                    row->dataSet()
                        ->fieldByName(QStringLiteral("Wlasciciel"))
                        ->setAsString(QStringLiteral("W%1").arg(which));
                    row->BtnOKClick();
                });
                which ? card->BtnDodajBudynekClick() : card->BtnDodajGruntClick();
            }
            QCOMPARE(card->findChild<controls::TDBAdvGrid*>(QStringLiteral("SiatkaGrunty"))->dataSet()->recordCount(),
                     1);
            QCOMPARE(card->findChild<controls::TDBAdvGrid*>(QStringLiteral("SiatkaBudynki"))->dataSet()->recordCount(),
                     1);
            QCOMPARE(card->findChild<controls::TDBAdvGrid*>(QStringLiteral("SiatkaBudynki"))
                         ->dataSet()
                         ->fieldByName(QStringLiteral("Wlasciciel"))
                         ->asString(),
                     QStringLiteral("W1"));
            // Cancel undoes both ownership rows, so no WlasnosciDomow row is committed.
            card->BtnCancelClick();
        });
        QVERIFY(!card->execModal());
        QCOMPARE(other(QStringLiteral("SELECT COUNT(*) FROM WlasnosciDomow")).toInt(), 0);
    }
};

// QTEST_MAIN creates the application and runs the slots; the moc include is needed because
// Q_OBJECT is declared in this .cpp file.
QTEST_MAIN(TestHouseCard)
#include "tst_housecard.moc"
