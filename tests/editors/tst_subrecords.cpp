/*
 * Qt Test suite for the sub-record editor cards, run against a schema database. It checks the
 * definition of each kind and the contract between an owner card and the card that openSubRecord
 * opens. It also covers row navigation, rows deleted elsewhere, free-value combo lists, title-code
 * interpretation from an INI file, house and community look-ups, and the chain from a training to
 * its certificate. initTestCase seeds persons, houses, communities and ZUS rows once and commits
 * them, while init and cleanup start and stop the program around every test function. Each onModal
 * handler is set up before the call that shows the card and ends by closing the card with OK or
 * Cancel.
 */
#include "controls/dbcontrols.h"
#include "controls/tdbcomboposition.h"
#include "controls/tesseldbdateedit.h"
#include "dataset/dataset.h"
#include "editors/common/tformtemplate.h"
#include "editors/subrecords/subrecords.h"
#include "editors/subrecords/tedytorpodrekordu.h"
#include "fb/statement.h"
#include "fb/transaction.h"
#include "platform/codec1250.h"
#include "platform/inputguard.h"
#include "platform/messages.h"
#include "platform/programlog.h"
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

// Registers SubRecord with Qt's meta-type system so QTest::addColumn<SubRecord> and QFETCH can
// carry it through data rows.
Q_DECLARE_METATYPE(valdrin::editors::SubRecord)

class TestSubRecords : public test::CardFixture {
    Q_OBJECT

    // A person card stand-in: the owner of the rows, editing person 1 as its main dataset.
    std::unique_ptr<TFormTemplate> personOwner()
    {
        // The owner card's dataset is the Osoby table, and it is opened for edit on person 1, so
        // every request in these tests that uses parentId 1 refers to the record this owner is
        // editing.
        auto owner = std::make_unique<TFormTemplate>(cards(), 13, m_win.get());
        DataSet* ds = m_dane->dataSet(QStringLiteral("Osoby"));
        owner->setDataSet(ds);
        m_dane->openRecordForEdit(ds, 1);
        return owner;
    }

private slots:
    // Fails the whole suite at once if the register cannot be opened, since every later statement
    // needs it.
    void initTestCase()
    {
        QVERIFY(openRegister());
        // Person 1 has the title 'o.' and person 2 has none, which is why the look-ups later give
        // "o. Jan Nowak" and "Piotr Kowalski".
        run("INSERT INTO Osoby (Id, Nazwisko, Imiona, PelnyTytul, IndDomZakonny, IndWspolnota, Zmarl, Archiwum) "
            "VALUES (1, 'Nowak', 'Jan', 'o.', 1, 1, 'F', 'F')");
        run("INSERT INTO Osoby (Id, Nazwisko, Imiona, IndDomZakonny, IndWspolnota, Zmarl, Archiwum) "
            "VALUES (2, 'Kowalski', 'Piotr', 2, 1, 'F', 'F')");
        // Both houses get the same name (the doubled quote is SQL escaping) and each names the
        // other person as superior, so a look-up that matched by name rather than by Id would give
        // the wrong superior.
        run("INSERT INTO DomyZakonne (Id, Nazwa, Archiwum, IndPrzelozony) VALUES (1, 'Dom O''Hara', 'F', 2)");
        run("INSERT INTO DomyZakonne (Id, Nazwa, Archiwum, IndPrzelozony) VALUES (2, 'Dom O''Hara', 'F', 1)");
        run("INSERT INTO Wspolnoty (Id, Nazwa) VALUES (1, 'Wspólnota A')");
        // The community responsibles are crossed in the same way: community 1 in house 1 is held
        // by person 1, and in house 2 by person 2.
        run("INSERT INTO DomyWspolnoty (Id, IndWspolnota, IndDomZakonny, IndOsobyOdp, Archiwum) VALUES (1, 1, 1, 1, 'F')");
        run("INSERT INTO DomyWspolnoty (Id, IndWspolnota, IndDomZakonny, IndOsobyOdp, Archiwum) VALUES (2, 1, 2, 2, 'F')");
        // Person 2 gets four ZUS rows: a branch from the built-in list, a hand-typed one, an empty
        // one and a blank one, which zusBranchList uses as its data rows.
        run("INSERT INTO UbezpieczeniaFilarI (Id, IndOsoba, OddzialZus) VALUES (1, 2, 'Oddział ZUS w Krakowie')");
        run("INSERT INTO UbezpieczeniaFilarI (Id, IndOsoba, OddzialZus) VALUES (2, 2, 'Oddział ZUS w Gnieźnie')");
        run("INSERT INTO UbezpieczeniaFilarI (Id, IndOsoba, OddzialZus) VALUES (3, 2, '')");
        run("INSERT INTO UbezpieczeniaFilarI (Id, IndOsoba, OddzialZus) VALUES (4, 2, '   ')");
        // Starting these generators at 100 puts every new Id above 100, which the certificate test
        // relies on when it checks certificate > 100.
        for (const char* g : {"GEN_UBEZPIECZENIAFILARI", "GEN_CERTYFIKATY", "GEN_SZKOLENIAKURSY"})
            run(QStringLiteral("SET GENERATOR %1 TO 100").arg(QString::fromLatin1(g)));
        // Commits the seed so that queries on another connection (other()) and later program
        // starts see it.
        m_dane->commit(true);
    }

