/*
 * Renders a date and time through a pattern of letter runs (d, m, y, h, n, s, z, t, c) and am/pm
 * markers, with quoted text copied verbatim and Polish day and month names. format walks the
 * pattern once and appends to a single output string. It calls itself for the shorthand runs, with
 * depth keeping that expansion to one level. genitiveMonthNames then rewrites nominative Polish
 * month names found in a finished text into their genitive forms.
 */
#include "reports/rtfdateformat.h"

#include <QLocale>

namespace valdrin::reports {

namespace {

const QLocale& polish()
{
    static const QLocale locale(QLocale::Polish, QLocale::Poland);
    return locale;
}

QString two(int v)
{
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

// Counts the characters from i that equal c ignoring case, so "DDdd" is a run of 4; callers pass c
// in lower case.
int runLength(const QString& f, qsizetype i, QChar c)
{
    int n = 0;
    while (i + n < f.size() && f.at(i + n).toLower() == c)
        ++n;
    return n;
}

// afterHour is set by an h run and cleared by a d, m or y run; while it is set, m and mm mean
// minutes.
void format(const QString& f, const QDateTime& when, QString& out, int depth)
{
    const QDate date = when.date();
    const QTime time = when.time();
    bool afterHour = false;
    for (qsizetype i = 0; i < f.size();) {
        const QChar ch = f.at(i);
        const QChar lower = ch.toLower();
        // Text between matching quotes is copied without the quotes, and an unclosed quote copies
        // the rest of the pattern: 'r.' gives r.
        if (ch == u'"' || ch == u'\'') {
            const qsizetype close = f.indexOf(ch, i + 1);
            const qsizetype stop = close < 0 ? f.size() : close;
            out += f.mid(i + 1, stop - i - 1);
            i = stop + 1;
            continue;
        }
        // When an 'a' starts none of the markers, it falls through to the switch and is copied as
        // is.
        if (lower == u'a') {
            const QString rest = f.mid(i, 5).toLower();
            const bool pm = time.hour() >= 12;
            // The marker follows the case of its first letter: at 15:00 "AM/PM" gives PM and
            // "am/pm" gives pm.
            if (rest.startsWith(QLatin1String("am/pm"))) {
                const QString word = pm ? QStringLiteral("pm") : QStringLiteral("am");
                out += ch.isUpper() ? word.toUpper() : word;
                i += 5;
                continue;
            }
            if (rest.startsWith(QLatin1String("a/p"))) {
                out += QChar(pm ? (ch.isUpper() ? u'P' : u'p') : (ch.isUpper() ? u'A' : u'a'));
                i += 3;
                continue;
            }
            // ampm is always upper case, whatever the pattern's case.
            if (rest.startsWith(QLatin1String("ampm"))) {
                out += pm ? QStringLiteral("PM") : QStringLiteral("AM");
                i += 4;
                continue;
            }
        }
        const int n = runLength(f, i, lower);
        // Each case consumes at most the letters it understands, and the rest of a longer run is
        // read as a new run: "mmmmm" gives the long month name followed by the month number.
        switch (lower.unicode()) {
        // One or two d give the day number and three or four the short or long weekday. Five give
        // dd/mm/yyyy and six give d mmmm yyyy, but only at depth 0. Inside an expansion, runs of
        // five or more print nothing.
        case u'd':
            afterHour = false;
            if (n == 1)
                out += QString::number(date.day());
            else if (n == 2)
                out += two(date.day());
            else if (n == 3)
                out += polish().dayName(date.dayOfWeek(), QLocale::ShortFormat);
            else if (n == 4)
                out += polish().dayName(date.dayOfWeek(), QLocale::LongFormat);
            else if (depth == 0)
                format(n == 5 ? QStringLiteral("dd/mm/yyyy") : QStringLiteral("d mmmm yyyy"), when, out, depth + 1);
            i += qMin(n, 6);
            continue;
        case u'm':
            // With afterHour set, "hh:mm" at 9:05 gives 09:05; three or more m are always month
            // names.
            if (afterHour && n <= 2) {
                out += n == 1 ? QString::number(time.minute()) : two(time.minute());
            } else if (n == 1) {
                out += QString::number(date.month());
            } else if (n == 2) {
                out += two(date.month());
            } else if (n == 3) {
                // These are standalone nominative names such as "styczeń"; genitiveMonthNames can
                // turn them into "stycznia".
                out += polish().standaloneMonthName(date.month(), QLocale::ShortFormat);
            } else {
                out += polish().standaloneMonthName(date.month(), QLocale::LongFormat);
            }
            afterHour = false;
            i += qMin(n, 4);
            continue;
        case u'y':
            afterHour = false;
            // One or two y give the last two digits zero-padded (2005 gives 05); three or more
            // give the full year, and the whole run is consumed.
            out += n <= 2 ? two(date.year() % 100) : QString::number(date.year());
            i += n;
            continue;
        case u'h':
            out += n == 1 ? QString::number(time.hour()) : two(time.hour());
            afterHour = true;
            i += qMin(n, 2);
            continue;
        case u'n':
            out += n == 1 ? QString::number(time.minute()) : two(time.minute());
            i += qMin(n, 2);
            continue;
        case u's':
            out += n == 1 ? QString::number(time.second()) : two(time.second());
            i += qMin(n, 2);
            continue;
        // Three or more z pad milliseconds to three digits (7 gives 007); one or two z leave them
        // unpadded.
        case u'z':
            out +=
                n >= 3 ? QStringLiteral("%1").arg(time.msec(), 3, 10, QLatin1Char('0')) : QString::number(time.msec());
            i += qMin(n, 3);
            continue;
        // t expands to hh:nn and tt to hh:nn:ss.
        case u't':
            if (depth == 0)
                format(n == 1 ? QStringLiteral("hh:nn") : QStringLiteral("hh:nn:ss"), when, out, depth + 1);
            i += qMin(n, 2);
            continue;
        // c gives dd/mm/yyyy and adds hh:nn:ss only when the time is not midnight. Each c consumes
        // one letter, so "cc" prints it twice.
        case u'c':
            if (depth == 0) {
                format(QStringLiteral("dd/mm/yyyy"), when, out, depth + 1);
                if (time != QTime(0, 0)) {
                    out += u' ';
                    format(QStringLiteral("hh:nn:ss"), when, out, depth + 1);
                }
            }
            i += 1;
            continue;
        // Separators and any other unrecognised character are copied one at a time.
        default:
            out += ch;
            ++i;
            continue;
        }
    }
}

} // namespace

QString formatTemplateDateTime(const QString& fmt, const QDateTime& when)
{
    QString out;
    format(fmt, when, out, 0);
    return out;
}

// Only the first occurrence of each nominative name is replaced, and matching is case-sensitive,
// so "Styczeń" is left as it is.
QString genitiveMonthNames(QString text)
{
    static const char16_t* const pairs[][2] = {
        {u"styczeń", u"stycznia"},   {u"luty", u"lutego"},
        {u"marzec", u"marca"},       {u"kwiecień", u"kwietnia"},
        {u"maj", u"maja"},           {u"czerwiec", u"czerwca"},
        {u"lipiec", u"lipca"},       {u"sierpień", u"sierpnia"},
        {u"wrzesień", u"września"},  {u"październik", u"października"},
        {u"listopad", u"listopada"}, {u"grudzień", u"grudnia"},
    };
    for (const auto& pair : pairs) {
        const QString from = QString::fromUtf16(pair[0]);
        const qsizetype at = text.indexOf(from);
        if (at >= 0)
            text.replace(at, from.size(), QString::fromUtf16(pair[1]));
    }
    return text;
}

} // namespace valdrin::reports
