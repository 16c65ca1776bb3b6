/*
 * Handles dates whose day, month or year may be unknown. A stored value is eight characters,
 * yyyyMMdd, with blanks for unknown parts. The shown value is ten characters: day, month and
 * four-digit year joined by Separator, with underscores for blanks. toShown and toStored convert
 * between the two forms. Typed text is completed by normalize and checked by validate, which
 * returns the normalized text on success. toDate turns a partial value into the earliest or latest
 * full date it can mean, and sqlCondition turns it into a WHERE fragment that tests only the known
 * parts.
 */
#include "dataset/partialdate.h"

#include "platform/clock.h"

namespace valdrin::PartialDate {
namespace {

// Shown form: two day characters, separator, two month characters, separator, four year
// characters. Stored form: year, month and day with no separators.
constexpr int ShownLength = 10;
constexpr int StoredLength = 8;

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool allDigits(QStringView s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (!isDigit(c))
            return false;
    return true;
}

// A part of a stored value; 0 stands for "not known" (no known part can be 0 except a year 0000).
struct Parts {
    // An empty optional means the part held something other than digits, usually blanks.
    std::optional<int> year, month, day;
    bool anyKnown() const { return year || month || day; }
    bool allKnown() const { return year && month && day; }
};

std::optional<int> part(QStringView s)
{
    // A part counts as known only if every character is a digit, so "2 " or "  " is unknown.
    return allDigits(s) ? std::optional<int>(s.toInt()) : std::nullopt;
}

Parts storedParts(const QString& stored)
{
    // Short values are padded with blanks and longer ones cut to eight characters. For example,
    // "1985" gives year 1985 with month and day unknown.
    const QString s = stored.leftJustified(StoredLength, u' ', true);
    return {part(QStringView(s).mid(0, 4)), part(QStringView(s).mid(4, 2)), part(QStringView(s).mid(6, 2))};
}

bool isLeap(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && isLeap(year))
        return 29;
    // The caller must pass a month from 1 to 12; toDate and validate check it before calling.
    return days[month - 1];
}

// Typed text laid out as ten characters, every blank (or stray character) in a digit position a space.
QString typedLayout(const QString& typed)
{
    // The text is cut or padded to ten characters first. Positions 2 and 5, where the separators
    // belong, are left as typed.
    QString t = typed.left(ShownLength).leftJustified(ShownLength, u' ');
    for (int i = 0; i < ShownLength; ++i) {
        if (i == 2 || i == 5)
            continue;
        if (!isDigit(t[i]))
            t[i] = u' ';
    }
    return t;
}

QString asShown(QString text)
{
    for (int i = 0; i < text.size(); ++i)
        if (text[i] == u' ')
            text[i] = u'_';
    return text;
}

void padTwoDigits(QString& t, int at)
{
    // Completes a two-character part typed with one digit: both "5 " and " 5" become "05".
    if (isDigit(t[at]) && t[at + 1] == u' ') {
        t[at + 1] = t[at];
        t[at] = u'0';
    } else if (t[at] == u' ' && isDigit(t[at + 1])) {
        t[at] = u'0';
    }
}

void setYear(QString& t, int year)
{
    // Writes the year right-aligned and zero-padded into positions 6 to 9; for example, 987
    // becomes 0987.
    t.replace(6, 4, QString::number(year).rightJustified(4, u'0'));
}
void clearYear(QString& t)
{
    t.replace(6, 4, QStringLiteral("    "));
}

} // namespace

QString emptyShown()
{
    return QStringLiteral("__") + Separator + QStringLiteral("__") + Separator + QStringLiteral("____");
}
QString emptyText()
{
    return QStringLiteral("  ") + Separator + QStringLiteral("  ") + Separator + QStringLiteral("    ");
}

QString toShown(const QString& stored)
{
    // Text already in the shown form is returned unchanged, so callers may pass either form.
    if (stored.size() == ShownLength && stored.contains(Separator))
        return stored;
    const int length = stored.size();
    bool digitsAndBlanks = true;
    for (QChar c : stored)
        digitsAndBlanks = digitsAndBlanks && (isDigit(c) || c == u' ');
    // Only whole parts are accepted, that is 0, 4, 6 or 8 characters of digits and blanks.
    // Anything else is shown as all underscores.
    if (!digitsAndBlanks || (length != 0 && length != 4 && length != 6 && length != 8))
        return emptyShown();
    const QString s = stored.leftJustified(StoredLength, u' ');
    // For example, "198503" becomes "__", then "03", then "1985", joined by Separator.
    return asShown(s.mid(6, 2) + Separator + s.mid(4, 2) + Separator + s.mid(0, 4));
}

