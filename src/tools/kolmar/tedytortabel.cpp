/*
 * Edits a list of grid columns in one window: the column list, property controls for the chosen
 * column and its title, and a preview grid below them. m_columns is the only model. showSelected
 * copies the chosen column into the controls, and applySelected copies the controls back, then
 * rebuilds the preview and shows the column again. m_busy keeps the two from running inside each
 * other, because setting a control can fire the signals that call applySelected. Columns are read
 * from and written to files through data::GridFile, and dragging a preview header reorders them.
 */
#include "tools/kolmar/tedytortabel.h"

#include "platform/messages.h"
#include "platform/savename.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <climits>

namespace valdrin::browse {

using data::GridColumn;
using data::GridFont;

// Shown in both font samples; showSample puts it back each time a column is shown.
const QString TEdytorTabel::SampleText = QStringLiteral("abc def 123 ąęł");

namespace {

constexpr int kPreviewRows = 4;
const QString kFilter = QStringLiteral("*.grid (*.grid);;*.* (*)");

// The alignment choices in list order: centre, left, right.
const QStringList kAlignments{QStringLiteral("taCenter"), QStringLiteral("taLeftJustify"),
                              QStringLiteral("taRightJustify")};

// Centre wins over right, and anything else lists as left, including an unset alignment of 0:
// AlignRight | AlignVCenter gives 2, and 0 gives 1.
int alignmentIndex(Qt::Alignment a)
{
    if (a & Qt::AlignHCenter)
        return 0;
    if (a & Qt::AlignRight)
        return 2;
    return 1; // left, and the field's own alignment, which is left for text
}

// The chosen alignment; the stored one when the choice still shows it (an unset alignment stays unset).
Qt::Alignment alignmentOf(int index, Qt::Alignment stored)
{
    // Example: a stored AlignRight | AlignBottom with index 2 is kept whole; with index 0 it
    // becomes AlignHCenter | AlignVCenter, so a new choice also resets the vertical part.
    if (alignmentIndex(stored) == index)
        return stored;
    switch (index) {
    case 0: return Qt::AlignHCenter | Qt::AlignVCenter;
    case 2: return Qt::AlignRight | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

QComboBox* alignmentBox(QWidget* parent, const QString& name)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->addItems(kAlignments);
    return box;
}

} // namespace

// ---------------------------------------------------------------------------------------------

ColourBox::ColourBox(QWidget* parent)
    : QToolButton(parent)
{
    setMinimumWidth(80);
    setColour({});
    connect(this, &QToolButton::clicked, this, [this] {
        // A chooseColour hook replaces the dialog when it is set. The dialog opens on white when
        // no colour is set, and cancelling it gives an invalid colour, so nothing changes and no
        // signal is sent.
        const std::optional<QColor> chosen = chooseColour ? chooseColour(m_colour) : [this]() -> std::optional<QColor> {
            const QColor c = QColorDialog::getColor(m_colour.isValid() ? m_colour : Qt::white, this);
            return c.isValid() ? std::optional<QColor>(c) : std::nullopt;
        }();
        if (!chosen)
            return;
        setColour(*chosen);
        // Only the user's choice emits colourChosen; setColour alone, as called from showSelected,
        // does not, so showing a column never writes it back.
        emit colourChosen();
    });
}

void ColourBox::setColour(const QColor& colour)
{
    m_colour = colour;
    QPixmap swatch(24, 12);
    // An unset colour shows the base colour crossed by a diagonal line, with the text "—".
    swatch.fill(colour.isValid() ? colour : palette().color(QPalette::Base));
    if (!colour.isValid()) {
        QPainter p(&swatch);
        p.drawLine(0, 11, 23, 0);
    }
    setIcon(QIcon(swatch));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setText(colour.isValid() ? colour.name() : QStringLiteral("—"));
}

// ---------------------------------------------------------------------------------------------

TEdytorTabel::TEdytorTabel(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TEdytorTabel"));
    setWindowTitle(QStringLiteral("EdytorTabel"));

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("ListaKolumn"));
    m_list->setMinimumWidth(180);

