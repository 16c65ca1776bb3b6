/*
 * Drives the person card (TEdytorOsob) inside a running program. Each test starts the program,
 * puts person 1 and the rows linked to it back into a known state, and then opens a card, either
 * from the persons panel or directly on the Osoby data set. Checks run in onModal or onDialog
 * steps while the card, or a dialog over it, is shown. Queued Msg answers reply to the question
 * boxes in place of the user. After the card closes, results are read back with SQL through
 * other() or mine(), so each test covers both the card's behaviour and what reached the database.
 */
#include "browse/browsegrid.h"
#include "browse/ttabelaglowna.h"
#include "controls/dbcontrols.h"
#include "controls/tdbadvgrid.h"
#include "controls/tdbcomboposition.h"
#include "controls/tesseldbdateedit.h"
#include "dataset/dataset.h"
#include "dataset/partialdate.h"
#include "editors/common/tformtemplate.h"
#include "editors/person/tedytorosob.h"
#include "editors/person/thistoriadomow.h"
#include "platform/clock.h"
#include "fb/statement.h"
#include "fb/transaction.h"
#include "platform/inputguard.h"
#include "platform/messages.h"
#include "platform/settings.h"
#include "register/lookupservice.h"
#include "register/tdane.h"
#include "schema/schema.h"
#include "settings/appsettings.h"
#include "shell/conflictboxes.h"
#include "shell/programcontext.h"
#include "shell/tmain.h"
#include "support/cardfixture.h"
#include "support/schemadb.h"
#include "support/testshellservices.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QPushButton>
#include <QCheckBox>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace valdrin;
using test::onModal;
using namespace valdrin::editors;
using data::DataSet;
using data::Flag;

namespace {

// Columns the card shows or fills in its own way instead of binding a control: derived texts,
// the house (a name box and the transfer), the name-day month box, book numbers and audit.
const QStringList kNotBound{"Id",
                            "NrKsiegiGl",
                            "NrKsiegiProf",
                            "NumerEwidencyjny",
                            "Pelnytytul",
                            "Imiona",
                            "IndDomZakonny",
                            "Adres2",
                            "RodzinaAdres2",
                            "TymczAdres2",
                            "ZamieszkAdres2",
                            "MiesiacImienin",
                            "DomDataOd",
                            "DataUtworzenia",
                            "DataModyfikacji",
                            "KtoUtworzyl",
                            "KtoZmodyfikowal"};

// Every tab page of the card, in the order tabPages() yields them. pagesByGroupAndFlags compares
// the shown pages against slices of this list with QCOMPARE, so this order must follow the card's
// page order.
const QStringList kAllPages{"Grp1a", "Grp1b", "TabSheet1", "Grp1c", "TabSheet2", "Grp1d", "Grp1e", "Grp1f", "Grp2a",
                            "Grp2b", "Grp2c", "TabSheet3", "Grp2d", "Grp2e",     "Grp3a", "Grp3b", "Grp3c", "Grp3d",
                            "Grp3e", "Grp4a", "Grp4b",     "Grp4c", "Grp4d",     "Grp4e", "Grp4f", "Grp5a", "Grp5b"};

// Runs `step` on the first modal window of type T (a dialog the card opens over itself).
template <class T> void onDialog(std::function<void(T*)> step)
{
    // The callback holds a shared pointer to itself so it can reschedule itself every 5 ms until a
    // modal widget of type T is active and visible. onDialog itself returns at once, and the step
    // runs later from the event loop.
    auto attempt = std::make_shared<std::function<void()>>();
    *attempt = [step, attempt] {
        auto* w = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!w || !w->isVisible()) {
            QTimer::singleShot(5, *attempt);
            return;
        }
        // The QPointer turns null if the step deletes the dialog, so the check below never touches
        // a freed widget.
        QPointer<T> guard(w);
        step(w);
        // A dialog still open after the step is rejected, so the code that opened it does not wait
        // for ever and the test can go on.
        if (guard && guard->isVisible()) {
            qWarning("dialog left open by the test step");
            guard->done(QDialog::Rejected);
        }
    };
    // A zero timer lets the caller go on to the call that opens the dialog. The first attempt runs
    // only once the event loop turns, which is normally inside that dialog's own loop.
    QTimer::singleShot(0, *attempt);
}

// Looks up a named child anywhere below parent. A missing name stops the whole run with qFatal
// instead of returning null, so callers use the result without checks.
template <class T = QWidget> T* child(QObject* parent, const char* name)
{
    T* w = parent->findChild<T*>(QString::fromLatin1(name));
    if (!w)
        qFatal("no control %s", name);
    return w;
}

} // namespace

// Tests of the person card built on CardFixture. m_win, m_dane, m_app, m_msgs and m_db are not
// declared here, and the helpers run, other and mine come with them.
class TestPersonCard : public test::CardFixture {
    Q_OBJECT

    browse::TTabelaGlowna* open(const QString& action)
    {
        // Runs a main-window action and returns the panel it made current, or null when that panel
        // is not a TTabelaGlowna.
        m_win->runAction(action);
        return qobject_cast<browse::TTabelaGlowna*>(m_win->currentPanel());
    }
    // A card on person `id`, being edited, not yet shown.
    std::unique_ptr<TEdytorOsob> card(qint64 id)
    {
        // Built like a panel's card: the register, the window's permissions and the window in the
        // context, with the application object passed as well.
        auto c =
            std::make_unique<TEdytorOsob>(CardContext{m_dane.get(), &m_win->permissions(), m_win.get()}, m_app.get());
        DataSet* ds = m_dane->dataSet(QStringLiteral("Osoby"));
        c->setDataSet(ds);
        // Moves the shared Osoby data set to the record and puts it in edit mode, so fields can be
        // set before the card is shown with execModal.
        m_dane->locateAndOpenRecord(ds, id, true);
        ds->edit();
        return c;
    }
    static void set(TFormTemplate* card, const char* field, const QVariant& value)
    {
        // Writes through the data set field, not through a control, so tests name the column
        // rather than the widget that shows it.
        card->dataSet()->fieldByName(QString::fromLatin1(field))->setValue(value);
    }
    void resetPerson()
    {
        // Puts the register back to the seeded state before each test: no stays; house 1 and
        // pairing 1 led by person 1, every other house and pairing with no leader (-1); every
        // function current; and family row 1 owned by person 1.
        run("DELETE FROM HistoriaPobytu");
        run("UPDATE DomyZakonne SET IndPrzelozony = CASE WHEN Id = 1 THEN 1 ELSE -1 END");
        run("UPDATE DomyWspolnoty SET IndOsobyOdp = CASE WHEN Id = 1 THEN 1 ELSE -1 END");
        run("UPDATE HistoriaFunkcji SET FunkcjaAktualna = 'T'");
        run("UPDATE Rodziny SET IndOsoba = 1 WHERE Id = 1");
        // WstapienieData holds only the year, with four blanks for the unknown month and day. The
        // transfer test expects the stay to start at 19900101 because of it.
        run("UPDATE Osoby SET IndDomZakonny=1, IndWspolnota=1, DomDataOd=NULL, Funkcje=NULL, WstapienieData='1990    ', "
            "IndStatusZakonny=-1, NowicjatDataOd=NULL, PierwszaProfData=NULL WHERE Id=1");
        run("UPDATE Osoby SET Nazwisko='Nowak', Imiona='Jan', IndImie=1, IndDrugieImie=-1, IndImieZakonne=-1, "
            "IndDrugieImieZakonne=-1, IndTytul=-1, Pesel=NULL, DataUrodzenia=NULL, ChrzestData=NULL, TymczAdres1=NULL, "
            "PodwojneObywatelstwo='F', SporzadzonoNIP3='F', IndMiejscowosc=-1, IndKodPocztowy=-1, Adres2=NULL "
            "WHERE Id=1");
        // Committed, so every test starts from the same stored data whichever connection reads it.
        m_dane->commit(true);
    }

private slots:
    void initTestCase()
    {
        // Seeds the rows that every test relies on, once for the whole run. Tests change only
        // person 1 and their own extra rows, which resetPerson and each test's closing deletes put
        // back.
        QVERIFY(openRegister());
        run("INSERT INTO DomyZakonne (Id, Nazwa, Archiwum) VALUES (1, 'Dom A', 'F')");
        run("INSERT INTO DomyZakonne (Id, Nazwa, Archiwum) VALUES (2, 'Dom B', 'F')");
        run("INSERT INTO Wspolnoty (Id, Nazwa) VALUES (1, 'Wspólnota A')");
        run("INSERT INTO Wspolnoty (Id, Nazwa) VALUES (2, 'Wspólnota B')");
        run("INSERT INTO Imiona (Id, Nazwa) VALUES (1, 'Jan')");
        run("INSERT INTO Imiona (Id, Nazwa) VALUES (2, 'Maria')");
        run("INSERT INTO Imiona (Id, Nazwa) VALUES (3, 'Franciszek')");
        // Four names of 39 characters each (a letter A to D plus 38 x), with Ids 10 to 13. Joined
        // they are far longer than what Imiona keeps, which longNamesAreCutAndSave needs.
        for (int i = 0; i < 4; ++i)
            run(QStringLiteral("INSERT INTO Imiona (Id, Nazwa) VALUES (%1, '%2')")
                    .arg(10 + i)
                    .arg(QString(QLatin1Char(char('A' + i))) + QString(38, QLatin1Char('x'))));
        run("INSERT INTO Tytuly (Id, Nazwa) VALUES (1, 'ks.')");
        run("INSERT INTO TytulyNaukowe (Id, Nazwa) VALUES (1, 'dr')");
        run("INSERT INTO Miejscowosci (Id, Nazwa) VALUES (1, 'Kraków')");
        run("INSERT INTO KodyPocztowe (Id, Nazwa) VALUES (1, '30-001')");
        run("INSERT INTO Osoby (Id, Nazwisko, Imiona, IndImie, IndDomZakonny, IndWspolnota) "
            "VALUES (1, 'Nowak', 'Jan', 1, 1, 1)");
        run("INSERT INTO DomyWspolnoty (Id, IndWspolnota, IndDomZakonny, IndOsobyOdp, Archiwum) VALUES (1, 1, 1, 1, 'F')");
        run("INSERT INTO DomyWspolnoty (Id, IndWspolnota, IndDomZakonny, Archiwum) VALUES (2, 2, 2, 'F')");
        run("INSERT INTO Funkcje (Id, Nazwa) VALUES (1, 'Przełożony')");
        run("INSERT INTO HistoriaFunkcji (Id, IndOsoba, IndFunkcja, FunkcjaAktualna) VALUES (1, 1, 1, 'T')");
        run("INSERT INTO Rodziny (Id, Nazwisko, IndImie, IndOsoba, Zyje) VALUES (1, 'Nowakowa', 2, 1, 'T')");
        // A partial date: year 2005, month unknown (two blanks), day 01.
        // publicationDateShowsUnknownParts checks how the grid shows it.
        run("INSERT INTO StudiaPublikacje (Id, IndOsoba, Data, TytulPublikacji) VALUES (1, 1, '2005  01', 'O zakonach')");
        // New persons get Ids above 1000. Tests use this to find the rows they add, by MAX(Id) or
        // Id > 1000, and to delete them.
        run("SET GENERATOR GEN_OSOBY TO 1000");
        m_dane->commit(true);
    }

