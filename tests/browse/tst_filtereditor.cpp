/*
 * Drives the browse filter editor the way a user does, on a real schema database. Page links
 * ("#A<group>", "#E<condition>G<group>", "#D<condition>G<group>", "#N") go through execFieldEditor
 * into the field editor, and the tests check the criteria, the generated where text with its bound
 * parameters and the HTML page. Criteria files, the history kept in a folder and the date and user
 * bounds dialog are also covered. One TDane and database, seeded in initTestCase, serve every
 * test. Each test starts with a fresh message script, an empty history folder and the clock fixed
 * at kNow. One test runs the persons panel in the main window, where the filter must also hold
 * when new rows are fetched and when the current row is refreshed.
 */
#include "browse/browsegrid.h"
#include "browse/modulepanels.h"
#include "browse/moduleeditor.h"
#include "browse/tfilterex.h"
#include "browse/tfiltereditor.h"
#include "browse/tfilterfieldeditor.h"
#include "browse/ttabelaglowna.h"
#include "browse/ttabelaosob.h"
#include "dataset/dataset.h"
#include "register/tdane.h"
#include "fb/statement.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/programlog.h"
#include "platform/settings.h"
#include "settings/appsettings.h"
#include "shell/tmain.h"
#include "support/schemadb.h"
#include "support/testshellservices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

using namespace valdrin;
using namespace valdrin::browse;
using data::DataSet;
using data::filter::Kind;

namespace {

// The fixed clock time, also used as the creation time of the stray history files.
const QDateTime kNow(QDate(2024, 7, 15), QTime(10, 30, 0));

// The field editor's page filled the way a user fills it, then OK.
struct Pick {
    // Name of the field in the field editor's tree; with a parent set, the field is looked up
    // under that reference field, as Nazwa under IndMiejsceUr.
    QString field;
    QString parent;
    Kind kind = Kind::String;
    // Index of the option on the page of the given kind, as chooseOption takes it.
    int option = 0;
    QStringList texts; // line edits of the option, in order
    bool negated = false;
};

// Returns false at once when the field is not found. Otherwise each text goes into the option's
// value control in order: a line edit gets its text, an editable combo its edit text, and any
// other combo selects the item with that exact text. When no item has that text, findText gives -1
// and the selection is cleared. The result is true only when OK passed the editor's checks and the
// dialog was accepted.
bool fill(TFilterFieldEditor& e, const Pick& p)
{
    if (!e.selectField(p.field, p.parent))
        return false;
    e.chooseOption(p.kind, p.option);
    for (int i = 0; i < p.texts.size(); ++i) {
        QWidget* w = e.valueControl<QWidget>(p.kind, p.option, i);
        if (auto* l = qobject_cast<QLineEdit*>(w))
            l->setText(p.texts.at(i));
        else if (auto* c = qobject_cast<QComboBox*>(w))
            c->isEditable() ? c->setEditText(p.texts.at(i)) : c->setCurrentIndex(c->findText(p.texts.at(i)));
    }
    e.findChild<QCheckBox*>(QStringLiteral("Negacja"))->setChecked(p.negated);
    e.BtnOKClick();
    return e.result() == QDialog::Accepted;
}

// The program log is split on '\r' and read from the end, so the last browse SELECT logged is
// returned, or an empty string if there is none.
QString lastBrowseSelect()
{
    const QStringList lines = ProgramLog::text().split(QLatin1Char('\r'));
    for (auto it = lines.crbegin(); it != lines.crend(); ++it)
        if (it->contains(QLatin1String("ClientQuery: SELECT")))
            return *it;
    return {};
}

} // namespace

