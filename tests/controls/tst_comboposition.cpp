/*
 * Exercises TDBComboPosition, a combo box bound to one field of an in-memory card DataSet, against
 * a TDane data module connected to a temporary schema database. Each test calls bind() to build a
 * fresh one-row card and combo, whose list events are recorded in m_requests and forwarded to the
 * module's LookupService. Tests then move focus with enter() and leave(), send simulated keys, and
 * check the combo's text and selection, the stored field value, the message boxes captured by
 * ScriptedMessages, and database rows. initTestCase must run first: it fixes the environment and
 * clock, creates and seeds the database and shows the window, and init() grants the Slowniki
 * permission again before every test because some tests revoke it.
 */
#include "controls/tdbcomboposition.h"
#include "dataset/dataset.h"
#include "dataset/field.h"
#include "register/lookupservice.h"
#include "access/permissions.h"
#include "register/tdane.h"
#include "fb/statement.h"
#include "fb/transaction.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "support/schemadb.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

using namespace valdrin;
using valdrin::controls::TDBComboPosition;
using namespace valdrin::data;

namespace {

// Types text key by key, Polish letters included.
void typeText(QWidget* w, const QString& text)
{
    for (QChar c : text) {
        // Qt::Key codes for Latin letters equal their uppercase code points; for letters such as ł
        // the code is not a named key, but the text argument still carries the real character, and
        // that text is what gets typed.
        const auto key = Qt::Key(c.toUpper().unicode());
        QTest::sendKeyEvent(QTest::Press, w, key, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, w, key, QString(c), Qt::NoModifier);
    }
}

} // namespace