    // Column properties.
    m_alignment = alignmentBox(this, QStringLiteral("Alignment"));
    m_colour = new ColourBox(this);
    m_colour->setObjectName(QStringLiteral("Color"));
    m_fontSample = new QLabel(SampleText, this);
    m_fontSample->setObjectName(QStringLiteral("FontSample"));
    m_fontSample->setAutoFillBackground(true);
    m_fontSample->setFrameShape(QFrame::StyledPanel);
    m_fontButton = new QPushButton(QStringLiteral("..."), this);
    m_fontButton->setObjectName(QStringLiteral("FontButton"));
    m_fieldName = new QLineEdit(this);
    m_fieldName->setObjectName(QStringLiteral("FieldName"));
    m_visible = new QCheckBox(this);
    m_visible->setObjectName(QStringLiteral("Visible"));
    m_width = new QSpinBox(this);
    m_width->setObjectName(QStringLiteral("Width"));
    // The full int range lets any stored width show unchanged; the preview raises widths below 4
    // to 4.
    m_width->setRange(INT_MIN, INT_MAX);

    // Title properties.
    m_titleAlignment = alignmentBox(this, QStringLiteral("TitleAlignment"));
    m_titleColour = new ColourBox(this);
    m_titleColour->setObjectName(QStringLiteral("TitleColor"));
    m_titleFontSample = new QLabel(SampleText, this);
    m_titleFontSample->setObjectName(QStringLiteral("TitleFontSample"));
    m_titleFontSample->setAutoFillBackground(true);
    m_titleFontSample->setFrameShape(QFrame::StyledPanel);
    m_titleFontButton = new QPushButton(QStringLiteral("..."), this);
    m_titleFontButton->setObjectName(QStringLiteral("TitleFontButton"));
    m_caption = new QLineEdit(this);
    m_caption->setObjectName(QStringLiteral("Caption"));

    auto fontRow = [](QLabel* sample, QPushButton* button) {
        button->setFixedWidth(button->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 24);
        auto* row = new QHBoxLayout;
        row->addWidget(sample, 1);
        row->addWidget(button);
        return row;
    };
    auto* properties = new QFormLayout;
    properties->addRow(QStringLiteral("Alignment"), m_alignment);
    properties->addRow(QStringLiteral("Color"), m_colour);
    properties->addRow(QStringLiteral("Font"), fontRow(m_fontSample, m_fontButton));
    properties->addRow(QStringLiteral("Field name"), m_fieldName);
    properties->addRow(QStringLiteral("Visible"), m_visible);
    properties->addRow(QStringLiteral("Width"), m_width);
    auto* heading = new QLabel(QStringLiteral("Title"), this);
    QFont headingFont = heading->font();
    headingFont.setBold(true);
    headingFont.setUnderline(true);
    heading->setFont(headingFont);
    properties->addRow(heading);
    properties->addRow(QStringLiteral("Alignment"), m_titleAlignment);
    properties->addRow(QStringLiteral("Color"), m_titleColour);
    properties->addRow(QStringLiteral("Font"), fontRow(m_titleFontSample, m_titleFontButton));
    properties->addRow(QStringLiteral("Caption"), m_caption);

    auto* add = new QPushButton(QStringLiteral("Dodaj kolumnę"), this);
    add->setObjectName(QStringLiteral("DodajKolumne"));
    auto* remove = new QPushButton(QStringLiteral("Usuń kolummę"), this);
    remove->setObjectName(QStringLiteral("UsunKolumne"));
    auto* open = new QPushButton(QStringLiteral("Otwórz"), this);
    open->setObjectName(QStringLiteral("Otworz"));
    auto* save = new QPushButton(QStringLiteral("Zapisz"), this);
    save->setObjectName(QStringLiteral("Zapisz"));
    for (QPushButton* b : {open, save}) {
        QFont f = b->font();
        f.setBold(true);
        b->setFont(f);
    }
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {add, remove, open, save})
        buttons->addWidget(b);
    buttons->addStretch();

    m_grid = new QTableWidget(kPreviewRows, 0, this);
    m_grid->setObjectName(QStringLiteral("Siatka"));
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionMode(QAbstractItemView::NoSelection);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setSectionsMovable(true);
    m_grid->setMinimumHeight(140);
    m_grid->installEventFilter(this);

