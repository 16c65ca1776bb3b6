/*
 * Builds the SQL and bound parameters for the anniversary lists: person dates from `Osoby` and the
 * weddings of parents. Dates are stored as text with the year in characters 1–4 and the month and
 * day in 5–8. anniversaryQuery checks the period and filters rows by month-day and by anniversary
 * number. A period of a year or more goes to longPeriodQuery, which unions one select per calendar
 * year. Both use listSelect for the columns and joins, and the caller runs q.sql with q.params
 * unless q.error is set.
 */
#include "reports/anniversarylist.h"

#include "dataset/partialdate.h"

namespace valdrin::reports {

const QList<ListKind>& listKinds()
{
    // The extra condition used by every person kind.
    static const QString alive = QStringLiteral(" T.Zmarl='F' AND T.Archiwum='F' ");
    // The last value is 0 for the person lists and 1 for the wedding list. Kind 1 leaves the
    // condition empty, and weddingCondition is used in its place.
    static const QList<ListKind> kinds{
        {QStringLiteral("Rocznica urodzin osób zakonnych"), QStringLiteral("Osoby"), QStringLiteral("T.DataUrodzenia"),
         alive, 0},
        {QStringLiteral("Rocznica święceń kapłańskich"), QStringLiteral("Osoby"), QStringLiteral("T.KaplanstwoData"),
         alive, 0},
        {QStringLiteral("Rocznica diakonatu"), QStringLiteral("Osoby"), QStringLiteral("T.DiakonatData"), alive, 0},
        {QStringLiteral("Rocznica pierwszej profesji"), QStringLiteral("Osoby"), QStringLiteral("T.PierwszaProfData"),
         alive, 0},
        {QStringLiteral("Rocznica profesji wieczystej"), QStringLiteral("Osoby"), QStringLiteral("T.ProfesjaWieczData"),
         alive, 0},
        {QStringLiteral("Rocznica ślubu rodziców osób zakonnych"), QStringLiteral("Osoby"),
         QStringLiteral("T.DataSlubuRodzicow"), QString(), 1},
    };
    return kinds;
}

namespace {

// Parents' weddings: both parents living and a wedding date given.
QString weddingCondition(const QString& d)
{
    // Takes an empty string, eight spaces and NULL all as "no date".
    return QStringLiteral(
               "T.ZyjeOjciec <> 'F' AND T.ZyjeMatka <> 'F' AND NOT ((%1 = '') OR (%1 = '        ') OR (%1 IS NULL))")
        .arg(d);
}

// The select list and joins of a kind, with the anniversary year `annYear` (an SQL expression) and
// the extra columns `extra` (for ordering a union).
QString listSelect(const ListKind& kind, const QString& annYear, const QString& extra = QString())
{
    const QString d = kind.dateField;
    // A blank year becomes NULL, so the anniversary number is NULL and BETWEEN rejects the row.
    // For "19750312" in 2025 the number is 50.
    const QString year = QStringLiteral("(CASE WHEN TRIM(SUBSTRING(COALESCE(%1, '') FROM 1 FOR 4)) = '' THEN NULL "
                                        "ELSE CAST(SUBSTRING(%1 FROM 1 FOR 4) AS INTEGER) END)")
                             .arg(d);
    // The text column reads 'Nie podano daty' for a blank year. The FROM part ends in a space so
    // that callers can append WHERE directly.
    if (kind.kind == 0)
        return QStringLiteral("SELECT T.Nazwisko, T.Imiona as Imie, %1 as Data, "
                              "CASE WHEN (SUBSTRING(%1 FROM 1 FOR 4) = '    ') THEN 'Nie podano daty' "
                              "ELSE (CAST((%2 - %3) AS VARCHAR(10))) END as Rocznica, "
                              "S.Nazwa as StatusZakonny, D.Nazwa as Domzakonny, T.Id%5 "
                              "FROM %4 T "
                              "LEFT OUTER JOIN Domyzakonne D ON (T.IndDomZakonny=D.Id) "
                              "LEFT OUTER JOIN StatusyZakonne S ON (T.IndStatusZakonny=S.Id) ")
            .arg(d, annYear, year, kind.table, extra);
    // For weddings, Rocznica stays numeric and the religious person's full name is one column.
    return QStringLiteral(
               "SELECT I1.Nazwa as ImieO, T.NazwiskoOjca as NazwiskoO, I2.Nazwa as ImieM, T.NazwiskoMatki as NazwiskoM, "
               "%1 as Data, (%2 - %3) as Rocznica, T.Imiona || ' ' || T.Nazwisko as OsobaZakonna, T.Id%5 "
               "FROM %4 T LEFT OUTER JOIN Imiona I1 ON (T.IndImieOjca=I1.Id) "
               "LEFT OUTER JOIN Imiona I2 ON (T.IndImieMatki=I2.Id) ")
        .arg(d, annYear, year, kind.table, extra);
}

// A period longer than a year: every year of it is a part of its own (the first and last ones
// cut to the period), so that a date has one row for every anniversary that falls in the period,
// each with its number. The rows come in the order the anniversaries fall.
ListQuery longPeriodQuery(const ListKind& kind, const ListPeriod& period, const QDate& from, const QDate& to)
{
    ListQuery q;
    // Only the calendar years count: 2020-12-31 to 2020+MaxListYears-01-01 is refused.
    if (to.year() - from.year() >= MaxListYears) {
        q.error = QStringLiteral("Okres wykazu może obejmować najwyżej %1 lat.").arg(MaxListYears);
        return q;
    }
    const QString d = kind.dateField;
    const QString md = QStringLiteral("SUBSTRING(%1 FROM 5 FOR 4)").arg(d);
    const QString year = QStringLiteral("(CASE WHEN TRIM(SUBSTRING(COALESCE(%1, '') FROM 1 FOR 4)) = '' THEN NULL "
                                        "ELSE CAST(SUBSTRING(%1 FROM 1 FOR 4) AS INTEGER) END)")
                             .arg(d);
    // Without bounds, every anniversary from the 1st up to 100000 qualifies.
    q.params << qMakePair(QStringLiteral("Ktora"), QVariant(period.lowest.value_or(1)))
             << qMakePair(QStringLiteral("KtoraDo"), QVariant(period.highest.value_or(100000)));
    QStringList parts;
    for (int y = from.year(); y <= to.year(); ++y) {
        // Example: 2024-11-01 to 2026-02-28 gives parts 0 (2024, 1101–1231), 1 (all of 2025) and 2
        // (2026, 0101–0228), bound as :Rok0..:Rok2.
        const QDate partFrom = y == from.year() ? from : QDate(y, 1, 1);
        const QDate partTo = y == to.year() ? to : QDate(y, 12, 31);
        const QString n = QString::number(y - from.year());
        const QString annYear = QStringLiteral("CAST(:Rok%1 AS INTEGER)").arg(n);
        q.params << qMakePair(QStringLiteral("Rok") + n, QVariant(y));
        QStringList where;
        const QString mdFrom = partFrom.toString(QStringLiteral("MMdd"));
        const QString mdTo = partTo.toString(QStringLiteral("MMdd"));
        // A whole calendar year needs no day filter, so such a part binds no month-day parameters.
        if (mdFrom != QLatin1String("0101") || mdTo != QLatin1String("1231")) {
            where << QStringLiteral("%1 >= :OdMD%2 AND %1 <= :DoMD%2 AND %1 NOT LIKE :DoMiesiac%2").arg(md, n);
            // A value of the end month followed by two blank day characters would sort inside the
            // range (from 0215 to 0310, "03  " lies between them), so NOT LIKE drops it.
            q.params << qMakePair(QStringLiteral("OdMD") + n, QVariant(mdFrom))
                     << qMakePair(QStringLiteral("DoMD") + n, QVariant(mdTo))
                     << qMakePair(QStringLiteral("DoMiesiac") + n, QVariant(mdTo.left(2) + QStringLiteral("  ")));
        }
        where << QStringLiteral("(%1 - %2) BETWEEN :Ktora AND :KtoraDo").arg(annYear, year);
        if (kind.kind == 0) {
            if (!kind.condition.trimmed().isEmpty())
                where << kind.condition.trimmed();
        } else {
            where << weddingCondition(d);
        }
        // RokRocznicy exists only so that the outer select can order by it.
        parts << listSelect(kind, annYear, QStringLiteral(", %1 as RokRocznicy").arg(annYear)) +
                     QStringLiteral("WHERE ") + where.join(QLatin1String(" AND "));
    }
    // The outer select drops RokRocznicy, giving the same columns as the short query of the same
    // kind.
    const QString columns =
        kind.kind == 0 ? QStringLiteral("X.Nazwisko, X.Imie, X.Data, X.Rocznica, X.StatusZakonny, X.Domzakonny, X.Id")
                       : QStringLiteral("X.ImieO, X.NazwiskoO, X.ImieM, X.NazwiskoM, X.Data, X.Rocznica, "
                                        "X.OsobaZakonna, X.Id");
    // Rows are ordered by year of anniversary, then month-day, then full date, so they follow the
    // calendar of the period.
    q.sql = QStringLiteral("SELECT %1 FROM (%2) X ORDER BY X.RokRocznicy, SUBSTRING(X.Data FROM 5 FOR 4), X.Data")
                .arg(columns, parts.join(QLatin1String(" UNION ALL ")));
    return q;
}

} // namespace

ListQuery anniversaryQuery(const ListKind& kind, const ListPeriod& period)
{
    ListQuery q;
    // The start must be a complete date; an incomplete one is an error.
    const QDate from = PartialDate::isComplete(period.from) ? PartialDate::toDate(period.from) : QDate();
    if (!from.isValid()) {
        q.error = QStringLiteral("Należy podać datę początku okresu.");
        return q;
    }
    QDate to = PartialDate::isComplete(period.to) ? PartialDate::toDate(period.to) : QDate();
    // A missing or earlier end makes the period the single start day.
    if (!to.isValid() || to < from)
        to = from;
    // A full year or more, e.g. 2024-03-01 to 2025-03-01, needs one part per calendar year.
    if (to >= from.addYears(1))
        return longPeriodQuery(kind, period, from, to);
    const QString d = kind.dateField;
    const QString md = QStringLiteral("SUBSTRING(%1 FROM 5 FOR 4)").arg(d);
    const QString year = QStringLiteral("(CASE WHEN TRIM(SUBSTRING(COALESCE(%1, '') FROM 1 FOR 4)) = '' THEN NULL "
                                        "ELSE CAST(SUBSTRING(%1 FROM 1 FOR 4) AS INTEGER) END)")
                             .arg(d);
    const QString mdFrom = from.toString(QStringLiteral("MMdd"));
    const QString mdTo = to.toString(QStringLiteral("MMdd"));
    const bool acrossYearEnd = to.year() > from.year();
    // Only a period of exactly Jan 1 to Dec 31 in one year skips the month-day filter.
    const bool wholeYear = !acrossYearEnd && mdFrom == QLatin1String("0101") && mdTo == QLatin1String("1231");

    // The year whose anniversary the date has within the period.
    QString annYear = QStringLiteral("CAST(:RokOd AS INTEGER)");
    q.params << qMakePair(QStringLiteral("RokOd"), QVariant(from.year()));
    QStringList where;
    if (acrossYearEnd) {
        // Example: 2024-12-15 to 2025-01-10. A month-day of 1215 or later takes 2024; earlier
        // ones, up to 0110, take 2025.
        annYear =
            QStringLiteral("(CASE WHEN %1 >= :OdMD THEN CAST(:RokOd AS INTEGER) ELSE CAST(:RokDo AS INTEGER) END)")
                .arg(md);
        q.params << qMakePair(QStringLiteral("RokDo"), QVariant(to.year()));
        // From the start day to the year's end, or from its beginning to the end day.
        where << QStringLiteral(
                     "((%1 >= :OdMD AND %1 <= '1231') OR (%1 >= '0101' AND %1 <= :DoMD)) AND %1 NOT LIKE :DoMiesiac")
                     .arg(md);
    } else if (!wholeYear) {
        where << QStringLiteral("%1 >= :OdMD AND %1 <= :DoMD AND %1 NOT LIKE :DoMiesiac").arg(md);
    }
    // In the whole-year case no month-day parameter appears in the SQL, so none is bound.
    if (!wholeYear) {
        q.params << qMakePair(QStringLiteral("OdMD"), QVariant(mdFrom))
                 << qMakePair(QStringLiteral("DoMD"), QVariant(mdTo))
                 << qMakePair(QStringLiteral("DoMiesiac"), QVariant(mdTo.left(2) + QStringLiteral("  ")));
    }
    // Which anniversary: a date without a year never qualifies.
    where << QStringLiteral("(%1 - %2) BETWEEN :Ktora AND :KtoraDo").arg(annYear, year);
    q.params << qMakePair(QStringLiteral("Ktora"), QVariant(period.lowest.value_or(1)))
             << qMakePair(QStringLiteral("KtoraDo"), QVariant(period.highest.value_or(100000)));

    if (kind.kind == 0) {
        if (!kind.condition.trimmed().isEmpty())
            where << kind.condition.trimmed();
    } else {
        where << weddingCondition(d);
    }
    // The full date text sorts by year first, then month and day.
    q.sql = listSelect(kind, annYear);
    q.sql += QStringLiteral("WHERE ") + where.join(QLatin1String(" AND ")) + QStringLiteral(" ORDER BY %1").arg(d);
    return q;
}

QString fullListTitle(const QString& title, const QString& which)
{
    if (which.trimmed().isEmpty() || title.isEmpty())
        return title;
    // Example: "25." with "Rocznica diakonatu" gives "25. rocznica diakonatu". A blank `which` or
    // an empty title returns the title unchanged.
    return which.trimmed() + QLatin1Char(' ') + title.left(1).toLower() + title.mid(1);
}

} // namespace valdrin::reports