    // A fresh program is started for each test function, so no open card or dataset state carries
    // over between tests.
    void init() { QVERIFY(startProgram(false)); }

    void cleanup() { stopProgram(); }

    // ---- one table over the family

    void family_data()
    {
        // One row per kind holds: the expected caption, the text of the single tab, the table, the
        // parent key column, the name of the owner's list dataset, and whether the From/To date
        // order is checked.
        QTest::addColumn<SubRecord>("kind");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("master");
        QTest::addColumn<bool>("dates");
        using S = SubRecord;
        QTest::newRow("functions") << S::Funkcje << "Edytor pełnionych funkcji"
                                   << "Pełniona funkcja"
                                   << "HistoriaFunkcji"
                                   << "IndOsoba"
                                   << "HistoriaFunkcji1" << true;
        QTest::newRow("stays") << S::HistoriaPobytu << "Historia pobytu na placówkach"
                               << "Pobyt na placówce"
                               << "HistoriaPobytu"
                               << "IndOsoba"
                               << "HistoriaPobytu1" << true;
        QTest::newRow("work") << S::MiejscaPracy << "Edytor Miejsc Pracy"
                              << "Miejsce pracy"
                              << "HistoriaMiejscPracy"
                              << "IndOsoba"
                              << "HistoriaMiejscPracy1" << true;
        QTest::newRow("certificates") << S::Certyfikaty << "Certyfikat"
                                      << "Certyfikat"
                                      << "Certyfikaty"
                                      << "IndOsoba"
                                      << "Certyfikaty1" << false;
        QTest::newRow("vows") << S::ProfesjeCzasowe << "Edytor Profesji Czasowych"
                              << "Profesja czasowa"
                              << "ProfesjeCzasowe"
                              << "IndOsoba"
                              << "ProfesjeCzasowe1" << false;
        QTest::newRow("degrees") << S::StudiaKariera << "Edytor uzyskanych tytułów naukowych"
                                 << "Praca naukowa"
                                 << "StudiaKariera"
                                 << "IndOsoba"
                                 << "StudiaKariera1" << false;
        QTest::newRow("publications") << S::StudiaPublikacje << "Edytor publikacji naukowych"
                                      << "Publikacje naukowe"
                                      << "StudiaPublikacje"
                                      << "IndOsoba"
                                      << "StudiaPublikacje1" << false;
        QTest::newRow("trainings") << S::Szkolenia << "Edytor szkoleń i kursów"
                                   << "Szkolenie/kurs"
                                   << "SzkoleniaKursy"
                                   << "IndOsoba"
                                   << "SzkoleniaKursy1" << true;
        QTest::newRow("ZUS") << S::UbezpFilarI << "Edytor ubezpieczeń - ZUS"
                             << "Ubezpieczenia - ZUS"
                             << "UbezpieczeniaFilarI"
                             << "IndOsoba"
                             << "UbezpFilarI1" << true;
        QTest::newRow("pillar II") << S::UbezpFilarII << "Edytor ubezpieczeń"
                                   << "Ubezpieczenia - Filar II"
                                   << "UbezpieczeniaFilarII"
                                   << "IndOsoba"
                                   << "UbezpFilarII1" << true;
        QTest::newRow("pillar III") << S::UbezpFilarIII << "Edytor ubezpieczeń"
                                    << "Ubezpieczenia - Filar III"
                                    << "UbezpieczeniaFilarIII"
                                    << "IndOsoba"
                                    << "UbezpFilarIII1" << true;
        QTest::newRow("other") << S::UbezpInne << "Edytor ubezpieczeń"
                               << "Ubezpieczenia inne"
                               << "UbezpieczeniaInne"
                               << "IndOsoba"
                               << "UbezpInne1" << true;
        QTest::newRow("NFZ") << S::NFZ << "Edytor ubezpieczeń"
                             << "Oddział NFZ"
                             << "NFZ"
                             << "IndOsoba"
                             << "NFZ1" << true;
        QTest::newRow("distinctions") << S::Wyroznienia << "Wyróżnienie"
                                      << "Wyróżnienie"
                                      << "Wyroznienia"
                                      << "IndOsoba"
                                      << "Wyroznienia1" << false;
        // Reprimands use the same Wyroznienia table as distinctions; distinctionsAndReprimands
        // checks how they are kept apart.
        QTest::newRow("reprimands") << S::Upomnienia << "Edytor upomnień"
                                    << "Upomnienie"
                                    << "Wyroznienia"
                                    << "IndOsoba"
                                    << "Upomnienia1" << false;
        QTest::newRow("travels") << S::Podroze << "Podróz"
                                 << "Podróż"
                                 << "Podroze"
                                 << "IndOsoba"
                                 << "Podroze1" << true;
        QTest::newRow("house insurance") << S::UbezpDomow << "Edytor ubezpieczeń domów zakonnych"
                                         << "Ubezpieczenie"
                                         << "UbezpieczeniaDomow"
                                         << "IndDomZakonny"
                                         << "UbezpDomow1" << true;
        // This kind's list dataset name equals its table name, unlike the other kinds, whose lists
        // end in a suffix.
        QTest::newRow("ownership") << S::WlasnoscDomu << "Własność gruntu"
                                   << "Własność gruntu"
                                   << "WlasnosciDomow"
                                   << "IndDomZakonny"
                                   << "WlasnosciDomow" << true;
        QTest::newRow("vehicle insurance") << S::UbezpPojazdow << "Ubezpieczenie pojazdu"
                                           << "Ubezpieczenie pojazdu"
                                           << "UbezpieczeniaPojazdow"
                                           << "IndPojazd"
                                           << "UbezpPojazdu1" << true;
    }
    void family()
    {
        QFETCH(SubRecord, kind);
        QFETCH(QString, caption);
        QFETCH(QString, page);
        QFETCH(QString, table);
        QFETCH(QString, parent);
        QFETCH(QString, master);
        QFETCH(bool, dates);
        // The data table has 19 rows, one for each of the 19 definitions, so every kind is
        // checked.
        QCOMPARE(subRecordDefs().size(), 19);
        const SubRecordDef& def = subRecordDef(kind);
        QCOMPARE(def.caption, caption);
        QCOMPARE(def.table, table);
        QCOMPARE(def.parentKey, parent);
        QCOMPARE(def.masterList, master);
        QCOMPARE(def.dateCheck, dates);
        DataSet* ds = m_dane->dataSet(table);
        QVERIFY(ds);
        QVERIFY(m_dane->dataSet(master));
        // The card is built from the kind alone, without an owner, to check its layout and
        // validation on their own.
        TEdytorPodrekordu card(kind, cards());
        QCOMPARE(card.Zakladki()->count(), 1);
        QCOMPARE(card.Zakladki()->tabText(0), page);
        // Every control edits a column of the table.
        for (const SubRecordField& f : def.fields) {
            // Every field must have a control. Interpretation and Certificate controls are left
            // out of the column check because they do not edit a column of the table.
            QVERIFY2(card.control(f.column), qPrintable(f.column));
            if (f.control != SubControl::Interpretation && f.control != SubControl::Certificate)
                QVERIFY2(ds->findField(f.column), qPrintable(table + QLatin1Char('.') + f.column));
        }
        QVERIFY(ds->findField(parent));

        // The card as its owner shows it: caption, and the date order asked about where it applies.
        const qint64 owner = parent == QLatin1String("IndOsoba") ? 1 : 1;
        m_dane->locateAndOpenRecord(ds, 0);
        ds->append();
        ds->fieldByName(parent)->setAsInteger(owner);
        card.setDataSet(ds);
        m_msgs->clear();
        bool valid = true;
        onModal([&](QWidget* w) {
            auto* c = qobject_cast<TEdytorPodrekordu*>(w);
            QVERIFY(c->windowTitle().contains(caption));
            // Where the table has date columns, From (1 Feb 2020) is set after To (1 Jan 2020), so
            // the order is reversed.
            if (ds->findField(QStringLiteral("DataOd"))) {
                ds->fieldByName(QStringLiteral("DataOd"))->setValue(QDate(2020, 2, 1));
                ds->fieldByName(QStringLiteral("DataDo"))->setValue(QDate(2020, 1, 1));
            }
            // Answers No to the question about the date order. Kinds with dateCheck then ask it
            // and fail validation; the other kinds ask nothing and stay valid.
            m_msgs->queue(Msg::No);
            c->ValidateRecord(valid);
            c->BtnCancelClick();
        });
        // Cancel ends the modal card, so execModal returns false.
        QVERIFY(!card.execModal());
        QCOMPARE(valid, !dates);
        QCOMPARE(m_msgs->shown().size(), dates ? 1 : 0);
        // After the card closes, the table's dataset is left closed.
        QVERIFY(!ds->isActive());
    }

