/*
 * Builds the marking and metric of chancery register entries, draws numbers for new entries and
 * serialises numbering between workstations with a row lock. installCalculatedFields hooks the
 * entry dataset: its afterOpen handler reads the pattern once into state shared per dataset, and
 * its onCalcFields handler fills Metryka and Watek for each row from that pattern, the row's
 * fields and the Sygnatury dictionary. Numbers are counted by SQL as the current maximum plus one.
 * lockNumbering sets a savepoint and locks one Setup row inside the card's transaction, and
 * releaseNumbering rolls back to that savepoint when the save did not go through.
 */
#include "register/chancerybook.h"

#include "dataset/dataset.h"
#include "dataset/field.h"
#include "fb/error.h"
#include "fb/statement.h"
#include "fb/transaction.h"
#include "platform/errortext.h"
#include "platform/programlog.h"
#include "register/lookupservice.h"
#include "register/sqlgen.h"
#include "register/tdane.h"

#include <QHash>
#include <QThread>

#include <memory>

namespace valdrin::data::chancery {

namespace {

// Replaces the first of the spellings found earliest in the text (case ignored).
void replaceFirst(QString& text, std::initializer_list<QString> spellings, const QString& value)
{
    // The earliest match wins; on an equal position the spelling listed first is kept, since only
    // a strictly smaller index replaces it.
    qsizetype at = -1;
    qsizetype length = 0;
    for (const QString& s : spellings) {
        const qsizetype i = text.indexOf(s, 0, Qt::CaseInsensitive);
        if (i >= 0 && (at < 0 || i < at)) {
            at = i;
            length = s.size();
        }
    }
    if (at >= 0)
        text.replace(at, length, value);
}

QString textOf(const DataSet& ds, const char* name)
{
    // A missing field gives an empty string; present values are trimmed.
    const Field* f = ds.findField(QString::fromLatin1(name));
    return f ? f->asString().trimmed() : QString();
}

} // namespace

QString marking(const QString& pattern, const MarkingValues& v)
{
    // Each token is replaced once, e.g. "[Numer]/[numer]" with numer 12 gives "12/[numer]". Later
    // tokens are searched in the text that already holds earlier values.
    QString out = pattern;
    replaceFirst(out, {QStringLiteral("[Rok]")}, v.rok);
    replaceFirst(out, {QStringLiteral("[Numer]")}, v.numer);
    replaceFirst(out, {QStringLiteral("[Sygnatura (nazwa)]")}, v.sygnaturaNazwa);
    replaceFirst(out, {QStringLiteral("[Sygnatura (symbol)]")}, v.sygnaturaSymbol);
    replaceFirst(out, {QStringLiteral("[Numer sprawy]"), QStringLiteral("[Numer sprawy/wątku]")}, v.nrSprawy);
    replaceFirst(out, {QStringLiteral("[Numer akt]")}, v.nrAktu);
    return out;
}

MarkingValues markingValues(const DataSet& entry, LookupService* lookup)
{
    MarkingValues v;
    v.rok = textOf(entry, "Rok");
    v.numer = textOf(entry, "Numer");
    v.nrSprawy = textOf(entry, "NrSprawy");
    v.nrAktu = textOf(entry, "NrAktu");
    const Field* sig = entry.findField(QStringLiteral("IndSygnatura"));
    // A missing or null signature becomes -1, and the dictionary is asked only for positive ids.
    const qint64 signature = sig && !sig->isNull() ? sig->asInteger() : -1;
    if (signature > 0 && lookup) {
        // A failing dictionary lookup is logged and leaves the signature texts empty, so a marking
        // is still built.
        try {
            v.sygnaturaNazwa =
                lookup->recordValue(QStringLiteral("Sygnatury"), signature, QStringLiteral("Nazwa")).trimmed();
            v.sygnaturaSymbol =
                lookup->recordValue(QStringLiteral("Sygnatury"), signature, QStringLiteral("Symbol")).trimmed();
        } catch (const std::exception& e) {
            ProgramLog::add(errorText(e));
        }
    }
    return v;
}

QString metric(const QVariant& year, const QVariant& thread, const QVariant& position)
{
    // An invalid or null part becomes empty, e.g. year 5, no thread and position 2 give "5//2".
    auto part = [](const QVariant& v) { return v.isValid() && !v.isNull() ? v.toString().trimmed() : QString(); };
    return part(year) + QLatin1Char('/') + part(thread) + QLatin1Char('/') + part(position);
}

namespace {

// One state per entry dataset: installing again (a new program context over the same data module)
// replaces the pattern's source instead of stacking handlers.
struct CalcState {
    std::function<QString()> pattern;
    QString current;
};

QHash<const DataSet*, std::shared_ptr<CalcState>>& calcStates()
{
    // Keyed by the dataset's address; an entry is removed when its dataset is destroyed.
    static QHash<const DataSet*, std::shared_ptr<CalcState>> states;
    return states;
}

} // namespace

void installCalculatedFields(TDane& dane, std::function<QString()> pattern)
{
    DataSet* ds = dane.dataSet(NewTable);
    if (!ds)
        return;
    // operator[] inserts an empty pointer for a dataset seen for the first time.
    std::shared_ptr<CalcState>& state = calcStates()[ds];
    if (state) {
        // The handlers installed earlier read the pattern through this same state, so only its
        // source needs replacing.
        state->pattern = std::move(pattern);
        return;
    }
    state = std::make_shared<CalcState>();
    state->pattern = std::move(pattern);
    // Removal on destruction keeps a later dataset at the same address from inheriting this state.
    QObject::connect(ds, &QObject::destroyed, [ds] { calcStates().remove(ds); });
    auto previous = ds->events().afterOpen;
    std::shared_ptr<CalcState> s = state;
    // The earlier afterOpen handler is chained and runs after the pattern is read; the pattern is
    // therefore read once per open, and a changed pattern applies from the next open.
    ds->events().afterOpen = [previous, s](DataSet& d) {
        s->current = s->pattern ? s->pattern() : QString();
        if (previous)
            previous(d);
    };
    LookupService* lookup = &dane.lookup();
    // Replaces any earlier onCalcFields handler rather than chaining it.
    ds->events().onCalcFields = [s, lookup](DataSet& d) {
        if (Field* m = d.findField(QStringLiteral("Metryka")))
            m->setValue(metric(d.findField(QStringLiteral("Rok"))->value(),
                               d.findField(QStringLiteral("NrWatku"))->value(),
                               d.findField(QStringLiteral("LpWatku"))->value()));
        if (Field* w = d.findField(QStringLiteral("Watek")))
            w->setValue(marking(s->current, markingValues(d, lookup)));
    };
}

qint64 nextNumber(TDane& dane, const QString& table, const QVariant& year, qint64 signature, bool bySignature,
                  qint64 exceptId)
{
    // The table name is one of the two books, never outside input.
    const QString name = table.compare(OldTable, Qt::CaseInsensitive) == 0 ? OldTable : NewTable;
    // A null or invalid year is counted as year 0.
    const QVariant y = year.isNull() || !year.isValid() ? QVariant(0) : year;
    // "Id <> ?" leaves the entry itself out of the count, so renumbering an entry does not see its
    // own number.
    const QVariant max =
        bySignature
            ? dane.scalarValue(
                  QStringLiteral("SELECT max(Numer) FROM %1 WHERE IndSygnatura = ? AND Rok = ? AND Id <> ?").arg(name),
                  {signature, y, exceptId})
            : dane.scalarValue(QStringLiteral("SELECT max(Numer) FROM %1 WHERE Rok = ? AND Id <> ?").arg(name),
                               {y, exceptId});
    // The largest number plus one, e.g. 41 gives 42; when no row matches, max is NULL and the
    // result is 1.
    return (max.isNull() ? 0 : max.toLongLong()) + 1;
}

qint64 drawId(TDane& dane)
{
    return dane.scalarValue(sql::generatorQuery(NewTable), {}, TDane::TransactionKind::LkpTransaction).toLongLong();
}

qint64 nextThreadNumber(TDane& dane)
{
    // Counted over the whole register, whatever the year.
    const QVariant max = dane.scalarValue(QStringLiteral("SELECT Max(NrWatku) FROM KsiazkaKancelaryjna2"));
    return (max.isNull() ? 0 : max.toLongLong()) + 1;
}

qint64 nextThreadPosition(TDane& dane, qint64 thread)
{
    const QVariant max =
        dane.scalarValue(QStringLiteral("SELECT Max(LpWatku) FROM KsiazkaKancelaryjna2 WHERE NrWatku = ?"), {thread});
    return (max.isNull() ? 0 : max.toLongLong()) + 1;
}

namespace {
// Marks where the lock was taken in the card's transaction.
const QString kNumberingSavepoint = QStringLiteral("NUMERACJA_KSIAZKI");
} // namespace

bool lockNumbering(TDane& dane, int attempts)
{
    // Row 3 of Setup (the database version) exists in every database and nothing else writes it
    // while the program runs.
    const QString sql = QStringLiteral("SELECT Wartosc FROM Setup WHERE Id = 3 WITH LOCK");
    // A lock is a new version of the row: undone back to this point, it is gone, while the card's
    // earlier work in the transaction stays.
    dane.transaction().ensureStarted();
    // The savepoint comes before the locking select, so rolling back to it undoes the lock.
    fb::executeImmediate(dane.database(), dane.transaction(), QStringLiteral("SAVEPOINT ") + kNumberingSavepoint);
    // A lock conflict waits 50 ms and tries again, while any other database error is thrown on.
    // With the default 40 attempts that is about two seconds of waiting, and on false the
    // savepoint stays in the transaction.
    for (int i = 0; i < attempts; ++i) {
        try {
            dane.scalarValue(sql);
            return true;
        } catch (const fb::Error& e) {
            if (!e.lockConflict())
                throw;
        }
        QThread::msleep(50);
    }
    return false;
}

void releaseNumbering(TDane& dane)
{
    // Without a connection or an active transaction there is no savepoint to roll back.
    if (!dane.isConnected() || !dane.transaction().isActive())
        return;
    const QString sql = QStringLiteral("ROLLBACK TO SAVEPOINT ") + kNumberingSavepoint;
    try {
        // The statement is logged before it runs.
        ProgramLog::add(sql);
        fb::executeImmediate(dane.database(), dane.transaction(), sql);
    } catch (const fb::Error& e) {
        // No savepoint (the transaction ended meanwhile): nothing is held.
        ProgramLog::add(e.message());
    }
}

} // namespace valdrin::data::chancery
