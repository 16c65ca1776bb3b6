/*
 * Shows a dataset's records as a read-only table. A Model reads each cell straight from the
 * dataset by row number and column layout, and a Delegate draws cells whose column has an HTML
 * template as rich text. The grid keeps the model in step with the dataset: it resets the model on
 * reset, state, insert and remove signals, repaints one row on a row change, and moves its current
 * row and the dataset cursor together in both directions. Grid rows are zero-based and the
 * dataset's record numbers are one-based. Column widths and hidden flags live in the model's
 * column list and go to the header through applyWidths. The whole layout can be saved to and read
 * from an INI section.
 */
#include "controls/tdbadvgrid.h"

#include "dataset/dataset.h"
#include "platform/inifile.h"

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QTextDocument>

namespace valdrin::controls {

// Copies the text between tags unchanged and replaces each "<#NAME>" tag with the escaped value
// for NAME; last marks where the previous match ended. Example: "<B><#A></B>" with A giving "x<y"
// yields "<B>x&lt;y</B>". A tag whose name has characters other than letters, digits, '_' and '$'
// does not match and stays in the output as written.
QString fillHtmlTemplate(const QString& html, const std::function<QString(const QString&)>& value)
{
    static const QRegularExpression tag(QStringLiteral("<#([A-Za-z0-9_$]+)>"));
    QString out;
    qsizetype last = 0;
    auto it = tag.globalMatch(html);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += html.mid(last, m.capturedStart() - last);
        out += value(m.captured(1)).toHtmlEscaped();
        last = m.capturedEnd();
    }
    // Appends the tail after the last tag, or the whole template when no tag matched.
    out += html.mid(last);
    return out;
}

// ---- model -----------------------------------------------------------------------------------

class TDBAdvGrid::Model : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Guarded pointer: it becomes null when the dataset is destroyed, which is why every accessor
    // checks it before use.
    QPointer<data::DataSet> ds;
    QList<DetailColumn> columns;
    RowColour colour;
    RowBold bold;
    CellBold cellBold;
    // Connections to the current dataset, replaced by setDataSet and dropped in the grid's
    // destructor.
    QList<QMetaObject::Connection> connections;

    int rowCount(const QModelIndex& parent = {}) const override
    {
        // A flat table: child indexes have no rows, and an absent or inactive dataset shows none.
        return parent.isValid() || !ds || !ds->isActive() ? 0 : ds->recordCount();
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(columns.size());
    }

    QString fieldText(int row, const QString& name) const
    {
        // A field name the dataset doesn't know gives an empty cell rather than an error.
        const int f = ds->fieldIndex(name);
        if (f < 0)
            return {};
        return ds->displayTextAt(row, f).trimmed();
    }

    bool isHtml(int column) const { return !columns.at(column).html.isEmpty(); }

    QString html(int row, int column) const
    {
        return fillHtmlTemplate(columns.at(column).html, [&](const QString& f) { return fieldText(row, f); });
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        // rowCount follows the dataset live, so a row can be gone before the model is reset; such
        // an index answers nothing.
        if (!index.isValid() || !ds || !ds->isActive() || index.row() >= ds->recordCount())
            return {};
        const DetailColumn& c = columns.at(index.column());
        switch (role) {
        case Qt::DisplayRole:
            // A templated column displays the filled template with its markup removed, and
            // cellText returns this text; the markup itself is painted by the delegate from
            // UserRole.
            if (!c.html.isEmpty()) {
                QTextDocument doc;
                doc.setHtml(html(index.row(), index.column()));
                return doc.toPlainText();
            }
            return c.fieldName.isEmpty() ? QString() : fieldText(index.row(), c.fieldName);
        // Only templated columns carry HTML here; the delegate uses the validity of this value to
        // choose rich-text painting.
        case Qt::UserRole: return c.html.isEmpty() ? QVariant() : QVariant(html(index.row(), index.column()));
        case Qt::BackgroundRole:
            // An invalid colour from the hook leaves the default background.
            if (colour) {
                const QColor col = colour(*ds, index.row());
                if (col.isValid())
                    return col;
            }
            return {};
        case Qt::FontRole:
            // Bold when the row hook says so, or when the cell hook does for a column bound to a
            // field; template-only columns never reach the cell hook.
            if ((bold && bold(*ds, index.row())) ||
                (cellBold && !c.fieldName.isEmpty() && cellBold(*ds, index.row(), c.fieldName))) {
                QFont font;
                font.setBold(true);
                return font;
            }
            return {};
        default: return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (o == Qt::Horizontal && role == Qt::DisplayRole && section < columns.size())
            return columns.at(section).header;
        return {};
    }

    // A full reset makes the view query the row and column counts again and drops its current
    // index, which is why syncFromDataSet restores the current row afterwards.
    void reset()
    {
        beginResetModel();
        endResetModel();
    }
};