QString toStored(const QString& shown)
{
    const QString s = shown.leftJustified(ShownLength, u' ');
    // Reorders the parts into year, month and day. Underscores and other non-digits become blanks,
    // so a shown value converts back to its stored value.
    QString out = s.mid(6, 4) + s.mid(3, 2) + s.mid(0, 2);
    for (int i = 0; i < out.size(); ++i)
        if (!isDigit(out[i]))
            out[i] = u' ';
    return out;
}

QString storedFromText(const QString& text)
{
    // Text without Separator is taken to be in stored form already.
    return text.contains(Separator) ? toStored(text) : text;
}

bool isComplete(const QString& stored)
{
    // Complete means exactly eight digits; a value padded with blanks does not count.
    return stored.size() == StoredLength && allDigits(stored);
}

bool isBlank(const QString& stored)
{
    return !storedParts(stored).anyKnown();
}

QDate toDate(const QString& stored, Bound bound, const QDate& today)
{
    const Parts p = storedParts(stored);
    if (!p.anyKnown())
        return {};
    const bool earliest = bound == Bound::Earliest;
    // Unknown parts are filled to the edge of their range. For example, "1985" gives 1985-01-01
    // for Earliest and 1985-12-31 for Latest, and an unknown year takes today's.
    const int year = p.year.value_or(today.year());
    const int month = p.month.value_or(earliest ? 1 : 12);
    // Known parts that are out of range give an invalid date rather than a date rolled over into
    // the next month or year.
    if (month < 1 || month > 12)
        return {};
    const int day = p.day.value_or(earliest ? 1 : daysInMonth(year, month));
    if (year < 1 || day < 1 || day > daysInMonth(year, month))
        return {};
    return QDate(year, month, day);
}

QDate toDate(const QString& stored, Bound bound)
{
    return toDate(stored, bound, Clock::today());
}

QString fromDate(const QDate& date)
{
    return date.isValid() ? date.toString(QStringLiteral("yyyyMMdd")) : QString();
}

QString normalize(const QString& typed, Mode mode, const QDate& today)
{
    QString t = typedLayout(typed);
    // Single-digit day and month are zero-padded before the year is examined.
    padTwoDigits(t, 0);
    padTwoDigits(t, 3);

    // The year is completed according to how many digits were typed; none or four digits are kept
    // as typed.
    int digits = 0;
    for (int i = 6; i < ShownLength; ++i)
        digits += isDigit(t[i]) ? 1 : 0;
    switch (digits) {
    case 1: clearYear(t); break;
    case 2: {
        int at = -1;
        for (int i = 6; i < ShownLength - 1 && at < 0; ++i)
            if (isDigit(t[i]) && isDigit(t[i + 1]))
                at = i;
        if (at < 0) {
            clearYear(t);
            break;
        }
        const int yy = t.mid(at, 2).toInt();
        // Two adjacent digits choose the century by a sliding window. With today in 2024,
        // (2024+2)%100 = 26, so "25" becomes 2025 and "26" becomes 1926.
        setYear(t, yy < (today.year() + 2) % 100 ? 2000 + yy : 1900 + yy);
        break;
    }
    case 3:
        // With a leading blank, a following 0 means the 2000s (" 023" becomes 2023) and a
        // following 9 means the 1900s (" 985" becomes 1985). Any other three-digit pattern clears
        // the year.
        if (t[6] == u' ' && t[7] == u'0')
            t[6] = u'2';
        else if (t[6] == u' ' && t[7] == u'9')
            t[6] = u'1';
        else
            clearYear(t);
        break;
    default: break;
    }

    // In Bound mode a lone day takes today's month, and a month without a year takes today's year.
    // For example, "15" typed in March 2024 becomes 15 March 2024.
    if (mode == Mode::Bound) {
        const bool day = isDigit(t[0]);
        const bool month = isDigit(t[3]);
        const bool year = isDigit(t[6]);
        if (day && !month && !year)
            t.replace(3, 2, QString::number(today.month()).rightJustified(2, u'0'));
        if (isDigit(t[3]) && !year)
            setYear(t, today.year());
    }
    return t;
}

QString normalize(const QString& typed, Mode mode)
{
    return normalize(typed, mode, Clock::today());
}

