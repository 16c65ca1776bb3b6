#pragma once
#include <QString>
#include <QVariant>

#include <functional>

namespace valdrin::data {
class DataSet;
class LookupService;
class TDane;
} // namespace valdrin::data

// The register of correspondence (`KsiazkaKancelaryjna2`) and the old book (`KsiazkaKancelaryjna`):
// the marking of an entry, its metric, and the numbers drawn for new entries.
namespace valdrin::data::chancery {

inline const QString NewTable = QStringLiteral("KsiazkaKancelaryjna2");
inline const QString OldTable = QStringLiteral("KsiazkaKancelaryjna");

// What the marking pattern's tokens stand for.
struct MarkingValues {
    QString rok;
    QString numer;
    QString sygnaturaNazwa;
    QString sygnaturaSymbol;
    QString nrSprawy;
    QString nrAktu;
};

// The pattern with "[Rok]", "[Numer]", "[Sygnatura (nazwa)]", "[Sygnatura (symbol)]", "[Numer sprawy]"
// (also spelt "[Numer sprawy/wątku]", the spelling the options window writes) and "[Numer akt]"
// replaced, each ignoring case and only at its first occurrence, in that order.
QString marking(const QString& pattern, const MarkingValues& values);
// The values of the entry under the dataset's cursor (signature texts from the dictionary).
MarkingValues markingValues(const DataSet& entry, LookupService* lookup);
// `Rok` + "/" + `NrWatku` + "/" + `LpWatku`, a missing part empty.
QString metric(const QVariant& year, const QVariant& thread, const QVariant& position);

// Computes `Metryka` and `Watek` of the entry dataset on every row, the marking from the pattern
// `pattern` gives (read when the dataset opens).
void installCalculatedFields(TDane& dane, std::function<QString()> pattern);

// Numbers ---------------------------------------------------------------------------------------
// The next `Numer` of a year (and of a signature when `bySignature`), leaving out the entry
// `exceptId` itself; 1 when the year has none.
qint64 nextNumber(TDane& dane, const QString& table, const QVariant& year, qint64 signature, bool bySignature,
                  qint64 exceptId = 0);
// A new entry's own Id, drawn from the generator (the entry can name itself before it is saved).
qint64 drawId(TDane& dane);
// The next thread number of the whole register.
qint64 nextThreadNumber(TDane& dane);
// The next position within a thread.
qint64 nextThreadPosition(TDane& dane, qint64 thread);

// Serialises the numbering of the workstations: locks the one agreed row inside the card's posting
// transaction, so that numbers are counted and the entry written while no other workstation can do
// the same. The lock goes with the transaction's commit or rollback, or with releaseNumbering().
// False when another workstation kept it during every attempt.
bool lockNumbering(TDane& dane, int attempts = 40);
// A save that took the lock did not reach the database: the lock is let go at once (what the card
// wrote since it took the lock is undone with it), so that other workstations are not kept waiting
// for this card's commit or cancel.
void releaseNumbering(TDane& dane);

} // namespace valdrin::data::chancery
