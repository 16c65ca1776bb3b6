#pragma once
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

namespace valdrin::reports {

// Addressing of envelopes and labels: sheet geometry in millimetres, the presets of the wizard and
// the address lines built from a profile of table `Adresowanie`. No widgets here; the drawing lives
// in addressprint.h.

inline constexpr int SheetWidthMm = 210; // A4 portrait
inline constexpr int SheetHeightMm = 297;
inline constexpr int LabelPaddingMm = 3;
inline constexpr int AddressLines = 5;

// Rounds half to even, as the presets are read.
int roundHalfEven(double value);

// A preset of the label list: "38 x 21,2 mm (65/arkusz)".
struct LabelPreset {
    QString caption;
    int width = 0;      // mm
    int height = 0;     // mm
    int leftMargin = 0; // mm
    int topMargin = 0;  // mm
};
const QStringList& labelPresetCaptions();
// Width, height and the margins that centre the grid on the sheet (the first preset also adds half
// a label to the top margin). Empty for text that holds no size.
std::optional<LabelPreset> parseLabelPreset(const QString& caption, bool firstPreset);

// An envelope preset: "11,5 x 16 cm (C6)" gives height 12 and width 16 (centimetres).
struct EnvelopePreset {
    QString caption;
    int heightCm = 0;
    int widthCm = 0;
};
const QStringList& envelopePresetCaptions();
std::optional<EnvelopePreset> parseEnvelopePreset(const QString& caption);
inline const QString UserDimensionsCaption = QStringLiteral("-- wymiary użytkownika --");

// The label grid of one sheet. The margins only decide the counts; when printed the grid is centred.
struct LabelGrid {
    int width = 38;      // mm
    int height = 21;     // mm
    int leftMargin = 10; // mm
    int topMargin = 10;  // mm
    int columns() const;
    int rows() const;
    int perSheet() const { return columns() * rows(); }
    // Empty when the sizes leave at least one column and one row; else the reason, shown to the user.
    QString problem() const;
    QString summary() const; // "Kolumn: %d  Rzędów: %d  Razem etykiet: %d"
};
inline const QString LabelSizeProblemText =
    QStringLiteral("Przy podanych wymiarach i marginesach na arkuszu nie mieści się żadna etykieta.\r\n"
                   "Należy zmniejszyć wymiary etykiety lub marginesy.");

// One profile of `Adresowanie`: twelve parts in five lines (3, 3, 2, 2, 2).
struct AddressProfile {
    qint64 id = 0;
    QString table;
    QString name;
    std::array<QString, 12> parts; // Linia1A, 1B, 1C, 2A, 2B, 2C, 3A, 3B, 4A, 4B, 5A, 5B
    static const std::array<QString, 12>& partColumns();
    // Line index (0..4) and position of each part.
    static int lineOfPart(int part);
};

// Resolves a field of the current card: its text (a reference gives the referenced text), or empty
// optional when the card has no such field.
using FieldResolver = std::function<std::optional<QString>(const QString& fieldName)>;

// A part longer than two characters in square brackets names a field.
bool isFieldPart(const QString& part);
QString fieldOfPart(const QString& part);
// The five lines of one address: parts joined by single spaces, each line trimmed. A bracketed part
// of a field the card lacks is written as it stands.
QStringList addressLines(const AddressProfile& profile, const FieldResolver& resolve);
// The profile's parts as typed (for the test sheet): fields left unresolved.
QStringList rawAddressLines(const AddressProfile& profile);

// Conversions of the profile editor: "[Nazwisko]" is shown as "[" + display label + "]" and stored
// with the field name. Unknown names and literal parts pass unchanged.
using NameMap = QList<QPair<QString, QString>>; // field name, display label
QString partForDisplay(const QString& stored, const NameMap& fields);
QString partForStorage(const QString& shown, const NameMap& fields);

// The first free name "Profil adresowania (%d)" counting from 1.
QString newProfileName(const QStringList& existing);

} // namespace valdrin::reports