    auto* top = new QHBoxLayout;
    top->addWidget(m_list);
    top->addLayout(properties, 1);
    top->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_grid);

    // Changing the row only shows the new column; edits reach the column through the focus-out
    // filter and the signals below.
    connect(m_list, &QListWidget::currentRowChanged, this, [this] { showSelected(); });
    // Every property control applies when it loses the focus; these also apply at once.
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_alignment, m_fieldName, m_width, m_titleAlignment, m_caption, m_visible})
        w->installEventFilter(this);
    // The alignment box and the field name have no signal here, so they apply only when they lose
    // the focus.
    connect(m_visible, &QCheckBox::clicked, this, &TEdytorTabel::applySelected);
    connect(m_width, &QSpinBox::valueChanged, this, &TEdytorTabel::applySelected);
    connect(m_titleAlignment, &QComboBox::activated, this, &TEdytorTabel::applySelected);
    connect(m_caption, &QLineEdit::textEdited, this, &TEdytorTabel::applySelected);
    connect(m_colour, &ColourBox::colourChosen, this, &TEdytorTabel::applySelected);
    connect(m_titleColour, &ColourBox::colourChosen, this, &TEdytorTabel::applySelected);
    connect(m_fontButton, &QPushButton::clicked, this, [this] { pickFont(m_fontSample, m_sampleFont); });
    connect(m_titleFontButton, &QPushButton::clicked, this, [this] { pickFont(m_titleFontSample, m_titleSampleFont); });
    connect(add, &QPushButton::clicked, this, &TEdytorTabel::DodajKolumneClick);
    connect(remove, &QPushButton::clicked, this, &TEdytorTabel::UsunKolumneClick);
    connect(open, &QPushButton::clicked, this, &TEdytorTabel::OtworzClick);
    connect(save, &QPushButton::clicked, this, &TEdytorTabel::ZapiszClick);
    // A click in the preview selects that column's line without the list's signal, then shows the
    // column.
    connect(m_grid, &QTableWidget::cellClicked, this, [this](int, int column) {
        selectLine(column);
        showSelected();
    });
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionMoved, this, &TEdytorTabel::onSectionMoved,
            Qt::QueuedConnection); // the header finishes its drag first

    buildPreview();
    showSelected();
}

int TEdytorTabel::selectedColumn() const
{
    const int row = m_list->currentRow();
    // Returns -1 when no line is current or when the current line has no column.
    return row >= 0 && row < m_columns.size() ? row : -1;
}

void TEdytorTabel::setColumns(const QList<GridColumn>& columns)
{
    m_columns = columns;
    buildPreview();
    rebuildList();
}

bool TEdytorTabel::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut) {
        // Leaving the preview rebuilds the list at its current line, which also shows that column;
        // any other watched control applies its value when it loses the focus.
        if (watched == m_grid)
            rebuildList(m_list->currentRow()); // leaving the preview
        else
            applySelected();
    }
    return QWidget::eventFilter(watched, event);
}

void TEdytorTabel::selectLine(int row)
{
    // Signals are blocked so that currentRowChanged does not show the column; callers show it
    // themselves when they need to.
    const QSignalBlocker block(m_list);
    m_list->setCurrentRow(row);
}

void TEdytorTabel::rebuildList(int select)
{
    {
        // The blocker keeps clear and addItem from showing columns one by one. The clamp turns a
        // row past the end into the last line (7 with 3 columns becomes 2) and a negative row into
        // 0. An empty list gets no current line.
        const QSignalBlocker block(m_list);
        m_list->clear();
        for (int i = 0; i < m_columns.size(); ++i)
            m_list->addItem(QStringLiteral("%1: %2").arg(i).arg(m_columns.at(i).title));
        if (!m_columns.isEmpty())
            m_list->setCurrentRow(std::clamp(select, 0, int(m_columns.size()) - 1));
    }
    showSelected();
}

QFont TEdytorTabel::fontOf(const GridFont& f) const
{
    // The grid's font is passed to GridFile::toFont together with the stored font, so the samples
    // and the preview use the same conversion.
    return data::GridFile::toFont(f, m_grid->font());
}

void TEdytorTabel::showSample(QLabel* sample, const QFont& qfont, const QColor& colour)
{
    sample->setText(SampleText);
    sample->setFont(qfont);
    QPalette pal = sample->palette();
    // An unset colour shows the parent's base colour, in the same way as the swatch of ColourBox.
    pal.setColor(QPalette::Window, colour.isValid() ? colour : sample->parentWidget()->palette().color(QPalette::Base));
    sample->setPalette(pal);
}

