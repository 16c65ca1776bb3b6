/*
 * Drives the column layout editor TEdytorTabel as a user would and checks its column list, preview
 * grid and field editors against layout files written with GridFile. init builds a fresh, shown
 * window for each test. Dialogs are replaced by setting the chooseOpenFile, chooseSaveFile,
 * chooseFont and chooseColour lambdas before a button is clicked, and message boxes are answered
 * by a ScriptedMessages object. saveAs reads back what the editor wrote, so tests compare saved
 * columns with sampleColumns plus the edits they expect. All layout files share one temporary
 * directory that lives as long as the test object.
 */
#include "tools/kolmar/tedytortabel.h"
#include "dataset/gridfile.h"
#include "platform/messages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace valdrin;
using namespace valdrin::browse;
using data::GridColumn;
using data::GridFont;

namespace {

// Three columns as the program writes them: one with the grid's own alignment and fonts.
QList<GridColumn> sampleColumns()
{
    GridColumn id;
    id.fieldName = QStringLiteral("Id");
    id.title = QStringLiteral("Nr ID");
    id.width = 50;
    GridColumn name;
    name.fieldName = QStringLiteral("Imie");
    name.title = QStringLiteral("Imię");
    name.width = 90;
    name.alignment = Qt::AlignRight | Qt::AlignVCenter;
    // GridFont takes the family and size followed by four flags; the tests expect the first flag
    // to show as bold and the second as italic.
    name.font = GridFont{QStringLiteral("DejaVu Sans"), 9, false, true, false, false};
    name.titleFont = GridFont{QStringLiteral("DejaVu Sans"), 9, true, false, false, false};
    name.color = QColor(0xFF, 0xFF, 0xE0);
    GridColumn surname;
    surname.fieldName = QStringLiteral("Nazwisko");
    surname.title = QStringLiteral("Nazwisko");
    // A hidden third column: the preview must hide it, and a new column copies its look.
    surname.visible = false;
    return {id, name, surname};
}

// Returns the editor's list lines, which read "index: caption", e.g. "1: Imię".
QStringList lines(const TEdytorTabel& w)
{
    QStringList out;
    for (int i = 0; i < w.ListaKolumn()->count(); ++i)
        out << w.ListaKolumn()->item(i)->text();
    return out;
}

} // namespace

class TestTableEditor : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Held by pointer so cleanup can destroy the window and init can build a new one for every
    // test.
    std::unique_ptr<TEdytorTabel> w;
    // Each name the editor proposes to the save dialog, in call order; init clears it.
    QStringList m_proposed;

    // Writes the sample columns only if the file is absent, so Osoby.grid is written once and
    // later tests reuse it.
    QString layoutFile(const QString& name = QStringLiteral("Osoby.grid"))
    {
        const QString path = m_dir.filePath(name);
        if (!QFileInfo::exists(path))
            data::GridFile::write(path, sampleColumns());
        return path;
    }
    // The open dialog returns path whatever it is offered; path is captured by value so the lambda
    // stays valid after this returns.
    void openFile(const QString& path)
    {
        w->chooseOpenFile = [path](const QString&) { return path; };
        w->findChild<QPushButton*>(QStringLiteral("Otworz"))->click();
    }
    // Returns GridFile::read of the chosen path, so the result is empty when the editor wrote
    // nothing there or wrote something unreadable.
    std::optional<QList<GridColumn>> saveAs(const QString& name)
    {
        const QString path = m_dir.filePath(name);
        w->chooseSaveFile = [this, path](const QString&, const QString& proposed) {
            m_proposed << proposed;
            return path;
        };
        w->findChild<QPushButton*>(QStringLiteral("Zapisz"))->click();
        return data::GridFile::read(path);
    }

