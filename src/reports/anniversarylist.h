#pragma once
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include <optional>

namespace valdrin::reports {

// One kind of anniversary list of the lists panel.
struct ListKind {
    QString title;
    QString table;
    QString dateField; // a partial date "yyyymmdd"
    QString condition; // kind 0 only
    int kind = 0;      // 0 persons, 1 parents' wedding
};
const QList<ListKind>& listKinds();

// The period of a list and the anniversary numbers asked for.
struct ListPeriod {
    QString from;               // stored partial date "yyyymmdd"; must hold a full date
    QString to;                 // empty or earlier than `from`: `from` is taken
    std::optional<int> lowest;  // "Która rocznica" from (empty: 1)
    std::optional<int> highest; // to (empty: no limit)
};

// A statement with named parameters (":Name") for the data module's list query.
struct ListQuery {
    QString sql;
    QList<QPair<QString, QVariant>> params;
    QString error; // not empty when the period holds no full start date
};

// The longest period a list covers, in years (each year is a part of the list's query).
constexpr int MaxListYears = 50;

// The query of a list. The anniversary year is the period's year (for a period across the year end,
// the year of the part the date falls into); dates without a year never qualify; the whole year
// (1 January - 31 December) adds no day condition; a date of the end month without a day is left out.
// A period longer than a year lists every anniversary falling in it, each with its number.
ListQuery anniversaryQuery(const ListKind& kind, const ListPeriod& period);

// "Pełny tytuł wykazu": the title, or "25 rocznica diakonatu" with a number.
QString fullListTitle(const QString& title, const QString& which);

} // namespace valdrin::reports