    void init()
    {
        // The program is started anew for each test and stopped in cleanup, so a card or panel
        // left by one test does not carry into the next.
        QVERIFY(startProgram(true, true));
        resetPerson();
    }

    // Stopping the program after each test also closes any panel that test opened.
    void cleanup() { stopProgram(); }

    // ---- the running program: the persons module adds a member through the card

    void personCardThroughThePanel()
    {
        // Adds a person the way a user does: ActOsoby opens the panel, ActDodaj opens its card
        // modally, and the onModal step fills the card and presses OK.
        browse::TTabelaGlowna* p = open(QStringLiteral("ActOsoby"));
        QVERIFY(p);
        QVERIFY(dynamic_cast<TEdytorOsob*>(p->editor()));
        bool seen = false;
        // The step is queued before ActDodaj runs, because ActDodaj does not return until the card
        // closes.
        onModal([&](QWidget* w) {
            auto* c = qobject_cast<TEdytorOsob*>(w);
            QVERIFY(c);
            seen = true;
            QVERIFY(c->isPageVisible(QStringLiteral("Grp1a")));
            QVERIFY(!c->isPageVisible(QStringLiteral("TabSheet2")));
            set(c, "IndImie", 1);
            auto* surname = child<QLineEdit>(c, "Nazwisko");
            c->activateWindow();
            surname->setFocus();
            // Keystrokes go to the focused widget, so the test waits until the surname box really
            // has focus.
            QTRY_VERIFY(surname->hasFocus());
            QTest::keyClicks(surname, QStringLiteral("Kowalski"));
            child(c, "Telefon")->setFocus(); // leaving the surname copies it to the parents
            QApplication::processEvents();
            c->BtnOKClick();
            // If OK left the card open, the failure message lists every box text so the reason is
            // visible.
            QVERIFY2(!c->isVisible(), qPrintable(m_msgs->texts().join(QLatin1Char('|'))));
        });
        m_win->runAction(QStringLiteral("ActDodaj"));
        QVERIFY(seen);
        // The generator starts at 1000, so the new row has the highest Id and that Id is above
        // 1000.
        const qint64 id = other(QStringLiteral("SELECT MAX(Id) FROM Osoby")).toLongLong();
        QVERIFY(id > 1000);
        const QString row =
            other(QStringLiteral("SELECT COALESCE(Nazwisko, '') || '|' || COALESCE(NazwiskoOjca, '') || '|' "
                                 "|| COALESCE(NazwiskoMatki, '') || '|' || COALESCE(Imiona, '') "
                                 "FROM Osoby WHERE Id=%1")
                      .arg(id))
                .toString();
        // Kowalski gives NazwiskoOjca Kowalski and NazwiskoMatki Kowalska. Imiona comes from the
        // given name Jan, and the expected value keeps a blank after it.
        QCOMPARE(row, QStringLiteral("Kowalski|Kowalski|Kowalska|Jan "));
        // The added person is deleted and committed, so later tests that read MAX(Id) do not see
        // it.
        run(QStringLiteral("DELETE FROM Osoby WHERE Id=%1").arg(id));
        m_dane->commit(true);
    }

    // A surname typed in lower case is stored with its capital, and the parents get it so.
    void surnameTypedInLowerCase()
    {
        browse::TTabelaGlowna* p = open(QStringLiteral("ActOsoby"));
        QVERIFY(p);
        bool seen = false;
        onModal([&](QWidget* w) {
            auto* c = qobject_cast<TEdytorOsob*>(w);
            QVERIFY(c);
            seen = true;
            set(c, "IndImie", 1);
            auto* surname = child<QLineEdit>(c, "Nazwisko");
            c->activateWindow();
            surname->setFocus();
            QTRY_VERIFY(surname->hasFocus());
            // Each character is sent as a key press and release carrying its text, so the line
            // edit takes the Polish letters as typed input.
            for (const QChar ch : QStringLiteral("żółkiewski")) { // Polish letters typed as keys
                const auto key = Qt::Key(ch.toUpper().unicode());
                QTest::sendKeyEvent(QTest::Press, surname, key, QString(ch), Qt::NoModifier);
                QTest::sendKeyEvent(QTest::Release, surname, key, QString(ch), Qt::NoModifier);
            }
            child(c, "Telefon")->setFocus();
            QApplication::processEvents();
            // Leaving the field capitalises the first letter (żółkiewski becomes Żółkiewski). The
            // mother's form swaps the -ski ending for -ska.
            QCOMPARE(child<QLineEdit>(c, "NazwiskoOjca")->text(), QStringLiteral("Żółkiewski"));
            QCOMPARE(child<QLineEdit>(c, "NazwiskoMatki")->text(), QStringLiteral("Żółkiewska"));
            c->BtnOKClick();
            QVERIFY2(!c->isVisible(), qPrintable(m_msgs->texts().join(QLatin1Char('|'))));
        });
        m_win->runAction(QStringLiteral("ActDodaj"));
        QVERIFY(seen);
        const qint64 id = other(QStringLiteral("SELECT MAX(Id) FROM Osoby")).toLongLong();
        const QString row = other(QStringLiteral("SELECT Nazwisko || '|' || NazwiskoOjca || '|' || NazwiskoMatki "
                                                 "FROM Osoby WHERE Id=%1")
                                      .arg(id))
                                .toString();
        QCOMPARE(row, QStringLiteral("Żółkiewski|Żółkiewski|Żółkiewska"));
        run(QStringLiteral("DELETE FROM Osoby WHERE Id=%1").arg(id));
        m_dane->commit(true);
    }

