/*
 * Shows a dataset in a table view through a DataSetModel and a GridColumnProxy, which lays each
 * column's title, font, alignment and colour from m_columns over the model's data and header.
 * m_columns is the grid's own list of columns, matched to model columns by field name without
 * regard to case. applyColumns pushes their order, visibility and width into the header, and
 * captureFromHeader pulls the user's moves and resizes back; m_applying keeps the two from feeding
 * each other. The grid's current cell and the dataset's current row follow each other in both
 * directions. Sorting sets the dataset's index field names, and the Id field finds the same record
 * again afterwards.
 */
#include "browse/browsegrid.h"

#include "settings/appsettings.h"
#include "dataset/dataset.h"
#include "dataset/datasetmodel.h"

#include <QHeaderView>
#include <QPainter>
#include <algorithm>

namespace valdrin::browse {

using data::DataSetModel;
using data::GridColumn;
using data::GridFont;

// ---------------------------------------------------------------------------------------------

GridColumnProxy::GridColumnProxy(BrowseGrid* grid)
    : QIdentityProxyModel(grid)
    , m_grid(grid)
{
}

QVariant GridColumnProxy::data(const QModelIndex& index, int role) const
{
    // Only these three roles are overlaid; every other role passes through from the model
    // unchanged.
    if (index.isValid() && (role == Qt::FontRole || role == Qt::TextAlignmentRole || role == Qt::BackgroundRole)) {
        const GridColumn* c = m_grid->columnOfSource(index.column());
        // A default GridFont means no font was set, so the view's own font stays.
        if (c && role == Qt::FontRole && c->font != GridFont{})
            return m_grid->fontOf(c->font);
        if (c && role == Qt::TextAlignmentRole && c->alignment)
            return QVariant::fromValue(c->alignment);
        if (c && role == Qt::BackgroundRole && c->color.isValid())
            return c->color;
    }
    return QIdentityProxyModel::data(index, role);
}

QVariant GridColumnProxy::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        const GridColumn* c = m_grid->columnOfSource(section);
        // When a column matches, the header always shows its title, even an empty one.
        if (c && role == Qt::DisplayRole)
            return c->title;
        // Unlike the cells, the title font is converted even when it is the default GridFont.
        if (c && role == Qt::FontRole)
            return m_grid->fontOf(c->titleFont);
        if (c && role == Qt::TextAlignmentRole && c->titleAlignment)
            return QVariant::fromValue(c->titleAlignment);
        if (c && role == Qt::BackgroundRole && c->titleColor.isValid())
            return c->titleColor;
    }
    return QIdentityProxyModel::headerData(section, orientation, role);
}

void GridColumnProxy::columnsChanged()
{
    // Refreshes the whole header and the three overlaid roles of every cell, so the view repaints
    // after m_columns changes without a model reset.
    const int n = columnCount();
    if (n > 0) {
        emit headerDataChanged(Qt::Horizontal, 0, n - 1);
        // With no rows, index(0, 0) would be invalid, so only the header is signalled.
        if (rowCount() > 0)
            emit dataChanged(index(0, 0), index(rowCount() - 1, n - 1),
                             {Qt::FontRole, Qt::TextAlignmentRole, Qt::BackgroundRole});
    }
}

// ---------------------------------------------------------------------------------------------

