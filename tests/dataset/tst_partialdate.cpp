/*
 * Table-driven Qt tests pin down PartialDate, which keeps a possibly incomplete date as eight
 * stored characters in year, month, day order, with blanks for unknown parts, and shows it as a
 * day/month/year mask with underscores. Each _data slot adds named rows, and its matching slot
 * fetches them and compares the result of one PartialDate call. The calls cover conversion between
 * stored and shown forms, completeness, earliest and latest calendar bounds, normalisation of
 * typed text, validation, age and SQL conditions. Every rule that depends on the calendar receives
 * the fixed Today. The exception is followsTheClock, which pins the program clock instead and
 * calls the overloads that take no date.
 */
#include "dataset/partialdate.h"
#include "platform/clock.h"

#include <QtTest>

using namespace valdrin;
using PartialDate::Bound;
using PartialDate::Column;
using PartialDate::Mode;
using PartialDate::Validation;

// Registers these enum and optional types with Qt's meta-type system so QTest::addColumn and
// QFETCH can carry them in data rows.
Q_DECLARE_METATYPE(PartialDate::Bound)
Q_DECLARE_METATYPE(PartialDate::Mode)
Q_DECLARE_METATYPE(PartialDate::Column)
Q_DECLARE_METATYPE(PartialDate::Validation::Status)
Q_DECLARE_METATYPE(std::optional<int>)

namespace {
// A fixed "today" for every rule that looks at the calendar: pivot of two-digit years is 27.
const QDate Today(2025, 6, 18);
} // namespace