void TEdytorTabel::showSelected()
{
    const int row = selectedColumn();
    // m_busy stops the control signals fired below, such as the width's valueChanged, from calling
    // applySelected while the controls still hold a mix of two columns.
    if (m_busy || row < 0)
        return;
    m_busy = true;
    const GridColumn& c = m_columns.at(row);
    m_alignment->setCurrentIndex(alignmentIndex(c.alignment));
    m_titleAlignment->setCurrentIndex(alignmentIndex(c.titleAlignment));
    m_colour->setColour(c.color);
    m_titleColour->setColour(c.titleColor);
    // pickFont changes these members, and applySelected copies them into the column.
    m_sampleFont = c.font;
    m_titleSampleFont = c.titleFont;
    showSample(m_fontSample, fontOf(c.font), c.color);
    showSample(m_titleFontSample, fontOf(c.titleFont), c.titleColor);
    m_fieldName->setText(c.fieldName);
    m_caption->setText(c.title);
    m_visible->setChecked(c.visible);
    m_width->setValue(c.width);
    m_busy = false;
}

void TEdytorTabel::applySelected()
{
    const int row = selectedColumn();
    if (m_busy || row < 0)
        return;
    m_busy = true;
    GridColumn& c = m_columns[row];
    c.alignment = alignmentOf(m_alignment->currentIndex(), c.alignment);
    c.color = m_colour->colour();
    // The field name is trimmed but the caption is kept as typed; showSelected below puts the
    // trimmed name back in its box.
    c.fieldName = m_fieldName->text().trimmed();
    c.font = m_sampleFont;
    c.visible = m_visible->isChecked();
    c.width = m_width->value();
    c.titleAlignment = alignmentOf(m_titleAlignment->currentIndex(), c.titleAlignment);
    c.titleColor = m_titleColour->colour();
    c.title = m_caption->text();
    c.titleFont = m_titleSampleFont;
    if (QListWidgetItem* item = m_list->item(row))
        item->setText(QStringLiteral("%1: %2").arg(row).arg(c.title));
    // m_busy is cleared first, or showSelected would return without refreshing; the caption's
    // textEdited still rebuilds the whole preview on every keystroke.
    m_busy = false;
    buildPreview();
    showSelected();
}

void TEdytorTabel::pickFont(QLabel* sample, GridFont& font)
{
    // The choice starts from the sample's font, which is the one last shown or chosen.
    const QFont start = sample->font();
    std::optional<QFont> chosen;
    if (chooseFont) {
        chosen = chooseFont(start);
    } else {
        bool ok = false;
        const QFont f = QFontDialog::getFont(&ok, start, this);
        if (ok)
            chosen = f;
    }
    if (!chosen)
        return;
    // font is m_sampleFont or m_titleSampleFont, which applySelected then copies into the chosen
    // column; cancelling changes nothing.
    font = data::GridFile::fromFont(*chosen);
    sample->setFont(*chosen);
    applySelected();
}

void TEdytorTabel::buildPreview()
{
    QHeaderView* h = m_grid->horizontalHeader();
    // Header signals are blocked so that emptying and refilling the columns cannot reach
    // onSectionMoved.
    const QSignalBlocker block(h);
    m_grid->setColumnCount(0); // also brings the sections back to their logical order
    m_grid->setColumnCount(int(m_columns.size()));
    for (int i = 0; i < m_columns.size(); ++i) {
        const GridColumn& c = m_columns.at(i);
        auto* title = new QTableWidgetItem(c.title);
        title->setFont(fontOf(c.titleFont));
        // An alignment of 0 and invalid colours are left out, so the item keeps the table's
        // defaults.
        if (c.titleAlignment)
            title->setTextAlignment(c.titleAlignment);
        if (c.titleColor.isValid())
            title->setBackground(c.titleColor);
        m_grid->setHorizontalHeaderItem(i, title);
        for (int r = 0; r < kPreviewRows; ++r) {
            auto* cell = new QTableWidgetItem;
            cell->setFont(fontOf(c.font));
            if (c.color.isValid())
                cell->setBackground(c.color);
            m_grid->setItem(r, i, cell);
        }
        // Widths below 4, zero and negative ones included, show as 4; the column keeps its stored
        // width.
        m_grid->setColumnWidth(i, std::max(c.width, 4));
        m_grid->setColumnHidden(i, !c.visible);
    }
}

