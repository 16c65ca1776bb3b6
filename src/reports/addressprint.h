#pragma once
#include "reports/addressing.h"

#include <QFont>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QStringList>

class QPainter;
class QPagedPaintDevice;

namespace valdrin::reports {

// What cannot be printed at the sheet's edges, in millimetres: the device's page offsets (left,
// top) and the unprintable strips on the right and bottom. Given for the sheet as printed (portrait
// for labels, landscape for envelopes).
struct PrinterMargins {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
};

enum class AlongSheet { Front, Back };          // UA, UB
enum class AcrossSheet { Left, Middle, Right }; // U1, U2, U3

struct EnvelopeSettings {
    int widthMm = 160;
    int heightMm = 110;
    AlongSheet along = AlongSheet::Front;
    AcrossSheet across = AcrossSheet::Left;
    QString sender; // lines separated by line breaks
    QString logoFile;
    int logoWidthMm = 0;
    int logoDistanceMm = 0;
    QFont senderFont;
    QFont recipientFont;
};

struct LabelSettings {
    LabelGrid grid;
    QFont font;
};

// One address: five lines (empty lines keep their place on envelopes and are skipped on labels).
using Address = QStringList;

// The pages of an addressing run and how they are drawn, in millimetres. The painter is set up by
// the caller so that one unit is one millimetre of the sheet (see `paintPage`); text is drawn as
// vector text, reduced to fit and never enlarged.
class AddressSheets {
public:
    enum class Kind { Envelopes, Labels };

    static AddressSheets envelopes(const EnvelopeSettings& settings, QList<Address> addresses);
    static AddressSheets labels(const LabelSettings& settings, QList<Address> addresses);

    Kind kind() const { return m_kind; }
    const QList<Address>& addresses() const { return m_addresses; }
    const EnvelopeSettings& envelope() const { return m_envelope; }
    const LabelSettings& label() const { return m_label; }
    void setMargins(const PrinterMargins& margins) { m_margins = margins; }
    const PrinterMargins& margins() const { return m_margins; }

    // The sheet in millimetres: A4 landscape for envelopes, portrait for labels.
    QSizeF sheetSize() const;
    int pageCount() const;
    int objectCount() const { return int(m_addresses.size()); } // envelopes or labels
    // The rectangle of one envelope or label on its sheet, and the page it lies on.
    QRectF objectRect(int index) const;
    int pageOfObject(int index) const;

    // Draws page `page` (0-based) in millimetre units of the painter's current transform.
    void paintPage(QPainter& painter, int page) const;
    // Draws one object translated to the origin (single view).
    void paintObject(QPainter& painter, int index) const;

    // Prints every page on a paged device (a PDF writer or a printer with full-page painting).
    // Returns false when the painter could not start. `progress` gets the page just done.
    bool print(QPagedPaintDevice& device, const std::function<bool(int page, int pages)>& progress = {}) const;

    // Font size reduction for text lines in a box: 1 when they fit, less when they must shrink.
    static double fitRatio(const QStringList& lines, const QList<QFont>& fonts, QSizeF box, bool skipEmpty);

    // Where the recipient block went on the last envelope drawn (tests read it).
    struct EnvelopeLayout {
        QRectF recipient;
        double recipientScale = 1;
        QPointF senderOrigin;
        bool logoDrawn = false;
    };
    EnvelopeLayout envelopeLayout(int index) const;

private:
    void paintEnvelope(QPainter& painter, int index, QPointF shift) const;
    void paintLabel(QPainter& painter, int index, QPointF shift) const;

    Kind m_kind = Kind::Labels;
    QList<Address> m_addresses;
    EnvelopeSettings m_envelope;
    LabelSettings m_label;
    PrinterMargins m_margins;
    QImage m_logo;
};

// Font of `font` at `ratio` of its size, in millimetre units (pixel size in 1/100 mm for precision).
QFont scaledFont(const QFont& font, double ratio);
inline constexpr double MmPerPoint = 0.3515;

} // namespace valdrin::reports
