/*
 * Answers the look-up controls' requests against dictionary tables: the id of a text, the list of
 * display texts, a change stamp, the text of an id, and the offer to add a missing entry. A
 * catalogue of slots describes each dictionary; it starts from built-in values and
 * loadDictionaryInfo replaces them with rows of Slowniki. A registry of entries is built lazily
 * from datasets whose name is a user table. Each entry holds its dataset, its display field index,
 * a cached text list and an id-to-row map. Every public look-up goes through processListEvent,
 * which calls load first, so the cache, the row filter and the stamp follow the requested filter
 * code. The database, transaction and dataset accessors are called anew on each use.
 */
#include "register/lookupservice.h"

#include "dataset/field.h"
#include "register/lookuprules.h"
#include "access/permissions.h"
#include "fb/attachment.h"
#include "fb/statement.h"
#include "fb/transaction.h"
#include "platform/errortext.h"
#include "platform/messages.h"
#include "platform/programlog.h"

#include <QRegularExpression>
#include <QSet>

namespace valdrin::data {

namespace {

// These tables get special handling: streets lose their prefix before searching and inserting,
// first names and places get derived columns, and the module table is reloaded for its first two
// loads.
const QString kStreets = QStringLiteral("Ulice");
const QString kFirstNames = QStringLiteral("Imiona");
const QString kPlaces = QStringLiteral("Miejscowosci");
const QString kModules = QStringLiteral("Moduly");

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The exception is only logged here; each caller decides whether to rethrow it.
void logFailure(const std::exception& e)
{
    ProgramLog::add(QStringLiteral("WYJĄTEK WYKONANIA: ") + errorText(e));
}

DictionaryInfo builtInSlot(int slot)
{
    // Slots 0 and 1 start as read-only built-ins. Every other slot starts as a default
    // DictionaryInfo until the catalogue fills it.
    DictionaryInfo d;
    if (slot == 0) {
        d.name = QStringLiteral("Słowniki");
        d.table = QStringLiteral("Slowniki");
        d.readOnly = true;
    } else if (slot == 1) {
        d.name = QStringLiteral("Moduły");
        d.table = QStringLiteral("Moduly");
        d.readOnly = true;
    }
    return d;
}

// The row filter of a filter text such as "Typ=3" or "IndRegion>=1"; empty when the text is
// empty or names a field the dataset lacks.
RowFilter filterOf(DataSet& ds, const QString& text)
{
    // The whole text must be one field name, "=" or ">=", and an integer that may be negative.
    // "Typ=3" gives field Typ, equality and bound 3; spaces or other operators give no filter.
    static const QRegularExpression re(QStringLiteral("^(\\w+)(>=|=)(-?\\d+)$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return {};
    const int field = ds.fieldIndex(m.captured(1));
    if (field < 0) {
        ProgramLog::add(
            QStringLiteral("Filtr %1 pominięty: słownik %2 nie ma pola %3.").arg(text, ds.name(), m.captured(1)));
        return {};
    }
    const bool atLeast = m.captured(2) == QLatin1String(">=");
    const qint64 bound = m.captured(3).toLongLong();
    // The filter keeps the field index it captured, so it reads that column position on each row.
    // Rows whose value is invalid, or is not an integer after trimming, are excluded.
    return [field, atLeast, bound](DataSet& d) {
        const QVariant v = d.field(field)->value();
        if (!v.isValid())
            return false;
        bool ok = false;
        const qint64 x = v.toString().trimmed().toLongLong(&ok);
        if (!ok)
            return false;
        return atLeast ? x >= bound : x == bound;
    };
}

} // namespace

LookupService::LookupService(DatabaseAccess database, TransactionAccess lkpTransaction, DataSetsAccess dataSets)
    : m_database(std::move(database))
    , m_lkp(std::move(lkpTransaction))
    , m_dataSets(std::move(dataSets))
{
    // Filling the built-ins first lets dictionary() and slotOf answer before the catalogue has
    // been read.
    for (int i = 0; i < SlotCount; ++i)
        m_slots[size_t(i)] = builtInSlot(i);
}

// The accessors hand back the same references on every call, so the attachment and transaction
// must outlive the service. The dataset list is captured by value, so later changes to the
// caller's list are not seen.
LookupService::LookupService(fb::Attachment& database, fb::Transaction& lkpTransaction, QList<DataSet*> dataSets)
    : LookupService([&database]() -> fb::Attachment& { return database; },
                    [&lkpTransaction]() -> fb::Transaction& { return lkpTransaction; }, [dataSets] { return dataSets; })
{
}

// ---------------------------------------------------------------------------------------------
// catalogue

void LookupService::loadDictionaryInfo()
{
    // The catalogue is filled into a copy, so a failing query leaves m_slots untouched. A row
    // fills the slot of its Id only when 0 <= Id < SlotCount; a later row with the same Id
    // overwrites an earlier one, and slots without a row keep their previous contents.
    std::array<DictionaryInfo, SlotCount> filled = m_slots;
    try {
        fb::Statement st(m_database(), m_lkp(),
                         QStringLiteral("SELECT Id, Nazwa, Tabela, TylkoDoOdczytu, PolaUkryte, PolaZDuzejLitery, "
                                        "Komentarz FROM Slowniki ORDER BY Id"));
        ProgramLog::add(st.sql());
        st.open();
        while (st.fetch()) {
            const qint64 id = st.value(0).toLongLong();
            if (id < 0 || id >= SlotCount)
                continue;
            DictionaryInfo& d = filled[size_t(id)];
            d.name = st.value(1).toString().trimmed();
            d.table = st.value(2).toString().trimmed();
            d.typeCode = 0; // nothing in the catalogue sets it
            // Only "T", trimmed and in either case, marks a dictionary as read-only.
            d.readOnly = st.value(3).toString().trimmed().compare(QLatin1String("T"), Qt::CaseInsensitive) == 0;
            d.hiddenFields = st.value(4).toString();
            d.capitalisedFields = st.value(5).toString();
            d.comment = st.value(6).toString();
        }
    } catch (const std::exception& e) {
        ProgramLog::add(QStringLiteral("Błąd inicjacji tabeli SlownikiInfo wartościami z bazy."));
        logFailure(e);
        return;
    }
    m_slots = filled;
}

const DictionaryInfo& LookupService::dictionary(int slot) const
{
    static const DictionaryInfo none;
    // An out-of-range slot gets one shared default object rather than an exception.
    return slot >= 0 && slot < SlotCount ? m_slots[size_t(slot)] : none;
}

int LookupService::slotOf(const QString& table, int typeCode) const
{
    // The first non-empty slot with this table and exactly this type code wins.
    for (int i = 0; i < SlotCount; ++i) {
        const DictionaryInfo& d = m_slots[size_t(i)];
        if (!d.isEmpty() && sameName(d.table, table) && d.typeCode == typeCode)
            return i;
    }
    return -1;
}

bool LookupService::servesTable(const QString& table) const
{
    for (const DictionaryInfo& d : m_slots)
        if (!d.isEmpty() && sameName(d.table, table) && (d.typeCode == 0 || d.typeCode == 1))
            return true;
    return false;
}

// ---------------------------------------------------------------------------------------------
// registry

void LookupService::ensureRegistry()
{
    // The registry is built once and stays until reset. RDB$RELATION_NAME is a padded CHAR column
    // in Firebird, so names are trimmed and upper-cased before the case-insensitive match below.
    if (m_registryBuilt)
        return;
    const QString sql =
        QStringLiteral("SELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0");
    ProgramLog::add(sql);
    QSet<QString> tables;
    fb::Statement st(m_database(), m_lkp(), sql);
    st.open();
    while (st.fetch())
        tables.insert(st.value(0).toString().trimmed().toUpper());
    m_entries.clear();
    for (DataSet* ds : m_dataSets()) {
        // A dataset joins the registry only if it is non-null, its tag is positive and its name is
        // a user table. The tag doubles as the display field index. Entry indices follow the order
        // of the dataset list.
        if (!ds || ds->tag() <= 0 || !tables.contains(ds->name().toUpper()))
            continue;
        // Entries are shared so that a method holding its own copy keeps the Entry alive even if
        // reset clears the registry during a nested call such as the editor.
        auto e = std::make_shared<Entry>();
        e->table = ds->name();
        e->dataSet = ds;
        e->displayIndex = ds->tag();
        m_entries.push_back(std::move(e));
    }
    m_registryBuilt = true;
}

void LookupService::reset()
{
    // The stamps are not cleared, so a table's stamp keeps rising across registry rebuilds.
    m_entries.clear();
    m_registryBuilt = false;
}

int LookupService::indexOf(const QString& table)
{
    // The first call may query the database, and a failure there propagates as an exception.
    ensureRegistry();
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (sameName(m_entries[i]->table, table))
            return int(i);
    return -1;
}

int LookupService::requireIndex(const QString& table)
{
    const int index = indexOf(table);
    if (index < 0)
        throw LookupError(QStringLiteral("Tabela %1 nie jest tabelą typu LookUp.").arg(table));
    return index;
}

bool LookupService::isLookupTable(const QString& table)
{
    return indexOf(table) >= 0;
}

DataSet* LookupService::lookupDataSet(const QString& table)
{
    const int index = indexOf(table);
    return index < 0 ? nullptr : m_entries[size_t(index)]->dataSet;
}

Field* LookupService::displayField(const Entry& e) const
{
    if (!e.dataSet || !e.dataSet->isActive() || e.displayIndex >= e.dataSet->fieldCount())
        return nullptr;
    return e.dataSet->field(e.displayIndex);
}

void LookupService::load(int index, int filterCode, bool force)
{
    if (index < 0 || index >= int(m_entries.size()))
        return;
    const std::shared_ptr<Entry> keep = m_entries[size_t(index)];
    Entry& e = *keep;
    DataSet* ds = e.dataSet;
    // The module table is read afresh until it has been read twice.
    const bool modules = sameName(e.table, kModules) && e.loads < 2;
    // The reload is skipped only when it is not forced, the table is not the module table in its
    // first two loads, the entry is loaded, the dataset is open and the filter code is unchanged.
    // A request with another filter code therefore reloads and raises the stamp.
    if (!force && !modules && e.loaded && ds->isActive() && filterCode == e.filterCode)
        return;

    ds->close();
    e.list.clear();
    e.rowOfId.clear();
    e.loaded = false;
    // The stamp rises before the open, so even a failed reload changes it. The key is upper-cased
    // to match Stamp requests whatever the case of the table name.
    ++m_stamps[e.table.toUpper()];
    try {
        ds->setFiltered(false);
        ds->open();
    } catch (const std::exception& ex) {
        // Left for the next request to try again; the stamp is kept so it never goes back.
        logFailure(ex);
        // Because loaded stays false, the next request reopens the dataset whatever its filter
        // code.
        e.filterCode = 0;
        return;
    }
    e.loaded = true;
    ++e.loads;
    e.filterCode = filterCode;
    // The filter code becomes a row filter: 2003 gives "Typ=3", so only rows whose Typ is 3 appear
    // in the list and the id map.
    if (RowFilter filter = filterOf(*ds, lookupFilterText(filterCode))) {
        ds->setFilter(std::move(filter));
        ds->setFiltered(true);
    }
    // The entry stays loaded with an empty list, so List answers " " until a forced reload or
    // another filter code.
    if (e.displayIndex >= ds->fieldCount()) {
        Msg::error(QStringLiteral("BŁĄD STRUKTURY TABEL: Indeks %1 w słowniku %2 wskazuje na nieistniejące pole!")
                       .arg(e.displayIndex)
                       .arg(e.table));
        return;
    }
    const Field* f = ds->field(e.displayIndex);
    const int rows = ds->recordCount();
    e.list.reserve(rows);
    for (int i = 0; i < rows; ++i) {
        const DataSet::RowScope scope(*ds, i);
        e.list << f->text();
        // The id map assumes field 0 holds the row's id.
        e.rowOfId.insert(ds->field(0)->asInteger(), i);
    }
}

int LookupService::findId(Entry& e, const QString& text, int typeFilter)
{
    DataSet* ds = e.dataSet;
    const Field* f = displayField(e);
    if (!f)
        return -1;
    QString wanted = text;
    // The text is cut to the display field's size, so a longer typed text still matches its
    // stored, truncated form.
    if (f->size() > 0)
        wanted.truncate(f->size());
    // A type filter of 1 to 99 also requires the row's trimmed Typ to equal that number. When the
    // dataset has no Typ field, this check is skipped.
    const int typeField = typeFilter >= 1 && typeFilter <= 99 ? ds->fieldIndex(QStringLiteral("Typ")) : -1;
    const int rows = ds->recordCount();
    for (int i = 0; i < rows; ++i) {
        if (ds->valueAt(i, e.displayIndex).toString().compare(wanted, Qt::CaseInsensitive) != 0)
            continue;
        if (typeField >= 0 && ds->valueAt(i, typeField).toString().trimmed() != QString::number(typeFilter))
            continue;
        // The first matching row's id is returned; -1 means that no row matched or that there is
        // no display field.
        return ds->valueAt(i, 0).toInt();
    }
    return -1;
}

QString LookupService::textOf(Entry& e, qint64 id)
{
    DataSet* ds = e.dataSet;
    const Field* f = displayField(e);
    if (!f)
        return {};
    int pos = e.rowOfId.value(id, -1);
    // A cached row is trusted only while the row count covers it and its id still matches.
    // Otherwise findRow searches field 0 and the map is updated, so id 7 cached at row 2 is looked
    // up again once row 2 holds another id.
    if (pos < 0 || pos >= ds->recordCount() || ds->valueAt(pos, 0).toLongLong() != id) {
        pos = ds->findRow(ds->field(0)->name(), {id});
        if (pos < 0)
            return {};
        e.rowOfId.insert(id, pos);
    }
    const DataSet::RowScope scope(*ds, pos);
    return f->text();
}

// ---------------------------------------------------------------------------------------------
// list operations

void LookupService::processListEvent(const QString& table, int operation, int& param, QString& str)
{
    // Both param and str are read and written: FindId takes a type filter and gives an id or -1,
    // List takes a filter code, Stamp and TextOfId take param as input and fill their result, and
    // OfferAdd returns its answer in param. An unregistered table throws, other operations change
    // nothing, and every exception is logged and rethrown.
    try {
        const int index = requireIndex(table);
        const std::shared_ptr<Entry> keep = m_entries[size_t(index)];
        Entry& e = *keep;
        switch (operation) {
        case FindId: {
            load(index, 0);
            const QString name = sameName(table, kStreets) ? splitStreetPrefix(str).name : str;
            param = findId(e, name, param);
            break;
        }
        case OfferAdd: param = offerAdd(index, param, str); break;
        case List:
            load(index, param);
            // A single space stands for an empty list; listText turns it back into empty text.
            str = e.list.isEmpty() ? QStringLiteral(" ") : e.list.join(QLatin1Char('\n'));
            break;
        case Stamp:
            load(index, 0);
            param = m_stamps.value(e.table.toUpper());
            break;
        case TextOfId:
            load(index, 0);
            str = textOf(e, param);
            break;
        default: break;
        }
    } catch (const std::exception& e) {
        logFailure(e);
        throw;
    }
}

void LookupService::processControlListEvent(const QString& controlName, const QString& table, int operation, int& param,
                                            QString& str)
{
    // The request is formatted before the call because param and str are changed in place. The log
    // then shows both the input and the output.
    const QString request =
        QStringLiteral("Table=%1, Op=%2, Par=%3, Str=%4").arg(table).arg(operation).arg(param).arg(str);
    try {
        processListEvent(table, operation, param, str);
    } catch (const std::exception& e) {
        ProgramLog::add(QStringLiteral("WYJĄTEK (zostanie ponowniony): ") + errorText(e));
        ProgramLog::add(QStringLiteral("Błąd wystąpił podczas wywołania ProcessLookupListEvent. ") +
                        QStringLiteral("WE: (%1) WY: (Table=%2, Op=%3, Par=%4, Str=%5)")
                            .arg(request, table)
                            .arg(operation)
                            .arg(param)
                            .arg(str));
        throw;
    }
    ProgramLog::add(controlName + QStringLiteral(".LookUp(") + request + QStringLiteral(") => ") +
                    QStringLiteral("Par=%1, Str=%2").arg(param).arg(str));
}

bool LookupService::mayAdd() const
{
    // Without a permissions object, nothing may be added.
    return m_permissions && m_permissions->has(Flag::Slowniki);
}

int LookupService::offerAdd(int index, int param, QString& str)
{
    // A single space means nothing was typed: str is cleared and the answer is 0.
    if (str == QLatin1String(" ")) {
        str.clear();
        return 0;
    }
    // The input is saved because str is rewritten. The final reload uses the original filter code.
    const QString inText = str;
    const int inParam = param;
    const std::shared_ptr<Entry> keep = m_entries[size_t(index)];
    Entry& e = *keep;
    try {
        load(index, param);
        const int slot = slotOf(e.table, param);
        // With no matching slot, or a read-only one, nothing is added: str is cleared and the
        // answer is 0.
        if (slot < 0 || m_slots[size_t(slot)].readOnly) {
            str.clear();
            return 0;
        }
        if (!mayAdd()) {
            // Nothing may be added: the control keeps the previous value.
            Msg::error(AccessText::denied);
            str.clear();
            return 1;
        }
        const DictionaryAddResult r = runEditor(slot, e, param, inText);
        str = r.confirmed ? r.text : QString();
        // The answer is 0 when the editor confirmed and 1 otherwise. The forced reload makes the
        // list and the stamp include any new row.
        const int answer = r.confirmed ? 0 : 1;
        load(index, inParam, true);
        return answer;
    } catch (const std::exception& ex) {
        logFailure(ex);
        ProgramLog::add(QStringLiteral("Błąd wystąpił podczas wywołania EditWindow w ProcessLookupListEvent. ") +
                        QStringLiteral("WE: TableName=%1, Param=%2, Str=%3. WY: TableName=%4, Param=%5, Str=%6.")
                            .arg(e.table)
                            .arg(inParam)
                            .arg(inText, e.table)
                            .arg(1)
                            .arg(str));
        // A pending edit and cached updates are discarded before answering 1.
        if (e.dataSet->isEditing())
            e.dataSet->cancel();
        if (e.dataSet->changeCount() > 0)
            e.dataSet->cancelUpdates();
        return 1;
    }
}

DictionaryAddResult LookupService::runEditor(int slot, Entry& e, int typeCode, const QString& text)
{
    DictionaryAddRequest request;
    request.slot = slot;
    request.info = m_slots[size_t(slot)];
    request.dataSet = e.dataSet;
    // Type codes above 100 reach the editor as 0.
    request.typeCode = typeCode > 100 ? 0 : typeCode;
    request.text = text;
    if (m_editor)
        return m_editor(request);

    // Without the dictionary editor: add the typed text as it stands once the user agrees.
    QString name = text.trimmed();
    if (sameName(e.table, kStreets))
        name = splitStreetPrefix(name).name;
    if (name.isEmpty())
        return {};
    // An entry that already exists is accepted without asking, and its stored text is returned.
    if (const int id = findId(e, name, request.typeCode); id >= 0)
        return {true, textOf(e, id)};
    const QString dictionaryName = request.info.name.isEmpty() ? e.table : request.info.name;
    if (!Msg::confirm(QStringLiteral("Słownik „%1” nie zawiera pozycji „%2”.\nCzy dodać ją do słownika?")
                          .arg(dictionaryName, name)))
        return {};
    return {true, insertEntry(e, name, request.typeCode)};
}

QString LookupService::insertEntry(Entry& e, const QString& text, int typeCode)
{
    DataSet* ds = e.dataSet;
    // The dataset may have been closed by an earlier insert, so it is reopened before appending.
    if (!ds->isActive())
        ds->open();
    Field* f = displayField(e);
    if (!f)
        throw LookupError(
            QStringLiteral("BŁĄD STRUKTURY TABEL: Indeks %1 w słowniku %2 wskazuje na nieistniejące pole!")
                .arg(e.displayIndex)
                .arg(e.table));
    QString name = text.trimmed();
    if (sameName(e.table, kStreets))
        name = splitStreetPrefix(name).name;
    // The name is cut to the field's size, the same way findId cuts the search text, so the stored
    // text and later searches agree.
    if (f->size() > 0)
        name.truncate(f->size());
    auto setIfPresent = [ds](const char* field, const QVariant& value) {
        // Derived fields the table lacks are skipped without error.
        if (Field* target = ds->findField(QString::fromLatin1(field)))
            target->setValue(value);
    };
    try {
        ds->append();
        f->setValue(name);
        if (typeCode > 0)
            setIfPresent("Typ", typeCode);
        if (sameName(e.table, kFirstNames)) {
            setIfPresent("NazwaDopelniacz", firstNameGenitive(name));
            setIfPresent("IndPlec", int(firstNameSex(name)));
        } else if (sameName(e.table, kPlaces)) {
            setIfPresent("NazwaMiejscownik", placeLocative(name));
        }
        ds->post();
    } catch (...) {
        if (ds->isEditing())
            ds->cancel();
        if (ds->changeCount() > 0)
            ds->cancelUpdates();
        throw;
    }
    // The next request reads the table again, with a new stamp.
    ds->close();
    return name;
}

// ---------------------------------------------------------------------------------------------
// look-ups

int LookupService::idOfName(int slot, const QString& name, bool addIfMissing, bool silently)
{
    // Returns -1 for a blank name or a bad slot. Lookups use the slot's type code as the FindId
    // filter.
    if (name.trimmed().isEmpty() || slot < 0 || slot >= SlotCount)
        return -1;
    const DictionaryInfo info = m_slots[size_t(slot)];
    auto find = [&] {
        int param = info.typeCode;
        QString str = name;
        processListEvent(info.table, FindId, param, str);
        return param < 0 ? -1 : param;
    };
    const int id = find();
    if (id >= 0 || !addIfMissing)
        return id;
    try {
        const int index = requireIndex(info.table);
        const std::shared_ptr<Entry> keep = m_entries[size_t(index)];
        // A silent insert skips the read-only and permission checks and the editor. insertEntry
        // closes the dataset, so the second find reloads it and sees the new row.
        if (silently) {
            insertEntry(*keep, name, info.typeCode);
        } else {
            if (info.readOnly)
                return -1;
            if (!mayAdd()) {
                Msg::error(AccessText::denied);
                return -1;
            }
            load(index, info.typeCode);
            if (!runEditor(slot, *keep, info.typeCode, name).confirmed)
                return -1;
            load(index, info.typeCode, true);
        }
    } catch (const std::exception& e) {
        logFailure(e);
        throw;
    }
    return find();
}

int LookupService::valueOfText(const Field& field, const QString& text)
{
    const QString source = field.lookupResultField();
    // An inline list gives the item's position. Otherwise the source names the dictionary table,
    // and the field's tag serves as the type filter.
    if (isInlineList(source))
        return inlineListPosition(source, text);
    if (source.trimmed().isEmpty() || text.trimmed().isEmpty())
        return -1;
    int param = field.tag();
    QString str = text;
    processListEvent(source.trimmed(), FindId, param, str);
    return param < 0 ? -1 : param;
}

QString LookupService::textOfValue(const Field& field, qint64 value)
{
    const QString source = field.lookupResultField();
    // Negative values and a blank source give empty text before any list or table is consulted.
    if (value < 0 || source.trimmed().isEmpty())
        return {};
    if (isInlineList(source))
        return inlineListItem(source, int(value));
    return textOfId(source.trimmed(), value);
}

QString LookupService::textOfId(const QString& table, qint64 id)
{
    // The id is narrowed to int because param carries it.
    int param = int(id);
    QString str;
    processListEvent(table, TextOfId, param, str);
    return str;
}

QStringList LookupService::record(const QString& table, qint64 id)
{
    try {
        const int index = requireIndex(table);
        load(index, 0);
        DataSet* ds = m_entries[size_t(index)]->dataSet;
        // Each line has the form "name=text", one per field of the found row; an inactive dataset
        // or a missing id gives no lines.
        if (!ds->isActive() || ds->fieldCount() == 0)
            return {};
        const int pos = ds->findRow(ds->field(0)->name(), {id});
        if (pos < 0)
            return {};
        const DataSet::RowScope scope(*ds, pos);
        QStringList lines;
        for (int i = 0; i < ds->fieldCount(); ++i)
            lines << ds->field(i)->name() + QLatin1Char('=') + ds->field(i)->text();
        return lines;
    } catch (const std::exception& e) {
        logFailure(e);
        throw;
    }
}

QString LookupService::recordValue(const QString& table, qint64 id, const QString& fieldName)
{
    // The prefix includes "=", so "Nazwa" does not match "NazwaDopelniacz=". Any "=" inside the
    // value is kept.
    const QString prefix = fieldName + QLatin1Char('=');
    for (const QString& line : record(table, id))
        if (line.startsWith(prefix, Qt::CaseInsensitive))
            return line.mid(prefix.size());
    return {};
}

QString LookupService::listText(int slot)
{
    if (slot < 0 || slot >= SlotCount || m_slots[size_t(slot)].isEmpty())
        return {};
    const DictionaryInfo& info = m_slots[size_t(slot)];
    // The slot's type code doubles as the List filter code, so typeCode 3 lists only rows whose
    // Typ is 3.
    int param = info.typeCode;
    QString str;
    processListEvent(info.table, List, param, str);
    return str == QLatin1String(" ") ? QString() : str;
}

int LookupService::stamp(const QString& table)
{
    // Stamp loads with filter code 0. After a List with another code this reloads the table, so
    // the stamp itself rises.
    int param = 0;
    QString str;
    processListEvent(table, Stamp, param, str);
    return param;
}

} // namespace valdrin::data
