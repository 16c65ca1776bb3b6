#pragma once
#include "reports/addressing.h"
#include "reports/addressprint.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>

namespace valdrin::data {
class DataSet;
class Field;
class TDane;
} // namespace valdrin::data

namespace valdrin::reports {

// The profiles of `Adresowanie` and the addresses of cards, through the data module. Every value
// is a bound parameter.
class AddressStore {
public:
    explicit AddressStore(data::TDane& dane)
        : m_dane(dane)
    {
    }

    // "SELECT * FROM Adresowanie WHERE Tabela = :Tabela", in Id order.
    QList<AddressProfile> profiles(const QString& table);
    // Stores a profile (a new one when its id is 0, which then gets its id) and commits.
    void save(AddressProfile& profile);
    void remove(qint64 id);

    // Field names and display labels of the module table's dataset (for the profile editor).
    NameMap fieldNames(const QString& table) const;

    // The addresses of the cards `ids`, in that order, read in batches (not one query per card).
    // `progress` gets the number done and may return false to stop (the addresses read so far stay).
    QList<Address> addresses(const QString& table, const AddressProfile& profile, const QList<qint64>& ids,
                             const std::function<bool(int done, int total)>& progress = {});

    static constexpr int BatchSize = 500;

    // The values of `fields` of the cards `ids` for a publication, card by card in that order:
    // partial dates, flags, references, times and money as their shown texts; numbers and
    // date-times typed; null empty. `row` may return false to stop.
    void publicationRows(const QString& table, const QList<qint64>& ids, const QStringList& fields,
                         const std::function<bool(int done, const QVariantList& values)>& row);

    QString referenceText(const data::Field& field, QHash<QString, QString>& cache);

private:
    // Opens the table's own dataset on each batch of `ids` (with `Id` and the columns of `fields`
    // only) and calls `batchDone` with it.
    void forBatches(const QString& table, const QList<qint64>& ids, const QStringList& fields,
                    const std::function<bool(data::DataSet& ds, const QList<qint64>& batch)>& batchDone);

    data::TDane& m_dane;
};

} // namespace valdrin::reports
