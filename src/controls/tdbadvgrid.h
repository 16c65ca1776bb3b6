#pragma once
#include <QAbstractTableModel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>

#include <functional>

namespace valdrin {
class IniFile;
}

namespace valdrin::data {
class DataSet;
}

namespace valdrin::controls {

// One column of a detail grid: a field, or an HTML template whose "<#FIELD>" tags are replaced by
// the row's values ("<#TYTUL> <B><#IMIONA> <#NAZWISKO></B>"), or neither (an empty narrow column).
struct DetailColumn {
    int width = 20;
    QString fieldName;
    QString header;
    QString html;
    bool hidden = false;
};

// Fills a cell template: tags name fields case-insensitively; values are escaped, so only the
// template's own markup is markup.
QString fillHtmlTemplate(const QString& html, const std::function<QString(const QString& field)>& value);

// The read-only list of a card (members of a community, histories, property): rows of a dataset,
// columns from a layout (widths, fields, headers, HTML templates) kept in an INI section, cells
// with markup drawn by a delegate, a row-colour hook and double click. Selecting a row moves the
// dataset's cursor.
class TDBAdvGrid : public QTableView {
    Q_OBJECT
public:
    using RowColour = std::function<QColor(data::DataSet& dataSet, int viewRow)>;
    using RowBold = std::function<bool(data::DataSet& dataSet, int viewRow)>;
    // Whether the cell of a field column is drawn in bold.
    using CellBold = std::function<bool(data::DataSet& dataSet, int viewRow, const QString& field)>;

    explicit TDBAdvGrid(QWidget* parent = nullptr);
    ~TDBAdvGrid() override;

    void setDataSet(data::DataSet* dataSet);
    data::DataSet* dataSet() const;

    void setColumns(const QList<DetailColumn>& columns);
    QList<DetailColumn> columns() const;
    // Column of a field (case-insensitive), -1 when none.
    int columnOfField(const QString& field) const;
    void setColumnHidden(int column, bool hide);
    void setFieldHidden(const QString& field, bool hide);
    void unhideAll();

    void setRowColour(RowColour hook);
    // Rows drawn in bold (the record a card shows within its list).
    void setRowBold(RowBold hook);
    void setCellBold(CellBold hook);

    // The layout in an INI section: "Col"+n (width), "Col"+n+"Fname", "Col"+n+"Hname",
    // "Col"+n+"Html". Reading replaces the columns when the section lists any; returns whether it did.
    bool readLayout(const IniFile& ini, const QString& section);
    void writeLayout(IniFile& ini, const QString& section) const;
    // A column was resized by the user since the flag was last cleared.
    bool layoutChanged() const { return m_layoutChanged; }
    void setLayoutChanged(bool on) { m_layoutChanged = on; }

    // Text of a cell as shown (markup removed).
    QString cellText(int row, int column) const;
    // The record Id of a row (field "Id"), 0 when none.
    qint64 idAt(int row) const;
    qint64 currentId() const;
    bool locateId(qint64 id);

signals:
    void rowDoubleClicked(qint64 id);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    class Model;
    class Delegate;
    void syncFromDataSet();
    void applyWidths();

    Model* m_model;
    bool m_layoutChanged = false;
    bool m_applying = false;
};

} // namespace valdrin::controls
