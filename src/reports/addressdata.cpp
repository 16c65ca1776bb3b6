/*
 * Reads and writes address profiles in the Adresowanie table and turns a list of card ids into
 * address lines or publication values. save and remove commit on success, and roll back and
 * rethrow on any exception. addresses and publicationRows both go through forBatches, which
 * reopens the table's own dataset on one IN query per batch of ids and restores it afterwards.
 * Reference fields become text through referenceText, whose name cache lives for one call of
 * either method.
 */
#include "reports/addressdata.h"

#include "dataset/dataset.h"
#include "dataset/field.h"
#include "fb/statement.h"
#include "platform/programlog.h"
#include "register/lookupservice.h"
#include "register/sqlgen.h"
#include "register/tdane.h"
#include "schema/schema.h"

#include <QHash>

namespace valdrin::reports {

using data::DataSet;
using data::Field;

namespace {

// A reference is an Integer or SmallInt field whose name starts with Ind in any case and which
// names a lookup result field; other integers stay numbers.
bool isReference(const Field& f)
{
    return f.name().startsWith(QLatin1String("Ind"), Qt::CaseInsensitive) &&
           !f.lookupResultField().trimmed().isEmpty() &&
           (f.type() == data::FieldType::Integer || f.type() == data::FieldType::SmallInt);
}

} // namespace

QList<AddressProfile> AddressStore::profiles(const QString& table)
{
    const QString sql = QStringLiteral("SELECT * FROM Adresowanie\r\nWHERE Tabela = ? ORDER BY Id");
    ProgramLog::add(QStringLiteral("Adresowanie: %1 [%2]").arg(sql, table));
    fb::Statement st(m_dane.database(), m_dane.transaction(), sql);
    st.setParam(0, table);
    st.open();
    QList<AddressProfile> out;
    while (st.fetch()) {
        AddressProfile p;
        p.id = st.value(QStringLiteral("Id")).toLongLong();
        p.table = st.value(QStringLiteral("Tabela")).toString();
        p.name = st.value(QStringLiteral("Nazwa")).toString();
        // Parts are read by the names partColumns gives, so p.parts[i] lines up with column i.
        for (size_t i = 0; i < 12; ++i)
            p.parts[i] = st.value(AddressProfile::partColumns()[i]).toString();
        out << p;
    }
    return out;
}

void AddressStore::save(AddressProfile& profile)
{
    using data::sql::Value;
    using data::sql::ValueKind;
    // values and columns share one order, Tabela, Nazwa, then the twelve parts, so the n-th
    // placeholder matches the n-th column.
    QList<Value> values{{profile.table, ValueKind::Text}, {profile.name, ValueKind::Text}};
    for (const QString& part : profile.parts)
        values << Value{part, ValueKind::Text};
    QStringList columns{QStringLiteral("Tabela"), QStringLiteral("Nazwa")};
    for (const QString& c : AddressProfile::partColumns())
        columns << c;
    data::sql::Statement st;
    try {
        if (profile.id == 0) {
            const qint64 id = fb::nextValue(m_dane.database(), m_dane.transaction(), QStringLiteral("GEN_ADRESOWANIE"));
            // With 14 columns this gives "?" plus 14 times ", ?", 15 placeholders; the new id is
            // prepended to values so it fills the first one, which belongs to Id.
            st.sql = QStringLiteral("INSERT INTO Adresowanie (Id, %1) VALUES (?%2)")
                         .arg(columns.join(QLatin1String(", ")), QStringLiteral(", ?").repeated(columns.size()));
            values.prepend(Value{id, ValueKind::Integer});
            st.params = values;
            ProgramLog::add(st.logText());
            m_dane.execute(st, data::TDane::TransactionKind::Transaction);
            profile.id = id;
        } else {
            // Joining with " = ?, " and the trailing " = ?" gives "Tabela = ?, Nazwa = ?, ...,
            // Linia5B = ?"; the id appended last fills the WHERE placeholder.
            st.sql =
                QStringLiteral("UPDATE Adresowanie SET %1 = ? WHERE Id = ?").arg(columns.join(QLatin1String(" = ?, ")));
            values << Value{profile.id, ValueKind::Integer};
            st.params = values;
            ProgramLog::add(st.logText());
            m_dane.execute(st, data::TDane::TransactionKind::Transaction);
        }
        m_dane.commit(true);
    } catch (...) {
        m_dane.rollback(true);
        throw;
    }
}

void AddressStore::remove(qint64 id)
{
    data::sql::Statement st{QStringLiteral("DELETE FROM Adresowanie WHERE Id = ?"),
                            {{id, data::sql::ValueKind::Integer}}};
    ProgramLog::add(st.logText());
    try {
        m_dane.execute(st, data::TDane::TransactionKind::Transaction);
        m_dane.commit(true);
    } catch (...) {
        m_dane.rollback(true);
        throw;
    }
}

QString AddressStore::referenceText(const Field& field, QHash<QString, QString>& cache)
{
    const qint64 id = field.asInteger();
    if (id < 0)
        return {};
    const QString source = field.lookupResultField().trimmed();
    data::LookupService& lookup = m_dane.lookup();
    // A source in parentheses or a known lookup table is answered by the lookup service on every
    // call, bypassing the cache.
    if ((source.startsWith(QLatin1Char('(')) && source.endsWith(QLatin1Char(')'))) || lookup.isLookupTable(source))
        return lookup.textOfValue(field, id).trimmed();
    // A record of another module: its name.
    const QString key = source + QLatin1Char(':') + QString::number(id);
    if (const auto it = cache.constFind(key); it != cache.cend())
        return *it;
    QString text;
    const schema::TableDef* table = schema::table(source);
    // Osoby records take personName's text; a schema table with a Nazwa column and a valid
    // identifier name is read with a bound Id; otherwise the text is the id itself, e.g. "12".
    if (source.compare(QLatin1String("Osoby"), Qt::CaseInsensitive) == 0)
        text = m_dane.personName(id);
    else if (table && table->column(QStringLiteral("Nazwa")) && fb::isValidIdentifier(table->name))
        text =
            m_dane.scalarValue(QStringLiteral("SELECT Nazwa FROM %1 WHERE Id = ?").arg(table->name), {id}).toString();
    else
        text = QString::number(id);
    text = text.trimmed();
    // The trimmed text is cached even when empty, so a record with no name is not queried again
    // through the same cache.
    cache.insert(key, text);
    return text;
}

NameMap AddressStore::fieldNames(const QString& table) const
{
    NameMap out;
    DataSet* ds = m_dane.dataSet(table);
    if (!ds)
        return out;
    for (int i = 0; i < ds->fieldCount(); ++i) {
        const Field* f = ds->field(i);
        out << qMakePair(f->name(), f->displayLabel());
    }
    return out;
}

QList<Address> AddressStore::addresses(const QString& table, const AddressProfile& profile, const QList<qint64>& ids,
                                       const std::function<bool(int, int)>& progress)
{
    // Only the fields the profile names are read: a card's memos and the rest of a wide row would
    // cost far more than the address itself.
    QStringList fields;
    for (const QString& part : profile.parts) {
        const QString t = part.trimmed();
        // The same bracket test as isFieldPart: "[X]" adds X, while "[]" and plain text add
        // nothing.
        if (t.size() > 2 && t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']')))
            fields << t.mid(1, t.size() - 2);
    }
    QHash<qint64, QStringList> byId;
    QHash<QString, QString> names; // "table:id" -> text of a referenced record
    int done = 0;
    // One names cache serves all batches, so each referenced record is looked up once per call.
    forBatches(table, ids, fields, [&](DataSet& ds, const QList<qint64>& batch) {
        const Field* idField = ds.findField(QStringLiteral("Id"));
        // A name the dataset lacks gives nullopt, which leaves the bracketed part unchanged in the
        // line; a null reference gives empty text.
        const FieldResolver resolve = [&ds, this, &names](const QString& name) -> std::optional<QString> {
            const Field* f = ds.findField(name);
            if (!f)
                return std::nullopt;
            // A reference gives the text it refers to (a dictionary entry or a record).
            if (isReference(*f))
                return f->isNull() ? QString() : referenceText(*f, names);
            return f->text().trimmed();
        };
        for (ds.first(); !ds.eof(); ds.next())
            byId.insert(idField ? idField->asInteger() : 0, addressLines(profile, resolve));
        done += int(batch.size());
        // A false return ends forBatches after this batch; with no progress callback every batch
        // is read.
        return !progress || progress(done, int(ids.size()));
    });
    QList<Address> out;
    out.reserve(done);
    // Only the first done ids are walked, so after a stop the result holds the batches read, in
    // the caller's order; done counts ids asked for, not rows found.
    for (int i = 0; i < done; ++i) {
        const auto it = byId.constFind(ids.at(i));
        if (it != byId.cend())
            out << *it; // a card deleted meanwhile is left out
    }
    return out;
}

} // namespace valdrin::reports

