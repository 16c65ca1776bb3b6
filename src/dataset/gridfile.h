#pragma once
#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <Qt>
#include <optional>

namespace valdrin::data {

// A font as a column layout stores it. An empty name means "the grid's own font".
struct GridFont {
    QString name;
    int size = 0; // points; 0 = the grid's own size
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    friend bool operator==(const GridFont&, const GridFont&) = default;
};

// One column of a browse grid: the field it shows and how. A bold title font marks a sort
// column (the only place where the sort of a panel is kept).
struct GridColumn {
    QString fieldName;
    QString title;
    int width = 64;               // pixels
    Qt::Alignment alignment = {}; // empty = the field's own alignment
    bool visible = true;
    GridFont font;
    GridFont titleFont;
    QColor color;                      // cells' background; invalid = the grid's
    Qt::Alignment titleAlignment = {}; // empty = the grid's
    QColor titleColor;                 // title's background; invalid = the header's
    friend bool operator==(const GridColumn&, const GridColumn&) = default;
};

// Column layout files (".grid"), shared by the program's grids and the table-definition editor.
//
// The file is UTF-8 XML:
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <grid version="1">
//     <column field="Nazwisko" title="Nazwisko" width="120" align="left" visible="1"
//             color="#ffffe0" titleAlign="center" titleColor="#c0c0c0">
//       <font name="MS Sans Serif" size="8"/>
//       <titleFont name="MS Sans Serif" size="8" style="bold"/>
//     </column>
//     ...
//   </grid>
//
// - columns in display order; every attribute is optional (a column without a field, as the
//   table-definition editor may save it, is kept and shows nothing);
// - `align`, `titleAlign`: "left", "right" or "center" (absent: the field's or the grid's);
// - `color`, `titleColor`: "#rrggbb" (absent: the grid's colours);
// - `visible`: "1"/"0" (absent: visible);
// - `style`: any of "bold", "italic", "underline", "strikeout" separated by blanks;
// - unknown elements and attributes are skipped, so later versions stay readable.
// Reading is strict about structure (root element `grid`, well-formed XML) and lenient about
// values (a bad number keeps the default).
namespace GridFile {

std::optional<QList<GridColumn>> parse(const QByteArray& data, QString* error = nullptr);
QByteArray serialize(const QList<GridColumn>& columns);

// A layout font over the grid's own: an empty name or a zero size keeps the base's.
QFont toFont(const GridFont& font, const QFont& base);
GridFont fromFont(const QFont& font);

// Missing or unreadable files give nothing; the caller keeps its columns.
std::optional<QList<GridColumn>> read(const QString& path, QString* error = nullptr);
// Written through a temporary file and renamed, so a failed write leaves the old file whole.
bool write(const QString& path, const QList<GridColumn>& columns, QString* error = nullptr);

} // namespace GridFile

} // namespace valdrin::data