    // ---- the owner contract

    void ownerContract_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::newRow("OK") << true;
        QTest::newRow("Anuluj") << false;
    }
    void ownerContract()
    {
        QFETCH(bool, ok);
        // Opening through an owner makes the card a sub-card: its dataset is not the main one, and
        // its master is the owner's Podroze1 list.
        auto owner = personOwner();
        DataSet* list = m_dane->dataSet(QStringLiteral("Podroze1"));
        SubRecordRequest r;
        r.kind = SubRecord::Podroze;
        r.parentId = 1;
        onModal([&](QWidget* w) {
            auto* card = qobject_cast<TEdytorPodrekordu*>(w);
            QVERIFY(card);
            QVERIFY(!card->isMainDataSet());
            QCOMPARE(card->masterDataSet(), list);
            auto* goal = qobject_cast<controls::TDBEdit*>(card->control(QStringLiteral("Cel")));
            goal->setFocus();
            // Typing into the control, rather than setting the field, tests that the control
            // writes through to the dataset.
            QTest::keyClicks(goal, QStringLiteral("Rzym"));
            ok ? card->BtnOKClick() : card->BtnCancelClick();
        });
        // openSubRecord reports OK as true and Cancel as false, and the owner is marked as having
        // changed details only on OK.
        QCOMPARE(openSubRecord(*owner, r), ok);
        QCOMPARE(owner->detailChanged(), ok);
        const QString count = QStringLiteral("SELECT COUNT(*) FROM Podroze WHERE IndOsoba=1 AND Cel='Rzym'");
        // Written in the owner's transaction only: another workstation sees it once the owner commits.
        QCOMPARE(mine(count).toInt(), ok ? 1 : 0);
        QCOMPARE(other(count).toInt(), 0);
        // The card's own table dataset is closed afterwards, while the owner's list stays open and
        // holds the new row after OK and none after Cancel.
        QVERIFY(!m_dane->dataSet(QStringLiteral("Podroze"))->isActive());
        QCOMPARE(list->isActive(), true);
        QCOMPARE(list->recordCount(), ok ? 1 : 0);
        if (ok) {
            QCOMPARE(list->fieldByName(QStringLiteral("Cel"))->asString(), QStringLiteral("Rzym"));
            // After the owner commits, the other connection sees the row. The row is then deleted
            // and committed, so later tests start with an empty Podroze table.
            m_dane->commit(true);
            QCOMPARE(other(count).toInt(), 1);
            run("DELETE FROM Podroze");
            m_dane->commit(true);
        }
    }

    // Previous/Next walk the owner's list, each row keeping its own owner.
    void walkingTheOwnersRows()
    {
        run("INSERT INTO Podroze (Id, IndOsoba, Cel, DataDo) VALUES (901, 1, 'Kraków', '2020-01-01')");
        run("INSERT INTO Podroze (Id, IndOsoba, Cel, DataDo) VALUES (902, 1, 'Gniezno', '2019-01-01')");
        // Row 903 belongs to person 2, so it must not appear while walking person 1's list.
        run("INSERT INTO Podroze (Id, IndOsoba, Cel, DataDo) VALUES (903, 2, 'Obca', '2018-01-01')");
        auto owner = personOwner();
        DataSet* list = m_dane->dataSet(QStringLiteral("Podroze1"));
        list->close();
        // Reopening with Ind=1 limits the list to person 1's rows, 901 and 902, and locate makes
        // 901 the current row the card starts from.
        list->setParam(QStringLiteral("Ind"), 1);
        list->open();
        QVERIFY(list->locate(QStringLiteral("Id"), 901));
        QStringList seen;
        onModal([&](QWidget* w) {
            auto* card = qobject_cast<TEdytorPodrekordu*>(w);
            seen << card->dataSet()->fieldByName(QStringLiteral("Cel"))->asString();
            card->ActNextExecute();
            seen << card->dataSet()->fieldByName(QStringLiteral("Cel"))->asString();
            // With only two rows in the list, one step Next reaches the last row and disables
            // ActNext.
            QVERIFY(!card->action(QStringLiteral("ActNext"))->isEnabled());
            card->ActPriorExecute();
            seen << card->dataSet()->fieldByName(QStringLiteral("Cel"))->asString();
            card->BtnCancelClick();
        });
        // The third value of the request names the row to edit, here 901.
        openSubRecord(*owner, {SubRecord::Podroze, 1, 901});
        QCOMPARE(seen, (QStringList{QStringLiteral("Kraków"), QStringLiteral("Gniezno"), QStringLiteral("Kraków")}));
        run("DELETE FROM Podroze");
        m_dane->commit(true);
    }

    // A row deleted on another workstation meanwhile: no card, and the list no longer shows it.
    void editingARowDeletedElsewhere()
    {
        run("INSERT INTO Podroze (Id, IndOsoba, Cel) VALUES (950, 1, 'Fatima')");
        m_dane->commit(true);
        auto owner = personOwner();
        DataSet* list = m_dane->dataSet(QStringLiteral("Podroze1"));
        list->close();
        list->setParam(QStringLiteral("Ind"), 1);
        list->open();
        QCOMPARE(list->recordCount(), 1);
        {
            fb::Transaction tr(m_db->attachment());
            // The delete runs in its own transaction on the raw attachment and is committed, which
            // stands for another workstation removing the row.
            fb::Statement st(m_db->attachment(), tr, QStringLiteral("DELETE FROM Podroze WHERE Id=950"));
            st.execute();
            tr.commit();
        }
        // The owner commits so its next read can see the deletion.
        m_dane->commit(true);
        // Clearing the log means the message check below can only match text written while opening
        // the deleted row.
        ProgramLog::resetForTests();
        // The request names a row that no longer exists, so no card is shown: openSubRecord
        // returns false, writes the message to the log and refreshes the list to zero rows.
        QVERIFY(!openSubRecord(*owner, {SubRecord::Podroze, 1, 950}));
        QVERIFY(ProgramLog::text().contains(QStringLiteral("Rekord został usunięty przez innego użytkownika!")));
        QVERIFY(!owner->detailChanged());
        QCOMPARE(list->recordCount(), 0);
    }

    // Distinctions and reprimands share a table and never show in each other's list.
    void distinctionsAndReprimands()
    {
        auto owner = personOwner();
        // No onModal handler closes a card twice: each pass adds one row of the given kind by
        // typing into ZaCo and pressing OK.
        for (SubRecord kind : {SubRecord::Wyroznienia, SubRecord::Upomnienia}) {
            onModal([&](QWidget* w) {
                auto* card = qobject_cast<TEdytorPodrekordu*>(w);
                auto* why = qobject_cast<controls::TDBEdit*>(card->control(QStringLiteral("ZaCo")));
                why->setFocus();
                QTest::keyClicks(why, kind == SubRecord::Wyroznienia ? QStringLiteral("za prace")
                                                                     : QStringLiteral("za spoznienie"));
                card->BtnOKClick();
            });
            QVERIFY(openSubRecord(*owner, {kind, 1}));
        }
        // The rows are told apart by IndTyp: 0 for a distinction and 1 for a reprimand.
        QCOMPARE(mine(QStringLiteral("SELECT IndTyp FROM Wyroznienia WHERE ZaCo='za prace'")).toInt(), 0);
        QCOMPARE(mine(QStringLiteral("SELECT IndTyp FROM Wyroznienia WHERE ZaCo='za spoznienie'")).toInt(), 1);
        DataSet* good = m_dane->dataSet(QStringLiteral("Wyroznienia1"));
        DataSet* bad = m_dane->dataSet(QStringLiteral("Upomnienia1"));
        // The reprimand list is reopened with Ind=1. It shows the ZaCo text under the column
        // Powod, and only its own row.
        bad->close();
        bad->setParam(QStringLiteral("Ind"), 1);
        bad->open();
        QCOMPARE(good->recordCount(), 1);
        QCOMPARE(bad->recordCount(), 1);
        QCOMPARE(bad->fieldByName(QStringLiteral("Powod"))->asString(), QStringLiteral("za spoznienie"));
        // An added reprimand with nothing typed is not written.
        onModal([&](QWidget* w) { qobject_cast<TFormTemplate*>(w)->BtnOKClick(); });
        QVERIFY(openSubRecord(*owner, {SubRecord::Upomnienia, 1}));
        QCOMPARE(mine(QStringLiteral("SELECT COUNT(*) FROM Wyroznienia")).toInt(), 2);
    }

    // ---- free-value lists

    void freeValueLists()
    {
        // The built-in title codes number 90, from "10 10 00" to "10 50 24"; the ZUS and NFZ
        // branch lists have 42 and 16 entries.
        QCOMPARE(titleCodes().size(), 90);
        QCOMPARE(titleCodes().first(), QStringLiteral("10 10 00"));
        QCOMPARE(titleCodes().at(5), QStringLiteral("10 10 10"));
        QCOMPARE(titleCodes().last(), QStringLiteral("10 50 24"));
        QCOMPARE(zusBranches().size(), 42);
        QCOMPARE(nfzBranches().size(), 16);
        // Traced: used values {"", " ", "b", "x"} and built-in values {"a", "b"} give {"", "b",
        // "x", "a"}. The empty value stays first, the blank " " is dropped, and "b" appears once,
        // among the used values, before the built-in "a".
        const QStringList items =
            freeValueItems({QStringLiteral("a"), QStringLiteral("b")},
                           {QString(), QStringLiteral(" "), QStringLiteral("b"), QStringLiteral("x")});
        QCOMPARE(items, (QStringList{QString(), QStringLiteral("b"), QStringLiteral("x"), QStringLiteral("a")}));
    }

    void zusBranchList_data()
    {
        QTest::addColumn<qint64>("row");
        QTest::addColumn<QString>("shown");
        QTest::newRow("listed") << qint64(1) << "Oddział ZUS w Krakowie";
        QTest::newRow("typed by hand") << qint64(2) << "Oddział ZUS w Gnieźnie";
        QTest::newRow("empty") << qint64(3) << "";
        QTest::newRow("blank") << qint64(4) << "";
    }
    // Each data row opens one of person 2's seeded ZUS rows and checks what the branch combo lists
    // and shows for it.
    void zusBranchList()
    {
        QFETCH(qint64, row);
        QFETCH(QString, shown);
        auto owner = personOwner();
        SubRecordRequest r{SubRecord::UbezpFilarI, 2, row};
        onModal([&](QWidget* w) {
            auto* card = qobject_cast<TEdytorPodrekordu*>(w);
            TFreeValueCombo* c = card->freeList(QStringLiteral("OddzialZus"));
            QVERIFY(c);
            QStringList items;
            for (int i = 0; i < c->count(); ++i)
                items << c->itemText(i);
            // One empty item; the used branches first, Kraków once; then the built-in rest.
            QCOMPARE(items.count(QString()), 1);
            QCOMPARE(items.indexOf(QString()), 0);
            QCOMPARE(items.count(QStringLiteral("Oddział ZUS w Krakowie")), 1);
            QVERIFY(items.indexOf(QStringLiteral("Oddział ZUS w Krakowie")) <
                    items.indexOf(QStringLiteral("I Oddział ZUS w Warszawie")));
            QVERIFY(items.indexOf(QStringLiteral("Oddział ZUS w Gnieźnie")) <
                    items.indexOf(QStringLiteral("I Oddział ZUS w Warszawie")));
            // Worked count: 1 empty item, plus the 2 used branches (Kraków and the hand-typed
            // Gniezno), plus 41 built-in ones. That is the 42 built-in branches less Kraków, which
            // already appears among the used branches.
            QCOMPARE(items.size(), 1 + 2 + 41);
            // The empty row and the blank row both show empty text.
            QCOMPARE(c->currentText(), shown);
            // Choosing an item writes it; typing writes what is typed.
            const int warsaw = c->findText(QStringLiteral("II Oddział ZUS w Łodzi"));
            c->setCurrentIndex(warsaw);
            // Setting the index alone is not enough; the activated signal is what writes the
            // chosen item into the field.
            emit c->activated(warsaw);
            QCOMPARE(card->dataSet()->fieldByName(QStringLiteral("OddzialZus"))->asString(),
                     QStringLiteral("II Oddział ZUS w Łodzi"));
            c->lineEdit()->clear();
            // Typed text reaches the field while it is typed, without any activated signal.
            QTest::keyClicks(c->lineEdit(), QStringLiteral("Oddzial ZUS w Kole"));
            QCOMPARE(card->dataSet()->fieldByName(QStringLiteral("OddzialZus"))->asString(),
                     QStringLiteral("Oddzial ZUS w Kole"));
            card->BtnCancelClick();
        });
        // The card was cancelled, so openSubRecord returns false and the typed branch is never
        // stored.
        QVERIFY(!openSubRecord(*owner, r));
        QCOMPARE(
            mine(QStringLiteral("SELECT COUNT(*) FROM UbezpieczeniaFilarI WHERE OddzialZus LIKE '%Kole%'")).toInt(), 0);
    }

    void titleCodeInterpretation_data()
    {
        QTest::addColumn<bool>("file");
        QTest::addColumn<QByteArray>("encoding");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("shown");
        // The expected lines follow from the INI text: for "10 11 21" they are the [Kod] entry for
        // "10 11", the [Emerytura] entry for "2" and the [Inwalidztwo] entry for "1". A key
        // missing from [Kod] gives an empty first line.
        QTest::newRow("windows-1250") << true << QByteArray("1250") << "10 11 21"
                                      << "Pracownik żłobka\nma prawo\nniezdolność";
        QTest::newRow("utf-8") << true << QByteArray("utf8") << "10 11 21"
                               << "Pracownik żłobka\nma prawo\nniezdolność";
        QTest::newRow("unknown key") << true << QByteArray("utf8") << "10 40 00"
                                     << "\nbrak\nbrak";
        QTest::newRow("empty code") << true << QByteArray("utf8") << ""
                                    << "";
        QTest::newRow("no file") << false << QByteArray() << "10 11 21"
                                 << "";
    }
    void titleCodeInterpretation()
    {
        QFETCH(bool, file);
        QFETCH(QByteArray, encoding);
        QFETCH(QString, code);
        QFETCH(QString, shown);
        const QString path = m_home.filePath(QStringLiteral("InterKod.ini"));
        // Removing the file first lets the "no file" row test a path with no file behind it.
        QFile::remove(path);
        if (file) {
            const QString text =
                QStringLiteral("[Kod]\r\n10 11=Pracownik żłobka\r\n[Emerytura]\r\n2=ma prawo\r\n0=brak\r\n"
                               "[Inwalidztwo]\r\n1=niezdolność\r\n0=brak\r\n");
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The same text is written as windows-1250 or as UTF-8, and both rows expect the same
            // result.
            f.write(encoding == "1250" ? toWin1250(text) : text.toUtf8());
        }
        QCOMPARE(interpretTitleCode(code, path).join(QLatin1Char('\n')), shown);
        // The card shows it on entering a row and on choosing a code.
        run(QStringLiteral("UPDATE UbezpieczeniaFilarI SET KodTytuluUbez='%1' WHERE Id=1").arg(code));
        auto owner = personOwner();
        onModal([&](QWidget* w) {
            auto* card = qobject_cast<TEdytorPodrekordu*>(w);
            // The path is set before any code is chosen, so the card reads the INI file written by
            // this test.
            card->setInterKodPath(path);
            TFreeValueCombo* c = card->freeList(QStringLiteral("KodTytuluUbez"));
            // The combo holds 91 items whatever code the row carries.
            QCOMPARE(c->count(), 91);
            const int i = c->findText(QStringLiteral("10 11 21"));
            c->setCurrentIndex(i);
            emit c->activated(i);
            QCOMPARE(card->interpretationMemo()->toPlainText(),
                     file ? QStringLiteral("Pracownik żłobka\nma prawo\nniezdolność") : QString());
            // Choosing item 0 clears the interpretation memo.
            c->setCurrentIndex(0);
            emit c->activated(0);
            QCOMPARE(card->interpretationMemo()->toPlainText(), QString());
            card->BtnCancelClick();
        });
        // The card is always cancelled, so the return value is not checked.
        openSubRecord(*owner, {SubRecord::UbezpFilarI, 2, 1});
    }

    // ---- the functions card's look-ups (bound by Id, the house name plays no part)

    void functionLookups_data()
    {
        QTest::addColumn<qint64>("house");
        QTest::addColumn<qint64>("community");
        QTest::addColumn<QString>("superior");
        QTest::addColumn<QString>("responsible");
        // Both houses are called "Dom O'Hara"; each has its own superior and responsible person.
        QTest::newRow("house 1") << qint64(1) << qint64(1) << "Piotr Kowalski"
                                 << "o. Jan Nowak";
        QTest::newRow("house 2") << qint64(2) << qint64(1) << "o. Jan Nowak"
                                 << "Piotr Kowalski";
        QTest::newRow("no house") << qint64(-1) << qint64(1) << ""
                                  << "";
    }
    void functionLookups()
    {
        QFETCH(qint64, house);
        QFETCH(qint64, community);
        QFETCH(QString, superior);
        QFETCH(QString, responsible);
        // The third argument limits the length: house 2's superior is person 1, "o. Jan Nowak",
        // and a limit of 4 gives "o. J".
        QCOMPARE(houseSuperior(*m_dane, house, 100), superior);
        // The responsible person is looked up by community and house together: community 1 gives
        // person 1 in house 1 and person 2 in house 2. House -1 gives an empty name.
        QCOMPARE(communityResponsible(*m_dane, community, house, 100), responsible);
        QCOMPARE(houseSuperior(*m_dane, 2, 4), QStringLiteral("o. J"));
        auto owner = personOwner();
        onModal([&](QWidget* w) {
            auto* card = qobject_cast<TEdytorPodrekordu*>(w);
            DataSet* ds = card->dataSet();
            // A stale superior is set first, to show that choosing a house replaces it and that
            // house -1 leaves it as it was.
            ds->fieldByName(QStringLiteral("Przelozony"))->setAsString(QStringLiteral("stary"));
            ds->fieldByName(QStringLiteral("IndFunkcjaDomZakonny"))->setAsInteger(house);
            ds->fieldByName(QStringLiteral("IndWspolnota"))->setAsInteger(community);
            QCOMPARE(ds->fieldByName(QStringLiteral("Przelozony"))->asString(),
                     house > 0 ? superior : QStringLiteral("stary"));
            QCOMPARE(ds->fieldByName(QStringLiteral("OsobaOdp"))->asString(), responsible);
            // The clear button leaves no house.
            card->BtnUsunDomClick();
            QCOMPARE(ds->fieldByName(QStringLiteral("IndFunkcjaDomZakonny"))->asInteger(), qint64(-1));
            card->BtnCancelClick();
        });
        // Functions for person 1 are cancelled, so nothing is stored and openSubRecord returns
        // false.
        QVERIFY(!openSubRecord(*owner, {SubRecord::Funkcje, 1}));
    }

    // ---- trainings and their certificates

    void trainingCreatesThenEditsItsCertificate()
    {
        auto owner = personOwner();
        // Added with a certificate name: the certificate gets the training's Id reservation.
        onModal([&](QWidget* w) {
            auto* card = qobject_cast<TEdytorPodrekordu*>(w);
            card->dataSet()->fieldByName(QStringLiteral("DataDo"))->setValue(QDate(2021, 5, 7));
            card->certificateBox()->setText(QStringLiteral("Kurs BHP"));
            // The certificate card opens once the training card has closed.
            card->BtnOKClick();
            // This inner handler is set up inside the training card's handler, before the
            // certificate card it answers is shown.
            onModal([&](QWidget* cw) {
                auto* cert = qobject_cast<TEdytorPodrekordu*>(cw);
                QVERIFY(cert);
                QCOMPARE(cert->kind(), SubRecord::Certyfikaty);
                cert->BtnOKClick();
            });
        });
        QVERIFY(openSubRecord(*owner, {SubRecord::Szkolenia, 1}));
        // No training was seeded, so the largest Id is the training just added.
        const qint64 training = mine(QStringLiteral("SELECT MAX(Id) FROM SzkoleniaKursy")).toLongLong();
        const qint64 certificate =
            mine(QStringLiteral("SELECT IndCertyfikat FROM SzkoleniaKursy WHERE Id=%1").arg(training)).toLongLong();
        QVERIFY(certificate > 100);
        QCOMPARE(mine(QStringLiteral("SELECT Nazwa FROM Certyfikaty WHERE Id=%1").arg(certificate)).toString(),
                 QStringLiteral("Kurs BHP"));
        // The certificate takes its owner from the training's person and its date from the
        // training's end date.
        QCOMPARE(mine(QStringLiteral("SELECT IndOsoba FROM Certyfikaty WHERE Id=%1").arg(certificate)).toInt(), 1);
        QCOMPARE(mine(QStringLiteral("SELECT Data FROM Certyfikaty WHERE Id=%1").arg(certificate)).toDate(),
                 QDate(2021, 5, 7));
        // The certificate also appears in the owner's certificate list.
        QCOMPARE(m_dane->dataSet(QStringLiteral("Certyfikaty1"))->recordCount(), 1);

        // Edited with another name: the same certificate is edited, no second row with its Id.
        onModal([&](QWidget* w) {
            auto* card = qobject_cast<TEdytorPodrekordu*>(w);
            QCOMPARE(card->certificateBox()->text(), QStringLiteral("Kurs BHP"));
            card->certificateBox()->setText(QStringLiteral("Kurs BHP II"));
            card->dataSet()->fieldByName(QStringLiteral("DataDo"))->setValue(QDate(2022, 6, 1));
            // The certificate card opens once the training card has closed.
            card->BtnOKClick();
            onModal([&](QWidget* cw) {
                auto* cert = qobject_cast<TEdytorPodrekordu*>(cw);
                // On edit, the certificate card opens on the existing certificate Id instead of a
                // new reservation.
                QCOMPARE(cert->dataSet()->fieldByName(QStringLiteral("Id"))->asInteger(), certificate);
                cert->BtnOKClick();
            });
        });
        QVERIFY(openSubRecord(*owner, {SubRecord::Szkolenia, 1, training}));
        // There is still exactly one certificate, now renamed and carrying the new end date.
        QCOMPARE(mine(QStringLiteral("SELECT COUNT(*) FROM Certyfikaty")).toInt(), 1);
        QCOMPARE(mine(QStringLiteral("SELECT Nazwa FROM Certyfikaty WHERE Id=%1").arg(certificate)).toString(),
                 QStringLiteral("Kurs BHP II"));
        // The certificate follows the training's new end date.
        QCOMPARE(mine(QStringLiteral("SELECT Data FROM Certyfikaty WHERE Id=%1").arg(certificate)).toDate(),
                 QDate(2022, 6, 1));

        // A certificate card cancelled leaves the training without a certificate.
        onModal([&](QWidget* w) {
            auto* card = qobject_cast<TEdytorPodrekordu*>(w);
            card->certificateBox()->setText(QStringLiteral("Kurs C"));
            // The certificate card opens once the training card has closed.
            card->BtnOKClick();
            onModal([&](QWidget* cw) { qobject_cast<TFormTemplate*>(cw)->BtnCancelClick(); });
        });
        QVERIFY(openSubRecord(*owner, {SubRecord::Szkolenia, 1}));
        // After the cancelled certificate card there is still one certificate, while a second
        // training was added.
        QCOMPARE(mine(QStringLiteral("SELECT COUNT(*) FROM Certyfikaty")).toInt(), 1);
        QCOMPARE(mine(QStringLiteral("SELECT COUNT(*) FROM SzkoleniaKursy")).toInt(), 2);
    }
};

QTEST_MAIN(TestSubRecords)
#include "tst_subrecords.moc"