private slots:
    void init()
    {
        m_proposed.clear();
        w = std::make_unique<TEdytorTabel>();
        w->show();
        // Waiting for exposure lets mouse clicks on the preview land on a laid-out viewport.
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    }
    void cleanup() { w.reset(); }

    void opensAndShowsTheColumns()
    {
        openFile(layoutFile());
        QCOMPARE(lines(*w), (QStringList{"0: Nr ID", "1: Imię", "2: Nazwisko"}));
        QCOMPARE(w->selectedColumn(), 0);
        QTableWidget* g = w->Siatka();
        QCOMPARE(g->columnCount(), 3);
        QCOMPARE(g->horizontalHeaderItem(1)->text(), QStringLiteral("Imię"));
        QCOMPARE(g->columnWidth(1), 90);
        QVERIFY(g->isColumnHidden(2));
        QCOMPARE(g->item(0, 1)->background().color(), QColor(0xFF, 0xFF, 0xE0));
        // An ordinary layout keeps a white grid; a layout opened as GRID_DO.KOL does not.
        QCOMPARE(g->palette().color(QPalette::Base), QColor(Qt::white));
        // A click on a cell of the preview shows that column.
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(g->model()->index(0, 1)).center());
        QCOMPARE(w->selectedColumn(), 1);
        QCOMPARE(w->FieldName()->text(), QStringLiteral("Imie"));
        // The alignment combo names AlignRight | AlignVCenter as taRightJustify.
        QCOMPARE(w->Alignment()->currentText(), QStringLiteral("taRightJustify"));
        QCOMPARE(w->Width()->value(), 90);
        QCOMPARE(w->FontSample()->text(), TEdytorTabel::SampleText);
        QVERIFY(w->FontSample()->font().italic());
        QVERIFY(w->TitleFontSample()->font().bold());
        QCOMPARE(w->Color()->colour(), QColor(0xFF, 0xFF, 0xE0));
        QCOMPARE(w->Caption()->text(), QStringLiteral("Imię"));
    }

    // Looking at every column and saving changes nothing; an edited column keeps exactly its edits.
    void editsOneColumnAndKeepsTheOthers()
    {
        const QString path = layoutFile();
        openFile(path);
        // Selecting each column loads it into the editors; saving afterwards proves that loading
        // writes nothing back.
        for (int row : {2, 0, 1})
            w->ListaKolumn()->setCurrentRow(row);
        const auto same = saveAs(QStringLiteral("same.grid"));
        QVERIFY(same);
        QVERIFY(*same == sampleColumns());
        // The save dialog is offered the path of the file that was opened.
        QCOMPARE(m_proposed, QStringList{path});

        w->ListaKolumn()->setCurrentRow(0);
        w->Width()->setValue(75);
        w->Caption()->selectAll();
        QTest::keyClicks(w->Caption(), QStringLiteral("Lp."));
        w->TitleAlignment()->setCurrentIndex(0);
        // setCurrentIndex does not emit activated, so the signal is emitted by hand to run the
        // editor's handler; the expected result shows index 0 means centred.
        emit w->TitleAlignment()->activated(0);
        w->Color()->chooseColour = [](const QColor&) { return std::optional<QColor>(QColor(0x10, 0x20, 0x30)); };
        w->Color()->click();
        // chooseFont starts from the current font; only the title font button is clicked, so only
        // titleFont changes.
        w->chooseFont = [](const QFont& start) {
            QFont f = start;
            f.setFamily(QStringLiteral("DejaVu Serif"));
            f.setPointSize(11);
            f.setBold(true);
            return std::optional<QFont>(f);
        };
        w->TitleFontButton()->click();
        // Visible toggles the flag; the first sample column was visible, so it becomes hidden.
        w->Visible()->click();
        // The list line follows the caption as it is typed.
        QCOMPARE(lines(*w).first(), QStringLiteral("0: Lp."));
        const auto edited = saveAs(QStringLiteral("edited.grid"));
        QVERIFY(edited);
        QList<GridColumn> expected = sampleColumns();
        expected[0].width = 75;
        expected[0].title = QStringLiteral("Lp.");
        expected[0].titleAlignment = Qt::AlignHCenter | Qt::AlignVCenter;
        expected[0].color = QColor(0x10, 0x20, 0x30);
        expected[0].titleFont = GridFont{QStringLiteral("DejaVu Serif"), 11, true, false, false, false};
        expected[0].visible = false;
        QCOMPARE(edited->size(), 3);
        for (int i = 0; i < 3; ++i)
            QVERIFY2(edited->at(i) == expected.at(i), qPrintable(QString::number(i)));
    }

    // A new column copies the last one, without its field and caption.
    void addedColumnTakesTheLastOnesLook()
    {
        openFile(layoutFile());
        w->ListaKolumn()->setCurrentRow(0);
        // Row 0 is selected, yet the new column goes to the end and copies the last column, not
        // the selected one.
        w->findChild<QPushButton*>(QStringLiteral("DodajKolumne"))->click();
        QCOMPARE(lines(*w), (QStringList{"0: Nr ID", "1: Imię", "2: Nazwisko", "3: "}));
        QCOMPARE(w->selectedColumn(), 3);
        GridColumn expected = sampleColumns().at(2);
        expected.fieldName.clear();
        expected.title.clear();
        QVERIFY(w->columns().at(3) == expected);
        // Saved without a field, it opens again.
        QVERIFY(saveAs(QStringLiteral("added.grid")));
        openFile(m_dir.filePath(QStringLiteral("added.grid")));
        QCOMPARE(w->columns().size(), 4);
    }

    void removeAsksFirst_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("after");
        // Only Yes removes the column; No and Cancel both leave all three.
        QTest::newRow("yes") << int(Msg::Yes) << QStringList{"0: Nr ID", "1: Nazwisko"};
        QTest::newRow("no") << int(Msg::No) << QStringList{"0: Nr ID", "1: Imię", "2: Nazwisko"};
        QTest::newRow("cancel") << int(Msg::Cancel) << QStringList{"0: Nr ID", "1: Imię", "2: Nazwisko"};
    }
    void removeAsksFirst()
    {
        QFETCH(int, answer);
        QFETCH(QStringList, after);
        openFile(layoutFile());
        w->ListaKolumn()->setCurrentRow(1);
        ScriptedMessages msgs;
        msgs.queue(Msg::Button(answer));
        w->findChild<QPushButton*>(QStringLiteral("UsunKolumne"))->click();
        // The question names the column by its list line.
        QCOMPARE(msgs.texts(), QStringList{QStringLiteral("Czy usunąć kolumnę 1: Imię")});
        QCOMPARE(msgs.shown().first().buttons, Msg::Yes | Msg::No | Msg::Cancel);
        QCOMPARE(lines(*w), after);
        // The preview grid loses the column together with the list.
        QCOMPARE(w->Siatka()->columnCount(), after.size());
    }

    void removingTheOnlyColumnLeavesNothingSelected()
    {
        // Columns set directly, with no file opened.
        w->setColumns({sampleColumns().first()});
        ScriptedMessages msgs;
        // Any question gets Yes.
        msgs.setDefaultAnswer(Msg::Yes);
        w->findChild<QPushButton*>(QStringLiteral("UsunKolumne"))->click();
        QCOMPARE(w->ListaKolumn()->count(), 0);
        QCOMPARE(w->selectedColumn(), -1);
        QCOMPARE(w->Siatka()->columnCount(), 0);
        // With nothing selected, a second click must not ask again, so the count stays at one.
        w->findChild<QPushButton*>(QStringLiteral("UsunKolumne"))->click(); // nothing selected: nothing asked
        QCOMPARE(msgs.shown().size(), 1);
    }

    void draggedColumnHeadsTheList()
    {
        openFile(layoutFile());
        QHeaderView* h = w->Siatka()->horizontalHeader();
        // Moves visual section 1 to position 0; QTRY_COMPARE retries until the list has been
        // rebuilt.
        h->moveSection(1, 0);
        QTRY_COMPARE(lines(*w), (QStringList{"0: Imię", "1: Nr ID", "2: Nazwisko"}));
        QCOMPARE(w->selectedColumn(), 0);
        QCOMPARE(w->FieldName()->text(), QStringLiteral("Imie"));
        QCOMPARE(w->Siatka()->horizontalHeaderItem(0)->text(), QStringLiteral("Imię"));
        // The preview is rebuilt in the new column order, so visual and logical positions agree
        // again.
        QCOMPARE(h->logicalIndex(0), 0); // the preview starts again in column order
        const auto saved = saveAs(QStringLiteral("moved.grid"));
        QVERIFY(saved);
        QCOMPARE(saved->first().fieldName, QStringLiteral("Imie"));
    }

    void savingWithoutOpeningProposesNoName()
    {
        w->setColumns(sampleColumns());
        QVERIFY(saveAs(QStringLiteral("new.grid")));
        // Without an opened file, the proposed name is an empty string.
        QCOMPARE(m_proposed, QStringList{QString()});
    }

    // A name typed without an extension is saved as a layout the Open dialog lists.
    void savedWithoutExtensionGetsIt()
    {
        w->setColumns(sampleColumns());
        saveAs(QStringLiteral("bez rozszerzenia"));
        // The editor appends .grid, so no file is written under the bare name.
        QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("bez rozszerzenia"))));
        const auto saved = data::GridFile::read(m_dir.filePath(QStringLiteral("bez rozszerzenia.grid")));
        QVERIFY(saved);
        QCOMPARE(saved->size(), sampleColumns().size());
        // A typed extension stays.
        QVERIFY(saveAs(QStringLiteral("moj.uklad")));
    }

    void fileThatCannotBeReadKeepsTheColumns_data()
    {
        // An empty value means the file is only removed, so it does not exist.
        QTest::addColumn<QByteArray>("contents"); // empty: the file does not exist
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("not a layout") << QByteArray("Nazwisko=120");
    }
    void fileThatCannotBeReadKeepsTheColumns()
    {
        QFETCH(QByteArray, contents);
        // A good layout is opened first; the failed open must leave its columns in place.
        openFile(layoutFile());
        const QString path = m_dir.filePath(QStringLiteral("broken.grid"));
        // Removes anything a previous data row left behind.
        QFile::remove(path);
        if (!contents.isEmpty()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(contents);
        }
        ScriptedMessages msgs;
        openFile(path);
        QCOMPARE(msgs.shown().size(), 1);
        QCOMPARE(msgs.shown().first().kind, Msg::Kind::Error);
        QVERIFY(!msgs.shown().first().text.isEmpty());
        // One error message with text, and the columns loaded earlier are unchanged.
        QVERIFY(w->columns() == sampleColumns());

        // Nor does a file that cannot be written lose anything.
        msgs.clear();
        // The folder does not exist, so nothing is written, saveAs returns empty and one message
        // is shown.
        QVERIFY(!saveAs(QStringLiteral("no-such-folder/x.grid")));
        QCOMPARE(msgs.shown().size(), 1);
        QVERIFY(w->columns() == sampleColumns());
    }

    void layoutForTheDefaultsFileHasButtonFaceBackground()
    {
        openFile(layoutFile(QStringLiteral("GRID_DO.KOL")));
        // Under this file name, the preview's Base colour becomes the window's Button colour.
        QCOMPARE(w->Siatka()->palette().color(QPalette::Base), w->palette().color(QPalette::Button));
        QCOMPARE(w->columns().size(), 3);
    }
};

QTEST_MAIN(TestTableEditor)
#include "tst_tableeditor.moc"