    // Deleting a person from the panel: the question counts what goes with the person, and the
    // person's rows go in the same transaction; houses and communities keep their rows.
    void deletingAPersonTakesTheRowsThatBelongToIt()
    {
        // Person 50 gets two functions, one stay, one relative and one Wyroznienia row, and leads
        // house 50. The question must count each of these.
        run("INSERT INTO Osoby (Id, Nazwisko, Imiona) VALUES (50, 'Zieliński', 'Adam')");
        run("INSERT INTO HistoriaFunkcji (Id, IndOsoba, IndFunkcja) VALUES (50, 50, 1)");
        run("INSERT INTO HistoriaFunkcji (Id, IndOsoba, IndFunkcja) VALUES (51, 50, 1)");
        run("INSERT INTO HistoriaPobytu (Id, IndOsoba, IndDomZakonny) VALUES (50, 50, 1)");
        run("INSERT INTO Rodziny (Id, Nazwisko, IndOsoba) VALUES (50, 'Zielińska', 50)");
        run("INSERT INTO Wyroznienia (Id, IndOsoba, IndTyp) VALUES (50, 50, 1)");
        run("INSERT INTO DomyZakonne (Id, Nazwa, Archiwum, IndPrzelozony) VALUES (50, 'Dom Z', 'F', 50)");
        m_dane->commit(true);
        browse::TTabelaGlowna* p = open(QStringLiteral("ActOsoby"));
        QVERIFY(p);
        QVERIFY(p->Siatka()->locateId(50));
        // The Yes answer is queued before ActUsun, so the delete question is answered without a
        // real box.
        m_msgs->queue(Msg::Yes);
        m_win->runAction(QStringLiteral("ActUsun"));
        // The last text shown is the delete question. Each expected line must appear in it, and
        // Podróże must not, since person 50 has no journeys.
        const QString question = m_msgs->texts().constLast();
        for (const char* line :
             {"Razem z kartą zostaną usunięte:", "- Członkowie rodziny: 1", "- Historia pobytu: 1",
              "- Pełnione funkcje: 2", "- Upomnienia: 1",
              "Pozostaną, bez powiązania z usuwaną kartą:", "- Domy zakonne, których osoba jest przełożonym: 1"})
            QVERIFY2(question.contains(QString::fromUtf8(line)), qPrintable(question));
        QVERIFY2(!question.contains(QStringLiteral("Podróże")), qPrintable(question));
        QCOMPARE(other(QStringLiteral("SELECT COUNT(*) FROM Osoby WHERE Id=50")).toInt(), 0);
        for (const char* table : {"HistoriaFunkcji", "HistoriaPobytu", "Rodziny", "Wyroznienia"})
            QCOMPARE(
                other(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE IndOsoba=50").arg(QLatin1String(table))).toInt(),
                0);
        // The house row stays but loses its leader. IndPrzelozony becomes -1, the value
        // resetPerson also uses for no link.
        QCOMPARE(other(QStringLiteral("SELECT IndPrzelozony FROM DomyZakonne WHERE Id=50")).toInt(), -1);
        // Person 1's function row is untouched, which shows the delete was limited to person 50.
        QCOMPARE(other(QStringLiteral("SELECT COUNT(*) FROM HistoriaFunkcji WHERE IndOsoba=1")).toInt(), 1);
        run("DELETE FROM DomyZakonne WHERE Id=50");
        m_dane->commit(true);
    }

    // ---- every column of the register has its control

    void everyColumnBound_data()
    {
        // One data row for each Osoby column in the schema, except those in kNotBound. A column
        // added to the schema therefore fails this test until the card binds a control to it.
        QTest::addColumn<QString>("column");
        const schema::TableDef* t = schema::table(QStringLiteral("Osoby"));
        QVERIFY(t);
        for (const schema::ColumnDef& c : t->columns)
            if (!kNotBound.contains(c.name, Qt::CaseInsensitive))
                QTest::newRow(qPrintable(c.name)) << c.name;
    }
    // The card is never shown or given a data set. Binding is read from each child control's data
    // field, which exists once the card is constructed.
    void everyColumnBound()
    {
        QFETCH(QString, column);
        const schema::ColumnDef* def = schema::table(QStringLiteral("Osoby"))->column(column);
        TEdytorOsob c(CardContext{m_dane.get(), &m_win->permissions(), m_win.get()}, m_app.get());
        QList<QWidget*> bound;
        // Every child whose data field names the column counts, compared without case. A column
        // can be bound to several controls, and each one must be of the right kind.
        for (QWidget* w : c.findChildren<QWidget*>())
            if (controls::dataFieldOf(w).compare(column, Qt::CaseInsensitive) == 0)
                bound << w;
        QVERIFY2(!bound.isEmpty(), qPrintable(column));
        for (QWidget* w : bound) {
            // The branches are tried in order, so a partial date is checked as a date edit before
            // any other rule. A column that matches no branch only needs some bound control.
            if (def->isPartialDate() || def->type == schema::ColumnType::Date)
                QVERIFY(qobject_cast<controls::TTesselDBDateEdit*>(w));
            else if (def->isFlag())
                QVERIFY(qobject_cast<controls::TDBCheckBox*>(w));
            else if (def->type == schema::ColumnType::Text)
                QVERIFY(qobject_cast<controls::TDBMemo*>(w));
            else if (def->lookupResultField.compare(QLatin1String("DomyZakonne"), Qt::CaseInsensitive) == 0)
                QVERIFY(qobject_cast<controls::TDBLookupCombo*>(w));
            else if (column == QLatin1String("IndWspolnota"))
                QVERIFY(qobject_cast<controls::TDBLookupCombo*>(w));
            else if (def->isReference() || def->isInlineList())
                QVERIFY(qobject_cast<controls::TDBComboPosition*>(w));
        }
    }

    // ---- identity numbers

    void identityNumbers_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("box"); // empty: none
        // With the weights 1,3,7,9,1,3,7,9,1,3 on the first ten digits 4405140135, the sum is 101.
        // Ten minus its last digit 1 gives the check digit 9, so ...359 passes and ...358 fails.
        QTest::newRow("PESEL valid") << "Pesel"
                                     << "44051401359"
                                     << "";
        QTest::newRow("PESEL last digit") << "Pesel"
                                          << "44051401358"
                                          << "Niepoprawny PESEL";
        // Ten digits give the length message instead of the checksum one.
        QTest::newRow("PESEL short") << "Pesel"
                                     << "4405140135"
                                     << "Numer PESEL posiada niepoprawną ilość cyfr";
        // A letter O in place of a zero is reported as an invalid number, not a wrong length,
        // since the text still has eleven characters.
        QTest::newRow("PESEL letter") << "Pesel"
                                      << "44O51401359"
                                      << "Niepoprawny PESEL";
        // Blanks alone count as empty and raise no box.
        QTest::newRow("PESEL empty") << "Pesel"
                                     << "  "
                                     << "";
        // The NIP weights 6,5,7,2,3,4,5,6,7 on 123456321 sum to 118, and 118 mod 11 is 8, the last
        // digit, so this number passes. The same number ending in 7 fails.
        QTest::newRow("NIP valid") << "NIP"
                                   << "1234563218"
                                   << "";
        QTest::newRow("NIP dashes") << "NIP"
                                    << "123-456-32-18"
                                    << "";
        // These rows expect no box whether the dashes follow the usual grouping or stand anywhere
        // else.
        QTest::newRow("NIP odd dashes") << "NIP"
                                        << "1-2345632-18"
                                        << "";
        QTest::newRow("NIP wrong") << "NIP"
                                   << "1234563217"
                                   << "Niepoprawny NIP";
        // Only the first digit counts: 9 × 6 = 54, and 54 mod 11 is 10, which no single check
        // digit can equal, so the number is refused.
        QTest::newRow("NIP remainder 10") << "NIP"
                                          << "9000000000"
                                          << "Niepoprawny NIP";
        // Eight digits once the dashes go, so the length message appears instead of the checksum
        // one.
        QTest::newRow("NIP short") << "NIP"
                                   << "123-456-32"
                                   << "Numer NIP posiada niepoprawną ilość cyfr";
    }
    // Each row fills one field on person 1's card and calls that field's exit handler directly, as
    // leaving the field would.
    void identityNumbers()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, box);
        auto c = card(1);
        auto* edit = c->findChild<QLineEdit*>(field);
        edit->setText(value);
        field == QLatin1String("Pesel") ? c->PeselExit() : c->NipExit();
        // All box texts joined must equal the expected one, so a valid number must show no box at
        // all.
        QCOMPARE(m_msgs->texts().join(QLatin1Char('|')), box);
        // The handler only shows a box; the typed value stays in the field even when it is wrong.
        QCOMPARE(edit->text(), value); // informs only
    }

    void peselPrefixFromBirthDate_data()
    {
        QTest::addColumn<QDate>("birth");
        QTest::addColumn<QString>("prefix");
        // Years 2000 to 2099 add 20 to the month: 2005-03-07 gives 05, 23, 07.
        QTest::newRow("2005") << QDate(2005, 3, 7) << "052307";
        QTest::newRow("1985") << QDate(1985, 3, 7) << "850307";
        // The 1800s add 80 to the month (1885-03 gives 83). The 2100s add 40 (December gives 52)
        // and the 2200s add 60 (January gives 61).
        QTest::newRow("1885") << QDate(1885, 3, 7) << "858307";
        QTest::newRow("2105") << QDate(2105, 12, 31) << "055231";
        QTest::newRow("2250") << QDate(2250, 1, 2) << "506102";
        // A year before 1800 has no prefix and gives empty text.
        QTest::newRow("1799") << QDate(1799, 1, 1) << "";
    }
    void peselPrefixFromBirthDate()
    {
        QFETCH(QDate, birth);
        QFETCH(QString, prefix);
        QCOMPARE(TEdytorOsob::peselPrefix(birth), prefix);
    }

    void peselPrefixOnTheCard_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("birth"); // stored partial date
        QTest::addColumn<QString>("pesel");
        QTest::addColumn<QString>("expected");
        QTest::newRow("full date") << int(TFormTemplate::Normal) << "20050307"
                                   << ""
                                   << "052307";
        // A year-only date takes 01 for the unknown month and day, which gives 850101.
        QTest::newRow("year only") << int(TFormTemplate::Normal) << "1985    "
                                   << ""
                                   << "850101";
        // In these rows a two-character PESEL is replaced by the prefix, while a seven-character
        // one is left as it is.
        QTest::newRow("six kept short") << int(TFormTemplate::Normal) << "19850307"
                                        << "99"
                                        << "850307";
        QTest::newRow("seven untouched") << int(TFormTemplate::Normal) << "19850307"
                                         << "1234567"
                                         << "1234567";
        // In filter and default-value modes the handler writes no prefix, so the empty field stays
        // empty.
        QTest::newRow("filter mode") << int(TFormTemplate::FilterMode) << "20050307"
                                     << ""
                                     << "";
        QTest::newRow("defaults mode") << int(TFormTemplate::DefaultValuesMode) << "20050307"
                                       << ""
                                       << "";
    }
    void peselPrefixOnTheCard()
    {
        QFETCH(int, mode);
        QFETCH(QString, birth);
        QFETCH(QString, pesel);
        QFETCH(QString, expected);
        auto c = card(1);
        set(c.get(), "DataUrodzenia", birth);
        set(c.get(), "Pesel", pesel);
        c->setCardMode(mode);
        c->DataUrExit();
        QCOMPARE(c->dataSet()->fieldByName(QStringLiteral("Pesel"))->asString(), expected);
        // The card is never shown, so the edit is cancelled here to leave person 1 unchanged.
        c->dataSet()->cancel();
    }

    // ---- pages by group and by the user's flags

    void pagesByGroupAndFlags_data()
    {
        QTest::addColumn<QStringList>("withoutFlags");
        QTest::addColumn<int>("group");
        QTest::addColumn<bool>("dual");
        QTest::addColumn<QStringList>("visible");
        // Group 0 (Całość) with single citizenship shows every page except TabSheet2.
        QStringList all = kAllPages;
        all.removeOne(QStringLiteral("TabSheet2"));
        QTest::newRow("all, Całość") << QStringList{} << 0 << false << all;
        QTest::newRow("all, Całość, dual") << QStringList{} << 0 << true << kAllPages;
        // Group 1 with dual citizenship shows its own pages, TabSheet2 included, plus Grp5a and
        // Grp5b, which every group in these rows keeps.
        QTest::newRow("all, Kartoteka, dual")
            << QStringList{} << 1 << true << QStringList{"Grp1a", "Grp1b", "TabSheet1", "Grp1c", "TabSheet2",
                                                         "Grp1d", "Grp1e", "Grp1f",     "Grp5a", "Grp5b"};
        QTest::newRow("all, Powołanie") << QStringList{} << 2 << false
                                        << QStringList{"Grp2a", "Grp2b", "Grp2c", "TabSheet3",
                                                       "Grp2d", "Grp2e", "Grp5a", "Grp5b"};
        QTest::newRow("all, Edukacja") << QStringList{} << 3 << false
                                       << QStringList{"Grp3a", "Grp3b", "Grp3c", "Grp3d", "Grp3e", "Grp5a", "Grp5b"};
        QTest::newRow("all, Praca") << QStringList{} << 4 << false << QStringList{"Grp4a", "Grp4b", "Grp4c", "Grp4d",
                                                                                  "Grp4e", "Grp4f", "Grp5a", "Grp5b"};
        // Without KartotekaPozostale, group 1 keeps only the personal-data pages and the two Grp5
        // pages.
        QTest::newRow("no others, Kartoteka, dual") << QStringList{"KartotekaPozostale"} << 1 << true
                                                    << QStringList{"Grp1a", "Grp1b", "TabSheet1", "Grp5a", "Grp5b"};
        QStringList noPersonal = all;
        for (const char* p : {"Grp1a", "Grp1b", "TabSheet1"})
            noPersonal.removeOne(QString::fromLatin1(p));
        QTest::newRow("no personal data") << QStringList{"KartotekaDaneOsobowe"} << 0 << false << noPersonal;
        QStringList noVocation = all;
        for (const char* p : {"Grp2a", "Grp2b", "Grp2c", "Grp2d", "Grp2e"})
            noVocation.removeOne(QString::fromLatin1(p));
        // Without Powolanie, the Grp2 pages go but TabSheet3 stays.
        QTest::newRow("no vocation keeps jubilees") << QStringList{"Powolanie"} << 0 << false << noVocation;
        // With only PracaUbezpieczenia left among the listed flags, group 4 shows Grp4c, Grp4d and
        // the two Grp5 pages.
        QTest::newRow("insurance only, Praca")
            << QStringList{"PracaPozostale", "KartotekaDaneOsobowe", "KartotekaPozostale", "Powolanie", "Edukacja"} << 4
            << false << QStringList{"Grp4c", "Grp4d", "Grp5a", "Grp5b"};
        // With neither work flag, the group 4 button does not take effect. The card shows the
        // group 0 set without the Grp4 pages and without TabSheet2.
        QTest::newRow("no work flags: Praca stays off")
            << QStringList{"PracaPozostale", "PracaUbezpieczenia"} << 4 << false
            << QStringList{"Grp1a", "Grp1b", "TabSheet1", "Grp1c",     "Grp1d", "Grp1e", "Grp1f",
                           "Grp2a", "Grp2b", "Grp2c",     "TabSheet3", "Grp2d", "Grp2e", "Grp3a",
                           "Grp3b", "Grp3c", "Grp3d",     "Grp3e",     "Grp5a", "Grp5b"};
    }
    void pagesByGroupAndFlags()
    {
        QFETCH(QStringList, withoutFlags);
        QFETCH(int, group);
        QFETCH(bool, dual);
        QFETCH(QStringList, visible);
        data::Permissions& perms = m_win->permissions();
        // Administrator is cleared and every other flag is set, so only the row's withoutFlags
        // decide what is hidden.
        perms.set(Flag::Administrator, false);
        for (const data::FlagColumn& f : data::flagColumns())
            perms.set(f.flag, f.flag != Flag::Administrator);
        const QHash<QString, Flag> byName{{"KartotekaDaneOsobowe", Flag::KartotekaDaneOsobowe},
                                          {"KartotekaPozostale", Flag::KartotekaPozostale},
                                          {"Powolanie", Flag::Powolanie},
                                          {"Edukacja", Flag::Edukacja},
                                          {"PracaUbezpieczenia", Flag::PracaUbezpieczenia},
                                          {"PracaPozostale", Flag::PracaPozostale}};
        for (const QString& f : withoutFlags)
            perms.set(byName.value(f), false);
        // Citizenship is set in the stored row before the card opens, so TabSheet2's visibility
        // comes from the loaded data.
        run(QStringLiteral("UPDATE Osoby SET PodwojneObywatelstwo='%1' WHERE Id=1").arg(dual ? 'T' : 'F'));
        m_dane->commit(true);
        auto c = card(1);
        QStringList shown;
        onModal([&](QWidget*) {
            // The group button is clicked as a user would. The page left current must be one of
            // the visible pages.
            c->groupButton(group)->click();
            for (QWidget* p : c->tabPages())
                if (c->isPageVisible(p->objectName()))
                    shown << p->objectName();
            QVERIFY(c->isPageVisible(c->Zakladki()->currentWidget()->objectName()));
            c->BtnCancelClick();
        });
        // execModal runs the step above and returns once BtnCancelClick closes the card, and only
        // then is shown compared.
        c->execModal();
        QCOMPARE(shown, visible);
    }

    void dualCitizenshipPageFollowsTheBox()
    {
        auto c = card(1);
        onModal([&](QWidget*) {
            QVERIFY(!c->isPageVisible(QStringLiteral("TabSheet2")));
            // Each click flips the flag, and TabSheet2 appears or disappears at once, without
            // saving.
            child<QCheckBox>(c.get(), "PodwojneObywatelstwo")->click();
            QVERIFY(c->isPageVisible(QStringLiteral("TabSheet2")));
            child<QCheckBox>(c.get(), "PodwojneObywatelstwo")->click();
            QVERIFY(!c->isPageVisible(QStringLiteral("TabSheet2")));
            // Alt+2 shows the vocation group.
            c->action(QStringLiteral("ActUnGroup")); // the template's actions stay reachable
            QAction* a = c->findChild<QAction*>(QStringLiteral("ActGroup2"));
            QVERIFY(a);
            // Alt+2 is ActGroup2's shortcut. Triggering the action selects group 2, checks its
            // button and hides group 1's pages.
            QCOMPARE(a->shortcut(), QKeySequence(QStringLiteral("Alt+2")));
            a->trigger();
            QCOMPARE(c->currentGroup(), 2);
            QVERIFY(!c->isPageVisible(QStringLiteral("Grp1a")));
            QVERIFY(c->groupButton(2)->isChecked());
            c->BtnCancelClick();
        });
        c->execModal();
    }

    // ---- derived texts on OK and on Ctrl+S

    void derivedTextsOnOkAndSave_data()
    {
        QTest::addColumn<bool>("viaOk");
        QTest::newRow("OK") << true;
        QTest::newRow("Ctrl+S") << false;
    }
    void derivedTextsOnOkAndSave()
    {
        QFETCH(bool, viaOk);
        // The pattern puts the religious name before the given name, so Franciszek (Id 3) followed
        // by Jan (Id 1) forms Imiona.
        QVERIFY(m_app->writeShared(QStringLiteral("DisplayNames"), data::SharedScope::AllUsers,
                                   QStringLiteral("[IndImieZakonne] [IndImie]")));
        auto c = card(1);
        onModal([&](QWidget*) {
            set(c.get(), "IndImieZakonne", 3);
            set(c.get(), "IndTytul", 1);
            set(c.get(), "IndTytulNaukowy", 1);
            set(c.get(), "IndMiejscowosc", 1);
            set(c.get(), "IndKodPocztowy", 1);
            m_msgs->queue(Msg::No); // NIP3 question after the address change
            if (viaOk) {
                c->BtnOKClick();
            } else {
                // Ctrl+S saves without closing the card, and the derived Imiona is already in the
                // field. The Cancel after it closes the card, and the checks below expect the
                // saved values to be stored.
                c->action(QStringLiteral("ActSaveChanges"))->trigger();
                QCOMPARE(c->dataSet()->fieldByName(QStringLiteral("Imiona"))->asString(),
                         QStringLiteral("Franciszek Jan"));
                c->BtnCancelClick();
            }
        });
        c->execModal();
        // The default pattern is written back before the checks, so a failed comparison does not
        // leave the custom pattern for later tests.
        m_app->writeShared(QStringLiteral("DisplayNames"), data::SharedScope::AllUsers,
                           TEdytorOsob::DefaultNamesPattern);
        // Both paths store the same values: Imiona; PelnyTytul from the title ks. and the degree
        // dr; and Adres2 from the postal code followed by the town.
        QCOMPARE(other(QStringLiteral("SELECT Imiona || '|' || PelnyTytul || '|' || Adres2 FROM Osoby WHERE Id=1"))
                     .toString(),
                 QStringLiteral("Franciszek Jan|ks. dr|30-001 Kraków"));
    }

    void longNamesAreCutAndSave()
    {
        // The pattern uses all four name slots. Filled with the four 39-character names, the
        // result is far longer than what Imiona keeps.
        QVERIFY(
            m_app->writeShared(QStringLiteral("DisplayNames"), data::SharedScope::AllUsers,
                               QStringLiteral("[IndImie] [IndDrugieImie] [IndImieZakonne] [IndDrugieImieZakonne]")));
        auto c = card(1);
        onModal([&](QWidget*) {
            set(c.get(), "IndImie", 10);
            set(c.get(), "IndDrugieImie", 11);
            set(c.get(), "IndImieZakonne", 12);
            set(c.get(), "IndDrugieImieZakonne", 13);
            c->BtnOKClick();
            QVERIFY2(!c->isVisible(), qPrintable(m_msgs->texts().join(QLatin1Char('|'))));
        });
        QVERIFY(c->execModal());
        m_app->writeShared(QStringLiteral("DisplayNames"), data::SharedScope::AllUsers,
                           TEdytorOsob::DefaultNamesPattern);
        const QString names = other(QStringLiteral("SELECT Imiona FROM Osoby WHERE Id=1")).toString();
        // The stored text is cut to 75 characters and still starts with the first name, and OK
        // still saves.
        QCOMPARE(names.size(), 75);
        QVERIFY(names.startsWith(QStringLiteral("Axxx")));
    }

    // ---- checks before saving

    void dateOrderNoKeepsTheCardAndWritesNothing()
    {
        auto c = card(1);
        bool open = false;
        onModal([&](QWidget*) {
            set(c.get(), "DataUrodzenia", QStringLiteral("19900101"));
            set(c.get(), "ChrzestData", QStringLiteral("19800101"));
            // No to the date question keeps the card open and saves nothing.
            m_msgs->queue(Msg::No);
            c->BtnOKClick();
            open = c->isVisible();
            QVERIFY(m_msgs->texts().constLast().contains(QStringLiteral("Data urodzenia")));
            c->BtnCancelClick();
        });
        c->execModal();
        QVERIFY(open);
        // resetPerson set DataUrodzenia to NULL, and it is still NULL, so nothing reached the
        // database.
        QVERIFY(other(QStringLiteral("SELECT DataUrodzenia FROM Osoby WHERE Id=1")).isNull());
    }

    void nip3CancelKeepsTheCardOpen_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("nip3"); // stored after the card; empty: nothing saved
        // Cancel leaves the card open with nothing stored. Yes and No save the address with
        // SporzadzonoNIP3 set to T or F.
        QTest::newRow("Cancel") << int(Msg::Cancel) << "";
        QTest::newRow("Yes") << int(Msg::Yes) << "T";
        QTest::newRow("No") << int(Msg::No) << "F";
    }
    void nip3CancelKeepsTheCardOpen()
    {
        QFETCH(int, answer);
        QFETCH(QString, nip3);
        auto c = card(1);
        bool open = false;
        onModal([&](QWidget*) {
            set(c.get(), "TymczAdres1", QStringLiteral("ul. Krótka 2"));
            m_msgs->queue(Msg::Button(answer));
            c->BtnOKClick();
            open = c->isVisible();
            if (open) {
                QCOMPARE(m_msgs->texts().constLast(), TEdytorOsob::Nip3Question);
                QCOMPARE(c->dataSet()->fieldByName(QStringLiteral("TymczAdres1"))->asString(),
                         QStringLiteral("ul. Krótka 2"));
                c->BtnCancelClick();
            }
        });
        c->execModal();
        // The card stays open only for Cancel, the one row whose expected nip3 is empty.
        QCOMPARE(open, nip3.isEmpty());
        const QString stored =
            other(QStringLiteral("SELECT COALESCE(TymczAdres1, '') || '|' || SporzadzonoNIP3 FROM Osoby "
                                 "WHERE Id=1"))
                .toString();
        // After Cancel the card's Anuluj drops the address, and the flag keeps the F that
        // resetPerson stored.
        QCOMPARE(stored, nip3.isEmpty() ? QStringLiteral("|F") : QStringLiteral("ul. Krótka 2|") + nip3);
    }

    // ---- field rules

    void leavingBoxesExcludeEachOther()
    {
        // Person 1 gets town 1, so marking the person as having left copies that town into
        // IndMiejscowoscWystapienia.
        run("UPDATE Osoby SET IndMiejscowosc=1 WHERE Id=1");
        m_dane->commit(true);
        auto c = card(1);
        onModal([&](QWidget*) {
            auto* wystapil = child<QCheckBox>(c.get(), "Wystapil");
            auto* wydalono = child<QCheckBox>(c.get(), "Wydalono");
            // The vocation group is shown and Grp2e made current, so the boxes are on a visible
            // page before they take focus and clicks.
            c->showGroup(2);
            c->Zakladki()->setCurrentWidget(child(c.get(), "Grp2e"));
            wystapil->setFocus();
            // Checking Wystapil fills the leaving date, town and house from the person's current
            // ones.
            wystapil->click();
            DataSet* ds = c->dataSet();
            QCOMPARE(ds->fieldByName(QStringLiteral("Wystapil"))->asString(), QStringLiteral("T"));
            QVERIFY(!ds->fieldByName(QStringLiteral("DataWystapienia"))->asString().trimmed().isEmpty());
            QCOMPARE(ds->fieldByName(QStringLiteral("IndMiejscowoscWystapienia"))->asInteger(), 1);
            QCOMPARE(ds->fieldByName(QStringLiteral("IndDomZakonnyWystapienia"))->asInteger(), 1);
            const QString date = ds->fieldByName(QStringLiteral("DataWystapienia"))->asString();
            // Wydalono unchecks Wystapil but keeps its date. Unchecking Wydalono then clears the
            // date and sets the town and house to -1.
            wydalono->click();
            QVERIFY(!wystapil->isChecked());
            QCOMPARE(ds->fieldByName(QStringLiteral("Wystapil"))->asString(), QStringLiteral("F"));
            QCOMPARE(ds->fieldByName(QStringLiteral("Wydalono"))->asString(), QStringLiteral("T"));
            QCOMPARE(ds->fieldByName(QStringLiteral("DataWystapienia"))->asString(), date);
            wydalono->click();
            QVERIFY(ds->fieldByName(QStringLiteral("DataWystapienia"))->isNull());
            QCOMPARE(ds->fieldByName(QStringLiteral("IndMiejscowoscWystapienia"))->asInteger(), -1);
            QCOMPARE(ds->fieldByName(QStringLiteral("IndDomZakonnyWystapienia"))->asInteger(), -1);
            c->BtnCancelClick();
        });
        c->execModal();
    }

    // ---- house and transfer

    void transferWrittenWithTheCard_data()
    {
        QTest::addColumn<bool>("dialogOk");
        QTest::addColumn<bool>("cardOk");
        QTest::newRow("transfer, card OK") << true << true;
        QTest::newRow("transfer, card Anuluj") << true << false;
        QTest::newRow("transfer cancelled") << false << true;
    }
    void transferWrittenWithTheCard()
    {
        QFETCH(bool, dialogOk);
        QFETCH(bool, cardOk);
        auto c = card(1);
        // The date comes from the program's Clock, so it can be compared with the dates the card
        // writes.
        const QDate today = Clock::today();
        QString oldAddress;
        onModal([&](QWidget*) {
            QCOMPARE(child<QLineEdit>(c.get(), "ObecnyDomZakonny")->text(), QStringLiteral("Dom A"));
            // The house loaded with the card is remembered, so the transfer can record the stay in
            // it.
            QCOMPARE(c->rememberedHouse(), qint64(1));
            // The dialog appears when chooseHouse is called below. This step fills it and closes
            // it with OK or Cancel.
            onDialog<THistoriaDomow>([&](THistoriaDomow* d) {
                oldAddress = child<QLabel>(d, "StaryDom")->text();
                // Stay from the entry date (no DomDataOd yet) to the day before the transfer.
                QCOMPARE(child<controls::TTesselDBDateEdit>(d, "PobytOd")->extDate(), QStringLiteral("19900101"));
                QCOMPARE(child<controls::TTesselDBDateEdit>(d, "PobytDo")->extDate(),
                         PartialDate::fromDate(today.addDays(-1)));
                // Only the new house's community is offered, so the box holds one entry.
                QCOMPARE(child<QComboBox>(d, "Wspolnota")->count(), 1); // the new house's community
                child<QLineEdit>(d, "Funkcje")->setText(QStringLiteral("Ekonom"));
                // The apostrophe must arrive intact; the SQL check below doubles it to match.
                child<QLineEdit>(d, "Uwagi")->setText(QStringLiteral("O'Brien"));
                child<QComboBox>(d, "Wspolnota")->setEditText(QStringLiteral("Wspólnota B"));
                if (dialogOk)
                    d->BtnOKClick();
                else
                    child<QPushButton>(d, "BtnCancel")->click();
            });
            // chooseHouse opens the dialog. After OK the card takes house 2 and community 2 and
            // sets DomDataOd to today; after Cancel nothing changes.
            c->chooseHouse(2, QStringLiteral("Dom B"));
            DataSet* ds = c->dataSet();
            QCOMPARE(ds->fieldByName(QStringLiteral("IndDomZakonny"))->asInteger(), dialogOk ? 2 : 1);
            QCOMPARE(ds->fieldByName(QStringLiteral("IndWspolnota"))->asInteger(), dialogOk ? 2 : 1);
            QCOMPARE(child<QLineEdit>(c.get(), "ObecnyDomZakonny")->text(), dialogOk ? "Dom B" : "Dom A");
            if (dialogOk) {
                QCOMPARE(ds->fieldByName(QStringLiteral("DomDataOd"))->asDate(), today);
                // The new stay is already in the card's list, but the database gets it only if the
                // card is confirmed.
                QCOMPARE(c->historyList(QStringLiteral("HistPobytu"))->grid->dataSet()->recordCount(), 1);
            }
            cardOk ? c->BtnOKClick() : c->BtnCancelClick();
        });
        c->execModal();
        // The dialog's old-address label starts with the old house's name on its first line.
        QCOMPARE(oldAddress.section(QLatin1Char('\n'), 0, 0), QStringLiteral("Dom A"));
        // Only dialog OK followed by card OK writes anything: the stay, the new house and
        // community, the cleared leader marks and DomDataOd.
        const bool moved = dialogOk && cardOk;
        QCOMPARE(other(QStringLiteral("SELECT COUNT(*) FROM HistoriaPobytu WHERE IndOsoba=1 AND IndDomZakonny=1 "
                                      "AND DataOd='1990-01-01' AND PelnioneFunkcje='Ekonom' AND Uwagi='O''Brien'"))
                     .toInt(),
                 moved ? 1 : 0);
        QCOMPARE(other(QStringLiteral("SELECT IndDomZakonny || '/' || IndWspolnota FROM Osoby WHERE Id=1")).toString(),
                 moved ? QStringLiteral("2/2") : QStringLiteral("1/1"));
        // Leaving house 1 removes person 1 as that house's leader and as the responsible person of
        // pairing 1.
        QCOMPARE(other(QStringLiteral("SELECT IndPrzelozony FROM DomyZakonne WHERE Id=1")).toInt(), moved ? -1 : 1);
        QCOMPARE(other(QStringLiteral("SELECT IndOsobyOdp FROM DomyWspolnoty WHERE Id=1")).toInt(), moved ? -1 : 1);
        QCOMPARE(other(QStringLiteral("SELECT DomDataOd FROM Osoby WHERE Id=1")).toDate(), moved ? today : QDate());
    }

    // A new card (its house from the default values) moved to another house: the stay needs the
    // person's Id, so the card is saved first when the user agrees, and nothing happens otherwise.
    void transferOfANewPersonSavesTheCardFirst_data()
    {
        QTest::addColumn<bool>("save");
        QTest::newRow("Tak") << true;
        QTest::newRow("Nie") << false;
    }
    void transferOfANewPersonSavesTheCardFirst()
    {
        QFETCH(bool, save);
        // A new person: the record is appended rather than edited, so it has no stored Id yet.
        auto c =
            std::make_unique<TEdytorOsob>(CardContext{m_dane.get(), &m_win->permissions(), m_win.get()}, m_app.get());
        DataSet* ds = m_dane->dataSet(QStringLiteral("Osoby"));
        c->setDataSet(ds);
        m_dane->locateAndOpenRecord(ds, 0);
        ds->append();
        set(c.get(), "Nazwisko", QStringLiteral("Nowicki"));
        set(c.get(), "IndDomZakonny", 1);
        qint64 saved = 0;
        onModal([&](QWidget*) {
            QCOMPARE(c->rememberedHouse(), qint64(1));
            if (save)
                onDialog<THistoriaDomow>([&](THistoriaDomow* d) { d->BtnOKClick(); });
            // This answers the save-before-transfer question. The dialog step is queued only for
            // Yes.
            m_msgs->queue(save ? Msg::Yes : Msg::No);
            c->chooseHouse(2, QStringLiteral("Dom B"));
            // The save question is the first box, asked before any transfer dialog.
            QCOMPARE(m_msgs->texts().constFirst(), TEdytorOsob::SaveBeforeTransferQuestion);
            // postedId gives the Id the save produced, which the checks below use to find the
            // stay.
            saved = c->postedId();
            QCOMPARE(c->dataSet()->fieldByName(QStringLiteral("IndDomZakonny"))->asInteger(), save ? 2 : 1);
            c->BtnOKClick();
        });
        c->execModal();
        // With either answer, no stay may be written under an Id of zero or below.
        QCOMPARE(other(QStringLiteral("SELECT COUNT(*) FROM HistoriaPobytu WHERE IndOsoba <= 0")).toInt(), 0);
        if (save) {
            // The saved person's Id comes from the generator, which starts above 1000.
            QVERIFY(saved > 1000);
            QCOMPARE(other(QStringLiteral("SELECT COUNT(*) FROM HistoriaPobytu WHERE IndOsoba=? AND IndDomZakonny=1"),
                           {saved})
                         .toInt(),
                     1);
            QCOMPARE(other(QStringLiteral("SELECT IndDomZakonny FROM Osoby WHERE Id=?"), {saved}).toInt(), 2);
        }
        // Stays and new persons are removed, whichever branch ran.
        run("DELETE FROM HistoriaPobytu");
        run("DELETE FROM Osoby WHERE Id > 1000");
        m_dane->commit(true);
    }

    // Filter and default-value modes after a normal card: the house boxes start empty (not the
    // previous person's house) and the house buttons are there, so persons can be filtered by house.
    void houseInFilterAndDefaultModes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("filter") << int(TFormTemplate::FilterMode);
        QTest::newRow("default values") << int(TFormTemplate::DefaultValuesMode);
    }
    void houseInFilterAndDefaultModes()
    {
        QFETCH(int, mode);
        QVERIFY(open(QStringLiteral("ActOsoby"))); // the modes come from the persons panel
        // A normal card on person 1 shows Dom A first. This shows that the later mode does not
        // carry that house over.
        auto c = card(1);
        onModal([&](QWidget*) {
            QCOMPARE(child<QLineEdit>(c.get(), "ObecnyDomZakonny")->text(), QStringLiteral("Dom A"));
            c->BtnCancelClick();
        });
        c->execModal();
        // The same card object is switched to the mode and shown again.
        c->setCardMode(mode);
        onModal([&](QWidget*) {
            QCOMPARE(child<QLineEdit>(c.get(), "ObecnyDomZakonny")->text(), QString());
            QCOMPARE(child<QLineEdit>(c.get(), "HistPobytuDZ")->text(), QString());
            QVERIFY(child(c.get(), "BtnObecnyDomZakonny")->isVisible());
            QVERIFY(child(c.get(), "BtnObecnyDomZakonny")->isEnabled());
            // In filter mode a house can be chosen, and the filter SQL built on OK must then
            // mention IndDomZakonny.
            if (mode == TFormTemplate::FilterMode) {
                c->chooseHouse(2, QStringLiteral("Dom B"));
                QCOMPARE(child<QLineEdit>(c.get(), "ObecnyDomZakonny")->text(), QStringLiteral("Dom B"));
            }
            c->BtnOKClick();
        });
        c->execModal();
        if (mode == TFormTemplate::FilterMode)
            QVERIFY2(c->filterCondition().sql.contains(QStringLiteral("IndDomZakonny")),
                     qPrintable(c->filterCondition().sql));
        // Back in normal mode, the house button must not be hidden.
        c->setCardMode(TFormTemplate::Normal);
        QVERIFY(!child(c.get(), "BtnObecnyDomZakonny")->isHidden());
        // The defaults file in the common folder is removed so later tests start without it.
        QFile::remove(TFormTemplate::commonFile(QStringLiteral("defaults.ini")));
    }

    void houseChoiceNeedsBothRights_data()
    {
        QTest::addColumn<bool>("remove");
        QTest::newRow("choose") << false;
        QTest::newRow("remove") << true;
    }
    void houseChoiceNeedsBothRights()
    {
        QFETCH(bool, remove);
        data::Permissions& perms = m_win->permissions();
        // KartotekaDaneOsobowe alone, without PracaPozostale and without Administrator, is not
        // enough to choose or remove the house. The only box is HouseRightText, and the house
        // stays 1.
        perms.set(Flag::Administrator, false);
        perms.set(Flag::KartotekaDaneOsobowe, true);
        perms.set(Flag::PracaPozostale, false);
        auto c = card(1);
        onModal([&](QWidget*) {
            remove ? c->BtnObecnyDomZakonnyDeleteClick() : c->BtnObecnyDomZakonnyClick();
            QCOMPARE(m_msgs->texts(), QStringList{TEdytorOsob::HouseRightText});
            QCOMPARE(c->dataSet()->fieldByName(QStringLiteral("IndDomZakonny"))->asInteger(), 1);
            c->BtnCancelClick();
        });
        c->execModal();
    }

    void currentFunctionToggleWithTheCard_data()
    {
        QTest::addColumn<bool>("cardOk");
        QTest::newRow("OK") << true;
        QTest::newRow("Anuluj") << false;
    }
    void currentFunctionToggleWithTheCard()
    {
        QFETCH(bool, cardOk);
        auto c = card(1);
        onModal([&](QWidget*) {
            // HistFunkcji lists person 1's function history, which is one current row from the
            // seed.
            const TEdytorOsob::HistoryList* l = c->historyList(QStringLiteral("HistFunkcji"));
            QVERIFY(l && !l->grid->isHidden());
            QCOMPARE(l->grid->dataSet()->recordCount(), 1);
            QVERIFY(l->grid->locateId(1));
            // The first toggle makes the row not current and empty Funkcje. The second makes it
            // current again with its name, and the third leaves it not current.
            c->toggleCurrent(QStringLiteral("HistFunkcji"));
            QCOMPARE(c->dataSet()->fieldByName(QStringLiteral("Funkcje"))->asString(), QString());
            c->toggleCurrent(QStringLiteral("HistFunkcji"));
            QCOMPARE(c->dataSet()->fieldByName(QStringLiteral("Funkcje"))->asString(), QStringLiteral("Przełożony"));
            c->toggleCurrent(QStringLiteral("HistFunkcji"));
            // detailChanged reports a change pending in a list, which OK writes and Anuluj drops.
            QVERIFY(c->detailChanged());
            cardOk ? c->BtnOKClick() : c->BtnCancelClick();
        });
        c->execModal();
        // OK stores F after the odd number of toggles; Anuluj keeps the seeded T.
        QCOMPARE(other(QStringLiteral("SELECT FunkcjaAktualna FROM HistoriaFunkcji WHERE Id=1")).toString(),
                 cardOk ? QStringLiteral("F") : QStringLiteral("T"));
    }

    // A history row is added through its row card, inside the person card's transaction.
    void historyRowThroughItsCard_data()
    {
        QTest::addColumn<bool>("cardOk");
        QTest::newRow("OK") << true;
        QTest::newRow("Anuluj") << false;
    }
    void historyRowThroughItsCard()
    {
        QFETCH(bool, cardOk);
        // The count is taken before the card opens, so the check does not depend on rows left
        // earlier.
        const qint64 before = other(QStringLiteral("SELECT COUNT(*) FROM Podroze WHERE IndOsoba=1")).toLongLong();
        auto c = card(1);
        onModal([&](QWidget*) {
            const TEdytorOsob::HistoryList* l = c->historyList(QStringLiteral("Podroze"));
            QVERIFY(l);
            auto* add = child<QPushButton>(c.get(), "BtnPodrozeDodaj");
            QVERIFY(add->isEnabled());
            bool rowCardShown = false;
            // This nested step runs on the row card that the Dodaj button opens over the person
            // card.
            onModal([&](QWidget* w) {
                auto* row = qobject_cast<TFormTemplate*>(w);
                QVERIFY(row);
                rowCardShown = true;
                QCOMPARE(row->objectName(), QStringLiteral("TEdytorPodrozy"));
                row->dataSet()->fieldByName(QStringLiteral("Cel"))->setAsString(QStringLiteral("Pielgrzymka do Rzymu"));
                row->BtnOKClick();
            });
            add->click();
            QVERIFY(rowCardShown);
            QVERIFY(c->detailChanged());
            // The grid gains the new row at once, before the person card is confirmed.
            QCOMPARE(l->grid->dataSet()->recordCount(), int(before + 1));
            QCOMPARE(l->grid->dataSet()->fieldByName(QStringLiteral("Cel"))->asString(),
                     QStringLiteral("Pielgrzymka do Rzymu"));
            cardOk ? c->BtnOKClick() : c->BtnCancelClick();
        });
        c->execModal();
        // Only the person card's OK stores the row; Anuluj drops it.
        QCOMPARE(other(QStringLiteral("SELECT COUNT(*) FROM Podroze WHERE IndOsoba=1 AND Cel='Pielgrzymka do Rzymu'"))
                     .toInt(),
                 cardOk ? 1 : 0);
        if (cardOk) {
            run("DELETE FROM Podroze WHERE Cel = 'Pielgrzymka do Rzymu'");
            m_dane->commit(true);
        }
    }

    // A row card's "Zapisz zmiany" or "Tak" to Next, then its Anuluj: the row was posted and must
    // be kept by the person card's OK even when nothing else changed on it.
    void rowSavedInItsCardKeptByTheOwner_data()
    {
        QTest::addColumn<bool>("viaNext");
        QTest::newRow("Zapisz zmiany, Anuluj") << false;
        QTest::newRow("Następna/Poprzednia: Tak, Anuluj") << true;
    }
    void rowSavedInItsCardKeptByTheOwner()
    {
        QFETCH(bool, viaNext);
        // Two journeys give the row card another row to walk to.
        run("INSERT INTO Podroze (Id, IndOsoba, Cel) VALUES (901, 1, 'Lourdes')");
        run("INSERT INTO Podroze (Id, IndOsoba, Cel) VALUES (902, 1, 'Fatima')");
        m_dane->commit(true);
        auto c = card(1);
        onModal([&](QWidget*) {
            const TEdytorOsob::HistoryList* l = c->historyList(QStringLiteral("Podroze"));
            QVERIFY(l);
            onModal([&](QWidget* w) {
                auto* row = qobject_cast<TFormTemplate*>(w);
                QVERIFY(row);
                row->dataSet()->fieldByName(QStringLiteral("Cel"))->setAsString(QStringLiteral("Pielgrzymka"));
                if (viaNext) {
                    // "Tak" to the save question, walking to the list's other row.
                    if (row->action(QStringLiteral("ActNext"))->isEnabled())
                        row->ActNextExecute();
                    else
                        row->ActPriorExecute();
                    // The save question must be the text shown when leaving the changed row.
                    QCOMPARE(m_msgs->texts().constLast(), TFormTemplate::SaveQuestion);
                } else {
                    row->action(QStringLiteral("ActSaveChanges"))->trigger();
                }
                // Anuluj on the row card comes after the row was already posted.
                row->BtnCancelClick();
            });
            if (viaNext) {
                // One case edits journey 901 (Lourdes), the other adds a new row through Dodaj.
                QVERIFY(l->grid->locateId(901));
                child<QPushButton>(c.get(), "BtnPodrozeEdytuj")->click();
            } else {
                child<QPushButton>(c.get(), "BtnPodrozeDodaj")->click();
            }
            // The posted row still counts as a change, so the person card's OK writes it.
            QVERIFY(c->detailChanged());
            c->BtnOKClick();
            QVERIFY(!c->isVisible());
        });
        c->execModal();
        // Another person's card and its Anuluj roll back only what is still pending.
        auto next = card(1);
        onModal([&](QWidget*) { next->BtnCancelClick(); });
        next->execModal();
        // Exactly one row holds the new Cel after the second card's Anuluj.
        QCOMPARE(other(QStringLiteral("SELECT COUNT(*) FROM Podroze WHERE IndOsoba=1 AND Cel='Pielgrzymka'")).toInt(),
                 1);
        run("DELETE FROM Podroze WHERE IndOsoba=1");
        m_dane->commit(true);
    }

    // Anuluj on a card whose lists were written to asks first and names what goes.
    void cancelNamesTheListWritesItDiscards()
    {
        // mine() sees the card's pending rows, as the count taken while the card is open shows.
        const int journeys = mine(QStringLiteral("SELECT COUNT(*) FROM Podroze WHERE IndOsoba=1")).toInt();
        auto c = card(1);
        onModal([&](QWidget*) {
            onModal([&](QWidget* w) {
                auto* row = qobject_cast<TFormTemplate*>(w);
                row->dataSet()->fieldByName(QStringLiteral("Cel"))->setAsString(QStringLiteral("Pielgrzymka"));
                row->BtnOKClick();
            });
            child<QPushButton>(c.get(), "BtnPodrozeDodaj")->click();
            const TEdytorOsob::HistoryList* functions = c->historyList(QStringLiteral("HistFunkcji"));
            QVERIFY(functions->grid->locateId(1));
            m_msgs->queue(Msg::Yes);
            // A function row is deleted from its list after Yes. Together with the added journey,
            // this gives the two lines of the discard question.
            c->listDelete(QStringLiteral("HistFunkcji"));
            // The lines are joined with \r, and each names a list with its added or deleted count.
            const QString question = TFormTemplate::DiscardWritesQuestion.arg(
                QStringLiteral("- Podróże (dodane: 1)\r- Pełnione funkcje (usunięte: 1)"));
            m_msgs->queue(Msg::No);
            c->BtnCancelClick();
            QCOMPARE(m_msgs->texts().constLast(), question);
            QVERIFY(c->isVisible()); // "Nie": back to the card, nothing undone
            QCOMPARE(mine(QStringLiteral("SELECT COUNT(*) FROM Podroze WHERE IndOsoba=1")).toInt(), journeys + 1);
            m_msgs->queue(Msg::Yes);
            c->BtnCancelClick();
            QVERIFY(!c->isVisible());
        });
        // Anuluj with Yes makes execModal return false and undoes both the journey and the
        // function delete.
        QVERIFY(!c->execModal());
        QCOMPARE(mine(QStringLiteral("SELECT COUNT(*) FROM Podroze WHERE IndOsoba=1")).toInt(), journeys);
        QCOMPARE(mine(QStringLiteral("SELECT COUNT(*) FROM HistoriaFunkcji WHERE Id=1")).toInt(), 1);
    }

    // A relative deleted on another workstation: "Edytuj " says so and opens no blank card whose
    // OK would insert a new relative.
    void editingARelativeDeletedElsewhere()
    {
        // Relative 60 is committed, so both the card and the separate delete below see it.
        run("INSERT INTO Rodziny (Id, Nazwisko, IndOsoba, Zyje) VALUES (60, 'Nowakówna', 1, 'T')");
        m_dane->commit(true);
        const int before = other(QStringLiteral("SELECT COUNT(*) FROM Rodziny")).toInt();
        // The program's conflict boxes say that the row is gone.
        shell::ConflictBoxes boxes;
        m_dane->setConflictResolver(&boxes);
        // Clears the resolver on every way out of the test, including a failed check that returns
        // early.
        struct Unset {
            data::TDane* d;
            ~Unset() { d->setConflictResolver(nullptr); }
        } unset{m_dane.get()};
        auto c = card(1);
        bool rowShown = false;
        onModal([&](QWidget*) {
            const TEdytorOsob::HistoryList* l = c->historyList(QStringLiteral("Rodziny"));
            QVERIFY(l->grid->locateId(60));
            {
                // The delete runs in its own transaction on the test's attachment and is
                // committed, as another workstation would do, while the card's list still holds
                // the row.
                fb::Transaction tr(m_db->attachment());
                fb::Statement st(m_db->attachment(), tr, QStringLiteral("DELETE FROM Rodziny WHERE Id=60"));
                st.execute();
                tr.commit();
            }
            // If Edytuj opened a row card anyway, this notes it and presses OK, and the check
            // after the card then fails.
            QTimer::singleShot(0, [&] {
                auto* row = qobject_cast<TFormTemplate*>(QApplication::activeModalWidget());
                if (row && row != c.get()) {
                    rowShown = true;
                    row->BtnOKClick();
                }
            });
            child<QPushButton>(c.get(), "BtnRodzinyEdytuj")->click();
            QApplication::processEvents();
            // The conflict box text must say that the row was deleted.
            QVERIFY2(m_msgs->texts().join(QLatin1Char('|')).contains(QStringLiteral("skasował")),
                     qPrintable(m_msgs->texts().join(QLatin1Char('|'))));
            // The row that vanished is dropped from the grid.
            QVERIFY(!l->grid->locateId(60));
            c->BtnOKClick();
        });
        c->execModal();
        QVERIFY(!rowShown);
        // Only relative 60 is gone: one row fewer than before.
        QCOMPARE(other(QStringLiteral("SELECT COUNT(*) FROM Rodziny")).toInt(), before - 1);
    }

    // `Funkcje` lists whole names of the current functions, leaving out rows without a name and
    // the names that no longer fit the column (never half a name).
    void currentFunctionsKeepWholeNames()
    {
        // Przełożony has 10 characters. Five more names of 45 characters each are added as current
        // functions of person 1.
        QStringList names{QStringLiteral("Przełożony")};
        for (int i = 0; i < 5; ++i) {
            names << QString(QLatin1Char(char('K' + i))) + QString(44, QLatin1Char('x'));
            run(QStringLiteral("INSERT INTO Funkcje (Id, Nazwa) VALUES (%1, '%2')").arg(10 + i).arg(names.last()));
            run(QStringLiteral("INSERT INTO HistoriaFunkcji (Id, IndOsoba, IndFunkcja, FunkcjaAktualna) "
                               "VALUES (%1, 1, %2, 'T')")
                    .arg(20 + i)
                    .arg(10 + i));
        }
        // Function -1 has no name and must be left out of the text.
        run("INSERT INTO HistoriaFunkcji (Id, IndOsoba, IndFunkcja, FunkcjaAktualna) VALUES (30, 1, -1, 'T')");
        m_dane->commit(true);
        auto c = card(1);
        QString text;
        onModal([&](QWidget*) {
            QVERIFY(c->historyList(QStringLiteral("HistFunkcji"))->grid->locateId(30));
            // Toggling the row twice leaves it current but makes the card rebuild Funkcje.
            c->toggleCurrent(QStringLiteral("HistFunkcji"));
            c->toggleCurrent(QStringLiteral("HistFunkcji"));
            text = c->dataSet()->fieldByName(QStringLiteral("Funkcje"))->asString();
            c->BtnCancelClick();
        });
        c->execModal();
        // 10 + 4 × 45 + 4 separators × 2 = 198, which fits in 200. A fifth long name would need
        // 245, so it is dropped whole.
        QVERIFY(text.size() <= 200);
        // Five of the six fit; the one left out is never cut into the text.
        const QStringList parts = text.split(QStringLiteral(", "));
        QCOMPARE(parts.size(), 5);
        for (const QString& part : parts)
            QVERIFY2(names.contains(part), qPrintable(text));
        run("DELETE FROM HistoriaFunkcji WHERE Id >= 20");
        run("DELETE FROM Funkcje WHERE Id >= 10");
        m_dane->commit(true);
    }

    // On a new card the stays list keeps "Dodaj " and "Edytuj " enabled: they say why they do
    // nothing instead of doing nothing without a word.
    void staysOfANewCardSayWhy_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("Dodaj") << "BtnHistPobytuDodaj";
        QTest::newRow("Edytuj") << "BtnHistPobytuEdytuj";
    }
    void staysOfANewCardSayWhy()
    {
        QFETCH(QString, button);
        // A new appended person has no Id, so the stays list cannot add or edit rows for it.
        auto c =
            std::make_unique<TEdytorOsob>(CardContext{m_dane.get(), &m_win->permissions(), m_win.get()}, m_app.get());
        DataSet* ds = m_dane->dataSet(QStringLiteral("Osoby"));
        c->setDataSet(ds);
        m_dane->locateAndOpenRecord(ds, 0);
        ds->append();
        onModal([&](QWidget*) {
            auto* b = c->findChild<QPushButton*>(button);
            QVERIFY(b && b->isEnabled());
            b->click();
            // The only box is the unsaved-person text, and the check below shows no stay was
            // written.
            QCOMPARE(m_msgs->texts(), QStringList{TEdytorOsob::UnsavedPersonListText});
            c->BtnCancelClick();
        });
        c->execModal();
        QCOMPARE(other(QStringLiteral("SELECT COUNT(*) FROM HistoriaPobytu")).toInt(), 0);
    }

    // The relative's card opened from the person walks the person's relatives and is writable
    // with the persons module's rights (the families module's rights do not matter here).
    void relativeCardFromThePersonCard()
    {
        run("INSERT INTO Rodziny (Id, Nazwisko, IndOsoba, Zyje) VALUES (61, 'Nowakówna', 1, 'T')");
        m_dane->commit(true);
        data::Permissions& perms = m_win->permissions();
        perms.set(Flag::Administrator, false);
        for (Flag f : {Flag::KartotekaDaneOsobowe, Flag::KartotekaPozostale})
            perms.set(f, true);
        // The Open, Edit and Add bits are built from their stanBit positions and given to module
        // 13.
        const int rights = (1 << data::stanBit(data::Operation::Open)) | (1 << data::stanBit(data::Operation::Edit)) |
                           (1 << data::stanBit(data::Operation::Add));
        perms.setModuleStates({{13, rights}});
        auto c = card(1);
        bool seen = false;
        onModal([&](QWidget*) {
            const TEdytorOsob::HistoryList* l = c->historyList(QStringLiteral("Rodziny"));
            // Person 1's relatives: the seeded row 1 and row 61.
            QCOMPARE(l->grid->dataSet()->recordCount(), 2);
            QVERIFY(l->grid->locateId(1));
            onModal([&](QWidget* w) {
                auto* relative = qobject_cast<TFormTemplate*>(w);
                QVERIFY(relative && relative != c.get());
                seen = true;
                // The relative card walks the person card's family list, so its master data set is
                // that grid's.
                QCOMPARE(relative->masterDataSet(), l->grid->dataSet());
                QVERIFY(relative->BtnOK()->isEnabled());
                QVERIFY(relative->action(QStringLiteral("ActSaveChanges"))->isEnabled());
                // With two relatives, at least one of Next and Prior is enabled.
                QVERIFY(relative->action(QStringLiteral("ActNext"))->isEnabled() ||
                        relative->action(QStringLiteral("ActPrior"))->isEnabled());
                relative->BtnCancelClick();
            });
            child<QPushButton>(c.get(), "BtnRodzinyEdytuj")->click();
            c->BtnCancelClick();
        });
        c->execModal();
        QVERIFY(seen);
        run("DELETE FROM Rodziny WHERE Id = 61");
        m_dane->commit(true);
    }

    void familyUnlinkWithTheCard_data()
    {
        QTest::addColumn<bool>("cardOk");
        QTest::newRow("OK") << true;
        QTest::newRow("Anuluj") << false;
    }
    void familyUnlinkWithTheCard()
    {
        QFETCH(bool, cardOk);
        auto c = card(1);
        onModal([&](QWidget*) {
            const TEdytorOsob::HistoryList* l = c->historyList(QStringLiteral("Rodziny"));
            QVERIFY(l->grid->locateId(1));
            // Yes to the unlink question, which names the relative from the given name with Id 2
            // and the surname Nowakowa.
            m_msgs->queue(Msg::Yes);
            child<QPushButton>(c.get(), "BtnRodzinyOdlacz")->click();
            QCOMPARE(m_msgs->texts().constLast(),
                     TEdytorOsob::UnlinkFamilyQuestion.arg(QStringLiteral("Maria Nowakowa")));
            // The relative leaves the list at once; the stored IndOsoba changes only on OK.
            QCOMPARE(l->grid->dataSet()->recordCount(), 0);
            cardOk ? c->BtnOKClick() : c->BtnCancelClick();
        });
        c->execModal();
        QCOMPARE(other(QStringLiteral("SELECT IndOsoba FROM Rodziny WHERE Id=1")).toInt(), cardOk ? -1 : 1);
    }

    void publicationDateShowsUnknownParts()
    {
        auto c = card(1);
        onModal([&](QWidget*) {
            controls::TDBAdvGrid* grid = c->historyList(QStringLiteral("StuPublikacje"))->grid;
            QCOMPARE(grid->dataSet()->recordCount(), 1);
            const int col = grid->columnOfField(QStringLiteral("Data"));
            QVERIFY(col >= 0);
            // Day 01, the unknown month shown as __, then the year 2005, with any non-digit
            // separators.
            QVERIFY2(QRegularExpression(QStringLiteral("^01\\D__\\D2005$")).match(grid->cellText(0, col)).hasMatch(),
                     qPrintable(grid->cellText(0, col)));
            c->BtnCancelClick();
        });
        c->execModal();
    }

    void religiousStatusFromStageDates_data()
    {
        QTest::addColumn<int>("professionInDays"); // first profession date from today
        QTest::addColumn<int>("status");
        QTest::newRow("profession next month") << 30 << 5;
        QTest::newRow("profession last month") << -30 << 6;
    }
    void religiousStatusFromStageDates()
    {
        QFETCH(int, professionInDays);
        QFETCH(int, status);
        const auto all = data::SharedScope::AllUsers;
        // Turns on deriving the status from stage dates and sets the values stored for the
        // novitiate and for the first profession.
        QVERIFY(m_app->writeShared(QStringLiteral("ApllyChangeConventStat"), all, QStringLiteral("1")));
        QVERIFY(m_app->writeShared(QStringLiteral("Nowicjat"), all, QStringLiteral("5")));
        QVERIFY(m_app->writeShared(QStringLiteral("Pierwsza profesja"), all, QStringLiteral("6")));
        auto c = card(1);
        const QDate today = Clock::today();
        set(c.get(), "NowicjatDataOd", PartialDate::fromDate(today.addYears(-1)));
        set(c.get(), "PierwszaProfData", PartialDate::fromDate(today.addDays(professionInDays)));
        // The novitiate began a year ago. A first profession still ahead gives status 5, the
        // novitiate value; one already past gives 6.
        c->ChangeConventStat();
        QCOMPARE(c->dataSet()->fieldByName(QStringLiteral("IndStatusZakonny"))->asInteger(), status);
        // Cancelling the edit and switching the setting off keep later tests unaffected.
        c->dataSet()->cancel();
        m_app->writeShared(QStringLiteral("ApllyChangeConventStat"), all, QStringLiteral("0"));
    }

    void newCardHidesItsLists()
    {
        browse::TTabelaGlowna* p = open(QStringLiteral("ActOsoby"));
        QVERIFY(p);
        onModal([&](QWidget* w) {
            auto* c = qobject_cast<TEdytorOsob*>(w);
            // On a new card every history list is hidden and the current-function button is
            // disabled.
            for (const TEdytorOsob::HistoryList& l : c->historyLists())
                QVERIFY2(l.grid->isHidden(), qPrintable(l.section));
            QVERIFY(!child(c, "BtnHistFunkcjiAktualna")->isEnabled());
            c->BtnCancelClick();
        });
        m_win->runAction(QStringLiteral("ActDodaj"));
    }
};

// QTEST_MAIN builds the application and runs every private slot in declaration order, with
// initTestCase, init and cleanup around them.
QTEST_MAIN(TestPersonCard)
#include "tst_personcard.moc"
