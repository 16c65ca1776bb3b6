#pragma once
#include "dataset/gridfile.h"

#include <QIdentityProxyModel>
#include <QPointer>
#include <QTableView>

namespace valdrin::data {
class DataSet;
class DataSetModel;
class Field;
} // namespace valdrin::data

namespace valdrin::browse {

class BrowseGrid;

// Header texts, fonts and alignment of the grid's columns on top of the dataset model.
class GridColumnProxy : public QIdentityProxyModel {
    Q_OBJECT
public:
    explicit GridColumnProxy(BrowseGrid* grid);
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void columnsChanged();

private:
    BrowseGrid* m_grid;
};

// The read-only, multi-select browse grid of the table panels and pick dialogs.
//
// Its column collection (data::GridColumn: field, title, width, alignment, visibility, fonts) is what
// the ".grid" files keep. Without a collection the grid shows every visible field of the dataset and
// builds its columns from them at every open. Columns follow the collection's order; a column whose
// field the dataset lacks stays in the collection (and in the file) but is not shown.
//
// Sorting is the dataset's client-side index; sort columns have bold titles.
class BrowseGrid : public QTableView {
    Q_OBJECT
public:
    explicit BrowseGrid(QWidget* parent = nullptr);
    ~BrowseGrid() override;

    void setDataSet(data::DataSet* dataSet);
    data::DataSet* dataSet() const;
    data::DataSetModel* dataModel() const { return m_model; }

    // ---- columns
    QList<data::GridColumn> columns() const { return m_columns; }
    int columnCount() const { return int(m_columns.size()); }
    // Replaces the collection (empty: back to columns built from the fields).
    void setColumns(const QList<data::GridColumn>& columns);
    bool hasPersistentColumns() const { return m_persistent; }
    int columnOfField(const QString& fieldName) const; // collection index, -1 when none
    void addColumn(const data::GridColumn& column);
    void removeColumn(int index);
    void setColumnTitle(int index, const QString& title);
    // A column for a field as the column picker adds it (title, the field's display width, at least 30 px).
    data::GridColumn columnForField(const data::Field* field, const QString& title) const;
    // Collection index of the column under the grid's current cell, -1 when none.
    int currentColumnIndex() const;
    // True once the user moved or resized a column, or the program changed the collection after a
    // layout was loaded or saved.
    bool columnsChanged() const { return m_changed; }
    void setColumnsChanged(bool on) { m_changed = on; }

    // ---- layout files (missing or broken files are ignored; write errors too)
    bool loadLayout(const QString& path);
    bool saveLayout(const QString& path);

    // Every column's cell and title font (title keeps its bold sort mark).
    void setColumnFonts(const QString& family, int pointSize);
    // The same from the settings TableFontName and TableFontSize.
    void applyTableFont();

    // ---- sorting
    // Single-column sort by title click (collection index).
    void sortByColumn(int index);
    // Sort by columns named by their titles, in priority order; unknown titles are skipped.
    void applySort(const QStringList& captions);
    // Re-applies the sort marked by the bold titles (after a layout was loaded). Returns false when
    // no title is bold.
    bool applyBoldSort();
    QStringList sortCaptions() const { return m_sortCaptions; }

    // ---- rows
    qint64 currentId() const;          // the Id of the current row, 0 when none
    bool locateId(qint64 id);          // moves the dataset and the grid to the row with that Id
    QList<qint64> selectedIds() const; // selected rows in grid order
    void selectAllRows();
    void clearRowSelection();
    void toggleCurrentRowSelection();

    // Text painted over an empty grid while a query opens ("Proszę czekać...").
    void setWaitText(const QString& text);

signals:
    void titleClicked(int index);
    void columnsEdited();

protected:
    void paintEvent(QPaintEvent* e) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    friend class GridColumnProxy;
    const data::GridColumn* columnOfSource(int sourceColumn) const;
    int sourceOfColumn(int index) const;
    void buildAutoColumns();
    void applyColumns();
    void captureFromHeader();
    void onModelReset();
    void followDataSetCursor();
    QFont fontOf(const data::GridFont& f) const;
    void setIndex(const QStringList& fields);

    data::DataSetModel* m_model;
    GridColumnProxy* m_proxy;
    QList<data::GridColumn> m_columns;
    QStringList m_sortCaptions;
    QString m_waitText;
    bool m_persistent = false;
    bool m_changed = false;
    int m_applying = 0;
};

} // namespace valdrin::browse