namespace valdrin::reports {

void AddressStore::forBatches(const QString& table, const QList<qint64>& ids, const QStringList& fields,
                              const std::function<bool(DataSet&, const QList<qint64>&)>& batchDone)
{
    // With no dataset for the table this throws before anything is changed.
    DataSet* ds = m_dane.dataSet(table);
    if (!ds)
        throw data::DataSetError(QStringLiteral("Brak zbioru danych tabeli %1.").arg(table));
    // The select list holds the schema's spelling of the columns asked for (never the text a
    // profile or a caller typed); names that are no column are left out. A field the dataset
    // calculates from other columns needs the whole row.
    const schema::TableDef* def = schema::table(table);
    QStringList columns{QStringLiteral("Id")};
    // Without a schema definition the names cannot be checked, so the whole row is selected.
    bool wholeRow = !def;
    for (const QString& name : fields) {
        const schema::ColumnDef* c = def ? def->column(name) : nullptr;
        if (c && fb::isValidIdentifier(c->name)) {
            if (!columns.contains(c->name, Qt::CaseInsensitive))
                columns << c->name;
        } else if (const Field* f = ds->findField(name); f && f->kind() != data::FieldKind::Data) {
            wholeRow = true;
        }
    }
    const QString select = wholeRow ? QStringLiteral("*") : columns.join(QLatin1String(", "));
    // Command text, parameters and packet setting are saved so restore gives the module's own
    // dataset back as it was, on success and on any exception.
    const QString savedText = ds->commandText();
    const QList<data::Param> savedParams = ds->params();
    const int savedPacket = ds->packetRecords();
    ds->close();
    const auto restore = [&] {
        ds->close();
        ds->setCommandText(savedText);
        ds->params() = savedParams;
        ds->setPacketRecords(savedPacket);
    };
    try {
        // Example: 1200 ids with BatchSize 500 give batches of 500, 500 and 200, bound by name as
        // I0..I499 and finally I0..I199.
        for (qsizetype from = 0; from < ids.size(); from += BatchSize) {
            const QList<qint64> batch = ids.mid(from, BatchSize);
            QStringList marks;
            ds->params().clear();
            for (int i = 0; i < batch.size(); ++i) {
                marks << QStringLiteral(":I%1").arg(i);
                ds->setParam(QStringLiteral("I%1").arg(i), batch.at(i));
            }
            ds->setCommandText(QStringLiteral("SELECT %1 FROM %2 WHERE Id IN (%3)")
                                   .arg(select, table, marks.join(QLatin1String(", "))));
            ds->setPacketRecords(-1);
            ds->open();
            const bool more = batchDone(*ds, batch);
            ds->close();
            if (!more)
                break;
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

void AddressStore::publicationRows(const QString& table, const QList<qint64>& ids, const QStringList& fields,
                                   const std::function<bool(int, const QVariantList&)>& row)
{
    QHash<QString, QString> names;
    int done = 0;
    forBatches(table, ids, fields, [&](DataSet& ds, const QList<qint64>& batch) {
        QHash<qint64, QVariantList> byId;
        const Field* idField = ds.findField(QStringLiteral("Id"));
        for (ds.first(); !ds.eof(); ds.next()) {
            QVariantList values;
            // One value per entry of fields, in that order; a missing field or a null gives an
            // invalid QVariant so positions stay aligned.
            for (const QString& name : fields) {
                const Field* f = ds.findField(name);
                if (!f || f->isNull()) {
                    values << QVariant();
                    continue;
                }
                using data::FieldType;
                const FieldType t = f->type();
                // References first, then fields with their own text handler and Time, Bcd and
                // Boolean as shown text; integers, floats and dates stay typed; anything else is a
                // trimmed string.
                if (isReference(*f))
                    values << referenceText(*f, names);
                else if (f->hasGetText() || t == FieldType::Time || t == FieldType::Bcd || t == FieldType::Boolean)
                    values << f->text();
                else if (t == FieldType::SmallInt || t == FieldType::Integer || t == FieldType::BigInt)
                    values << f->asInteger();
                else if (t == FieldType::Float)
                    values << f->asFloat();
                else if (t == FieldType::Date || t == FieldType::DateTime)
                    values << f->asDateTime();
                else
                    values << f->asString().trimmed();
            }
            byId.insert(idField ? idField->asInteger() : 0, values);
        }
        // done counts every requested id, including ones no row came back for, so row gets the
        // id's 1-based position in ids.
        for (qint64 id : batch) {
            ++done;
            const auto it = byId.constFind(id);
            if (it == byId.cend())
                continue; // deleted meanwhile
            // A false from row stops at once; returning false here makes forBatches close the
            // dataset and skip the remaining batches.
            if (!row(done, *it))
                return false;
        }
        return true;
    });
}

} // namespace valdrin::reports