Validation validate(const QString& typed, Mode mode, bool testYear, const QDate& today)
{
    // Empty input is checked as the blank shown form, so it passes as an empty date.
    const QString text = typed.isEmpty() ? emptyText() : typed;
    bool wellFormed = text.size() == ShownLength && text[2] == Separator && text[5] == Separator;
    for (int i = 0; wellFormed && i < ShownLength; ++i)
        wellFormed = i == 2 || i == 5 || isDigit(text[i]) || text[i] == u' ' || text[i] == u'_';
    if (!wellFormed)
        return {Validation::Invalid, {}, QStringLiteral("Nieprawidłowy format daty: %1.").arg(text)};

    const QString n = normalize(text, mode, today);
    const Parts p = storedParts(toStored(n));
    const QString shown = asShown(n);
    const int maxYear = today.year() + 1;
    // The year range is enforced only when testYear is set and the year is known; other parts are
    // checked regardless.
    if (testYear && p.year && (*p.year < MinimumYear || *p.year > maxYear))
        return {Validation::Invalid,
                {},
                QStringLiteral("Nieprawidłowa data: %1. Należy podać rok z przedziału %2..%3.")
                    .arg(shown)
                    .arg(MinimumYear)
                    .arg(maxYear)};
    if (p.month && (*p.month == 0 || *p.month > 12))
        return {Validation::Invalid, {}, QStringLiteral("Nieprawidłowa data: %1. Błędnie podany miesiąc.").arg(shown)};
    const QString dayMessage = QStringLiteral("Nieprawidłowa data: %1. Błędnie podany dzień miesiąca.").arg(shown);
    if (p.day && (*p.day == 0 || *p.day > 31))
        return {Validation::Invalid, {}, dayMessage};
    // Day-in-month is checked only when all three parts are known. For example, day 31 with month
    // 04 returns ImpossibleDay rather than Invalid.
    if (p.allKnown() && *p.day > daysInMonth(*p.year, *p.month))
        return {Validation::ImpossibleDay, {}, dayMessage};
    // On success the normalized text is returned with blanks, not underscores.
    return {Validation::Valid, n, {}};
}

Validation validate(const QString& typed, Mode mode, bool testYear)
{
    return validate(typed, mode, testYear, Clock::today());
}

std::optional<int> age(const QString& stored, const QDate& today)
{
    const QString s = stored.leftJustified(StoredLength, u' ');
    // Unknown parts read as 0. An unknown year then fails the 129-year limit and gives no age,
    // while an unknown month or day never lowers the age.
    const int year = part(QStringView(s).mid(0, 4)).value_or(0);
    const int month = part(QStringView(s).mid(4, 2)).value_or(0);
    const int day = part(QStringView(s).mid(6, 2)).value_or(0);
    if (today.year() - year > 129 || year > today.year())
        return std::nullopt;
    int years = today.year() - year;
    // One year is taken off when this year's birthday has not yet come. For example, 19850610 on
    // 2024-06-09 gives 2024-1985 = 39, minus one, so 38.
    if (today.month() < month || (today.month() == month && today.day() < day))
        --years;
    if (years < 0)
        return std::nullopt;
    return years;
}

std::optional<int> age(const QString& stored)
{
    return age(stored, Clock::today());
}

QString sqlCondition(const QString& stored, const QString& column, Column kind)
{
    const Parts p = storedParts(stored);
    // A blank value gives no condition. Each fragment starts with " and ", so it can be appended
    // to an existing WHERE clause.
    if (!p.anyKnown())
        return {};
    const QString s = stored.leftJustified(StoredLength, u' ');
    const auto quoted = [](QStringView digits) { return u'\'' + digits.toString() + u'\''; };
    // A full date is compared as one value: a Date column gets a quoted year-month-day literal
    // joined by dashes, and a text column gets the eight stored characters.
    if (p.allKnown()) {
        const QString value = kind == Column::Date ? s.mid(0, 4) + u'-' + s.mid(4, 2) + u'-' + s.mid(6, 2) : s.left(8);
        return QStringLiteral(" and ") + column + QStringLiteral(" = ") + quoted(value);
    }
    QString out;
    // A partial date gets one test per known part: extract for Date columns, and 1-based substring
    // (hence from + 1) on text columns. For example, "1985  10" on a text column c gives " and
    // substring(c from 7 for 2) = '10' and substring(c from 1 for 4) = '1985'".
    const auto clause = [&](const std::optional<int>& value, const char* unit, int from, int length) {
        if (!value)
            return;
        if (kind == Column::Date)
            out += QStringLiteral(" and extract (%1 from %2) = %3").arg(QLatin1String(unit), column).arg(*value);
        else
            out += QStringLiteral(" and substring(%1 from %2 for %3) = %4")
                       .arg(column)
                       .arg(from + 1)
                       .arg(length)
                       .arg(quoted(QStringView(s).mid(from, length)));
    };
    clause(p.day, "day", 6, 2);
    clause(p.month, "month", 4, 2);
    clause(p.year, "year", 0, 4);
    return out;
}

} // namespace valdrin::PartialDate