void TEdytorTabel::onSectionMoved(int, int, int newVisual)
{
    // The preview is rebuilt after every move, so its sections start in column order: the new
    // visual order is the new column order.
    QHeaderView* h = m_grid->horizontalHeader();
    QList<GridColumn> ordered;
    for (int visual = 0; visual < h->count(); ++visual) {
        const int logical = h->logicalIndex(visual);
        if (logical >= 0 && logical < m_columns.size())
            ordered << m_columns.at(logical);
    }
    // If any section has no column, the move is ignored.
    if (ordered.size() != m_columns.size())
        return;
    m_columns = ordered;
    buildPreview();
    rebuildList(newVisual);
}

void TEdytorTabel::DodajKolumneClick()
{
    // The last column is shown first so the controls hold its properties, and the new column takes
    // them all except the field name and caption, which are cleared. With no columns, last is -1
    // and the controls keep what they show.
    const int last = int(m_columns.size()) - 1;
    if (last >= 0) {
        selectLine(last);
        showSelected();
    }
    m_columns.append(GridColumn{});
    {
        const QSignalBlocker block(m_list);
        // A blank line is added and made current without signals, so selectedColumn finds the new
        // column when applySelected runs.
        m_list->addItem(QString());
        m_list->setCurrentRow(last + 1);
    }
    m_fieldName->clear();
    m_caption->clear();
    applySelected();
    rebuildList(last + 1);
}

void TEdytorTabel::UsunKolumneClick()
{
    const int row = selectedColumn();
    if (row < 0)
        return;
    const QString line = m_list->item(row)->text();
    // Only Yes removes the column; No and Cancel both keep it.
    if (Msg::ask(QStringLiteral("Czy usunąć kolumnę ") + line, Msg::Yes | Msg::No | Msg::Cancel) != Msg::Yes)
        return;
    m_columns.removeAt(row);
    buildPreview();
    rebuildList();
}

void TEdytorTabel::OtworzClick()
{
    // A chooseOpenFile hook replaces the dialog when it is set; an empty name means the choice was
    // cancelled.
    const QString file = chooseOpenFile ? chooseOpenFile(QDir::currentPath())
                                        : QFileDialog::getOpenFileName(this, QString(), QDir::currentPath(), kFilter);
    if (file.isEmpty())
        return;
    // The name is kept even if reading fails, and becomes the starting point of the save dialog.
    m_lastFile = file;
    // A file named grid_do.kol, in any letter case, is previewed on the button colour and any
    // other file on white; the colour is set before reading, so a failed read still changes it.
    const bool buttonFace = QFileInfo(file).fileName().compare(QLatin1String("grid_do.kol"), Qt::CaseInsensitive) == 0;
    QPalette pal = m_grid->palette();
    pal.setColor(QPalette::Base, buttonFace ? palette().color(QPalette::Button) : QColor(Qt::white));
    m_grid->setPalette(pal);
    QString error;
    const auto columns = data::GridFile::read(file, &error);
    // On a read error the current columns stay as they are.
    if (!columns) {
        Msg::error(error);
        return;
    }
    setColumns(*columns);
}

void TEdytorTabel::ZapiszClick()
{
    // The save dialog starts at the last opened file or, without one, at the current folder; the
    // chosen name then passes through withDefaultSuffix with ".grid".
    const QString file = withDefaultSuffix(
        chooseSaveFile ? chooseSaveFile(QDir::currentPath(), m_lastFile)
                       : QFileDialog::getSaveFileName(this, QString(),
                                                      m_lastFile.isEmpty() ? QDir::currentPath() : m_lastFile, kFilter),
        QStringLiteral(".grid"));
    if (file.isEmpty())
        return;
    applySelected(); // what is typed in the focused box belongs to the column
    QString error;
    // A write failure only shows the error; the columns in memory stay unchanged.
    if (!data::GridFile::write(file, m_columns, &error))
        Msg::error(error);
}

} // namespace valdrin::browse
