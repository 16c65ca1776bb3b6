/*
 * Label and envelope size presets, label sheet layout, and the mapping of an address profile's
 * twelve parts onto five lines. Preset captions are parsed for two sizes, rounded half to even. A
 * part in square brackets names a field: addressLines asks a resolver for its text, while
 * partForDisplay and partForStorage swap field names and display labels for the profile editor.
 */
#include "reports/addressing.h"

#include <cmath>

namespace valdrin::reports {

int roundHalfEven(double value)
{
    // Example: 2.5 gives 2, 3.5 gives 4, 21.2 gives 21.
    return int(std::nearbyint(value)); // the default rounding mode rounds half to even
}

namespace {

std::optional<double> number(QString text)
{
    text = text.trimmed();
    // A decimal comma becomes a dot, so "21,2" reads as 21.2; zero, negative or unreadable text
    // gives nullopt.
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || v <= 0)
        return std::nullopt;
    return v;
}

// "a x b ..." → a, b: the text before the first blank and the text after " x " up to the next blank.
std::optional<std::pair<double, double>> twoNumbers(const QString& caption)
{
    // For "38 x 21,2 mm (65/arkusz)" blank is 2 and " x " starts at 2, so a is "38" and b runs
    // from 5 to the blank at 9, "21,2"; a caption starting with a blank is rejected.
    const int blank = caption.indexOf(QLatin1Char(' '));
    const int x = caption.indexOf(QLatin1String(" x "));
    if (blank <= 0 || x < 0)
        return std::nullopt;
    const int from = x + 3;
    int to = caption.indexOf(QLatin1Char(' '), from);
    if (to < 0)
        to = caption.size();
    const auto a = number(caption.left(blank));
    const auto b = number(caption.mid(from, to - from));
    if (!a || !b)
        return std::nullopt;
    return std::make_pair(*a, *b);
}

} // namespace

const QStringList& labelPresetCaptions()
{
    static const QStringList list{
        QStringLiteral("38 x 21,2 mm (65/arkusz)"),  QStringLiteral("52 x 29 mm (40/arkusz)"),
        QStringLiteral("66 x 38,1 mm (21/arkusz)"),  QStringLiteral("70 x 32 mm (27/arkusz)"),
        QStringLiteral("70 x 37 mm (24/arkusz)"),    QStringLiteral("70 x 42,3 mm (21/arkusz)"),
        QStringLiteral("70 x 50,8 mm (15/arkusz)"),  QStringLiteral("99,1 x 38,1 mm (14/arkusz)"),
        QStringLiteral("99,1 x 67 mm (8/arkusz)"),   QStringLiteral("105 x 37 mm (16/arkusz)"),
        QStringLiteral("105 x 42,3 mm (14/arkusz)"), QStringLiteral("105 x 48 mm (12/arkusz)"),
        QStringLiteral("105 x 74 mm (8/arkusz)"),    QStringLiteral("105 x 148 mm (4/arkusz)"),
    };
    return list;
}

std::optional<LabelPreset> parseLabelPreset(const QString& caption, bool firstPreset)
{
    const auto sizes = twoNumbers(caption);
    if (!sizes)
        return std::nullopt;
    LabelPreset p;
    p.caption = caption;
    p.width = roundHalfEven(sizes->first);
    p.height = roundHalfEven(sizes->second);
    // A size below 0.5 passes number but rounds to 0 and is rejected here.
    if (p.width <= 0 || p.height <= 0)
        return std::nullopt;
    // The sheet's leftover after whole labels is halved for each side in integer arithmetic;
    // firstPreset also moves the top margin down by half a label height.
    p.leftMargin = (SheetWidthMm % p.width) / 2;
    p.topMargin = (SheetHeightMm % p.height) / 2 + (firstPreset ? p.height / 2 : 0);
    return p;
}

const QStringList& envelopePresetCaptions()
{
    static const QStringList list{
        QStringLiteral("11,5 x 16 cm (C6)"),
        QStringLiteral("16 x 23 cm (C5)"),
        QStringLiteral("23 x 32 cm (C4)"),
        QStringLiteral("12,5 x 17,5 (B6)"),
        QStringLiteral("17,5 x 25 cm (B5)"),
        QStringLiteral("19 x 25 cm (B5p)"),
        QStringLiteral("11 x 22 cm (DL)"),
        QStringLiteral("10,5 x 24 cm (koperta #10)"),
        QStringLiteral("11,5 x 26 cm (koperta #11)"),
        QStringLiteral("12 x 28 cm (koperta #12)"),
        QStringLiteral("13 x 29 cm (koperta #14)"),
    };
    return list;
}

std::optional<EnvelopePreset> parseEnvelopePreset(const QString& caption)
{
    const auto sizes = twoNumbers(caption);
    if (!sizes)
        return std::nullopt;
    // "12,5 x 17,5 (B6)" parses without a unit, and rounding gives 12 and 18; "11,5" gives 12.
    EnvelopePreset p{caption, roundHalfEven(sizes->first), roundHalfEven(sizes->second)};
    if (p.heightCm <= 0 || p.widthCm <= 0)
        return std::nullopt;
    return p;
}