// ---- delegate: cells with markup -------------------------------------------------------------

class TDBAdvGrid::Delegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Cells without HTML are painted the standard way. Otherwise the background, selection and
    // focus are drawn with the text cleared, and the HTML is laid out in a QTextDocument in the
    // cell font and drawn over them.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QVariant html = index.data(Qt::UserRole);
        if (!html.isValid()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        opt.text.clear();
        const QWidget* w = opt.widget;
        QStyle* style = w ? w->style() : nullptr;
        if (style)
            style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, w);
        QTextDocument doc;
        doc.setDocumentMargin(1);
        doc.setDefaultFont(opt.font);
        doc.setHtml(html.toString());
        QAbstractTextDocumentLayout::PaintContext ctx;
        ctx.palette = opt.palette;
        // The text colour follows the selection, so markup without its own colours stays readable
        // on the highlight.
        ctx.palette.setColor(QPalette::Text, (opt.state & QStyle::State_Selected)
                                                 ? opt.palette.color(QPalette::HighlightedText)
                                                 : opt.palette.color(QPalette::Text));
        painter->save();
        const QRect r = opt.rect.adjusted(2, 0, -2, 0);
        // Centres the document vertically in the cell, inset 2 px on each side. A document taller
        // than the cell starts at the top because the offset is clamped to 0. Example: a 20 px row
        // and a 14 px document give an offset of 3.
        painter->translate(r.topLeft() + QPoint(0, std::max(0, (r.height() - int(doc.size().height())) / 2)));
        // The clip is in translated coordinates and keeps long text out of the neighbouring cells.
        painter->setClipRect(QRect(QPoint(0, 0), r.size()));
        doc.documentLayout()->draw(painter, ctx);
        // Undoes the translation and clip before the next cell is painted.
        painter->restore();
    }
};

// ---- grid ------------------------------------------------------------------------------------

TDBAdvGrid::TDBAdvGrid(QWidget* parent)
    : QTableView(parent)
    , m_model(new Model(this))
{
    setModel(m_model);
    setItemDelegate(new Delegate(this));
    // Read-only, whole-row, single selection: one row stands for one record.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    verticalHeader()->hide();
    // Row height is the font height plus 6 px.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
    // Records a user resize in the column list and flags the layout for saving. Resizes made while
    // m_applying is set are ignored, because hiding a column reports a zero size that would
    // otherwise overwrite the stored width. Sections beyond the column list are also ignored.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        if (m_applying || column >= m_model->columns.size())
            return;
        m_model->columns[column].width = size;
        m_layoutChanged = true;
    });
    // Moving the grid's current row moves the dataset cursor, with row 0 being record 1. The
    // comparison stops the echo when the change came from the dataset's currentChanged.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& cur) {
        data::DataSet* ds = m_model->ds;
        if (ds && ds->isActive() && cur.isValid() && ds->recNo() != cur.row() + 1)
            ds->setRecNo(cur.row() + 1);
    });
}

// Drops the dataset connections while the view is being destroyed.
TDBAdvGrid::~TDBAdvGrid()
{
    for (const auto& c : m_model->connections)
        disconnect(c);
}

