/*
 * A modal dialog for choosing sort columns. It keeps captions in a source list and a destination
 * list, and the include and exclude buttons, double-clicks and the move-all buttons shift captions
 * between the two. sortGrid fills the source list with the grid's column titles and the
 * destination list with the initial choice. When the dialog is shown, showEvent removes from the
 * source any caption already chosen, so setAvailable and setChosen must run before exec. The
 * destination's order, read back by chosen(), is what sortGrid passes to the grid's applySort, and
 * after every change updateButtons enables each button pair only while its source list has items.
 */
#include "browse/tsortbydlg.h"

#include "ui_tsortbydlg.h"

#include "browse/browsegrid.h"

#include <algorithm>

namespace valdrin::browse {

namespace {

// Collects the texts of every row in display order; an empty list gives an empty result.
QStringList itemsOf(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

} // namespace

TSortByDlg::TSortByDlg(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::TSortByDlg)
{
    ui->setupUi(this);
    connect(ui->IncludeBtn, &QPushButton::clicked, this, &TSortByDlg::IncludeBtnClick);
    connect(ui->IncAllBtn, &QPushButton::clicked, this, &TSortByDlg::IncAllBtnClick);
    connect(ui->ExcludeBtn, &QPushButton::clicked, this, &TSortByDlg::ExcludeBtnClick);
    connect(ui->ExAllBtn, &QPushButton::clicked, this, &TSortByDlg::ExAllBtnClick);
    connect(ui->SrcList, &QListWidget::itemDoubleClicked, this, &TSortByDlg::IncludeBtnClick);
    connect(ui->DstList, &QListWidget::itemDoubleClicked, this, &TSortByDlg::ExcludeBtnClick);
    connect(ui->OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // Every button starts disabled because both lists are empty until setAvailable and setChosen
    // fill them.
    updateButtons();
}

TSortByDlg::~TSortByDlg()
{
    delete ui;
}

QStringList TSortByDlg::sortGrid(BrowseGrid* grid, QWidget* parent, const QStringList& initial)
{
    // A grid without columns has nothing to offer, so no dialog is shown and the result is empty,
    // as it is on cancel.
    if (grid->columnCount() == 0)
        return {};
    TSortByDlg dlg(parent);
    QStringList captions;
    for (const data::GridColumn& c : grid->columns())
        captions << c.title;
    dlg.setAvailable(captions);
    dlg.setChosen(initial);
    grid->applyTableFont();
    // Accepting with an empty chosen list counts as cancelling, so the grid's sort and its changed
    // flag are left as they were.
    if (dlg.exec() != QDialog::Accepted || dlg.chosen().isEmpty())
        return {};
    grid->applySort(dlg.chosen());
    // Marking the columns as changed lets the panel's saveLayoutIfChanged write the new sort into
    // the layout file.
    grid->setColumnsChanged(true);
    return dlg.chosen();
}

QListWidget* TSortByDlg::srcList() const
{
    return ui->SrcList;
}
QListWidget* TSortByDlg::dstList() const
{
    return ui->DstList;
}

void TSortByDlg::setAvailable(const QStringList& captions)
{
    ui->SrcList->clear();
    ui->SrcList->addItems(captions);
    // Selecting the first row gives the include button something to act on before the user clicks
    // anything.
    setItem(ui->SrcList, 0);
    updateButtons();
}

void TSortByDlg::setChosen(const QStringList& captions)
{
    ui->DstList->clear();
    ui->DstList->addItems(captions);
    setItem(ui->DstList, 0);
    updateButtons();
}

QStringList TSortByDlg::available() const
{
    return itemsOf(ui->SrcList);
}
QStringList TSortByDlg::chosen() const
{
    return itemsOf(ui->DstList);
}

void TSortByDlg::showEvent(QShowEvent* e)
{
    // Captions already chosen are not offered twice.
    const QStringList chosenNow = chosen();
    // The loop walks backwards so that taking an item out does not shift the indices still to be
    // visited. Example: with A, B, C available and B chosen, i runs 2, 1, 0, and only row 1 is
    // deleted.
    for (int i = ui->SrcList->count() - 1; i >= 0; --i)
        if (chosenNow.contains(ui->SrcList->item(i)->text()))
            delete ui->SrcList->takeItem(i);
    // Row 0 is reselected because the deleted rows may have held the selection.
    setItem(ui->SrcList, 0);
    updateButtons();
    QDialog::showEvent(e);
}

void TSortByDlg::IncludeBtnClick()
{
    moveSelected(ui->SrcList, ui->DstList);
}
void TSortByDlg::ExcludeBtnClick()
{
    moveSelected(ui->DstList, ui->SrcList);
}
void TSortByDlg::IncAllBtnClick()
{
    moveAll(ui->SrcList, ui->DstList);
}
void TSortByDlg::ExAllBtnClick()
{
    moveAll(ui->DstList, ui->SrcList);
}

void TSortByDlg::moveSelected(QListWidget* from, QListWidget* to)
{
    // Collects every selected row, or the current row when none is selected. Their texts are
    // appended to the end of the other list in their original order.
    QList<int> rows;
    for (int i = 0; i < from->count(); ++i)
        if (from->item(i)->isSelected())
            rows << i;
    if (rows.isEmpty() && from->currentRow() >= 0)
        rows << from->currentRow();
    if (rows.isEmpty())
        return;
    // The first moved row is remembered so the selection stays at the same height afterwards, and
    // setItem clamps it if the list got shorter. Example: moving rows 3 and 4 out of five rows
    // leaves three rows, so row 3 clamps to 2.
    const int first = rows.first();
    to->clearSelection();
    for (int r : std::as_const(rows))
        to->addItem(from->item(r)->text());
    // Rows are removed from the highest down so earlier indices stay valid; takeItem hands over
    // the item, which is why it is deleted here.
    for (auto it = rows.crbegin(); it != rows.crend(); ++it)
        delete from->takeItem(*it);
    setItem(from, first);
    updateButtons();
}

void TSortByDlg::moveAll(QListWidget* from, QListWidget* to)
{
    // Takes from the front until the list is empty, which moves the item objects themselves and
    // keeps their order.
    while (from->count() > 0)
        to->addItem(from->takeItem(0));
    to->clearSelection();
    updateButtons();
}

void TSortByDlg::setItem(QListWidget* list, int index)
{
    list->clearSelection();
    if (list->count() == 0)
        return;
    // An index past the end selects the last row instead. Example: with 2 rows left, index 3
    // becomes 1.
    const int i = std::min(index, list->count() - 1);
    list->setCurrentRow(i);
    list->item(i)->setSelected(true);
}

void TSortByDlg::updateButtons()
{
    const bool src = ui->SrcList->count() > 0;
    const bool dst = ui->DstList->count() > 0;
    ui->IncludeBtn->setEnabled(src);
    ui->IncAllBtn->setEnabled(src);
    ui->ExcludeBtn->setEnabled(dst);
    ui->ExAllBtn->setEnabled(dst);
}

} // namespace valdrin::browse