int LabelGrid::columns() const
{
    if (width <= 0)
        return 0;
    // Integer division counts the labels that fit between both margins; margins wider than the
    // sheet would give a negative count, clamped to 0.
    return qMax(0, (SheetWidthMm - 2 * leftMargin) / width);
}

int LabelGrid::rows() const
{
    if (height <= 0)
        return 0;
    return qMax(0, (SheetHeightMm - 2 * topMargin) / height);
}

QString LabelGrid::problem() const
{
    // The problem text appears when not even one label fits across or down; otherwise the result
    // is empty.
    return columns() < 1 || rows() < 1 ? LabelSizeProblemText : QString();
}

QString LabelGrid::summary() const
{
    return QStringLiteral("Kolumn: %1  Rzędów: %2  Razem etykiet: %3").arg(columns()).arg(rows()).arg(perSheet());
}

const std::array<QString, 12>& AddressProfile::partColumns()
{
    static const std::array<QString, 12> names{
        QStringLiteral("Linia1A"), QStringLiteral("Linia1B"), QStringLiteral("Linia1C"), QStringLiteral("Linia2A"),
        QStringLiteral("Linia2B"), QStringLiteral("Linia2C"), QStringLiteral("Linia3A"), QStringLiteral("Linia3B"),
        QStringLiteral("Linia4A"), QStringLiteral("Linia4B"), QStringLiteral("Linia5A"), QStringLiteral("Linia5B"),
    };
    return names;
}

int AddressProfile::lineOfPart(int part)
{
    static const int lines[12] = {0, 0, 0, 1, 1, 1, 2, 2, 3, 3, 4, 4};
    return part >= 0 && part < 12 ? lines[part] : -1;
}

bool isFieldPart(const QString& part)
{
    return part.size() > 2 && part.startsWith(QLatin1Char('[')) && part.endsWith(QLatin1Char(']'));
}

QString fieldOfPart(const QString& part)
{
    return isFieldPart(part) ? part.mid(1, part.size() - 2) : QString();
}

namespace {

QStringList joinLines(const AddressProfile& profile, const std::function<QString(const QString&)>& text)
{
    // Each line's parts are joined with blanks and trimmed, so "A", "B", "" give "A B", while an
    // empty middle part leaves two blanks.
    QStringList parts[AddressLines];
    for (int i = 0; i < 12; ++i)
        parts[AddressProfile::lineOfPart(i)] << text(profile.parts[size_t(i)]);
    QStringList lines;
    for (const QStringList& line : parts)
        lines << line.join(QLatin1Char(' ')).trimmed();
    return lines;
}

} // namespace

QStringList addressLines(const AddressProfile& profile, const FieldResolver& resolve)
{
    return joinLines(profile, [&](const QString& part) {
        if (!isFieldPart(part))
            return part;
        const std::optional<QString> value = resolve(fieldOfPart(part));
        // A field the resolver doesn't know keeps its bracketed text in the line, e.g. "[X]" as
        // typed.
        return value ? *value : part;
    });
}

QStringList rawAddressLines(const AddressProfile& profile)
{
    return joinLines(profile, [](const QString& part) { return part; });
}

QString partForDisplay(const QString& stored, const NameMap& fields)
{
    if (!isFieldPart(stored))
        return stored;
    const QString name = fieldOfPart(stored);
    // Field names match in any case; a field with an empty label is shown under its own name, and
    // an unknown name is shown as stored.
    for (const auto& [field, label] : fields)
        if (field.compare(name, Qt::CaseInsensitive) == 0)
            return QLatin1Char('[') + (label.isEmpty() ? field : label) + QLatin1Char(']');
    return stored;
}

QString partForStorage(const QString& shown, const NameMap& fields)
{
    if (!isFieldPart(shown))
        return shown;
    const QString name = fieldOfPart(shown);
    // A label first (what the editor shows), then a field name typed directly.
    for (const auto& [field, label] : fields)
        if (!label.isEmpty() && label.compare(name, Qt::CaseInsensitive) == 0)
            return QLatin1Char('[') + field + QLatin1Char(']');
    // With a field A labelled B and another field named B, "[B]" is stored as [A], because the
    // label loop runs first.
    for (const auto& [field, label] : fields)
        if (field.compare(name, Qt::CaseInsensitive) == 0)
            return QLatin1Char('[') + field + QLatin1Char(']');
    return shown;
}

QString newProfileName(const QStringList& existing)
{
    // Counts up from 1 to the first number not taken, ignoring case: with (1) and (2) taken it
    // returns (3), and a gap is filled before higher numbers.
    for (int n = 1;; ++n) {
        const QString name = QStringLiteral("Profil adresowania (%1)").arg(n);
        if (!existing.contains(name, Qt::CaseInsensitive))
            return name;
    }
}

} // namespace valdrin::reports