// The dictionary combo box on a card dataset whose place field is served by the lookup service of
// the data module over a real database.
class TestComboPosition : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;
    // Destroyed after cleanupTestCase has already released the window, the card and the data
    // module.
    std::unique_ptr<test::SchemaDatabase> m_db;
    // Connected in initTestCase; service() and every SQL helper below go through it.
    std::unique_ptr<TDane> m_dane;
    // Handed to the lookup service by address in initTestCase, so tests change rights with set()
    // on this object instead of passing it again.
    Permissions m_permissions;
    // Its layout holds m_other and every combo that bind() creates.
    std::unique_ptr<QWidget> m_window;
    // Parented to m_window, which deletes it at teardown; bind() deletes the previous combo itself
    // before making a new one.
    TDBComboPosition* m_combo = nullptr;
    QLineEdit* m_other = nullptr;
    std::unique_ptr<DataSet> m_card;
    // Cleared by bind(); listLoads() counts the FetchList entries.
    QList<int> m_requests; // operations the combo asked for
    // Filled after seeding, because the generator decides the Id.
    qint64 m_krakow = 0;

    LookupService& service() { return m_dane->lookup(); }

    qint64 placeId(const QString& name)
    {
        // A name that is not in the table yields 0, which the tests use to check that no row was
        // added.
        return m_dane
            ->scalarValue(QStringLiteral("SELECT Id FROM Miejscowosci WHERE Nazwa = ?"), {name},
                          TDane::TransactionKind::LkpTransaction)
            .toLongLong();
    }

    int operationRows(qint64 id)
    {
        // missingPlaceIsAdded expects exactly one such row after a place is added through the
        // combo.
        return m_dane
            ->scalarValue(QStringLiteral("SELECT COUNT(*) FROM Operacje WHERE IndSlownik = 6 AND NumerId = ?"), {id},
                          TDane::TransactionKind::LkpTransaction)
            .toInt();
    }

    void insertPlace(const QString& name)
    {
        // The Id comes from the GEN_MIEJSCOWOSCI generator, so tests look Ids up by name instead
        // of assuming them.
        fb::Statement st(
            m_dane->database(), m_dane->lkpTransaction(),
            QStringLiteral("INSERT INTO Miejscowosci (Id, Nazwa) VALUES (GEN_ID(GEN_MIEJSCOWOSCI, 1), ?)"));
        st.setParams({name});
        st.execute();
        // commitRetaining makes the row visible to later lookups while keeping the lookup
        // transaction open for the next statements.
        m_dane->lkpTransaction().commitRetaining();
    }

    void setPlacesReadOnly(bool on)
    {
        fb::Statement st(m_dane->database(), m_dane->lkpTransaction(),
                         QStringLiteral("UPDATE Slowniki SET TylkoDoOdczytu = ? WHERE Id = 6"));
        // The column takes the texts T and F, not a boolean.
        st.setParams({on ? QStringLiteral("T") : QStringLiteral("F")});
        st.execute();
        m_dane->lkpTransaction().commitRetaining();
        // The reload follows the commit so the service reads the committed flag.
        service().loadDictionaryInfo();
    }

    // A fresh combo bound to `field` of the card (one row with the given values).
    void bind(const QString& field, const QVariantList& row)
    {
        // The old combo is bound to the old card, which the next line destroys, so the combo goes
        // first.
        delete m_combo;
        m_card = std::make_unique<DataSet>();
        // A lookupResultField in parentheses lists inline items by position, while a bare name
        // such as Miejscowosci names a dictionary served by the lookup service; Opis has no lookup
        // at all. Rows passed to bind() follow this column order.
        m_card->setFieldDefs({FieldDef{.name = QStringLiteral("Id"), .type = FieldType::Integer},
                              FieldDef{.name = QStringLiteral("IndPlec"),
                                       .type = FieldType::SmallInt,
                                       .lookupResultField = QStringLiteral("(męska, żeńska)")},
                              FieldDef{.name = QStringLiteral("IndMiejscowosc"),
                                       .type = FieldType::Integer,
                                       .lookupResultField = QStringLiteral("Miejscowosci")},
                              FieldDef{.name = QStringLiteral("IndMiasto"),
                                       .type = FieldType::Integer,
                                       .lookupResultField = QStringLiteral("(Kraków, Krosno, Kraśnik, Warszawa)")},
                              FieldDef{.name = QStringLiteral("Opis"), .type = FieldType::String, .size = 20}});
        m_card->open();
        m_card->appendRecord(row);
        m_combo = new TDBComboPosition(m_window.get());
        // The object name doubles as the control name that the service receives in
        // processControlListEvent.
        m_combo->setObjectName(field);
        m_window->layout()->addWidget(m_combo);
        m_requests.clear();
        // param and str are in/out references: the service fills them with the answer for the
        // requested operation.
        m_combo->setListEvent([this](TDBComboPosition* sender, const QString& table, int op, int& param, QString& str) {
            m_requests << op;
            service().processControlListEvent(sender->objectName(), table, op, param, str);
        });
        m_combo->setDataSource(m_card.get());
        m_combo->setDataField(field);
        m_combo->show();
    }

    void enter()
    {
        m_combo->setFocus(Qt::TabFocusReason);
        // Flushes events posted to the combo, so work queued on focus-in (such as loading the
        // list) is done before the test checks it.
        QCoreApplication::sendPostedEvents(m_combo);
    }
    // Moving focus away makes the combo store its text; when it refuses, focus stays on the combo,
    // which several tests check with hasFocus().
    void leave() { m_other->setFocus(Qt::TabFocusReason); }
    QVariant stored(const QString& field) const { return m_card->fieldByName(field)->value(); }
    int listLoads() const { return int(m_requests.count(TDBComboPosition::FetchList)); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // Set before the data module exists, so anything it writes under its home directory goes
        // to the temporary directory.
        qputenv("VALDRIN_HOME", m_home.path().toUtf8());
        // A fixed clock keeps time-dependent values the same on every run.
        Clock::setFixed(QDateTime(QDate(2025, 3, 4), QTime(9, 0)));
        m_db = std::make_unique<test::SchemaDatabase>();
        QVERIFY2(m_db->isValid(), qPrintable(m_db->errorString()));
        m_dane = std::make_unique<TDane>();
        m_dane->setConnectionParams(m_db->params());
        m_dane->connect(true);
        for (const char* name : {"Warszawa", "Kraków", "Łódź"})
            insertPlace(QString::fromUtf8(name));
        m_krakow = placeId(QStringLiteral("Kraków"));
        service().setPermissions(&m_permissions);

        m_window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(m_window.get());
        m_other = new QLineEdit(m_window.get());
        layout->addWidget(m_other);
        m_window->show();
        // Focus events reach widgets only in the active window, so the tests wait for activation
        // before any enter() or leave().
        QApplication::setActiveWindow(m_window.get());
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    }

    // Restores the right revoked by refusedAddKeepsThePreviousValue.
    void init() { m_permissions.set(Flag::Slowniki, true); }

    void cleanupTestCase()
    {
        // The window and its combo go before the card they are bound to, and the card before the
        // data module.
        m_window.reset();
        m_card.reset();
        m_dane.reset();
    }

    void showsTheField_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("shown");
        // Inline items are numbered from 0, so 0 shows the first and 1 the second; -1 and null
        // show nothing.
        QTest::newRow("inline, first item") << "IndPlec" << QVariant(0) << "męska";
        QTest::newRow("inline, second item") << "IndPlec" << QVariant(1) << "żeńska";
        QTest::newRow("none") << "IndPlec" << QVariant(-1) << "";
        QTest::newRow("null") << "IndPlec" << QVariant() << "";
        QTest::newRow("non-numeric text") << "Opis" << QVariant("abc") << "";
        QTest::newRow("empty text") << "Opis" << QVariant("") << "";
        // The "Id:" prefix is resolved to the real Id in the test body, since generator Ids are
        // unknown when the rows are declared.
        QTest::newRow("dictionary id") << "IndMiejscowosc" << QVariant("Id:Kraków") << "Kraków";
        QTest::newRow("dictionary, unknown id") << "IndMiejscowosc" << QVariant(987654) << "";
    }

    void showsTheField()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        QFETCH(QString, shown);
        if (value.toString().startsWith(QLatin1String("Id:")))
            value = placeId(value.toString().mid(3));
        // Defaults: -1 (no position) for the integer lookups and null for Opis; only the column
        // named by field is then overwritten.
        QVariantList row{1, -1, -1, -1, QVariant()};
        const int index = QStringList{"Id", "IndPlec", "IndMiejscowosc", "IndMiasto", "Opis"}.indexOf(field);
        row[index] = value;
        bind(field, row);
        QCOMPARE(m_combo->currentText(), shown);
    }

    void inlineListStoresThePosition_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("second item") << "żeńska" << 1 << "żeńska";
        QTest::newRow("first item") << "męska" << 0 << "męska";
        // Deleting all text stores -1, the same value that shows an empty combo.
        QTest::newRow("emptied") << "" << -1 << "";
    }

    void inlineListStoresThePosition()
    {
        QFETCH(QString, typed);
        QFETCH(int, value);
        QFETCH(QString, shown);
        bind(QStringLiteral("IndPlec"), {1, 0, -1, -1, QVariant()});
        QCOMPARE(m_combo->count(), 2);
        QCOMPARE(m_combo->itemText(0), QStringLiteral("męska"));
        QCOMPARE(m_combo->itemText(1), QStringLiteral("żeńska"));
        enter();
        QVERIFY(m_requests.isEmpty()); // an inline list never asks the service
        m_combo->lineEdit()->selectAll();
        // After selectAll, Delete empties the editor; otherwise the typed text replaces the
        // selection.
        if (typed.isEmpty())
            QTest::keyClick(m_combo, Qt::Key_Delete);
        else
            typeText(m_combo, typed);
        leave();
        // Typed text equal to an item's text stores that item's position, for example żeńska gives
        // 1.
        QCOMPARE(stored(QStringLiteral("IndPlec")).toInt(), value);
        QCOMPARE(m_combo->currentText(), shown);
    }

    void choosingAnItemStoresItsPosition()
    {
        bind(QStringLiteral("IndPlec"), {1, -1, -1, -1, QVariant()});
        enter();
        // setCurrentIndex alone does not emit activated, so the test emits it to stand in for a
        // user choice.
        m_combo->setCurrentIndex(1);
        emit m_combo->activated(1);
        leave();
        QCOMPARE(stored(QStringLiteral("IndPlec")).toInt(), 1);
    }

    void completesTyping_data()
    {
        QTest::addColumn<QString>("keys"); // '<' is Backspace
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("selected");
        // Completion fills in the rest of the first matching item and selects that tail, so the
        // next key replaces it: kr gives Kraków with aków selected.
        QTest::newRow("first prefix match") << "kr"
                                            << "Kraków"
                                            << "aków";
        // Kraków, Krosno and Kraśnik all start with kr, but only Kraków and Kraśnik match kra, and
        // Kraków sits at the lower position.
        QTest::newRow("lowest position wins") << "kra"
                                              << "Kraków"
                                              << "ków";
        QTest::newRow("longer prefix") << "kraś"
                                       << "Kraśnik"
                                       << "nik";
        // kro completes to Krosno with sno selected; Backspace removes the selection, leaving Kro,
        // and completion is not applied to that change.
        QTest::newRow("no completion after backspace") << "kro<"
                                                       << "Kro"
                                                       << "";
        // After the Backspace, s is a new change and completes again: Kros becomes Krosno with no
        // selected.
        QTest::newRow("backspace holds only for one change") << "kro<s"
                                                             << "Krosno"
                                                             << "no";
        // When no item matches, the text ends as the first item, fully selected.
        QTest::newRow("no match: the first item not after it") << "Lublin"
                                                               << "Kraków"
                                                               << "Kraków";
    }

    void completesTyping()
    {
        QFETCH(QString, keys);
        QFETCH(QString, text);
        QFETCH(QString, selected);
        bind(QStringLiteral("IndMiasto"), {1, -1, -1, -1, QVariant()});
        enter();
        for (QChar c : keys) {
            if (c == u'<') {
                QTest::keyClick(m_combo, Qt::Key_Backspace);
            } else {
                // Typing replaces what completion selected.
                typeText(m_combo, QString(c));
            }
        }
        QCOMPARE(m_combo->currentText(), text);
        QCOMPARE(m_combo->lineEdit()->selectedText(), selected);
    }

    void escapeShowsTheStoredValue()
    {
        bind(QStringLiteral("IndPlec"), {1, 0, -1, -1, QVariant()});
        enter();
        m_combo->lineEdit()->selectAll();
        typeText(m_combo, QStringLiteral("żeńska"));
        // Escape puts back the stored text and selects it all, so the typed żeńska is dropped and
        // leaving stores 0 again.
        QTest::keyClick(m_combo, Qt::Key_Escape);
        QCOMPARE(m_combo->currentText(), QStringLiteral("męska"));
        QCOMPARE(m_combo->lineEdit()->selectedText(), QStringLiteral("męska"));
        leave();
        QCOMPARE(stored(QStringLiteral("IndPlec")).toInt(), 0);
    }

    void listIsLoadedOncePerChange()
    {
        bind(QStringLiteral("IndMiejscowosc"), {1, -1, m_krakow, -1, QVariant()});
        enter();
        // The first focus-in loads the dictionary list exactly once.
        QCOMPARE(listLoads(), 1);
        QVERIFY(m_combo->findText(QStringLiteral("Łódź")) >= 0);
        QCOMPARE(m_combo->itemText(0), QStringLiteral("Kraków")); // sorted
        leave();
        enter();
        // A second entry with an unchanged dictionary reuses the loaded list.
        QCOMPARE(listLoads(), 1); // nothing changed in the dictionary
        leave();
        insertPlace(QStringLiteral("Radom"));
        // Closing the lookup dataset marks the dictionary as changed, which makes the next entry
        // load the list again.
        service().lookupDataSet(QStringLiteral("Miejscowosci"))->close(); // as the dictionary editor does
        enter();
        QCOMPARE(listLoads(), 2);
        QVERIFY(m_combo->findText(QStringLiteral("Radom")) >= 0);
        // Reloading keeps the current text on the stored entry.
        QCOMPARE(m_combo->currentText(), QStringLiteral("Kraków"));
        leave();
    }

    void knownPlaceStoresItsId()
    {
        bind(QStringLiteral("IndMiejscowosc"), {1, -1, -1, -1, QVariant()});
        enter();
        // Lowercase typing still finds Łódź; the stored value is its Id and the shown text takes
        // the dictionary's spelling.
        typeText(m_combo, QStringLiteral("łódź"));
        // Captures every message box shown while it lives; queue() supplies the answers in order.
        ScriptedMessages boxes;
        leave();
        QCOMPARE(stored(QStringLiteral("IndMiejscowosc")).toLongLong(), placeId(QStringLiteral("Łódź")));
        QCOMPARE(m_combo->currentText(), QStringLiteral("Łódź")); // as the dictionary has it
        QVERIFY(boxes.shown().isEmpty());
    }

    // A dictionary completes what is typed from its entries first; only a text that matches no
    // entry is offered for adding, and Delete keeps a typed prefix of an entry as typed.
    void dictionaryCompletesBeforeOffering()
    {
        bind(QStringLiteral("IndMiejscowosc"), {1, -1, -1, -1, QVariant()});
        enter();
        typeText(m_combo, QStringLiteral("kra"));
        QCOMPARE(m_combo->currentText(), QStringLiteral("Kraków"));
        QCOMPARE(m_combo->lineEdit()->selectedText(), QStringLiteral("ków"));
        {
            ScriptedMessages boxes;
            leave();
            QCOMPARE(boxes.texts(), QStringList());
        }
        QCOMPARE(stored(QStringLiteral("IndMiejscowosc")).toLongLong(), m_krakow);

        bind(QStringLiteral("IndMiejscowosc"), {1, -1, -1, -1, QVariant()});
        enter();
        typeText(m_combo, QStringLiteral("Kra"));
        // Delete removes the completed tail ków and leaves Kra, which matches no entry exactly, so
        // leaving offers to add it.
        QTest::keyClick(m_combo, Qt::Key_Delete);
        QCOMPARE(m_combo->currentText(), QStringLiteral("Kra"));
        ScriptedMessages boxes;
        boxes.queue(Msg::No);
        leave();
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral(
                                    "Słownik „Miejscowości” nie zawiera pozycji „Kra”.\nCzy dodać ją do słownika?")});
        // Answering No keeps the initial -1 and inserts nothing.
        QCOMPARE(stored(QStringLiteral("IndMiejscowosc")).toLongLong(), qint64(-1));
        QCOMPARE(placeId(QStringLiteral("Kra")), qint64(0));
    }

    void missingPlaceIsAdded_data()
    {
        QTest::addColumn<bool>("viaF6");
        QTest::newRow("on leaving") << false;
        QTest::newRow("with F6") << true;
    }

    void missingPlaceIsAdded()
    {
        QFETCH(bool, viaF6);
        const QString place = viaF6 ? QStringLiteral("Gniezno") : QStringLiteral("Gdańsk");
        bind(QStringLiteral("IndMiejscowosc"), {1, -1, m_krakow, -1, QVariant()});
        enter();
        m_combo->lineEdit()->selectAll();
        typeText(m_combo, place);
        ScriptedMessages boxes;
        boxes.queue(Msg::Yes);
        if (viaF6)
            QTest::keyClick(m_combo, Qt::Key_F6);
        leave();
        QCOMPARE(
            boxes.texts(),
            QStringList{QStringLiteral("Słownik „Miejscowości” nie zawiera pozycji „%1”.\nCzy dodać ją do słownika?")
                            .arg(place)});
        // A positive Id proves the insert happened through the service.
        const qint64 id = placeId(place);
        QVERIFY(id > 0);
        QCOMPARE(stored(QStringLiteral("IndMiejscowosc")).toLongLong(), id);
        QCOMPARE(operationRows(id), 1);
        QCOMPARE(m_combo->currentText(), place);
        QVERIFY(m_combo->findText(place) >= 0);
        // A successful add lets focus move on.
        QVERIFY(!m_combo->hasFocus());
    }

    void refusedAddKeepsThePreviousValue_data()
    {
        QTest::addColumn<bool>("right");
        QTest::addColumn<QString>("box");
        QTest::newRow("cancelled") << true
                                   << "Słownik „Miejscowości” nie zawiera pozycji „Sopot”.\nCzy dodać ją do słownika?";
        QTest::newRow("without the dictionary right") << false << "Odmowa dostępu. Brak uprawnień.";
    }

    void refusedAddKeepsThePreviousValue()
    {
        QFETCH(bool, right);
        QFETCH(QString, box);
        // With the right the box asks and No cancels; without it a denial box appears instead of
        // the question.
        m_permissions.set(Flag::Slowniki, right);
        bind(QStringLiteral("IndMiejscowosc"), {1, -1, m_krakow, -1, QVariant()});
        enter();
        m_combo->lineEdit()->selectAll();
        typeText(m_combo, QStringLiteral("Sopot"));
        ScriptedMessages boxes;
        boxes.queue(Msg::No);
        leave();
        QCOMPARE(boxes.texts(), QStringList{box});
        QCOMPARE(stored(QStringLiteral("IndMiejscowosc")).toLongLong(), m_krakow);
        QCOMPARE(m_combo->currentText(), QStringLiteral("Kraków"));
        // A refused add keeps focus on the combo together with the previous stored value.
        QVERIFY(m_combo->hasFocus());
        QCOMPARE(placeId(QStringLiteral("Sopot")), qint64(0));
    }

    void readOnlyDictionaryNeverClearsTheValue()
    {
        // The catalogue says the dictionary may not be extended from a combo box.
        bind(QStringLiteral("IndMiejscowosc"), {1, -1, m_krakow, -1, QVariant()});
        // Set after bind, and the service reloads its dictionary info, so the flag applies to this
        // combo.
        setPlacesReadOnly(true);
        enter();
        m_combo->lineEdit()->selectAll();
        typeText(m_combo, QStringLiteral("Hel"));
        ScriptedMessages boxes;
        leave();
        // Cleared before the checks, so a failing comparison does not leave the dictionary
        // read-only for later tests.
        setPlacesReadOnly(false);
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral(
                                    "Pozycja „Hel” nie występuje w słowniku i nie może zostać do niego dodana.")});
        QCOMPARE(stored(QStringLiteral("IndMiejscowosc")).toLongLong(), m_krakow);
        QCOMPARE(m_combo->currentText(), QStringLiteral("Kraków"));
        QVERIFY(m_combo->hasFocus());
    }

    void failureOnLeavingKeepsTheFocus()
    {
        bind(QStringLiteral("IndMiejscowosc"), {1, -1, m_krakow, -1, QVariant()});
        // Replaces the recording listener, so nothing reaches the service: FindId fails with
        // LookupError, while TextOfId and FetchStamp return fixed answers that let the combo show
        // Kraków.
        m_combo->setListEvent([](TDBComboPosition*, const QString&, int op, int& param, QString& str) {
            if (op == TDBComboPosition::FindId)
                throw LookupError(QStringLiteral("Utracono połączenie z bazą."));
            if (op == TDBComboPosition::TextOfId)
                str = QStringLiteral("Kraków");
            if (op == TDBComboPosition::FetchStamp)
                param = 1;
        });
        enter();
        m_combo->lineEdit()->selectAll();
        typeText(m_combo, QStringLiteral("Opole"));
        ScriptedMessages boxes;
        leave();
        // The error text is shown as a box; focus stays, the typed text stays selected for
        // correction, and the stored Id is unchanged.
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Utracono połączenie z bazą.")});
        QVERIFY(m_combo->hasFocus());
        QCOMPARE(m_combo->currentText(), QStringLiteral("Opole"));
        QCOMPARE(m_combo->lineEdit()->selectedText(), QStringLiteral("Opole"));
        QCOMPARE(stored(QStringLiteral("IndMiejscowosc")).toLongLong(), m_krakow);
    }

    void readOnlyFieldRefusesTyping()
    {
        bind(QStringLiteral("IndPlec"), {1, 0, -1, -1, QVariant()});
        m_combo->setReadOnly(true);
        enter();
        // Neither typing nor Down changes the shown item.
        typeText(m_combo, QStringLiteral("ż"));
        QTest::keyClick(m_combo, Qt::Key_Down);
        QCOMPARE(m_combo->currentText(), QStringLiteral("męska"));
        // Still Browse: a read-only combo never puts the card into editing.
        QCOMPARE(m_card->state(), DataSetState::Browse);
        leave();
    }

    void textFieldWithoutPositions()
    {
        bind(QStringLiteral("Opis"), {1, -1, -1, -1, QStringLiteral("stary")});
        // Without positions the combo stores the text itself; showField() re-reads the field
        // because bind() already displayed it in position mode.
        m_combo->setWritePosition(false);
        m_combo->showField();
        QCOMPARE(m_combo->currentText(), QStringLiteral("stary"));
        enter();
        m_combo->lineEdit()->selectAll();
        typeText(m_combo, QStringLiteral("nowy opis"));
        leave();
        QCOMPARE(stored(QStringLiteral("Opis")).toString(), QStringLiteral("nowy opis"));
    }
};

// Creates the QApplication the widget tests need and runs every private slot, with init() before
// each one.
QTEST_MAIN(TestComboPosition)
#include "tst_comboposition.moc"
