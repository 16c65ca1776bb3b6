/*
 * Exercises the dictionary editor TLookUpEdytor against a real schema database, with the main
 * window assembled as at start-up so that commands and lookup services behave as in the program.
 * initTestCase attaches TDane, seeds place names and one signature, then builds settings, shell
 * services and TMain, installs the features and logs in a user holding the dictionary right. Each
 * test reaches the editor in one of three ways: directly through editorOn, through the ActSlowniki
 * command, or through the lookup service as a combo would. When the editor runs modally, the step
 * that drives it is queued with whenModal before the blocking call. All tests share one database
 * and one window, so rows stored by an earlier slot, such as "Nowy Targ" or "Zawoja", are still
 * there in later ones.
 */
#include "editors/dictionaries/tlookupedytor.h"

#include "access/permissions.h"
#include "controls/tdbcomboposition.h"
#include "dataset/dataset.h"
#include "dataset/field.h"
#include "fb/statement.h"
#include "fb/transaction.h"
#include "fb/usertext.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "platform/settings.h"
#include "register/lookupservice.h"
#include "register/tdane.h"
#include "settings/appsettings.h"
#include "shell/commands.h"
#include "shell/panel.h"
#include "shell/programcontext.h"
#include "shell/tmain.h"
#include "support/schemadb.h"
#include "support/testshellservices.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>

using namespace valdrin;
using namespace valdrin::data;
using valdrin::editors::TLookUpEdytor;

namespace {

// Builds a permissions row in which every flag column is "F"; the insert of "Slowniki" after the
// loop replaces any value the loop set, so only the dictionary right depends on the argument.
QHash<QString, QString> userRow(bool dictionaries)
{
    QHash<QString, QString> r;
    for (const auto& c : flagColumns())
        r.insert(QString::fromLatin1(c.column), QStringLiteral("F"));
    r.insert(QStringLiteral("Slowniki"), dictionaries ? QStringLiteral("T") : QStringLiteral("F"));
    return r;
}

// Runs `step` inside the next modal dialog's event loop.
void whenModal(std::function<void(TLookUpEdytor*)> step)
{
    // A zero-delay single shot runs only once control reaches an event loop, here the loop of the
    // modal editor started by the caller's next blocking call, so whenModal must come before that
    // call; a QVERIFY failure inside only leaves this lambda.
    QTimer::singleShot(0, qApp, [step] {
        auto* editor = qobject_cast<TLookUpEdytor*>(QApplication::activeModalWidget());
        QVERIFY(editor);
        step(editor);
    });
}

// Looks a child up by object name and returns null when none matches; callers dereference the
// result directly.
template <typename T> T* child(QWidget* w, const char* name)
{
    return w->findChild<T*>(QLatin1String(name));
}

// Types text key by key, Polish letters included.
void typeKeys(QWidget* w, const QString& text)
{
    for (QChar c : text) {
        // For a letter such as 'k' the upper-case code point gives Qt::Key_K; the event also
        // carries the original character as text, which is what a line edit inserts, so lower-case
        // and Polish letters arrive as typed.
        const auto key = Qt::Key(c.toUpper().unicode());
        QTest::sendKeyEvent(QTest::Press, w, key, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, w, key, QString(c), Qt::NoModifier);
    }
}

void typeInto(QWidget* w, const QString& text)
{
    // Focus is given first, as when a user clicks in; a later focus change then counts as leaving
    // this widget.
    w->setFocus(Qt::OtherFocusReason);
    typeKeys(w, text);
}

} // namespace

