/*
 * Provides the test fixture: a fixed seven-row register, the field definitions that describe it, a
 * factory that opens a DataSet fed from that register, and a helper that reads back the visible Id
 * column. makePeople installs the loader and the calculated-field handler before open(), so the
 * first packet is read with both in place.
 */
#pragma once
#include "dataset/dataset.h"

#include <QStringList>
#include <memory>

namespace valdrin::data::test {

// A small register of persons, loaded the way the data module loads a result set.
struct PersonRow {
    int id;
    const char* surname;
    const char* name;
    double amount;
};

inline const QList<PersonRow>& people()
{
    static const QList<PersonRow> rows{
        {1, "Sowa", "Anna", 10.5}, {2, "Łukasz", "Piotr", 3}, {3, "Lucjan", "Ewa", 7.25}, {4, "Ścisło", "Jan", 3},
        {5, "Zenon", "Ala", 100},  {6, "lucjan", "Zofia", 0}, {7, "Sowa", "Bożena", 42},
    };
    return rows;
}

inline QList<FieldDef> personDefs()
{
    // Columns in load order. The loader fills indexes 0 to 4 and leaves the calculated Opis (index
    // 5) to onCalcFields.
    return {
        FieldDef{.name = "Id",
                 .type = FieldType::Integer,
                 .displayLabel = "Nr",
                 .providerFlags = ProviderFlag::InKey | ProviderFlag::InWhere | ProviderFlag::InUpdate},
        FieldDef{.name = "Nazwisko", .type = FieldType::String, .size = 40, .required = true},
        FieldDef{.name = "Imie", .type = FieldType::String, .size = 30, .displayLabel = "Imię"},
        FieldDef{.name = "Kwota", .type = FieldType::Bcd, .displayFormat = "#,##0.00"},
        FieldDef{.name = "Aktywny", .type = FieldType::Boolean, .size = 1, .defaultValue = "T"},
        FieldDef{.name = "Opis", .type = FieldType::String, .kind = FieldKind::Calculated},
    };
}

// Opens a dataset over people(); packet = -1 loads everything at once.
inline std::unique_ptr<DataSet> makePeople(int packet = -1)
{
    auto ds = std::make_unique<DataSet>();
    ds->setName("Osoby");
    ds->setFieldDefs(personDefs());
    ds->setPacketRecords(packet);
    // The read position sits in a shared_ptr captured by the loader, so it persists across
    // successive packet calls and belongs to this dataset alone.
    auto next = std::make_shared<int>(0);
    ds->setLoader([next](DataSet&, RowAppender& out, int maxRows) {
        const auto& rows = people();
        int n = 0;
        // A negative maxRows means no limit. With maxRows 3, successive calls append Ids 1 to 3,
        // then 4 to 6, then 7.
        while (*next < rows.size() && (maxRows < 0 || n < maxRows)) {
            const PersonRow& r = rows[*next];
            out.beginRow();
            out.setInteger(0, r.id);
            out.setString(1, QString::fromUtf8(r.surname));
            out.setString(2, QString::fromUtf8(r.name));
            out.setFloat(3, r.amount);
            out.setString(4, u"T");
            out.endRow();
            ++*next;
            ++n;
        }
        // Returns true while rows remain. Once they run out, the position rewinds to 0, so a later
        // reload starts again from the first row.
        const bool more = *next < rows.size();
        if (!more)
            *next = 0;
        return more;
    });
    ds->events().onCalcFields = [](DataSet& d) {
        d.fieldByName("Opis")->setValue(d.fieldByName("Nazwisko")->asString() + " " +
                                        d.fieldByName("Imie")->asString());
    };
    ds->open();
    return ds;
}

// Ids of the visible rows in order.
inline QList<int> ids(const DataSet& ds)
{
    QList<int> out;
    // Reads column 0 for positions 0 to recordCount()-1, so the list follows the current index
    // order and filter.
    for (int i = 0; i < ds.recordCount(); ++i)
        out.append(ds.valueAt(i, 0).toInt());
    return out;
}

} // namespace valdrin::data::test