// Connections to the previous dataset go first, so two datasets never drive the model at once; a
// null dataset just empties the grid.
void TDBAdvGrid::setDataSet(data::DataSet* dataSet)
{
    for (const auto& c : m_model->connections)
        disconnect(c);
    m_model->connections.clear();
    m_model->ds = dataSet;
    if (dataSet) {
        auto sync = [this] { syncFromDataSet(); };
        for (auto sig : {&data::DataSet::resetDone, &data::DataSet::stateChanged})
            m_model->connections << connect(dataSet, sig, this, sync);
        // Inserted and removed rows reset the whole model too, so the model's rows always match
        // recordCount.
        m_model->connections << connect(dataSet, &data::DataSet::rowsInserted, this, sync)
                             << connect(dataSet, &data::DataSet::rowsRemoved, this, sync)
                             << connect(dataSet, &data::DataSet::rowChanged, this,
                                        [this](int row) {
                                            // A changed record only refreshes its own row, across
                                            // all columns.
                                            emit m_model->dataChanged(m_model->index(row, 0),
                                                                      m_model->index(row, m_model->columnCount() - 1));
                                        })
                             << connect(dataSet, &data::DataSet::currentChanged, this, [this](int pos) {
                                    // Follows the dataset cursor, treating pos as a zero-based row
                                    // bounded by the model. The column is kept where possible; max
                                    // turns the -1 column of an invalid current index into 0.
                                    if (pos >= 0 && pos < m_model->rowCount() && currentIndex().row() != pos)
                                        setCurrentIndex(m_model->index(pos, std::max(0, currentIndex().column())));
                                });
    }
    // Fills the grid at once for the new dataset, or empties it when there is none.
    syncFromDataSet();
}

data::DataSet* TDBAdvGrid::dataSet() const
{
    return m_model->ds;
}

void TDBAdvGrid::syncFromDataSet()
{
    m_model->reset();
    // Pushes the stored widths and hidden flags to the header again after the reset.
    applyWidths();
    data::DataSet* ds = m_model->ds;
    // Selects the dataset's current record, recNo n being row n-1; a valid index needs at least
    // one column.
    if (ds && ds->isActive() && ds->recNo() > 0 && m_model->columnCount() > 0)
        setCurrentIndex(m_model->index(ds->recNo() - 1, 0));
}

void TDBAdvGrid::setColumns(const QList<DetailColumn>& columns)
{
    m_model->columns = columns;
    m_model->reset();
    applyWidths();
}

QList<DetailColumn> TDBAdvGrid::columns() const
{
    return m_model->columns;
}

void TDBAdvGrid::applyWidths()
{
    m_applying = true;
    for (int i = 0; i < m_model->columns.size(); ++i) {
        setColumnWidth(i, m_model->columns.at(i).width);
        QTableView::setColumnHidden(i, m_model->columns.at(i).hidden);
    }
    m_applying = false;
}