// The dictionary editor over a real database, wired into the program as it starts: the command
// ActSlowniki and the editor the lookup service opens for a dictionary combo.
class TestLookUpEdytor : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;
    // Members are destroyed in reverse order of declaration, so whatever cleanupTestCase has not
    // already reset goes window first, then services, settings, data layer, database, and the home
    // directory last.
    std::unique_ptr<test::SchemaDatabase> m_db;
    std::unique_ptr<TDane> m_dane;
    std::unique_ptr<AppSettings> m_settings;
    std::unique_ptr<test::TestShellServices> m_services;
    std::unique_ptr<shell::TMain> m_window;

    QVariant scalar(const QString& sql, const QVariantList& params = {})
    {
        // Reads through the lookup transaction, the same one exec writes through, so a test sees
        // its own changes at once.
        return m_dane->scalarValue(sql, params, TDane::TransactionKind::LkpTransaction);
    }
    void exec(const QString& sql, const QVariantList& params = {})
    {
        // Runs the statement in the lookup transaction and then commits while retaining it, so the
        // change is stored and the transaction stays usable for the next scalar or exec.
        fb::Statement st(m_dane->database(), m_dane->lkpTransaction(), sql);
        st.setParams(params);
        st.execute();
        m_dane->lkpTransaction().commitRetaining();
    }
    qint64 insertInto(const QString& table, const QString& name)
    {
        // The generator name is derived from the table: "Miejscowosci" gives GEN_MIEJSCOWOSCI; the
        // id is taken before the insert so it can be returned.
        const qint64 id =
            scalar(QStringLiteral("SELECT GEN_ID(GEN_%1, 1) FROM RDB$DATABASE").arg(table.toUpper())).toLongLong();
        exec(QStringLiteral("INSERT INTO %1 (Id, Nazwa) VALUES (?, ?)").arg(table), {id, name});
        return id;
    }
    qint64 idOf(const QString& table, const QString& name)
    {
        const QVariant v = scalar(QStringLiteral("SELECT Id FROM %1 WHERE Nazwa = ?").arg(table), {name});
        // No matching row gives an invalid value and thus -1, which the tests use to assert that a
        // name was not stored.
        return v.isValid() ? v.toLongLong() : -1;
    }
    // What another workstation reads.
    QVariant seenElsewhere(const QString& sql, const QVariantList& params)
    {
        // Opens a second attachment with its own transaction, so the result reflects only what the
        // program's side has committed, not merely posted.
        std::unique_ptr<fb::Attachment> other = m_db->attachAgain();
        fb::Transaction tr(*other);
        return fb::scalar(*other, tr, sql, params);
    }

    // The editor of the main menu, positioned on a dictionary.
    std::unique_ptr<TLookUpEdytor> editorOn(int slot)
    {
        // The editor is parented to the main window and shown without a modal loop, so the test
        // drives it directly rather than through whenModal.
        auto editor = std::make_unique<TLookUpEdytor>(*m_dane, m_window.get());
        // Slots used below: 6 holds places (Miejscowosci), 47 signatures (Sygnatury), 1 first
        // names (Imiona) and 50 institutions.
        editor->offerAllDictionaries();
        editor->chooseDictionary(slot);
        editor->show();
        QApplication::setActiveWindow(editor.get());
        // QVERIFY returns from the function it stands in, which must return void; the lambda
        // confines it, and on failure the test is marked failed while the editor is still
        // returned.
        [&] { QVERIFY(QTest::qWaitForWindowActive(editor.get())); }();
        QApplication::processEvents(); // what follows opening (the quick-find index) is done
        return editor;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // Set before WorkstationSettings::instance() is first used below, so the program's home
        // points into the temporary directory.
        qputenv("VALDRIN_HOME", m_home.path().toUtf8());
        // A fixed clock keeps time-dependent values identical on every run.
        Clock::setFixed(QDateTime(QDate(2025, 3, 4), QTime(9, 0)));
        m_db = std::make_unique<test::SchemaDatabase>();
        QVERIFY2(m_db->isValid(), qPrintable(m_db->errorString()));
        m_dane = std::make_unique<TDane>();
        m_dane->setConnectionParams(m_db->params());
        m_dane->connect(true);
        m_dane->setCurrentUser(1);
        // The seed covers the cases checked later: Polish capitals, an underscore, an accented
        // foreign name and two names starting with "Kr" for the quick find.
        for (const char* name : {"Kraków", "Łódź", "Ala_ma", "Warszawa", "Krosno", "Élancourt", "Elbląg"})
            insertInto(QStringLiteral("Miejscowosci"), QString::fromUtf8(name));
        // The symbol "AO-1" is what the symbol-collision row of savingChecks hits in another
        // letter case.
        exec(QStringLiteral("INSERT INTO Sygnatury (Id, Nazwa, Symbol) VALUES (GEN_ID(GEN_SYGNATURY, 1), ?, ?)"),
             {QStringLiteral("Akta osobowe"), QStringLiteral("AO-1")});

        // As the program assembles itself at start-up.
        m_settings = std::make_unique<AppSettings>(WorkstationSettings::instance());
        m_services = std::make_unique<test::TestShellServices>(*m_dane, *m_settings, QString());
        m_window = std::make_unique<shell::TMain>(*m_services);
        // The context hands the feature installer the data layer, settings, window and the
        // window's command, module and editor registries, as at start-up.
        shell::ProgramContext context{
            *m_dane, *m_settings, *m_window, m_window->commands(), m_window->modules(), m_window->editors()};
        shell::installFeatures(context);
        m_window->permissions().setUser(5, QStringLiteral("Jan Kowalski"));
        // The dictionary right is granted here; a test that revokes it restores it before going
        // on.
        m_window->permissions().apply(userRow(true));
        m_window->commands().setLoggedIn(true);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void cleanupTestCase()
    {
        // The window goes before the data layer, since the services and window were built over the
        // TDane instance.
        m_window.reset();
        m_dane.reset();
    }

    void menuCommandNeedsTheDictionaryRight()
    {
        ScriptedMessages messages;
        // Without the right, run returns false, exactly one denial message is shown and no modal
        // editor opens.
        m_window->permissions().apply(userRow(false));
        QVERIFY(!m_window->commands().run(QStringLiteral("ActSlowniki")));
        QCOMPARE(messages.texts(), QStringList{QStringLiteral("Odmowa dostępu. Brak uprawnień.")});
        QVERIFY(!QApplication::activeModalWidget());

        m_window->permissions().apply(userRow(true));
        QString caption, first;
        bool selectorEnabled = false;
        // The command opens the editor modally; this step records its caption, first selector
        // entry and whether the selector is enabled, then closes it with Cancel so run can return.
        whenModal([&](TLookUpEdytor* editor) {
            caption = editor->windowTitle();
            auto* selector = child<QComboBox>(editor, "NazwaSlownika");
            first = selector->itemText(0);
            selectorEnabled = selector->isEnabled();
            child<QPushButton>(editor, "BtnAnuluj")->click();
        });
        QVERIFY(m_window->commands().run(QStringLiteral("ActSlowniki")));
        QCOMPARE(first, QStringLiteral("Cecha indywidualna 1")); // Polish order of the catalogue names
        // The caption is a fixed prefix followed by the name of the chosen dictionary.
        QCOMPARE(caption, QStringLiteral("Edytor słowników :: ") + first);
        QVERIFY(selectorEnabled);
    }

    void savingChecks_data()
    {
        QTest::addColumn<int>("slot");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("symbol");
        // Slot 6 stores into Miejscowosci and slot 47 into Sygnatury, as savingChecks maps them.
        QTest::addColumn<QString>("error"); // empty: stored

        const QString collision = QStringLiteral(
            "Wystąpiła kolizja nazwy. W tym słowniku istnieje już pozycja o nazwie \"%1\". Proszę zaproponować inną "
            "nazwę albo anulować i wybrać istniejącą pozycję z listy.");
        // Both empty and all-blank names are refused with the same message.
        QTest::newRow("empty") << 6 << ""
                               << ""
                               << "Rubryka \"Nazwa\" nie może być pusta!";
        QTest::newRow("blanks") << 6 << "   "
                                << ""
                                << "Rubryka \"Nazwa\" nie może być pusta!";
        // The name check ignores letter case, Polish capitals included: "KRAKÓW" and "ŁÓDŹ"
        // collide with the seeded "Kraków" and "Łódź".
        QTest::newRow("other case") << 6 << "KRAKÓW"
                                    << "" << collision.arg("KRAKÓW");
        QTest::newRow("polish capitals") << 6 << "ŁÓDŹ"
                                         << "" << collision.arg("ŁÓDŹ");
        // "_" and "%" are compared literally: "Ala ma" and "Ala%" are stored beside "Ala_ma",
        // while "ALA_MA" collides with it.
        QTest::newRow("underscore is no wildcard") << 6 << "Ala ma"
                                                   << ""
                                                   << "";
        QTest::newRow("percent is no wildcard") << 6 << "Ala%"
                                                << ""
                                                << "";
        QTest::newRow("the same with wildcards") << 6 << "ALA_MA"
                                                 << "" << collision.arg("ALA_MA");
        // An apostrophe in the name must not disturb the check or the insert.
        QTest::newRow("apostrophe") << 6 << "Mont'Orso"
                                    << ""
                                    << "";
        // Symbols are compared ignoring case too: "ao-1" collides with the seeded "AO-1".
        QTest::newRow("symbol, other case")
            << 47 << "Akta spraw"
            << "ao-1"
            << QStringLiteral(
                   "Wystąpiła kolizja symbolu sygnatury. W tym słowniku istnieje już pozycja o symbolu \"ao-1\". Proszę "
                   "zaproponować inny symbol albo anulować i wybrać istniejącą pozycję z listy.");
        // Rows stored by the passing cases stay in the shared database for later tests.
        QTest::newRow("symbol, new") << 47 << "Akta spraw"
                                     << "AS-1"
                                     << "";
    }

    void savingChecks()
    {
        QFETCH(int, slot);
        QFETCH(QString, name);
        QFETCH(QString, symbol);
        QFETCH(QString, error);
        ScriptedMessages messages;
        auto editor = editorOn(slot);
        QVERIFY(editor->dataSet());
        // Add switches the editor into edit mode over a new row of its data set.
        child<QToolButton>(editor.get(), "BtnDodaj")->click();
        QVERIFY(editor->isEditMode());
        typeInto(editor->editControl(QStringLiteral("Nazwa")), name);
        // Only signature rows have a symbol to type; place rows leave that control alone.
        if (!symbol.isEmpty())
            typeInto(editor->editControl(QStringLiteral("Symbol")), symbol);
        child<QPushButton>(editor.get(), "BtnZatwierdz")->click();
        const QString table = slot == 6 ? QStringLiteral("Miejscowosci") : QStringLiteral("Sygnatury");
        if (error.isEmpty()) {
            QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join('|')));
            QVERIFY(!editor->isEditMode());
            QVERIFY(idOf(table, name) > 0);
            // The tag field is the one the dictionary lists by; after a post the current row is
            // the new entry.
            QCOMPARE(editor->dataSet()->field(editor->dataSet()->tag())->asString(), name); // current row
            // The quick find knows the new entry at once.
            auto* grid = child<QTableView>(editor.get(), "Siatka");
            // Focus leaves the grid and the data set moves to its first row, so the quick find
            // below must really search to reach the entry.
            child<QToolButton>(editor.get(), "BtnOdswiez")->setFocus(); // move away first
            editor->dataSet()->first();
            grid->setFocus();
            // Typing the name in lower case must land on the new entry, proving the search index
            // was updated when it was posted.
            typeKeys(grid, name.toLower());
            QCOMPARE(editor->dataSet()->field(editor->dataSet()->tag())->asString(), name);
        } else {
            // A refused post shows exactly one message and leaves both the editor and its data set
            // editing with the typed text intact.
            QCOMPARE(messages.texts(), QStringList{error});
            QVERIFY(editor->isEditMode());
            QVERIFY(editor->dataSet()->isEditing());
            QCOMPARE(qobject_cast<QLineEdit*>(editor->editControl(QStringLiteral("Nazwa")))->text(), name);
            // Cancelling the edit restores browse mode, which the check after both branches
            // expects.
            child<QPushButton>(editor.get(), "BtnAnulujEdycje")->click();
        }
        QVERIFY(!editor->isEditMode());
    }

    void addingFromAComboStoresTheNewEntry()
    {
        ScriptedMessages messages;
        QWidget card;
        // A stand-alone card with a position combo bound to a one-row data set, the way an edit
        // form binds a place-of-birth field.
        auto* layout = new QVBoxLayout(&card);
        auto* combo = new controls::TDBComboPosition(&card);
        combo->setObjectName(QStringLiteral("IndMiejsceUr"));
        layout->addWidget(combo);
        DataSet person;
        // The field's lookupResultField names the dictionary table the combo lists and adds to.
        person.setFieldDefs({FieldDef{.name = QStringLiteral("Id"), .type = FieldType::Integer},
                             FieldDef{.name = QStringLiteral("IndMiejsceUr"),
                                      .type = FieldType::Integer,
                                      .lookupResultField = QStringLiteral("Miejscowosci")}});
        person.open();
        // -1 as the starting value, so no place is chosen yet.
        person.appendRecord({1, -1});
        combo->setLookupService(&m_dane->lookup());
        combo->setDataSource(&person);
        combo->setDataField(QStringLiteral("IndMiejsceUr"));
        card.show();
        // The stamp is taken before the add, to prove afterwards that the lookup list was rebuilt.
        const int stampBefore = m_dane->lookup().stamp(QStringLiteral("Miejscowosci"));

        QString prefilled, locative;
        bool selectorEnabled = true, deleteShown = true;
        // The step runs in the editor the combo opens: it must already be editing a prefilled row,
        // with the dictionary selector locked and the delete button hidden; confirming and then OK
        // hands the new entry back.
        whenModal([&](TLookUpEdytor* editor) {
            QVERIFY(editor->isEditMode());
            prefilled = qobject_cast<QLineEdit*>(editor->editControl(QStringLiteral("Nazwa")))->text();
            locative = qobject_cast<QLineEdit*>(editor->editControl(QStringLiteral("NazwaMiejscownik")))->text();
            selectorEnabled = child<QComboBox>(editor, "NazwaSlownika")->isEnabled();
            deleteShown = child<QToolButton>(editor, "BtnUsun")->isVisibleTo(editor);
            child<QPushButton>(editor, "BtnZatwierdz")->click();
            QVERIFY(!editor->isEditMode());
            child<QPushButton>(editor, "BtnOK")->click();
        });
        person.edit();
        // Setting an unknown name and calling updateData leads the combo to offer adding it, which
        // opens the editor modally.
        combo->setEditText(QStringLiteral("Nowy Targ"));
        QVERIFY(combo->updateData());
        QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join('|')));
        QCOMPARE(prefilled, QStringLiteral("Nowy Targ"));
        // The locative is prefilled with the name itself.
        QCOMPARE(locative, QStringLiteral("Nowy Targ"));
        QVERIFY(!selectorEnabled);
        QVERIFY(!deleteShown);

        const qint64 id = idOf(QStringLiteral("Miejscowosci"), QStringLiteral("Nowy Targ"));
        QVERIFY(id > 0);
        // After OK the person's field holds the id of the stored row and the combo shows its name.
        QCOMPARE(person.field(1)->asInteger(), id);
        QCOMPARE(combo->currentText(), QStringLiteral("Nowy Targ"));
        QCOMPARE(scalar(QStringLiteral("SELECT NazwaMiejscownik FROM Miejscowosci WHERE Id = ?"), {id}).toString(),
                 QStringLiteral("Nowy Targ"));
        // Exactly one row in Operacje is expected for the new entry, with IndSlownik 6 and
        // IndOperacja 0.
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM Operacje WHERE IndSlownik = 6 AND NumerId = ? "
                                       "AND IndOperacja = 0"),
                        {id})
                     .toInt(),
                 1);
        // Committed at once: another workstation reads it, and every combo's list is rebuilt.
        QCOMPARE(seenElsewhere(QStringLiteral("SELECT Nazwa FROM Miejscowosci WHERE Id = ?"), {id}).toString(),
                 QStringLiteral("Nowy Targ"));
        // A higher stamp tells combos to rebuild their lists, and listText(6) already contains the
        // new name.
        QVERIFY(m_dane->lookup().stamp(QStringLiteral("Miejscowosci")) > stampBefore);
        QVERIFY(m_dane->lookup().listText(6).split('\n').contains(QStringLiteral("Nowy Targ")));
    }

    void comboLocatesAnExistingNameAndCancelKeepsTheValue()
    {
        ScriptedMessages messages;
        QString located;
        // For a name the dictionary already has, the editor opens browsing, positioned on that
        // entry.
        whenModal([&](TLookUpEdytor* editor) {
            QVERIFY(!editor->isEditMode());
            located = editor->dataSet()->field(editor->dataSet()->tag())->asString();
            child<QPushButton>(editor, "BtnOK")->click();
        });
        // The lookup service's add operation, as a combo asks it.
        int param = 0;
        QString str = QStringLiteral("kraków");
        // OfferAdd with "kraków" finds "Kraków" regardless of case; after OK, param stays 0 and
        // str carries the stored spelling.
        m_dane->lookup().processListEvent(QStringLiteral("Miejscowosci"), LookupService::OfferAdd, param, str);
        QCOMPARE(located, QStringLiteral("Kraków"));
        QCOMPARE(param, 0);
        QCOMPARE(str, QStringLiteral("Kraków"));

        // For an unknown name the editor opens editing; cancelling the edit and then the dialog
        // must store nothing.
        whenModal([&](TLookUpEdytor* editor) {
            QVERIFY(editor->isEditMode());
            child<QPushButton>(editor, "BtnAnulujEdycje")->click();
            child<QPushButton>(editor, "BtnAnuluj")->click();
        });
        param = 0;
        str = QStringLiteral("Zakopane");
        m_dane->lookup().processListEvent(QStringLiteral("Miejscowosci"), LookupService::OfferAdd, param, str);
        // After the cancel, param is 1 and str is emptied, and no "Zakopane" row exists.
        QCOMPARE(param, 1);
        QVERIFY(str.isEmpty());
        QCOMPARE(idOf(QStringLiteral("Miejscowosci"), QStringLiteral("Zakopane")), -1);
    }

    void firstNamesGetTheirGenitiveAndSex_data()
    {
        QTest::addColumn<bool>("prefilled");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("genitive");
        QTest::addColumn<int>("sex");
        // sex is the expected IndPlec: 1 in the rows labelled female, 0 for male names, "Kuba"
        // included although it ends in "a".
        QTest::newRow("from a combo, female") << true << "Jadwiga"
                                              << "Jadwigi" << 1;
        QTest::newRow("from a combo, male") << true << "Wawrzyniec"
                                            << "Wawrzyńca" << 0;
        QTest::newRow("typed, female") << false << "Bonawentura"
                                       << "Bonawentury" << 1;
        QTest::newRow("typed, Kuba") << false << "Kuba"
                                     << "Kuby" << 0;
    }

    void firstNamesGetTheirGenitiveAndSex()
    {
        QFETCH(bool, prefilled);
        QFETCH(QString, name);
        QFETCH(QString, genitive);
        QFETCH(int, sex);
        ScriptedMessages messages;
        QString shownGenitive;
        if (prefilled) {
            // With the last argument true, the test expects idOfName for an unknown name to open
            // the editor modally, prefilled, with the genitive already derived.
            whenModal([&](TLookUpEdytor* editor) {
                shownGenitive =
                    qobject_cast<QLineEdit*>(editor->editControl(QStringLiteral("NazwaDopelniacz")))->text();
                child<QPushButton>(editor, "BtnZatwierdz")->click();
                child<QPushButton>(editor, "BtnOK")->click();
            });
            QVERIFY(m_dane->lookup().idOfName(1, name, true) > 0);
            QCOMPARE(shownGenitive, genitive);
        } else {
            auto editor = editorOn(1);
            child<QToolButton>(editor.get(), "BtnDodaj")->click();
            QWidget* edit = editor->editControl(QStringLiteral("Nazwa"));
            // Typed in lower case; the name control capitalises the first letter for this
            // dictionary.
            typeInto(edit, name.toLower()); // the first letter is capitalised for this dictionary
            QCOMPARE(qobject_cast<QLineEdit*>(edit)->text(), name);
            // Leaving the name shows the derived values before they are stored.
            editor->editControl(QStringLiteral("NazwaDopelniacz"))->setFocus(Qt::TabFocusReason);
            QCOMPARE(qobject_cast<QLineEdit*>(editor->editControl(QStringLiteral("NazwaDopelniacz")))->text(),
                     genitive);
            child<QPushButton>(editor.get(), "BtnZatwierdz")->click();
            QVERIFY(!editor->isEditMode());
        }
        QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join('|')));
        const qint64 id = idOf(QStringLiteral("Imiona"), name);
        QVERIFY(id > 0);
        // Both routes must store the same genitive and sex that the editor showed.
        QCOMPARE(scalar(QStringLiteral("SELECT NazwaDopelniacz FROM Imiona WHERE Id = ?"), {id}).toString(), genitive);
        QCOMPARE(scalar(QStringLiteral("SELECT IndPlec FROM Imiona WHERE Id = ?"), {id}).toInt(), sex);
    }

    void editPanelFollowsTheCatalogue()
    {
        // PolaUkryte lists hidden fields separated by "; ", and matching ignores case: "symbol"
        // hides the Symbol control.
        exec(QStringLiteral("UPDATE Slowniki SET PolaUkryte = ? WHERE Id = 47"),
             {QStringLiteral("symbol; IndWydzial")});
        // The catalogue is cached by the lookup service, so it is reloaded after each change to
        // Slowniki.
        m_dane->lookup().loadDictionaryInfo();
        {
            // Scoped so this editor is destroyed before the catalogue row is restored.
            auto editor = editorOn(47);
            QVERIFY(qobject_cast<QLineEdit*>(editor->editControl(QStringLiteral("Nazwa"))));
            QVERIFY(!editor->editControl(QStringLiteral("Symbol")));
            QVERIFY(!editor->editControl(QStringLiteral("IndWydzial")));
            auto* kind =
                qobject_cast<controls::TDBComboPosition*>(editor->editControl(QStringLiteral("IndRodzajSygnatury")));
            QVERIFY(kind);
            // The name label shows the dictionary's caption padded with twelve spaces.
            QCOMPARE(child<QLabel>(editor.get(), "EtykietaNazwa")->text(),
                     QStringLiteral("Sygnatura") + QString(12, u' '));
        }
        exec(QStringLiteral("UPDATE Slowniki SET PolaUkryte = NULL WHERE Id = 47"));
        m_dane->lookup().loadDictionaryInfo();

        // Institutions: a memo among line edits and dictionary combos, shown by their short name.
        ScriptedMessages messages;
        // Institutions list by their short name Skrot, so after the post the tag field shows
        // "KEP".
        auto editor = editorOn(50);
        child<QToolButton>(editor.get(), "BtnDodaj")->click();
        auto* memo = qobject_cast<QPlainTextEdit*>(editor->editControl(QStringLiteral("Opis")));
        QVERIFY(memo);
        QVERIFY(qobject_cast<controls::TDBComboPosition*>(editor->editControl(QStringLiteral("IndKraj"))));
        typeInto(editor->editControl(QStringLiteral("Skrot")), QStringLiteral("KEP"));
        typeInto(editor->editControl(QStringLiteral("Nazwa")), QStringLiteral("Konferencja Episkopatu Polski"));
        memo->setFocus();
        // The memo keeps the line break, and the stored Opis must keep it too.
        memo->insertPlainText(QStringLiteral("Skwer kard. Wyszyńskiego 6\nWarszawa"));
        child<QPushButton>(editor.get(), "BtnZatwierdz")->click();
        QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join('|')));
        QCOMPARE(scalar(QStringLiteral("SELECT Opis FROM Instytucje WHERE Skrot = 'KEP'")).toString(),
                 QStringLiteral("Skwer kard. Wyszyńskiego 6\nWarszawa"));
        QCOMPARE(editor->dataSet()->field(editor->dataSet()->tag())->asString(), QStringLiteral("KEP"));
    }

    void deletingAUsedEntryShowsItsReferences()
    {
        const qint64 used = insertInto(QStringLiteral("Miejscowosci"), QStringLiteral("Zawoja"));
        const qint64 unused = insertInto(QStringLiteral("Miejscowosci"), QStringLiteral("Zator"));
        // One person refers to Zawoja twice, as place of birth and place of residence, which gives
        // the reference count of 2 below.
        exec(QStringLiteral("INSERT INTO Osoby (Id, IndMiejsceUr, IndMiejscowosc) VALUES (GEN_ID(GEN_OSOBY, 1), ?, ?)"),
             {used, used});
        ScriptedMessages messages;
        auto editor = editorOn(6);
        DataSet* ds = editor->dataSet();
        auto remove = [&](qint64 id, Msg::Button answer) {
            messages.clear();
            messages.queue(answer);
            // findRow is zero-based while setRecNo counts from 1, hence the +1.
            ds->setRecNo(ds->findRow(QStringLiteral("Id"), {id}) + 1);
            child<QTableView>(editor.get(), "Siatka")->setFocus();
            // Delete is pressed in the grid, which asks through a message box; the queued answer
            // decides the outcome.
            QTest::keyClick(child<QTableView>(editor.get(), "Siatka"), Qt::Key_Delete);
        };

        remove(used, Msg::Cancel);
        QCOMPARE(messages.shown().size(), 1);
        QCOMPARE(messages.shown().first().text,
                 QStringLiteral("Operacja usunięcia elementu Zawoja ze słownika Miejscowości jest nieodwracalna.\n"
                                "Pozycja jest używana w zapisach rejestru (liczba odwołań: 2); po jej usunięciu te "
                                "rubryki pozostaną puste.\nCzy na pewno trwale usunąć ten element?"));
        // The question defaults to Cancel, and answering it keeps the entry both in the table and
        // in the editor's data set.
        QCOMPARE(messages.shown().first().defaultButton, Msg::Cancel);
        QCOMPARE(messages.shown().first().buttons, Msg::Ok | Msg::Cancel);
        QCOMPARE(idOf(QStringLiteral("Miejscowosci"), QStringLiteral("Zawoja")), used);
        QVERIFY(ds->findRow(QStringLiteral("Id"), {used}) >= 0);

        remove(unused, Msg::Ok);
        // An entry without references gets the shorter question; answering Ok deletes it and
        // commits, as the second attachment confirms.
        QCOMPARE(messages.shown().first().text,
                 QStringLiteral("Operacja usunięcia elementu Zator ze słownika Miejscowości jest nieodwracalna.\n"
                                "Czy na pewno trwale usunąć ten element?"));
        QCOMPARE(idOf(QStringLiteral("Miejscowosci"), QStringLiteral("Zator")), -1);
        QCOMPARE(seenElsewhere(QStringLiteral("SELECT COUNT(*) FROM Miejscowosci WHERE Id = ?"), {unused}).toInt(), 0);
        // A deletion marks the editor changed, which is what triggers the rebuild on close.
        QVERIFY(editor->isChanged());

        // Closing after a change rebuilds the lookup list: every combo sees the new stamp.
        const int stamp = m_dane->lookup().stamp(QStringLiteral("Miejscowosci"));
        child<QPushButton>(editor.get(), "BtnAnuluj")->click();
        // Closing after a change raises the stamp, and the rebuilt list keeps Zawoja and drops
        // Zator.
        QVERIFY(m_dane->lookup().stamp(QStringLiteral("Miejscowosci")) > stamp);
        const QStringList list = m_dane->lookup().listText(6).split('\n');
        QVERIFY(list.contains(QStringLiteral("Zawoja")));
        QVERIFY(!list.contains(QStringLiteral("Zator")));
    }

    void catalogueRowOfAnotherTableOpensNothing()
    {
        // A catalogue row whose table is not a dictionary the editor knows.
        exec(QStringLiteral("INSERT INTO Slowniki (Id, Nazwa, Tabela, TylkoDoOdczytu) VALUES (60, ?, ?, 'F')"),
             {QStringLiteral("Użytkownicy"), QStringLiteral("Uzytkownicy")});
        m_dane->lookup().loadDictionaryInfo();
        ScriptedMessages messages;
        auto editor = editorOn(6);
        // Choosing it returns false with one message naming the table, opens no data set for it
        // and builds no edit controls.
        QVERIFY(!editor->chooseDictionary(60));
        QCOMPARE(messages.texts(), QStringList{QStringLiteral("Nierozpoznany słownik: Uzytkownicy! Proszę sprawdzić "
                                                              "zawartość pola SLOWNIKI.TABELA w bazie.")});
        QVERIFY(!editor->dataSet());
        DataSet* users = m_dane->dataSet(QStringLiteral("Uzytkownicy"));
        QVERIFY(!users || !users->isActive());
        QVERIFY(!editor->editControl(QStringLiteral("Nazwa")));
        // The row is removed and the catalogue reloaded, so later tests see the catalogue as
        // before.
        exec(QStringLiteral("DELETE FROM Slowniki WHERE Id = 60"));
        m_dane->lookup().loadDictionaryInfo();
    }

    void quickFindSearchesTheSortedList()
    {
        auto editor = editorOn(6);
        auto* grid = child<QTableView>(editor.get(), "Siatka");
        grid->setFocus();
        DataSet* ds = editor->dataSet();
        // Field 1 holds the name of the current row.
        auto current = [&] { return ds->field(1)->asString(); };

        // The search text grows with each key: "kr" stops on the first match, Kraków, and "kro"
        // moves on to Krosno.
        typeKeys(grid, QStringLiteral("kr"));
        QCOMPARE(current(), QStringLiteral("Kraków"));
        typeKeys(grid, QStringLiteral("o"));
        QCOMPARE(current(), QStringLiteral("Krosno"));
        // Backspace shortens the search to "kr", which finds Kraków again, and the grid's current
        // row follows the data set's record number.
        QTest::keyClick(grid, Qt::Key_Backspace);
        QCOMPARE(editor->searchText(), QStringLiteral("kr"));
        QCOMPARE(current(), QStringLiteral("Kraków"));
        QCOMPARE(grid->currentIndex().row(), ds->recNo() - 1);
        // A miss keeps the row.
        typeKeys(grid, QStringLiteral("x"));
        QCOMPARE(current(), QStringLiteral("Kraków"));

        // Each key restarts the two-second timer while the search box is shown; firing its timeout
        // clears the search and hides the box.
        auto* timer = editor->findChild<QTimer*>(QStringLiteral("KeyTimer"));
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 2000);
        QVERIFY(child<QLineEdit>(editor.get(), "Szukaj")->isVisible());
        QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
        QVERIFY(editor->searchText().isEmpty());
        QVERIFY(!child<QLineEdit>(editor.get(), "Szukaj")->isVisible());

        // Polish letters; an accented foreign name sorts among the plain ones yet is found.
        typeKeys(grid, QStringLiteral("łó"));
        QCOMPARE(current(), QStringLiteral("Łódź"));
        // Called directly to clear the search between searches.
        editor->KeyTimerTimer();
        typeKeys(grid, QStringLiteral("elb"));
        QCOMPARE(current(), QStringLiteral("Elbląg"));
        editor->KeyTimerTimer();
        // Élancourt sorts among the names starting with plain E, yet typing "él" still finds it.
        typeKeys(grid, QStringLiteral("él"));
        QCOMPARE(current(), QStringLiteral("Élancourt"));
        editor->KeyTimerTimer();

        // Space edits when nothing is being searched.
        QTest::keyClick(grid, Qt::Key_Space);
        QVERIFY(editor->isEditMode());
        editor->close();
        QVERIFY(editor->isVisible()); // not while editing
        QTest::keyClick(editor.get(), Qt::Key_Escape);
        QVERIFY(!editor->isEditMode());
        QVERIFY(editor->isVisible());

        // Insert adds with the hint beside the panel; F5 reads the list again.
        grid->setFocus();
        // Insert opens an Insert-state row, shows the hint beside the panel and disables OK until
        // the edit ends.
        QTest::keyClick(grid, Qt::Key_Insert);
        QVERIFY(editor->isEditMode());
        QVERIFY(ds->state() == DataSetState::Insert);
        QVERIFY(child<QLabel>(editor.get(), "Komentarz")
                    ->text()
                    .startsWith(QStringLiteral(
                        "Należy wypełnić rubryki znajdujące się po lewej stronie.\n\nAby dodać nowy wpis")));
        QVERIFY(!child<QPushButton>(editor.get(), "BtnOK")->isEnabled());
        child<QPushButton>(editor.get(), "BtnAnulujEdycje")->click();
        QVERIFY(child<QPushButton>(editor.get(), "BtnOK")->isEnabled());
        const int rows = ds->recordCount();
        // A row stored behind the editor's back leaves it unchanged until F5 reads the list again,
        // which adds the row and marks the editor changed.
        insertInto(QStringLiteral("Miejscowosci"), QStringLiteral("Kraśnik"));
        QVERIFY(!editor->isChanged());
        QTest::keyClick(grid, Qt::Key_F5);
        QCOMPARE(ds->recordCount(), rows + 1);
        QVERIFY(editor->isChanged());
    }

    void sameNameFromAnotherWorkstationKeepsTheEntry()
    {
        // The check passes, then another workstation stores the name before this post: the unique
        // index refuses it, the error is shown and the entry stays as typed.
        ScriptedMessages messages;
        auto editor = editorOn(47);
        DataSet* ds = editor->dataSet();
        child<QToolButton>(editor.get(), "BtnDodaj")->click();
        typeInto(editor->editControl(QStringLiteral("Nazwa")), QStringLiteral("Korespondencja"));
        typeInto(editor->editControl(QStringLiteral("Symbol")), QStringLiteral("K-1"));
        const DataSetEvent beforePost = ds->events().beforePost;
        // The original beforePost handler is captured by value and called last, so the post goes
        // on after another attachment has committed the same name; the handler is put back after
        // the click.
        ds->events().beforePost = [&, beforePost](DataSet& d) {
            std::unique_ptr<fb::Attachment> other = m_db->attachAgain();
            fb::Transaction tr(*other);
            fb::Statement st(*other, tr,
                             QStringLiteral("INSERT INTO Sygnatury (Id, Nazwa, Symbol) VALUES "
                                            "(GEN_ID(GEN_SYGNATURY, 1), 'Korespondencja', 'K-2')"));
            st.execute();
            tr.commit();
            beforePost(d);
        };
        child<QPushButton>(editor.get(), "BtnZatwierdz")->click();
        ds->events().beforePost = beforePost;
        QCOMPARE(messages.texts().size(), 1);
        // The duplicate is said in Polish, with what to do (the engine's text goes to the log).
        QVERIFY2(messages.texts().first().contains(fb::DuplicateText.section(QLatin1Char('\r'), 0, 0)),
                 qPrintable(messages.texts().first()));
        // The refused post leaves the editor in Insert state with the typed values and no pending
        // change counted.
        QVERIFY(editor->isEditMode());
        QVERIFY(ds->state() == DataSetState::Insert);
        QCOMPARE(qobject_cast<QLineEdit*>(editor->editControl(QStringLiteral("Symbol")))->text(),
                 QStringLiteral("K-1"));
        QCOMPARE(ds->changeCount(), 0);

        // Renamed, it is stored.
        messages.clear();
        auto* name = qobject_cast<QLineEdit*>(editor->editControl(QStringLiteral("Nazwa")));
        name->selectAll();
        // Selecting all first makes the typed text replace the old name.
        typeInto(name, QStringLiteral("Korespondencja bieżąca"));
        child<QPushButton>(editor.get(), "BtnZatwierdz")->click();
        QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join('|')));
        QVERIFY(!editor->isEditMode());
        // The renamed entry is stored with the symbol typed before the refusal.
        QCOMPARE(scalar(QStringLiteral("SELECT Symbol FROM Sygnatury WHERE Nazwa = ?"),
                        {QStringLiteral("Korespondencja bieżąca")})
                     .toString(),
                 QStringLiteral("K-1"));
    }
};

// Slots run in declaration order, so state left by one test is seen by those after it; the moc
// include is needed because the Q_OBJECT class is declared in this file.
QTEST_MAIN(TestLookUpEdytor)
#include "tst_lookupedytor.moc"
