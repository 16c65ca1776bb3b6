#pragma once
#include <QChar>
#include <QDate>
#include <QString>
#include <optional>
#include <stdexcept>

namespace valdrin {

// A partial date that failed validation; message() is the text for the user.
class PartialDateError : public std::runtime_error {
public:
    explicit PartialDateError(const QString& message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// A partial date: a date of which only the year, or the year and month, may be known.
//
// Stored form: exactly eight characters "yyyymmdd", an unknown part written as blanks
// ("1950    ", "195003  "); the empty string is no date at all.
// Shown form: "dd/mm/yyyy" (ten characters), an unknown digit written as "_" ("__/03/1950").
// Typed text (what the date edit holds) has the shown layout; a blank position may be "_" or " ".
namespace PartialDate {

inline constexpr QChar Separator = u'/';
inline constexpr int MinimumYear = 1800;

// "__/__/____": the shown form of no date.
QString emptyShown();
// "  /  /    ": the typed text of no date (the edit's empty mask).
QString emptyText();

// Stored -> shown (what GetExtDate displays). A ten-character value that already holds the
// separator passes unchanged; a value of digits and blanks of length 0, 4, 6 or 8 is laid out as
// day/month/year; anything else shows as the empty pattern.
QString toShown(const QString& stored);

// Shown or typed -> stored: always eight characters, every non-digit written as a blank.
QString toStored(const QString& shown);

// What SetExtDate stores: text holding the separator goes through toStored(), other text unchanged.
QString storedFromText(const QString& text);

// A stored value is complete when it is eight digits.
bool isComplete(const QString& stored);
// True when no part of the stored value is known (empty, blanks, or nothing readable).
bool isBlank(const QString& stored);

enum class Bound { Earliest, Latest };

// The calendar date a stored value stands for. A missing year is the current year; a missing
// month is January (earliest) or December (latest); a missing day the first or the last day of
// that month. A value with no known part, or one that names no real day, gives a null date.
QDate toDate(const QString& stored, Bound bound, const QDate& today);
QDate toDate(const QString& stored, Bound bound = Bound::Earliest);

// Calendar date -> stored "yyyymmdd"; a null date is the empty value.
QString fromDate(const QDate& date);

// How typed text is completed. In bound mode (the edit writes a record field) a lone day takes
// today's month, and a month without a year takes today's year; search mode keeps what was typed.
enum class Mode { Bound, Search };

// Completes typed text (shown layout): one-digit day and month get a leading zero, a two-digit
// year gets its century (pivot: (today's year + 2) mod 100), " 0yy"/" 9yy" get 2/1 in front,
// other one- or three-digit years are cleared. Blank positions come back as spaces.
QString normalize(const QString& typed, Mode mode, const QDate& today);
QString normalize(const QString& typed, Mode mode = Mode::Bound);

struct Validation {
    enum Status {
        Valid,        // text holds the normalised value
        Invalid,      // message is the error to raise; the stored value must not change
        ImpossibleDay // message goes into an error box and the edit is emptied
    };
    Status status = Valid;
    QString text; // normalised typed text (spaces for blanks) when valid
    QString message;
    bool ok() const { return status == Valid; }
};

// Checks typed text as the date edit does on leaving, on reading its value and before the
// calendar opens. With testYear a complete year must lie in 1800..today's year + 1.
Validation validate(const QString& typed, Mode mode, bool testYear, const QDate& today);
Validation validate(const QString& typed, Mode mode = Mode::Bound, bool testYear = true);

// Age in whole years on `today` of someone born on the stored partial date; empty when the year
// is unknown, lies more than 129 years back, or the date is after today.
std::optional<int> age(const QString& stored, const QDate& today);
std::optional<int> age(const QString& stored);

enum class Column { Text, Date };

// The condition a search form appends to its WHERE text for a partial date: empty when no part
// is known, else starting with " and ". Only digits of the value reach the text, so it is safe
// to append.
QString sqlCondition(const QString& stored, const QString& column, Column kind);

} // namespace PartialDate
} // namespace valdrin