// The first match wins; template-only columns have no field name and never match a non-empty name.
int TDBAdvGrid::columnOfField(const QString& field) const
{
    for (int i = 0; i < m_model->columns.size(); ++i)
        if (m_model->columns.at(i).fieldName.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Stores the flag in the column list so applyWidths applies it again after every reset. Columns
// out of range, including -1 from columnOfField, are ignored.
void TDBAdvGrid::setColumnHidden(int column, bool hide)
{
    if (column < 0 || column >= m_model->columns.size())
        return;
    m_model->columns[column].hidden = hide;
    // Hiding reports a zero-size resize; m_applying keeps it from overwriting the stored width.
    m_applying = true;
    QTableView::setColumnHidden(column, hide);
    m_applying = false;
}

void TDBAdvGrid::setFieldHidden(const QString& field, bool hide)
{
    setColumnHidden(columnOfField(field), hide);
}

void TDBAdvGrid::unhideAll()
{
    for (int i = 0; i < m_model->columns.size(); ++i)
        setColumnHidden(i, false);
}

void TDBAdvGrid::setRowColour(RowColour hook)
{
    m_model->colour = std::move(hook);
    // The model calls the hooks while painting, so a repaint is enough and no model reset is
    // needed.
    viewport()->update();
}

void TDBAdvGrid::setRowBold(RowBold hook)
{
    m_model->bold = std::move(hook);
    viewport()->update();
}

void TDBAdvGrid::setCellBold(CellBold hook)
{
    m_model->cellBold = std::move(hook);
    viewport()->update();
}

// Reads Col0, Col1, and so on until an index has none of the width, field and template keys, so a
// gap ends the list. Example: keys Col0, Col1Fname and Col3 give two columns, and Col3 is never
// reached. A missing width defaults to 20, and hidden flags are not stored, so every column read
// starts visible.
bool TDBAdvGrid::readLayout(const IniFile& ini, const QString& section)
{
    QList<DetailColumn> cols;
    for (int n = 0;; ++n) {
        const QString key = QStringLiteral("Col%1").arg(n);
        if (!ini.hasKey(section, key) && !ini.hasKey(section, key + QStringLiteral("Fname")) &&
            !ini.hasKey(section, key + QStringLiteral("Html")))
            break;
        DetailColumn c;
        c.width = ini.intValue(section, key, 20);
        c.fieldName = ini.value(section, key + QStringLiteral("Fname"));
        c.header = ini.value(section, key + QStringLiteral("Hname"));
        c.html = ini.value(section, key + QStringLiteral("Html"));
        cols << c;
    }
    // An empty or absent section keeps the current columns.
    if (cols.isEmpty())
        return false;
    setColumns(cols);
    return true;
}

void TDBAdvGrid::writeLayout(IniFile& ini, const QString& section) const
{
    // Clearing the section first keeps keys of columns beyond the new count from being read back
    // later.
    ini.removeSection(section);
    for (int n = 0; n < m_model->columns.size(); ++n) {
        const DetailColumn& c = m_model->columns.at(n);
        const QString key = QStringLiteral("Col%1").arg(n);
        ini.setValue(section, key, QString::number(c.width));
        ini.setValue(section, key + QStringLiteral("Fname"), c.fieldName);
        ini.setValue(section, key + QStringLiteral("Hname"), c.header);
        ini.setValue(section, key + QStringLiteral("Html"), c.html);
    }
}

// Goes through DisplayRole, so templated cells come back as plain text; out-of-range coordinates
// give an invalid index and an empty string.
QString TDBAdvGrid::cellText(int row, int column) const
{
    return m_model->data(m_model->index(row, column), Qt::DisplayRole).toString();
}

// Reads the "Id" field by view row; 0 stands for no dataset, no such row or no such field.
qint64 TDBAdvGrid::idAt(int row) const
{
    data::DataSet* ds = m_model->ds;
    if (!ds || !ds->isActive() || row < 0 || row >= ds->recordCount())
        return 0;
    const int f = ds->fieldIndex(QStringLiteral("Id"));
    return f < 0 ? 0 : ds->valueAt(row, f).toLongLong();
}

qint64 TDBAdvGrid::currentId() const
{
    data::DataSet* ds = m_model->ds;
    if (!ds || !ds->isActive() || ds->recNo() < 1)
        return 0;
    // recNo is one-based, so record n is row n-1.
    return idAt(ds->recNo() - 1);
}

bool TDBAdvGrid::locateId(qint64 id)
{
    data::DataSet* ds = m_model->ds;
    // Only the dataset cursor is moved here; the grid follows it if the dataset then emits
    // currentChanged.
    return ds && ds->isActive() && ds->locate(QStringLiteral("Id"), id);
}

void TDBAdvGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The base class runs first so that the clicked row becomes current. A click outside the rows
    // emits nothing, and a row without an Id emits 0.
    QTableView::mouseDoubleClickEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid())
        emit rowDoubleClicked(idAt(index.row()));
}

} // namespace valdrin::controls