BrowseGrid::BrowseGrid(QWidget* parent)
    : QTableView(parent)
    , m_model(new DataSetModel(nullptr, this))
    , m_proxy(new GridColumnProxy(this))
{
    m_proxy->setSourceModel(m_model);
    setModel(m_proxy);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setWordWrap(false);
    setAlternatingRowColors(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows are a fixed height of the font's height plus 4 pixels.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    QHeaderView* h = horizontalHeader();
    h->setSectionsMovable(true);
    h->setSectionsClickable(true);
    h->setHighlightSections(false);
    h->setSortIndicatorShown(false);
    h->setStretchLastSection(false);
    h->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    // applyColumns moves and resizes sections itself; without the m_applying check those moves
    // would be captured back as user edits.
    connect(h, &QHeaderView::sectionMoved, this, [this] {
        if (!m_applying)
            captureFromHeader();
    });
    connect(h, &QHeaderView::sectionResized, this, [this] {
        if (!m_applying)
            captureFromHeader();
    });
    // The clicked section is a model column; it is turned into an index into m_columns, and a
    // section with no grid column emits nothing.
    connect(h, &QHeaderView::sectionClicked, this, [this](int section) {
        for (int i = 0; i < m_columns.size(); ++i)
            if (sourceOfColumn(i) == section) {
                emit titleClicked(i);
                return;
            }
    });
    connect(m_proxy, &QAbstractItemModel::modelReset, this, &BrowseGrid::onModelReset);
    connect(m_model, &DataSetModel::currentRowChanged, this, &BrowseGrid::followDataSetCursor);
    // Rows added by a packet or an append: keep the grid's current cell on the dataset's row.
    connect(m_proxy, &QAbstractItemModel::rowsInserted, this, &BrowseGrid::followDataSetCursor);
    // A removal can leave the grid's current row out of step with the dataset, so it is rechecked
    // too.
    connect(m_proxy, &QAbstractItemModel::rowsRemoved, this, &BrowseGrid::followDataSetCursor);
}

BrowseGrid::~BrowseGrid() = default;

void BrowseGrid::setDataSet(data::DataSet* dataSet)
{
    m_model->setDataSet(dataSet);
}

data::DataSet* BrowseGrid::dataSet() const
{
    return m_model->dataSet();
}

// ---- columns -----------------------------------------------------------------------------------

const GridColumn* BrowseGrid::columnOfSource(int sourceColumn) const
{
    const data::Field* f = m_model->fieldAt(sourceColumn);
    if (!f)
        return nullptr;
    // The first match wins, so a second column of the same field is never returned here.
    for (const GridColumn& c : m_columns)
        if (c.fieldName.compare(f->name(), Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

int BrowseGrid::sourceOfColumn(int index) const
{
    // -1 for an index outside m_columns; callers treat any negative result as a column with no
    // model column.
    if (index < 0 || index >= m_columns.size())
        return -1;
    return m_model->columnOf(m_columns.at(index).fieldName);
}

int BrowseGrid::columnOfField(const QString& fieldName) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns.at(i).fieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

GridColumn BrowseGrid::columnForField(const data::Field* field, const QString& title) const
{
    GridColumn c;
    c.fieldName = field->name();
    c.title = title;
    // Example: a display width of 10 characters at 7 pixels each gives 10 * 7 + 8 = 78; the result
    // never falls below 30.
    c.width = std::max(30, field->displayWidth() * fontMetrics().averageCharWidth() + 8);
    c.alignment = Qt::AlignLeft | Qt::AlignVCenter;
    return c;
}

void BrowseGrid::buildAutoColumns()
{
    data::DataSet* ds = dataSet();
    if (!ds) {
        m_columns.clear();
        return;
    }
    // The same fields again (a re-sort, a re-query): the columns keep their titles, widths and marks.
    QStringList fields;
    for (int i = 0; i < ds->fieldCount(); ++i)
        if (ds->field(i)->isVisible())
            fields << ds->field(i)->name().toUpper();
    QStringList current;
    for (const GridColumn& c : std::as_const(m_columns))
        current << c.fieldName.toUpper();
    // An empty list, a dataset with no visible fields, always rebuilds.
    if (!fields.isEmpty() && fields == current)
        return;
    m_columns.clear();
    const int charWidth = fontMetrics().averageCharWidth();
    for (int i = 0; i < ds->fieldCount(); ++i) {
        const data::Field* f = ds->field(i);
        if (!f->isVisible())
            continue;
        GridColumn c;
        c.fieldName = f->name();
        c.title = f->displayLabel();
        // Example at 7 pixels a character: a field "Id" of width 2 is raised to 4 characters, 4 *
        // 7 + 8 = 36; a width of 60 is cut to 40, giving 288.
        const int chars = std::clamp(std::max(f->displayWidth(), int(c.title.size())), 4, 40);
        c.width = chars * charWidth + 8;
        m_columns << c;
    }
}

void BrowseGrid::setColumns(const QList<GridColumn>& columns)
{
    m_columns = columns;
    // An empty list hands the columns back to the automatic build, which then runs again on each
    // model reset.
    m_persistent = !columns.isEmpty();
    if (!m_persistent)
        buildAutoColumns();
    applyColumns();
}

void BrowseGrid::addColumn(const GridColumn& column)
{
    m_persistent = true;
    m_columns << column;
    // Marks the layout as unsaved; only loadLayout and saveLayout clear it.
    m_changed = true;
    applyColumns();
}

void BrowseGrid::removeColumn(int index)
{
    if (index < 0 || index >= m_columns.size())
        return;
    m_persistent = true;
    m_columns.removeAt(index);
    m_changed = true;
    applyColumns();
}

void BrowseGrid::setColumnTitle(int index, const QString& title)
{
    if (index < 0 || index >= m_columns.size() || m_columns[index].title == title)
        return;
    m_columns[index].title = title;
    // Only the title changed, so refreshing the proxy is enough and the header is left as it
    // stands.
    m_proxy->columnsChanged();
}

int BrowseGrid::currentColumnIndex() const
{
    const QModelIndex cur = currentIndex();
    int section = cur.isValid() ? cur.column() : -1;
    // Falls back to the leftmost visible section; logicalIndex gives -1 when the header has no
    // sections.
    if (section < 0 || horizontalHeader()->isSectionHidden(section))
        section = horizontalHeader()->logicalIndex(0);
    for (int i = 0; i < m_columns.size(); ++i)
        if (sourceOfColumn(i) == section && m_columns.at(i).visible)
            return i;
    // Second pass: the first visible grid column that has a model column.
    for (int i = 0; i < m_columns.size(); ++i)
        if (sourceOfColumn(i) >= 0 && m_columns.at(i).visible)
            return i;
    return -1;
}

void BrowseGrid::applyColumns()
{
    // A counter rather than a flag, so a nested call stays guarded until the outermost one ends.
    ++m_applying;
    QHeaderView* h = horizontalHeader();
    const int sections = m_model->columnCount();
    // Marks the model columns already placed, so a second grid column of the same field is
    // skipped.
    std::vector<bool> used(size_t(std::max(sections, 0)), false);
    int visual = 0;
    for (int i = 0; i < m_columns.size(); ++i) {
        const int s = sourceOfColumn(i);
        if (s < 0 || used[size_t(s)])
            continue;
        used[size_t(s)] = true;
        const GridColumn& c = m_columns.at(i);
        // Puts the section in the next visual slot, so the header reads left to right in m_columns
        // order. Example with model columns A, B and grid columns B, A: B moves from slot 1 to
        // slot 0, and A is then already in slot 1.
        const int from = h->visualIndex(s);
        if (from != visual)
            h->moveSection(from, visual);
        ++visual;
        h->setSectionHidden(s, !c.visible);
        if (c.visible)
            h->resizeSection(s, std::max(c.width, 4));
    }
    // Model columns that no grid column names are hidden.
    for (int s = 0; s < sections; ++s)
        if (!used[size_t(s)])
            h->setSectionHidden(s, true);
    m_proxy->columnsChanged();
    --m_applying;
}

void BrowseGrid::captureFromHeader()
{
    QHeaderView* h = horizontalHeader();
    QList<QPair<int, GridColumn>> keyed;
    for (int i = 0; i < m_columns.size(); ++i) {
        GridColumn c = m_columns.at(i);
        const int s = sourceOfColumn(i);
        if (s >= 0 && !h->isSectionHidden(s))
            c.width = h->sectionSize(s);
        // Columns with no model column sort after every real section under 100000 + i, and the
        // stable sort keeps their order relative to each other.
        keyed << qMakePair(s >= 0 ? h->visualIndex(s) : 100000 + i, c);
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    m_columns.clear();
    for (const auto& k : keyed)
        m_columns << k.second;
    // After a user edit the layout is kept and no longer rebuilt from the dataset on a reset.
    m_persistent = true;
    m_changed = true;
    emit columnsEdited();
}

void BrowseGrid::onModelReset()
{
    // Kept columns survive a reset and are only re-applied to the new model columns.
    if (!m_persistent)
        buildAutoColumns();
    applyColumns();
    followDataSetCursor();
}

void BrowseGrid::followDataSetCursor()
{
    const int row = m_model->currentRow();
    // A dataset row the proxy does not yet show is left alone.
    if (row < 0 || row >= m_proxy->rowCount())
        return;
    const QModelIndex cur = currentIndex();
    // Already on the right row: the current column is not moved.
    if (cur.isValid() && cur.row() == row)
        return;
    int column = cur.isValid() ? cur.column() : -1;
    if (column < 0 || horizontalHeader()->isSectionHidden(column))
        column = horizontalHeader()->logicalIndex(0);
    if (column < 0)
        return;
    const QModelIndex idx = m_proxy->index(row, column);
    // NoUpdate moves only the current index and leaves the row selection as it was.
    selectionModel()->setCurrentIndex(idx, QItemSelectionModel::NoUpdate);
    scrollTo(idx);
}

void BrowseGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    // The check ends the loop with followDataSetCursor: the row change it signals comes back to a
    // grid already on that row.
    if (current.isValid() && current.row() != m_model->currentRow())
        m_model->setCurrentRow(current.row());
}

// ---- files and fonts -------------------------------------------------------------------------------

bool BrowseGrid::loadLayout(const QString& path)
{
    const auto columns = data::GridFile::read(path);
    // A file that cannot be read leaves the columns as they were.
    if (!columns)
        return false;
    setColumns(*columns);
    // A layout just loaded counts as saved.
    m_changed = false;
    return true;
}

bool BrowseGrid::saveLayout(const QString& path)
{
    // A failed write leaves m_changed as it was.
    if (path.isEmpty() || !data::GridFile::write(path, m_columns))
        return false;
    m_changed = false;
    return true;
}

QFont BrowseGrid::fontOf(const GridFont& g) const
{
    return data::GridFile::toFont(g, font());
}

void BrowseGrid::setColumnFonts(const QString& family, int pointSize)
{
    for (GridColumn& c : m_columns) {
        c.font.name = family;
        c.font.size = pointSize;
        // The title's bold mark is the sort marker, so it survives the font change.
        const bool bold = c.titleFont.bold;
        c.titleFont.name = family;
        c.titleFont.size = pointSize;
        c.titleFont.bold = bold;
    }
    QFont f = font();
    f.setFamily(family);
    // A size of 0 or less keeps the current size for the row height, though the columns still get
    // the value.
    if (pointSize > 0)
        f.setPointSize(pointSize);
    verticalHeader()->setDefaultSectionSize(QFontMetrics(f).height() + 4);
    m_proxy->columnsChanged();
}

void BrowseGrid::applyTableFont()
{
    const QFont f = data::AppSettings().tableFont();
    setColumnFonts(f.family(), f.pointSize());
}

// ---- sorting -----------------------------------------------------------------------------------

void BrowseGrid::setIndex(const QStringList& fields)
{
    data::DataSet* ds = dataSet();
    if (!ds || ds->fieldCount() == 0)
        return;
    QStringList known;
    for (const QString& f : fields)
        if (ds->findField(f) && ds->findField(f)->isDataField())
            known << f;
    ds->setIndexFieldNames(known.join(QLatin1Char(';')));
}

void BrowseGrid::sortByColumn(int index)
{
    if (index < 0 || index >= m_columns.size())
        return;
    // The current Id is taken before sorting so the same record is current afterwards; 0 means
    // there is nothing to find.
    const qint64 id = currentId();
    clearRowSelection();
    m_sortCaptions = QStringList{m_columns.at(index).title};
    for (GridColumn& c : m_columns)
        c.titleFont.bold = false;
    m_columns[index].titleFont.bold = true;
    setIndex({m_columns.at(index).fieldName});
    m_proxy->columnsChanged();
    if (id > 0)
        locateId(id);
}

void BrowseGrid::applySort(const QStringList& captions)
{
    const qint64 id = currentId();
    clearRowSelection();
    m_sortCaptions = captions;
    for (GridColumn& c : m_columns)
        c.titleFont.bold = false;
    QStringList fields;
    for (const QString& caption : captions) {
        for (GridColumn& c : m_columns) {
            // Matched by title, first column only; a caption with no column marks nothing and
            // sorts nothing, yet stays in m_sortCaptions.
            if (c.title == caption) {
                fields << c.fieldName;
                c.titleFont.bold = true;
                break;
            }
        }
    }
    setIndex(fields);
    m_proxy->columnsChanged();
    if (id > 0)
        locateId(id);
}

bool BrowseGrid::applyBoldSort()
{
    bool any = false;
    // A copy, because sortByColumn rewrites the bold marks. Each bold column sorts in turn, so
    // only the last one stays bold and becomes the one sort key.
    const QList<GridColumn> snapshot = m_columns;
    for (int i = 0; i < snapshot.size(); ++i)
        if (snapshot.at(i).titleFont.bold) {
            sortByColumn(i);
            any = true;
        }
    return any;
}

// ---- rows --------------------------------------------------------------------------------------

qint64 BrowseGrid::currentId() const
{
    data::DataSet* ds = dataSet();
    // A record being inserted gives 0, so no search is made after a sort.
    if (!ds || !ds->isActive() || ds->isEmpty() || ds->state() == data::DataSetState::Insert)
        return 0;
    const data::Field* f = ds->findField(QStringLiteral("Id"));
    // A dataset without an Id field gives 0.
    return f ? f->asInteger() : 0;
}

bool BrowseGrid::locateId(qint64 id)
{
    data::DataSet* ds = dataSet();
    if (!ds || !ds->isActive() || !ds->findField(QStringLiteral("Id")))
        return false;
    const bool found = ds->locate(QStringLiteral("Id"), id);
    // The grid follows the dataset's row whether or not the record was found.
    followDataSetCursor();
    return found;
}

QList<qint64> BrowseGrid::selectedIds() const
{
    QModelIndexList rows = selectionModel()->selectedRows();
    // Sorted by row, so the ids come from top to bottom rather than in the order the rows were
    // picked.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QList<qint64> ids;
    for (const QModelIndex& r : rows) {
        const QVariant v = m_proxy->data(r, DataSetModel::RecordIdRole);
        // Rows with no record id are skipped.
        if (v.isValid())
            ids << v.toLongLong();
    }
    return ids;
}

void BrowseGrid::selectAllRows()
{
    selectAll();
}

void BrowseGrid::clearRowSelection()
{
    if (selectionModel())
        selectionModel()->clearSelection();
}

void BrowseGrid::toggleCurrentRowSelection()
{
    const QModelIndex cur = currentIndex();
    if (cur.isValid())
        selectionModel()->select(cur, QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
}

void BrowseGrid::setWaitText(const QString& text)
{
    m_waitText = text;
    viewport()->update();
}

void BrowseGrid::paintEvent(QPaintEvent* e)
{
    QTableView::paintEvent(e);
    if (!m_waitText.isEmpty()) {
        QPainter p(viewport());
        // Drawn at a fixed place over the rows, after the table itself.
        p.drawText(40, 60, m_waitText);
    }
}

} // namespace valdrin::browse