class TestFilterEditor : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;
    std::unique_ptr<WorkstationSettings> m_settings;
    std::unique_ptr<test::SchemaDatabase> m_db;
    std::unique_ptr<data::TDane> m_dane;
    std::unique_ptr<ScriptedMessages> m_msgs;
    EditorRegistry m_editors;

    // Runs in TDane's current transaction without committing; the callers commit through
    // m_dane->commit(true).
    void run(const QString& sql)
    {
        fb::Statement st(m_dane->database(), m_dane->transaction(), sql);
        st.execute();
    }

    QString historyFolder() const { return m_home.filePath(QStringLiteral("wspolne")); }

    // Each editor works on the named table's dataset of the shared TDane and keeps its history in
    // historyFolder().
    std::unique_ptr<TFilterEditor> editor(const QString& table = QStringLiteral("Osoby"))
    {
        auto e = std::make_unique<TFilterEditor>();
        e->setHistoryFolder(historyFolder());
        e->initialise(*m_dane->dataSet(table), QString(), m_dane.get());
        return e;
    }

    // Adds one condition through the page's link and the field editor.
    bool add(TFilterEditor& e, int group, const Pick& p)
    {
        bool ok = false;
        e.execFieldEditor = [&](TFilterFieldEditor& f) { return ok = fill(f, p); };
        e.dispatchLink(QUrl(QStringLiteral("#A%1").arg(group)));
        return ok;
    }

    // Values are trimmed and sorted, so the result does not depend on the order of the client
    // query's rows.
    QStringList column(const QString& field) const
    {
        QStringList out;
        DataSet* cq = m_dane->clientQuery();
        const int f = cq->fieldIndex(field);
        for (int i = 0; i < cq->recordCount(); ++i)
            out << cq->valueAt(i, f).toString().trimmed();
        out.sort();
        return out;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("VALDRIN_HOME", m_home.path().toUtf8());
        qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral("xdg")).toUtf8());
        m_settings = std::make_unique<WorkstationSettings>(
            WorkstationSettings::Files{m_home.filePath(QStringLiteral("user.ini")), {}});
        WorkstationSettings::setInstance(m_settings.get());
        Clock::setFixed(kNow);
        m_db = std::make_unique<test::SchemaDatabase>();
        QVERIFY2(m_db->isValid(), qPrintable(m_db->errorString()));
        m_dane = std::make_unique<data::TDane>();
        data::TDane::setInstance(m_dane.get());
        m_dane->setConnectionParams(m_db->params());
        m_dane->connect(true);
        // Two places for dictionary lookups. Three persons: one with a quote in the name, one with
        // an underscore, which is a LIKE wildcard, and one marked dead with no birthplace.
        run("INSERT INTO Miejscowosci (Id, Nazwa) VALUES (1001, 'Kraków')");
        run("INSERT INTO Miejscowosci (Id, Nazwa) VALUES (1002, 'Łódź')");
        run("INSERT INTO Osoby (Id, Nazwisko, Imiona, IndMiejsceUr, Zmarl, Archiwum) VALUES (1, 'O''Brien', 'Jan', 1001, 'F', 'F')");
        run("INSERT INTO Osoby (Id, Nazwisko, Imiona, IndMiejsceUr, Zmarl, Archiwum) VALUES (2, 'Kowal_ski', 'Piotr', 1002, 'F', 'F')");
        run("INSERT INTO Osoby (Id, Nazwisko, Imiona, Zmarl, Archiwum) VALUES (3, 'Kowalski', 'Adam', 'T', 'F')");
        run("SET GENERATOR GEN_OSOBY TO 5000");
        m_dane->commit(true);
    }

    void init()
    {
        m_msgs = std::make_unique<ScriptedMessages>();
        QDir(historyFolder()).removeRecursively();
        QDir().mkpath(historyFolder());
        Clock::setFixed(kNow);
    }

    void cleanup() { m_msgs.reset(); }

    // TDane goes before the database it is connected to.
    void cleanupTestCase()
    {
        m_dane.reset();
        m_db.reset();
        Clock::reset();
    }

    // The persons panel filtered from its menu in the program's own wiring: the values are bound,
    // the filter holds over a new-row fetch and a one-row refresh, and OK kept the criteria.
    void panelFilteredFromItsMenu()
    {
        // Filter files left in the common folder are removed, so the history count checked below
        // holds only what this test saved.
        QDir().mkpath(Paths::commonDir());
        for (const QString& f : QDir(Paths::commonDir()).entryList({QStringLiteral("Filter*.xml")}))
            QFile::remove(QDir(Paths::commonDir()).filePath(f));
        data::AppSettings appSettings(WorkstationSettings::instance());
        test::TestShellServices services(*m_dane, appSettings, m_home.path() + QLatin1Char('/'));
        shell::TMain win(services);
        browse::installModulePanels(win.modules(), m_editors);
        win.commands().setLoggedIn(true);
        win.permissions().setUser(0);
        win.permissions().apply(std::nullopt);
        win.resize(1000, 650);
        win.show();
        QVERIFY(QTest::qWaitForWindowExposed(&win));
        win.runAction(QStringLiteral("ActOsoby"));
        auto* p = qobject_cast<TTabelaOsob*>(win.currentPanel());
        QVERIFY(p);
        bool shown = false;
        // Fires once the filter editor's modal loop is running and works on the dialog as the
        // active modal widget. Each QVERIFY sits in its own immediately invoked lambda, so a
        // failure leaves only that lambda and BtnOK is still clicked, which ends the dialog.
        QTimer::singleShot(0, p, [&] {
            auto* e = qobject_cast<TFilterEditor*>(QApplication::activeModalWidget());
            if (!e)
                return;
            shown = true;
            [&] {
                QVERIFY(add(*e, 1, {QStringLiteral("Nazwisko"), {}, Kind::String, 2, {QStringLiteral("Kowal")}}));
            }();
            [&] {
                QVERIFY(add(*e, 2, {QStringLiteral("Nazwisko"), {}, Kind::String, 0, {QStringLiteral("O'Brien")}}));
            }();
            e->findChild<QPushButton*>(QStringLiteral("BtnOK"))->click();
        });
        // The third action of the filter menu opens the filter editor modally.
        p->MenuFiltracji()->actions().at(2)->trigger();
        QVERIFY(shown);
        QCOMPARE(p->Wyswietl()->currentIndex(), 1);
        // Groups are joined by " OR " and each ends with '\r'. The LIKE escapes with a backslash,
        // so the underscore of Kowal_ski is matched as itself.
        QCOMPARE(p->storedFilter().sql,
                 QStringLiteral("( (T.Nazwisko LIKE ? ESCAPE '\\') )\r OR ( (T.Nazwisko = ?) )\r"));
        QCOMPARE(column(QStringLiteral("Nazwisko")),
                 (QStringList{QStringLiteral("Kowal_ski"), QStringLiteral("Kowalski"), QStringLiteral("O'Brien")}));
        // The logged SELECT shows the bound value inlined, with its quote doubled.
        QVERIFY2(lastBrowseSelect().contains(QStringLiteral("(T.Nazwisko = 'O''Brien')")),
                 qPrintable(lastBrowseSelect()));
        QCOMPARE(data::filter::History(Paths::commonDir(), QStringLiteral("Osoby")).load().size(), 1);

        // New rows: only the one that meets the criteria comes in.
        run("INSERT INTO Osoby (Id, Nazwisko, Zmarl, Archiwum) VALUES (6001, 'Kowalczyk', 'F', 'F')");
        run("INSERT INTO Osoby (Id, Nazwisko, Zmarl, Archiwum) VALUES (6002, 'Nowak', 'F', 'F')");
        m_dane->commit(true);
        // Kowalczyk meets the LIKE condition and comes in; Nowak does not. The current row becomes
        // the new row, 6001.
        QVERIFY(p->fetchNewRows());
        QCOMPARE(column(QStringLiteral("Nazwisko")),
                 (QStringList{QStringLiteral("Kowal_ski"), QStringLiteral("Kowalczyk"), QStringLiteral("Kowalski"),
                              QStringLiteral("O'Brien")}));
        QCOMPARE(p->currentId(), qint64(6001));
        // A row changed so that it no longer qualifies leaves on refresh; one that still does stays.
        run("UPDATE Osoby SET Imiona = 'Marek' WHERE Id = 6001");
        m_dane->commit(true);
        // A change that keeps the row within the criteria refreshes it in place.
        QVERIFY(p->refetchCurrentRow());
        QCOMPARE(m_dane->clientQuery()->fieldByName(QStringLiteral("Imiona"))->asString(), QStringLiteral("Marek"));
        run("UPDATE Osoby SET Nazwisko = 'Zając' WHERE Id = 6001");
        m_dane->commit(true);
        // After the surname changes to Zając, the refresh reports false and the row leaves the
        // client query, which drops from 4 rows to 3.
        QVERIFY(!p->refetchCurrentRow());
        QCOMPARE(m_dane->clientQuery()->recordCount(), 3);
        QCOMPARE(m_msgs->texts(), QStringList());
        // Removes the rows this test added, so later tests see only the three seeded persons.
        run("DELETE FROM Osoby WHERE Id > 6000");
        m_dane->commit(true);
    }

    void pageFollowsTheEditing()
    {
        auto e = editor();
        QVERIFY(e->whereText().isEmpty());
        QVERIFY(e->pageText().contains(QStringLiteral("<p> Jeżeli </p>")));
        // Building the page also writes query.htm into the temporary folder.
        QVERIFY(QFile::exists(QDir(Paths::tempDir()).filePath(QStringLiteral("query.htm"))));
        QVERIFY(add(*e, 1, {QStringLiteral("Nazwisko"), {}, Kind::String, 1, {QStringLiteral("<i>x</i>")}}));
        QVERIFY(add(*e, 1, {QStringLiteral("Zmarl"), {}, Kind::Boolean, 0, {}, true}));
        QVERIFY(
            add(*e, 2,
                {QStringLiteral("Nazwa"), QStringLiteral("IndMiejsceUr"), Kind::String, 0, {QStringLiteral("Łódź")}}));
        QCOMPARE(e->criteria().groups.size(), 3);
        const QString page = e->pageText();
        // Condition values are HTML-escaped on the page.
        QVERIFY(page.contains(QStringLiteral("&lt;i&gt;x&lt;/i&gt;")));
        QVERIFY(page.contains(QStringLiteral("nieprawda, że ")));
        QVERIFY(page.contains(QStringLiteral("<p> lub </p>")));
        QVERIFY(page.contains(QStringLiteral("<b>Miejsce urodzenia.Nazwa</b> to <u>Łódź</u>")));
        // The negated Boolean becomes NOT (T.Zmarl='T'). The condition on a field of the
        // referenced place becomes an IN subquery on Miejscowosci with the name as a parameter.
        QCOMPARE(e->whereText().sql,
                 QStringLiteral("( (T.Nazwisko LIKE ? ESCAPE '\\') AND (NOT (T.Zmarl='T')) )\r OR "
                                "( (T.IndMiejsceUr IN (SELECT Id FROM Miejscowosci WHERE Nazwa = ?)) )\r"));
        // Editing keeps the page of the condition's field and its values.
        bool sawPreset = false;
        // Editing must open the page of the condition's own option with its value filled in.
        // Switching to option 3 with "ski" turns the bound value into "%ski", as checked below.
        e->execFieldEditor = [&](TFilterFieldEditor& f) {
            sawPreset = f.valueControl<QLineEdit>(Kind::String, 1, 0)->text() == QLatin1String("<i>x</i>");
            f.valueControl<QLineEdit>(Kind::String, 1, 0)->setText(QStringLiteral("ski"));
            f.chooseOption(Kind::String, 3);
            f.valueControl<QLineEdit>(Kind::String, 3, 0)->setText(QStringLiteral("ski"));
            f.BtnOKClick();
            return f.result() == QDialog::Accepted;
        };
        e->dispatchLink(QUrl(QStringLiteral("about:blank#E1G1")));
        QVERIFY(sawPreset);
        QCOMPARE(e->criteria().groups.first().conditions.first().option, 3);
        QCOMPARE(e->whereText().params.first().value.toString(), QStringLiteral("%ski"));
        // Delete asks; "Nie" keeps it, "Tak" removes it.
        m_msgs->queue(Msg::No);
        e->dispatchLink(QUrl(QStringLiteral("#D2G1")));
        QCOMPARE(e->criteria().groups.first().conditions.size(), 2);
        m_msgs->queue(Msg::Yes);
        e->dispatchLink(QUrl(QStringLiteral("#D2G1")));
        QCOMPARE(e->criteria().groups.first().conditions.size(), 1);
        QCOMPARE(m_msgs->texts(), (QStringList{TFilterEditor::DeleteQuestion, TFilterEditor::DeleteQuestion}));
        // "#N" renames the criteria through askTitle, and the name is escaped on the page.
        e->askTitle = [](const QString&) { return std::optional<QString>(QStringLiteral("Moje <kryteria>")); };
        e->dispatchLink(QUrl(QStringLiteral("#N")));
        QVERIFY(e->pageText().contains(QStringLiteral("Nazwa kryterium: <b>Moje &lt;kryteria&gt;</b>")));
        // Unknown commands and broken links do nothing.
        for (const char* link : {"#", "#X1", "#E9G9", "#D1", "#Aabc", "plain"})
            e->dispatchLink(QUrl(QString::fromLatin1(link)));
        QCOMPARE(e->criteria().groups.first().conditions.size(), 1);
        // OK in the field editor with no field adds nothing.
        e->execFieldEditor = [](TFilterFieldEditor& f) {
            f.findChild<QTreeWidget*>(QStringLiteral("Drzewo"))->setCurrentItem(nullptr);
            f.BtnOKClick();
            return f.result() == QDialog::Accepted;
        };
        e->dispatchLink(QUrl(QStringLiteral("#A1")));
        QCOMPARE(e->criteria().groups.first().conditions.size(), 1);
    }

    // Clicking a condition on the page opens the real condition editor; it answers the user:
    // Esc closes it without a change, and OK there replaces the condition.
    void editedConditionDialogAnswers()
    {
        auto e = editor();
        // Kept before add replaces execFieldEditor, so the later edits run the real modal field
        // editor.
        const auto realExec = e->execFieldEditor;
        QVERIFY(add(*e, 1, {QStringLiteral("Nazwisko"), {}, Kind::String, 0, {QStringLiteral("Nowak")}}));
        e->execFieldEditor = realExec;
        e->show();
        QVERIFY(QTest::qWaitForWindowExposed(e.get()));
        const QByteArray before = e->criteria().toXml();
        // Only a direct child is searched for, so the criteria editor's own OK button is found.
        auto* criteriaOk = e->findChild<QPushButton*>(QStringLiteral("BtnOK"), Qt::FindDirectChildrenOnly);

        bool seen = false;
        // Runs inside the field editor's modal loop. The checks are stored first and the dialog is
        // closed before any QVERIFY, with reject as a fallback, so a failure cannot leave the
        // modal loop running.
        QTimer::singleShot(0, e.get(), [&] {
            auto* f = qobject_cast<TFilterFieldEditor*>(QApplication::activeModalWidget());
            QVERIFY(f);
            seen = true;
            const bool usable = f->isEnabled() && f->findChild<QPushButton*>(QStringLiteral("BtnOK"))->isEnabled() &&
                                f->findChild<QPushButton*>(QStringLiteral("BtnAnuluj"))->isEnabled();
            // While the field editor is open, the criteria editor's OK must be disabled; after it
            // closes, it is enabled again.
            const bool criteriaGrey = !criteriaOk->isEnabled();
            QTest::keyClick(f, Qt::Key_Escape);
            if (f->isVisible())
                f->reject(); // so that a failure does not hang the run
            QVERIFY(usable);
            QVERIFY(criteriaGrey);
        });
        e->dispatchLink(QUrl(QStringLiteral("#E1G1")));
        QVERIFY(seen);
        QCOMPARE(e->criteria().toXml(), before);
        QVERIFY(criteriaOk->isEnabled());

        seen = false;
        QTimer::singleShot(0, e.get(), [&] {
            auto* f = qobject_cast<TFilterFieldEditor*>(QApplication::activeModalWidget());
            QVERIFY(f);
            seen = true;
            f->valueControl<QLineEdit>(Kind::String, 0, 0)->setText(QStringLiteral("Kowalski"));
            auto* ok = f->findChild<QPushButton*>(QStringLiteral("BtnOK"));
            QTest::mouseClick(ok, Qt::LeftButton);
            if (f->isVisible())
                f->reject();
        });
        e->dispatchLink(QUrl(QStringLiteral("#E1G1")));
        QVERIFY(seen);
        QCOMPARE(e->whereText().params.first().value.toString(), QStringLiteral("Kowalski"));
        QCOMPARE(m_msgs->texts(), QStringList());
    }

    void fieldEditorChecks_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("option");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("message");
        // An empty message means the editor should accept. For ExtDate option 0, the three texts
        // are day, month and year.
        QTest::newRow("date empty") << "DataUrodzenia" << int(Kind::ExtDate) << 0 << QStringList{"", "", ""}
                                    << TFilterFieldEditor::EmptyDate;
        QTest::newRow("day with month only")
            << "DataUrodzenia" << int(Kind::ExtDate) << 0 << QStringList{"05", "03", ""} << TFilterFieldEditor::BadDate;
        QTest::newRow("31 February") << "ZameldowanieStaleOd" << int(Kind::Date) << 0 << QStringList{"31", "02", "2001"}
                                     << TFilterFieldEditor::BadDate;
        QTest::newRow("partial date range without start")
            << "DataUrodzenia" << int(Kind::ExtDate) << 3 << QStringList{"", "01/01/1990"}
            << TFilterFieldEditor::NoStart;
        QTest::newRow("partial date range without end")
            << "DataUrodzenia" << int(Kind::ExtDate) << 3 << QStringList{"01/01/1990", ""} << TFilterFieldEditor::NoEnd;
        // The start is a full date and the end gives only a year, 1980, which lies before the 1990
        // start.
        QTest::newRow("partial dates reversed")
            << "DataUrodzenia" << int(Kind::ExtDate) << 3 << QStringList{"01/01/1990", "__/__/1980"}
            << TFilterFieldEditor::FromAfterTo;
        QTest::newRow("numbers reversed")
            << "NrKsiegiGl" << int(Kind::Integer) << 3 << QStringList{"10", "2"} << TFilterFieldEditor::FromAfterTo;
        QTest::newRow("dictionary empty")
            << "IndMiejsceUr" << int(Kind::DictionaryLookUp) << 0 << QStringList{""} << TFilterFieldEditor::EmptyValue;
        // A name missing from the dictionary counts as an empty value.
        QTest::newRow("dictionary unknown entry") << "IndMiejsceUr" << int(Kind::DictionaryLookUp) << 0
                                                  << QStringList{"Atlantyda"} << TFilterFieldEditor::EmptyValue;
        QTest::newRow("dictionary entry")
            << "IndMiejsceUr" << int(Kind::DictionaryLookUp) << 0 << QStringList{"Kraków"} << QString();
        // "2,6" is read with a decimal comma and stored as "3", as the check at the end of the
        // test expects.
        QTest::newRow("decimal comma") << "NrKsiegiGl" << int(Kind::Integer) << 1 << QStringList{"2,6"} << QString();
    }
    void fieldEditorChecks()
    {
        QFETCH(QString, field);
        QFETCH(int, kind);
        QFETCH(int, option);
        QFETCH(QStringList, texts);
        QFETCH(QString, message);
        auto e = editor();
        TFilterFieldEditor& f = *e->fieldEditor();
        f.prepareForNew();
        // The kind arrives as an int column and is turned back into Kind.
        const bool ok = fill(f, {field, {}, Kind(kind), option, texts});
        QCOMPARE(ok, message.isEmpty());
        QCOMPARE(m_msgs->texts(), message.isEmpty() ? QStringList() : QStringList{message});
        if (ok && Kind(kind) == Kind::DictionaryLookUp)
            QCOMPARE(f.conditionValue().values, (QStringList{QStringLiteral("1001"), QStringLiteral("Kraków")}));
        if (ok && Kind(kind) == Kind::Integer)
            QCOMPARE(f.conditionValue().values, QStringList{QStringLiteral("3")});
    }

    void fieldSearch()
    {
        auto e = editor();
        TFilterFieldEditor& f = *e->fieldEditor();
        f.prepareForNew();
        auto* tree = f.findChild<QTreeWidget*>(QStringLiteral("Drzewo"));
        auto* text = f.findChild<QLineEdit*>(QStringLiteral("SzukajEdit"));
        auto* button = f.findChild<QPushButton*>(QStringLiteral("BtnSzukaj"));
        // The search ignores case: the lower-case text finds "Miejsce urodzenia", and the button
        // switches to "Szukaj następnego".
        text->setText(QStringLiteral("miejsce urodzenia"));
        button->click();
        QCOMPARE(tree->currentItem()->text(0), QStringLiteral("Miejsce urodzenia"));
        QCOMPARE(button->text(), QStringLiteral("Szukaj następnego"));
        // Running off the end after a hit restarts silently.
        while (button->text() != QLatin1String("Szukaj"))
            button->click();
        QCOMPARE(m_msgs->texts(), QStringList());
        // keyClicks appends at the cursor, so the text becomes "miejsce urodzeniaqqq", which has
        // no hit.
        QTest::keyClicks(text, QStringLiteral("qqq"));
        button->click();
        QCOMPARE(m_msgs->texts(), QStringList{TFilterFieldEditor::NoHit});
    }

    // Files carry criteria between installations; a file that names what the tree does not know,
    // or another table, changes nothing.
    void filesRoundTripAndHostileFiles()
    {
        auto e = editor();
        QVERIFY(add(*e, 1, {QStringLiteral("Nazwisko"), {}, Kind::String, 0, {QStringLiteral("O'Brien")}}));
        const QString file = m_home.filePath(QStringLiteral("kryteria.xml"));
        QVERIFY(e->saveFile(file));
        auto other = editor();
        QVERIFY(other->openFile(file));
        QCOMPARE(other->criteria().toXml(), e->criteria().toXml());
        QCOMPARE(other->whereText(), e->whereText());

        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString xml = QString::fromUtf8(f.readAll());
        f.close();
        // Each edit alone must make the file unacceptable: an unknown field, another table,
        // another prefix, or a type that does not match the field.
        const QList<QPair<QString, QString>> hostile{
            {QStringLiteral("field=\"Nazwisko\""), QStringLiteral("field=\"Haslo\"")},
            {QStringLiteral("<script table=\"Osoby\""), QStringLiteral("<script table=\"Rodziny\"")},
            {QStringLiteral("prefix=\"T.\" field"), QStringLiteral("prefix=\"U.\" field")},
            {QStringLiteral("type=\"sdtString\""), QStringLiteral("type=\"sdtInteger\"")},
        };
        const QByteArray before = other->criteria().toXml();
        for (const auto& [from, to] : hostile) {
            QString bad = xml;
            bad.replace(from, to);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bad.toUtf8());
            f.close();
            QVERIFY(!other->openFile(file));
            QCOMPARE(other->criteria().toXml(), before);
        }
        // One BadScript message for each of the four refused files.
        QCOMPARE(m_msgs->texts(), QStringList(4, TFilterEditor::BadScript));
    }

    // Saved criteria named without ".xml" get it, so that "Otwórz kryteria" lists them.
    void savedCriteriaGetTheirExtension()
    {
        auto e = editor();
        QVERIFY(add(*e, 1, {QStringLiteral("Nazwisko"), {}, Kind::String, 0, {QStringLiteral("Nowak")}}));
        const QString typed = m_home.filePath(QStringLiteral("moje kryteria"));
        // Returns the typed name for Save and an empty string for any Open dialog.
        e->chooseFile = [&](bool save) { return save ? typed : QString(); };
        e->BtnZapiszClick();
        // The file is written as the typed name plus ".xml", and nothing is written under the bare
        // name.
        QVERIFY(!QFileInfo::exists(typed));
        auto other = editor();
        QVERIFY(other->openFile(typed + QStringLiteral(".xml")));
        QCOMPARE(other->criteria().toXml(), e->criteria().toXml());
        QCOMPARE(m_msgs->texts(), QStringList());
    }

    void historyInTheEditor()
    {
        // Another table's history and stray files do not hide ours.
        QDir dir(historyFolder());
        // Nine history files of Rodziny in the same folder must not count toward Osoby's list.
        for (int d = 1; d <= 9; ++d) {
            QFile f(dir.filePath(QStringLiteral("FilterRodziny%1.xml").arg(d)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(data::filter::Criteria::create(QStringLiteral("Rodziny"), QString(), kNow).toXml());
        }
        // Each round renames the criteria K1 to K10, adds one condition and accepts with OK, which
        // adds one entry to the history.
        for (int i = 1; i <= 10; ++i) {
            auto e = editor();
            e->askTitle = [i](const QString&) { return std::optional<QString>(QStringLiteral("K%1").arg(i)); };
            e->renameCriteria();
            QVERIFY(add(*e, 1, {QStringLiteral("Imiona"), {}, Kind::String, 0, {QStringLiteral("I%1").arg(i)}}));
            e->BtnOKClick();
            QCOMPARE(e->result(), int(QDialog::Accepted));
        }
        auto e = editor();
        auto* list = e->findChild<QListWidget*>(QStringLiteral("Historia"));
        // Nine entries, newest first: K10 down to K2. K1, the oldest of the ten, is not listed.
        QCOMPARE(list->count(), 9);
        QCOMPARE(list->item(0)->text(), QStringLiteral("K10"));
        QCOMPARE(list->item(8)->text(), QStringLiteral("K2"));
        e->refreshHistory();
        // Refreshing twice does not add duplicate entries.
        e->refreshHistory();
        QCOMPARE(list->count(), 9);
        // Index 1 is the second newest entry, K9, and brings back its criteria with the value I9.
        e->openHistory(1);
        QCOMPARE(e->criteria().name, QStringLiteral("K9"));
        QCOMPARE(e->whereText().params.first().value.toString(), QStringLiteral("I9"));
        e->askTitle = [](const QString&) { return std::optional<QString>(QStringLiteral("Najnowsze")); };
        // The new name is written to the history file as well as shown in the list.
        e->renameHistory(0);
        QCOMPARE(list->item(0)->text(), QStringLiteral("Najnowsze"));
        QCOMPARE(data::filter::History(historyFolder(), QStringLiteral("Osoby")).load().first().name,
                 QStringLiteral("Najnowsze"));
        m_msgs->queue(Msg::Yes);
        e->findChild<QAction*>(QStringLiteral("HistoriaWyczysc"))->trigger();
        QCOMPARE(list->count(), 0);
        QCOMPARE(m_msgs->texts(), QStringList{TFilterEditor::ClearHistoryQuestion});
        // Clearing removes only Osoby's history; the nine Rodziny files remain.
        QCOMPARE(data::filter::History(historyFolder(), QStringLiteral("Rodziny")).load().size(), 9);
    }

    void dateAndUserBounds()
    {
        // Gives the user combo at least one real user next to its first entry.
        run("INSERT INTO Uzytkownicy (Id, Login, Nazwa) VALUES (7, 'ania', 'Anna Nowak')");
        m_dane->commit(true);
        TFilterEx dialog;
        dialog.setUsers(TFilterEx::usersOf(*m_dane));
        TFilterEx::Bounds in;
        in.createdFrom = QDate(2024, 1, 1);
        in.modifiedTo = QDate(2024, 3, 1);
        dialog.setBounds(in);
        // The edits show the stored bounds shifted by one day: "from" Jan 1 shows Jan 2, and "to"
        // Mar 1 shows Feb 29, since 2024 is a leap year. bounds() gives back the stored dates
        // unchanged.
        QCOMPARE(dialog.dateEdit(0)->date(), QDate(2024, 1, 2));
        QCOMPARE(dialog.dateEdit(3)->date(), QDate(2024, 2, 29));
        TFilterEx::Bounds out = dialog.bounds();
        QCOMPARE(out.createdFrom, in.createdFrom);
        QCOMPARE(out.modifiedTo, in.modifiedTo);
        QVERIFY(!out.createdTo.isValid());
        // With no user chosen, createdBy is -1.
        QCOMPARE(out.createdBy, -1);
        dialog.dateEdit(1)->setDate(QDate(2024, 5, 10));
        dialog.findChild<QToolButton*>(QStringLiteral("WyczyscDataUtworzeniaOd"))->click();
        out = dialog.bounds();
        QVERIFY(!out.createdFrom.isValid());
        // The shift also works the other way: May 10 entered in the "created to" edit is stored as
        // May 11.
        QCOMPARE(out.createdTo, QDate(2024, 5, 11));
        auto* users = dialog.findChild<QComboBox*>(QStringLiteral("KtoZmodyfikowal"));
        QVERIFY(users->count() > 1);
        users->setCurrentIndex(1);
        // The chosen combo item's data becomes modifiedBy.
        QCOMPARE(dialog.bounds().modifiedBy, users->itemData(1).toInt());
    }
};

QTEST_MAIN(TestFilterEditor)
#include "tst_filtereditor.moc"
