/*
 * Lists and deletes the rows that depend on a person card before the card itself is removed. The
 * kPersonDependents table drives both paths: dependentRows counts each table's rows linked to the
 * person for the confirmation text that dependentRowsText formats, and deleteDependentRows deletes
 * those rows or, for kept entries, sets their link to -1. Stored pictures in Pliki are counted and
 * deleted only when no other person references them. A table other than Osoby, or an id of zero or
 * less, gives no rows and deletes nothing.
 */
#include "register/dependents.h"

#include "platform/programlog.h"
#include "register/sqlgen.h"
#include "register/tdane.h"

namespace valdrin::data {

namespace {

// label is shown to the user, while table, column and extra are pasted into SQL text as they
// stand.
struct Dependent {
    const char* label;
    const char* table;
    const char* column;
    const char* extra; // further condition (the two kinds of Wyroznienia), or nullptr
    bool kept;         // the row stays, its link is set to -1
};

// A person's histories and documents (each row points back through IndOsoba), the relatives
// linked to the person, and the houses and communities that name the person.
const Dependent kPersonDependents[] = {
    {"Członkowie rodziny", "Rodziny", "IndOsoba", nullptr, false},
    {"Historia pobytu", "HistoriaPobytu", "IndOsoba", nullptr, false},
    {"Pełnione funkcje", "HistoriaFunkcji", "IndOsoba", nullptr, false},
    {"Miejsca pracy", "HistoriaMiejscPracy", "IndOsoba", nullptr, false},
    {"Certyfikaty", "Certyfikaty", "IndOsoba", nullptr, false},
    {"Profesje czasowe", "ProfesjeCzasowe", "IndOsoba", nullptr, false},
    {"Tytuły naukowe", "StudiaKariera", "IndOsoba", nullptr, false},
    {"Publikacje naukowe", "StudiaPublikacje", "IndOsoba", nullptr, false},
    {"Kursy i szkolenia", "SzkoleniaKursy", "IndOsoba", nullptr, false},
    {"Ubezpieczenia - ZUS", "UbezpieczeniaFilarI", "IndOsoba", nullptr, false},
    {"Ubezpieczenia - Filar II", "UbezpieczeniaFilarII", "IndOsoba", nullptr, false},
    {"Ubezpieczenia - Filar III", "UbezpieczeniaFilarIII", "IndOsoba", nullptr, false},
    {"Ubezpieczenia inne", "UbezpieczeniaInne", "IndOsoba", nullptr, false},
    {"Oddział NFZ", "NFZ", "IndOsoba", nullptr, false},
    {"Wyróżnienia", "Wyroznienia", "IndOsoba", "COALESCE(IndTyp, 0) <> 1", false},
    {"Upomnienia", "Wyroznienia", "IndOsoba", "IndTyp = 1", false},
    {"Podróże", "Podroze", "IndOsoba", nullptr, false},
    {"Domy zakonne, których osoba jest przełożonym", "DomyZakonne", "IndPrzelozony", nullptr, true},
    {"Wspólnoty, za które osoba odpowiada", "DomyWspolnoty", "IndOsobyOdp", nullptr, true},
};

bool isPersons(const QString& table)
{
    // Only Osoby has dependents; the name is compared ignoring case.
    return table.compare(QLatin1String("Osoby"), Qt::CaseInsensitive) == 0;
}

QString whereOf(const Dependent& d)
{
    // E.g. the Upomnienia entry gives "IndOsoba = ? AND IndTyp = 1", and the single placeholder is
    // bound to the person's Id. COALESCE counts rows without a type among Wyróżnienia.
    QString where = QString::fromLatin1(d.column) + QStringLiteral(" = ?");
    if (d.extra)
        where += QStringLiteral(" AND ") + QString::fromLatin1(d.extra);
    return where;
}

// The person's stored pictures (photograph, signature) no other person points to.
QList<qint64> ownFiles(TDane& dane, qint64 id)
{
    QList<qint64> files;
    for (const char* column : {"Foto", "Podpis"}) {
        const QString ref =
            dane.scalarValue(QStringLiteral("SELECT %1 FROM Osoby WHERE Id = ?").arg(QLatin1String(column)), {id})
                .toString()
                .trimmed();
        qint64 file = 0;
        // A reference that does not parse, names file 0 or less, or repeats a file already taken
        // (the same picture as photo and signature) is skipped.
        if (!TDane::parseFileReference(ref, nullptr, &file) || file <= 0 || files.contains(file))
            continue;
        // References are compared trimmed and as text; the file is the person's own only when no
        // other person uses it and its Pliki row exists.
        const qint64 shared = dane.scalarQuery(
            QStringLiteral("SELECT COUNT(*) FROM Osoby WHERE Id <> ? AND (TRIM(Foto) = ? OR TRIM(Podpis) = ?)"),
            {id, ref, ref});
        if (shared == 0 && dane.scalarQuery(QStringLiteral("SELECT COUNT(*) FROM Pliki WHERE Id = ?"), {file}) > 0)
            files << file;
    }
    return files;
}

} // namespace

QList<DependentRows> dependentRows(TDane& dane, const QString& table, qint64 id)
{
    QList<DependentRows> out;
    // Other tables, or a missing id, give an empty list.
    if (!isPersons(table) || id <= 0)
        return out;
    for (const Dependent& d : kPersonDependents) {
        // One count per table entry; only entries with rows are listed, each with its count, e.g.
        // 3 rows of HistoriaPobytu give one line with count 3.
        const qint64 n = dane.scalarQuery(
            QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(QLatin1String(d.table), whereOf(d)), {id});
        if (n > 0)
            out << DependentRows{QString::fromUtf8(d.label), int(n), d.kept};
    }
    if (const qsizetype files = ownFiles(dane, id).size(); files > 0)
        out << DependentRows{QStringLiteral("Zapisane pliki zdjęcia i podpisu"), int(files), false};
    return out;
}

QStringList dependentRowsText(const QList<DependentRows>& rows)
{
    QStringList gone;
    QStringList kept;
    for (const DependentRows& r : rows)
        (r.kept ? kept : gone) << QStringLiteral("- %1: %2").arg(r.label).arg(r.count);
    QStringList lines;
    if (!gone.isEmpty())
        lines << QStringLiteral("Razem z kartą zostaną usunięte:") << gone;
    if (!kept.isEmpty())
        lines << QStringLiteral("Pozostaną, bez powiązania z usuwaną kartą:") << kept;
    return lines;
}

void deleteDependentRows(TDane& dane, const QString& table, qint64 id)
{
    if (!isPersons(table) || id <= 0)
        return;
    // The person's own files are found before any statement runs; Osoby itself is not changed
    // here.
    const QList<qint64> files = ownFiles(dane, id);
    for (const Dependent& d : kPersonDependents) {
        // Kept entries are unlinked by setting the column to -1, all others are deleted; each
        // statement is logged and run in the Transaction kind.
        const QString sql = d.kept ? QStringLiteral("UPDATE %1 SET %2 = -1 WHERE %3")
                                         .arg(QLatin1String(d.table), QLatin1String(d.column), whereOf(d))
                                   : QStringLiteral("DELETE FROM %1 WHERE %2").arg(QLatin1String(d.table), whereOf(d));
        const sql::Statement st{sql, {sql::Value{id, sql::ValueKind::Integer}}};
        ProgramLog::add(QStringLiteral("SQL: ") + st.logText());
        dane.execute(st, TDane::TransactionKind::Transaction);
    }
    // The picture rows are deleted after all dependents.
    for (qint64 file : files) {
        const sql::Statement st{QStringLiteral("DELETE FROM Pliki WHERE Id = ?"),
                                {sql::Value{file, sql::ValueKind::Integer}}};
        ProgramLog::add(QStringLiteral("SQL: ") + st.logText());
        dane.execute(st, TDane::TransactionKind::Transaction);
    }
}

} // namespace valdrin::data