// Private slots run as test functions in declaration order, and a slot named X_data supplies the
// rows for the slot X.
class TestPartialDate : public QObject {
    Q_OBJECT
private slots:
    // In these rows, stored text converts only as a prefix of the eight-character form: four
    // digits give the year, six add the month, eight add the day, and blanks stand for unknown
    // parts, so '    0315' shows a day and a month with no year. A non-digit, an odd length or
    // more than eight characters yields the empty mask. Text already in shown form passes through
    // unchanged.
    void toShown_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("year only, trimmed") << "1950"
                                            << "__/__/1950";
        QTest::newRow("year only, padded") << "1950    "
                                           << "__/__/1950";
        QTest::newRow("year and month") << "195003"
                                        << "__/03/1950";
        QTest::newRow("year and month, padded") << "195003  "
                                                << "__/03/1950";
        QTest::newRow("complete") << "19500315"
                                  << "15/03/1950";
        QTest::newRow("day and month without year") << "    0315"
                                                    << "15/03/____";
        QTest::newRow("empty") << ""
                               << "__/__/____";
        QTest::newRow("blanks") << "        "
                                << "__/__/____";
        QTest::newRow("letters") << "19a00315"
                                 << "__/__/____";
        QTest::newRow("odd length") << "19503"
                                    << "__/__/____";
        QTest::newRow("too long") << "195003151"
                                  << "__/__/____";
        QTest::newRow("already shown") << "15/03/1950"
                                       << "15/03/1950";
    }
    void toShown()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        QCOMPARE(PartialDate::toShown(stored), shown);
    }

    // Shown text is read by position, not by separators: the day characters go to stored positions
    // 7 and 8, the month to 5 and 6, and the year to 1 through 4. Anything but a digit becomes a
    // blank, and each result here is eight characters long.
    void toStored_data()
    {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("stored");
        QTest::newRow("complete") << "15/03/1950"
                                  << "19500315";
        QTest::newRow("underscores") << "__/03/1950"
                                     << "195003  ";
        QTest::newRow("spaces") << "  /  /1950"
                                << "1950    ";
        QTest::newRow("empty mask") << "  /  /    "
                                    << "        ";
        QTest::newRow("empty text") << ""
                                    << "        ";
        // A lone '5' is the first day character, so it lands at stored position 7 behind six
        // blanks and is followed by a blank for the missing second day digit.
        QTest::newRow("short text is padded") << "5"
                                              << "      5 ";
        // Worked: the year '19a0' becomes '19 0', the month stays '03', and the day '1x' becomes
        // '1 ', giving '19 0031 '.
        QTest::newRow("other characters become blanks") << "1x/03/19a0"
                                                        << "19 0031 ";
    }
    void toStored()
    {
        QFETCH(QString, shown);
        QFETCH(QString, stored);
        QCOMPARE(PartialDate::toStored(shown), stored);
    }

    // Text with the separator goes through the shown-to-stored conversion. Text without it,
    // including the empty string, is taken as already stored and returned as it is.
    void storedFromText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stored");
        QTest::newRow("shown form") << "__/03/1950"
                                    << "195003  ";
        QTest::newRow("without separator kept") << "1950"
                                                << "1950";
        QTest::newRow("empty kept") << ""
                                    << "";
    }
    void storedFromText()
    {
        QFETCH(QString, text);
        QFETCH(QString, stored);
        QCOMPARE(PartialDate::storedFromText(text), stored);
    }

    // Complete means eight digits. Blank means no part is readable: in '19 5 3 1' the year '19 5',
    // the month ' 3' and the day ' 1' each contain a blank, so nothing is known even though digits
    // are present. A value such as '195003  ' is neither complete nor blank.
    void isComplete_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<bool>("blank");
        QTest::newRow("eight digits") << "19500315" << true << false;
        QTest::newRow("day missing") << "195003  " << false << false;
        QTest::newRow("seven digits") << "1950031" << false << false;
        QTest::newRow("letter") << "1950031x" << false << false;
        QTest::newRow("empty") << "" << false << true;
        QTest::newRow("blanks") << "        " << false << true;
        QTest::newRow("no readable part") << "19 5 3 1" << false << true;
    }
    void isComplete()
    {
        QFETCH(QString, stored);
        QFETCH(bool, complete);
        QFETCH(bool, blank);
        QCOMPARE(PartialDate::isComplete(stored), complete);
        QCOMPARE(PartialDate::isBlank(stored), blank);
    }

    // Earliest and latest give the range of real dates that a stored value allows. A missing day
    // spans the whole month, including leap-year February (2000 has a 29th, 1900 does not). A
    // known day without a month runs from that day in January to that day in December. A missing
    // year takes Today's year, 2025. A value that names no real day, such as year 0000, month 13
    // or 29 February 1900, gives an invalid QDate for both bounds.
    void toDate_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QDate>("earliest");
        QTest::addColumn<QDate>("latest");
        QTest::newRow("complete") << "19500315" << QDate(1950, 3, 15) << QDate(1950, 3, 15);
        QTest::newRow("year only") << "1950    " << QDate(1950, 1, 1) << QDate(1950, 12, 31);
        QTest::newRow("year only, trimmed") << "1950" << QDate(1950, 1, 1) << QDate(1950, 12, 31);
        QTest::newRow("February") << "195002" << QDate(1950, 2, 1) << QDate(1950, 2, 28);
        QTest::newRow("February of a leap year") << "200002" << QDate(2000, 2, 1) << QDate(2000, 2, 29);
        QTest::newRow("February 1900 has 28 days") << "190002" << QDate(1900, 2, 1) << QDate(1900, 2, 28);
        QTest::newRow("year missing is this year") << "    0315" << QDate(2025, 3, 15) << QDate(2025, 3, 15);
        QTest::newRow("day without month") << "1950  20" << QDate(1950, 1, 20) << QDate(1950, 12, 20);
        QTest::newRow("empty is no date") << "" << QDate() << QDate();
        QTest::newRow("blanks are no date") << "        " << QDate() << QDate();
        QTest::newRow("letters are no date") << "abcdefgh" << QDate() << QDate();
        QTest::newRow("29 February 1900 is no day") << "19000229" << QDate() << QDate();
        QTest::newRow("month 13 is no day") << "19501301" << QDate() << QDate();
        QTest::newRow("year 0000 is no day") << "00000101" << QDate() << QDate();
    }
    void toDate()
    {
        QFETCH(QString, stored);
        QFETCH(QDate, earliest);
        QFETCH(QDate, latest);
        QCOMPARE(PartialDate::toDate(stored, Bound::Earliest, Today), earliest);
        QCOMPARE(PartialDate::toDate(stored, Bound::Latest, Today), latest);
        // For each complete value that names a real day, converting the date back must reproduce
        // the stored text exactly, so every such row also checks fromDate.
        if (earliest.isValid() && PartialDate::isComplete(stored))
            QCOMPARE(PartialDate::fromDate(earliest), stored);
    }

    // The year is zero-padded to four digits, so year 812 gives '0812'. An invalid date gives a
    // null QString rather than a run of blanks.
    void fromDate()
    {
        QCOMPARE(PartialDate::fromDate(QDate(1950, 3, 5)), QStringLiteral("19500305"));
        QCOMPARE(PartialDate::fromDate(QDate(812, 12, 25)), QStringLiteral("08121225"));
        QCOMPARE(PartialDate::fromDate(QDate()), QString());
    }

    // Typed text is read part by part, with blanks and underscores treated alike, and a one-digit
    // day or month gains a leading zero, so '5 ' and ' 5' both become '05'. Two adjacent year
    // digits take their century from the pivot: with Today in 2025, 26 becomes 2026 and 27 becomes
    // 1927, and with today in 2049, 50 becomes 2050. Three digits get a leading 2 when they start
    // with 0 and a leading 1 when they start with 9. Every other shape of short year shown here is
    // cleared.
    void normalize_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("normalized");
        const QDate t = Today;
        QTest::newRow("one-digit day and month, two-digit year") << "5 /3 /50  " << Mode::Bound << t << "05/03/1950";
        QTest::newRow("digits typed on the right") << " 5/ 3/  50" << Mode::Bound << t << "05/03/1950";
        QTest::newRow("underscores are blanks") << "5_/3_/50__" << Mode::Bound << t << "05/03/1950";
        QTest::newRow("two digits below the pivot: 20yy") << "05/03/26  " << Mode::Bound << t << "05/03/2026";
        QTest::newRow("two digits at the pivot: 19yy") << "05/03/27  " << Mode::Bound << t << "05/03/1927";
        QTest::newRow("pivot follows today") << "05/03/50  " << Mode::Bound << QDate(2049, 1, 1) << "05/03/2050";
        QTest::newRow("two digits in the middle") << "05/03/ 50 " << Mode::Bound << t << "05/03/1950";
        QTest::newRow("two digits apart: cleared") << "05/03/5 0 " << Mode::Search << t << "05/03/    ";
        QTest::newRow("one digit: cleared") << "05/03/5   " << Mode::Search << t << "05/03/    ";
        QTest::newRow("three digits 0yy: 2 in front") << "05/03/ 025" << Mode::Bound << t << "05/03/2025";
        QTest::newRow("three digits 9yy: 1 in front") << "05/03/ 950" << Mode::Bound << t << "05/03/1950";
        QTest::newRow("other three digits: cleared") << "05/03/195 " << Mode::Search << t << "05/03/    ";
        QTest::newRow("three digits 5yy: cleared") << "05/03/ 550" << Mode::Search << t << "05/03/    ";
        QTest::newRow("four digits kept") << "05/03/1799" << Mode::Bound << t << "05/03/1799";
        // Bound mode fills unknown parts from today. A lone day takes June and 2025 from Today, a
        // lone month takes 2025, and a cleared year is also replaced by 2025. A blank month
        // between a known day and a known year stays blank. Search mode leaves every unknown part
        // blank.
        QTest::newRow("bound: day alone takes month and year") << "5 /__/____" << Mode::Bound << t << "05/06/2025";
        QTest::newRow("search: day alone stays") << "5 /__/____" << Mode::Search << t << "05/  /    ";
        QTest::newRow("bound: month without year takes the year") << "__/03/____" << Mode::Bound << t << "  /03/2025";
        QTest::newRow("search: month alone stays") << "__/03/____" << Mode::Search << t << "  /03/    ";
        QTest::newRow("bound: day and year keep the blank month") << "05/__/1950" << Mode::Bound << t << "05/  /1950";
        QTest::newRow("bound: cleared year is filled") << "05/03/195 " << Mode::Bound << t << "05/03/2025";
        QTest::newRow("year only") << "__/__/1950" << Mode::Bound << t << "  /  /1950";
        QTest::newRow("nothing") << "__/__/____" << Mode::Bound << t << "  /  /    ";
    }
    void normalize()
    {
        QFETCH(QString, typed);
        QFETCH(Mode, mode);
        QFETCH(QDate, today);
        QFETCH(QString, normalized);
        QCOMPARE(PartialDate::normalize(typed, mode, today), normalized);
    }

    // Each row expects a status and then either the normalised text, when the input is valid, or
    // the message. The year range is 1800 through the year after today, 2026 for Today, and it is
    // applied only when testYear is set, including to a year typed on its own. Day 00 or 32 and
    // month 00 or 13 give plain Invalid. A day from 1 to 31 that the given month and year lack
    // gives ImpossibleDay. Empty text and the empty mask are both valid and normalise to the blank
    // mask.
    void validate_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<bool>("testYear");
        QTest::addColumn<Validation::Status>("status");
        QTest::addColumn<QString>("result"); // normalised text, or the message
        const auto ok = Validation::Valid;
        const auto bad = Validation::Invalid;
        const auto box = Validation::ImpossibleDay;
        const auto b = Mode::Bound;
        QTest::newRow("complete") << "15/03/1950" << b << true << ok << "15/03/1950";
        QTest::newRow("typed short") << "5 /3 /50  " << b << true << ok << "05/03/1950";
        QTest::newRow("empty text") << "" << b << true << ok << "  /  /    ";
        QTest::newRow("empty mask") << "__/__/____" << b << true << ok << "  /  /    ";
        QTest::newRow("other separator") << "15.03.1950" << b << true << bad
                                         << "Nieprawidłowy format daty: 15.03.1950.";
        QTest::newRow("too short") << "15/03/195" << b << true << bad << "Nieprawidłowy format daty: 15/03/195.";
        QTest::newRow("letters") << "ab/03/1950" << b << true << bad << "Nieprawidłowy format daty: ab/03/1950.";
        QTest::newRow("1799 with the year test")
            << "15/03/1799" << b << true << bad
            << "Nieprawidłowa data: 15/03/1799. Należy podać rok z przedziału 1800..2026.";
        QTest::newRow("1799 without the year test") << "15/03/1799" << b << false << ok << "15/03/1799";
        QTest::newRow("1800 is the lowest") << "01/01/1800" << b << true << ok << "01/01/1800";
        QTest::newRow("next year is the highest") << "31/12/2026" << b << true << ok << "31/12/2026";
        QTest::newRow("two years ahead") << "01/01/2027" << b << true << bad
                                         << "Nieprawidłowa data: 01/01/2027. Należy podać rok z przedziału 1800..2026.";
        // The year-range message quotes the text as typed, underscores included.
        QTest::newRow("year test on the year alone")
            << "__/__/1799" << b << true << bad
            << "Nieprawidłowa data: __/__/1799. Należy podać rok z przedziału 1800..2026.";
        QTest::newRow("month 13") << "15/13/1950" << b << true << bad
                                  << "Nieprawidłowa data: 15/13/1950. Błędnie podany miesiąc.";
        QTest::newRow("month 00") << "15/00/1950" << b << true << bad
                                  << "Nieprawidłowa data: 15/00/1950. Błędnie podany miesiąc.";
        QTest::newRow("day 32") << "32/03/1950" << b << true << bad
                                << "Nieprawidłowa data: 32/03/1950. Błędnie podany dzień miesiąca.";
        QTest::newRow("day 00") << "00/03/1950" << b << true << bad
                                << "Nieprawidłowa data: 00/03/1950. Błędnie podany dzień miesiąca.";
        QTest::newRow("31 April") << "31/04/1950" << b << true << box
                                  << "Nieprawidłowa data: 31/04/1950. Błędnie podany dzień miesiąca.";
        QTest::newRow("31 November") << "31/11/1950" << b << true << box
                                     << "Nieprawidłowa data: 31/11/1950. Błędnie podany dzień miesiąca.";
        QTest::newRow("30 February") << "30/02/1952" << b << true << box
                                     << "Nieprawidłowa data: 30/02/1952. Błędnie podany dzień miesiąca.";
        QTest::newRow("29 February 1901")
            << "29/02/1901" << b << true << box << "Nieprawidłowa data: 29/02/1901. Błędnie podany dzień miesiąca.";
        QTest::newRow("29 February 1900: not a leap year")
            << "29/02/1900" << b << true << box << "Nieprawidłowa data: 29/02/1900. Błędnie podany dzień miesiąca.";
        QTest::newRow("29 February 2000") << "29/02/2000" << b << true << ok << "29/02/2000";
        QTest::newRow("29 February 1904") << "29/02/1904" << b << true << ok << "29/02/1904";
        QTest::newRow("31 March") << "31/03/1950" << b << true << ok << "31/03/1950";
        // Search mode keeps the year unknown, so 29 February is accepted and the year stays blank.
        QTest::newRow("search: 29 February of any year") << "29/02/____" << Mode::Search << true << ok << "29/02/    ";
        // Bound mode fills the year from Today before checking the day, so the text becomes
        // 29/02/2025. 2025 has no such day, and the message quotes this filled-in text.
        QTest::newRow("bound: 29 February of this year")
            << "29/02/____" << b << true << box << "Nieprawidłowa data: 29/02/2025. Błędnie podany dzień miesiąca.";
    }
    void validate()
    {
        QFETCH(QString, typed);
        QFETCH(Mode, mode);
        QFETCH(bool, testYear);
        QFETCH(Validation::Status, status);
        QFETCH(QString, result);
        // v.ok() decides whether the result column is compared with the normalised text or with
        // the message.
        const Validation v = PartialDate::validate(typed, mode, testYear, Today);
        QCOMPARE(v.status, status);
        QCOMPARE(v.ok() ? v.text : v.message, result);
    }

    // On these rows, age counts whole years to today from the earliest date the stored value
    // allows. The year-only 1950 gives 74 on 1 January 2024, and July 1950 gives 74 on 1 July
    // 2024. A complete date turns a year older on the birthday itself. No age is returned without
    // a readable year, for a date after today, or when the result would reach 130; 129 is still
    // returned.
    void age_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<std::optional<int>>("age");
        const std::optional<int> none;
        QTest::newRow("day before the birthday") << "19500715" << QDate(2024, 7, 14) << std::optional(73);
        QTest::newRow("on the birthday") << "19500715" << QDate(2024, 7, 15) << std::optional(74);
        QTest::newRow("month before") << "19500715" << QDate(2024, 6, 30) << std::optional(73);
        QTest::newRow("year only") << "1950    " << QDate(2024, 1, 1) << std::optional(74);
        QTest::newRow("year and month") << "195007  " << QDate(2024, 7, 1) << std::optional(74);
        QTest::newRow("unknown year") << "    0715" << QDate(2024, 7, 15) << none;
        QTest::newRow("empty") << "" << QDate(2024, 7, 15) << none;
        QTest::newRow("129 years back") << "18950101" << QDate(2024, 7, 15) << std::optional(129);
        QTest::newRow("130 years back") << "18940101" << QDate(2024, 7, 15) << none;
        QTest::newRow("next year") << "2025    " << QDate(2024, 7, 15) << none;
        QTest::newRow("later this year") << "20240716" << QDate(2024, 7, 15) << none;
        QTest::newRow("born today") << "20240715" << QDate(2024, 7, 15) << std::optional(0);
        QTest::newRow("broken year") << "19 50715" << QDate(2024, 7, 15) << none;
    }
    void age()
    {
        QFETCH(QString, stored);
        QFETCH(QDate, today);
        QFETCH(std::optional<int>, age);
        QCOMPARE(PartialDate::age(stored, today), age);
    }

    // Each known part adds ' and ' plus one test on the column. For a text column, that test
    // compares a substring taken by position (year from 1 for 4, month from 5 for 2, day from 7
    // for 2) with quoted digits. For a date column, it compares an extract with an unquoted
    // number, so '05' becomes 5. A complete value becomes a single equality, written as text or as
    // an ISO date, and a value with no known part gives an empty string.
    void sqlCondition_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<Column>("kind");
        QTest::addColumn<QString>("condition");
        QTest::newRow("complete text") << "19500305" << Column::Text << " and T.DataUr = '19500305'";
        QTest::newRow("complete date") << "19500305" << Column::Date << " and T.DataUr = '1950-03-05'";
        QTest::newRow("nothing known") << "        " << Column::Text << "";
        QTest::newRow("empty") << "" << Column::Date << "";
        QTest::newRow("day text") << "      05" << Column::Text << " and substring(T.DataUr from 7 for 2) = '05'";
        QTest::newRow("day date") << "      05" << Column::Date << " and extract (day from T.DataUr) = 5";
        QTest::newRow("month and year text")
            << "195003  " << Column::Text
            << " and substring(T.DataUr from 5 for 2) = '03' and substring(T.DataUr from 1 for 4) = '1950'";
        QTest::newRow("month and year date")
            << "195003  " << Column::Date
            << " and extract (month from T.DataUr) = 3 and extract (year from T.DataUr) = 1950";
        QTest::newRow("day and year date")
            << "1950  05" << Column::Date
            << " and extract (day from T.DataUr) = 5 and extract (year from T.DataUr) = 1950";
        // A part that is not all digits is dropped. In "1950' or", only the year survives, so the
        // quote never reaches the SQL text.
        QTest::newRow("quote in the value never reaches the text")
            << "1950' or" << Column::Text << " and substring(T.DataUr from 1 for 4) = '1950'";
    }
    void sqlCondition()
    {
        QFETCH(QString, stored);
        QFETCH(Column, kind);
        QFETCH(QString, condition);
        QCOMPARE(PartialDate::sqlCondition(stored, QStringLiteral("T.DataUr"), kind), condition);
    }

    // Runs the search path end to end: normalising in search mode keeps the month and year blank,
    // so the stored value carries only the day and the condition tests only the day.
    void searchKeepsALoneDay()
    {
        const QString typed = PartialDate::normalize(QStringLiteral("5 /__/____"), Mode::Search, Today);
        QCOMPARE(PartialDate::sqlCondition(PartialDate::toStored(typed), QStringLiteral("T.DataUr"), Column::Text),
                 QStringLiteral(" and substring(T.DataUr from 7 for 2) = '05'"));
    }

    // The overloads without a date take today from Clock. With the clock fixed at 1 March 2049, 50
    // maps to 2050, a missing year becomes 2049, a birth on 1 March 1949 gives exactly 100, and
    // the upper year bound becomes 2050.
    void followsTheClock()
    {
        Clock::setFixed(QDateTime(QDate(2049, 3, 1), QTime(12, 0)));
        QCOMPARE(PartialDate::normalize(QStringLiteral("5 /3 /50  ")), QStringLiteral("05/03/2050"));
        QCOMPARE(PartialDate::toDate(QStringLiteral("    0315")), QDate(2049, 3, 15));
        QCOMPARE(PartialDate::age(QStringLiteral("19490301")), std::optional(100));
        QCOMPARE(PartialDate::validate(QStringLiteral("01/01/2051")).message,
                 QStringLiteral("Nieprawidłowa data: 01/01/2051. Należy podać rok z przedziału 1800..2050."));
        Clock::reset();
    }
};

// Builds main with a non-GUI application object, which is enough because nothing here creates
// widgets.
QTEST_GUILESS_MAIN(TestPartialDate)
#include "tst_partialdate.moc"
