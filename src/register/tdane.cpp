/*
 * Builds and runs the data module: one DataSet per schema table, per detail list and per ad hoc
 * query, each paired with a Component that holds its transaction kind, its engine cursor and the
 * map from statement columns to fields. Opening a dataset goes through prepareOpen, which prepares
 * the cursor and binds parameters, and then through loadRows, which copies fetched rows into
 * fields. Posting goes through onBeforePost, which draws Ids and sets audit stamps, then
 * onAfterPost, which applies the changes. That apply calls onUpdateRecord, which writes each
 * change with the statements sqlgen builds and reports conflicts back through shared flags
 * (m_conflict, m_freshIdNeeded, m_postFailed). connect must run before any dataset opens; the main
 * query's client dataset is refreshed row by row by appendNewRows and refreshCurrentRow.
 * File-valued columns hold "//PLIKI:ext:id" references into the Pliki table, with m_newFiles
 * tracking rows not yet committed.
 */
#include "register/tdane.h"

#include "register/detaillists.h"
#include "register/lookupservice.h"
#include "dataset/partialdate.h"
#include "register/recordrules.h"
#include "schema/schema.h"
#include "fb/error.h"
#include "fb/statement.h"
#include "fb/transaction.h"
#include "platform/clock.h"
#include "platform/databaseinf.h"
#include "platform/errortext.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/programlog.h"
#include "platform/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>

namespace valdrin::data {

namespace {

// The first TDane constructed registers itself here; the destructor clears the pointer only when
// it still points at the object being destroyed, and setInstance can replace it at any time.
TDane* g_instance = nullptr;

// Passed to the resolver's recordDeleted whenever a save, or an open for edit, finds the record
// gone.
const QString kTextDeleted =
    QStringLiteral("Dane nie mogą zostać zachowane ponieważ inny użytkownik skasował ten zapis.");
// The question put to the resolver's overwriteChanged; a yes leads onUpdateRecord to the key-only
// overwrite, and any other answer abandons the save.
const QString kTextModified = QStringLiteral(
    "Dane nie mogą zostać poprawnie zachowane ponieważ inny użytkownik zmodyfikował ten zapis.\r"
    "Naciśnij \"Przerwij\", aby anulować zapis i pozostawić zmiany dokonane przez innego uzytkownika.\r"
    "Naciśnij \"Ponów\", aby zapisać dane w bazie, nadpisując przy tym zmiany dokonane przez innego użytkownika.");
const QString kRefreshError = QStringLiteral("Wystąpił błąd w trakcie aktualizacji tabeli głównej!");

// Maps schema column types to field types for the table datasets, whose fields are fixed from the
// schema. A partial date is stored as fixed-length text, so it gets FixedChar and goes through the
// partial-date text handlers. A value outside the listed cases falls back to String.
FieldType fieldTypeOf(const schema::ColumnDef& c)
{
    switch (c.type) {
    case schema::ColumnType::Integer: return FieldType::Integer;
    case schema::ColumnType::SmallInt: return FieldType::SmallInt;
    case schema::ColumnType::BigInt: return FieldType::BigInt;
    case schema::ColumnType::Double: return FieldType::Float;
    case schema::ColumnType::Date: return FieldType::Date;
    case schema::ColumnType::Timestamp: return FieldType::DateTime;
    case schema::ColumnType::Text: return FieldType::Memo;
    case schema::ColumnType::Blob: return FieldType::Blob;
    case schema::ColumnType::Varchar: return FieldType::String;
    case schema::ColumnType::Char: return FieldType::FixedChar;
    case schema::ColumnType::Numeric: return FieldType::Bcd;
    case schema::ColumnType::Flag: return FieldType::Boolean;
    case schema::ColumnType::PartialDate: return FieldType::FixedChar;
    }
    return FieldType::String;
}

// The title a grid shows for a column of a query: the module queries rename and compute some
// columns; the others take the label of the table column they come from; a column without a label
// shows its name as the schema spells it, never the engine's upper-case form.
QString columnLabel(const fb::ColumnInfo& c)
{
    // Keys are upper case, because both lookups below upper-case the name first; a name absent
    // here falls through to the schema label or the name itself.
    static const QHash<QString, QString> renamed = {
        {QStringLiteral("ID"), QStringLiteral("Nr ID")},
        {QStringLiteral("MODUL"), QStringLiteral("Moduł")},
        {QStringLiteral("SYGNATURA"), QStringLiteral("Sygnatura")},
        {QStringLiteral("SYMBOL"), QStringLiteral("Symbol")},
        {QStringLiteral("OZNACZENIE"), QStringLiteral("Oznaczenie")},
        {QStringLiteral("METRYKA"), QStringLiteral("Metryka")},
        {QStringLiteral("RODZAJ"), QStringLiteral("Rodzaj")},
        {QStringLiteral("ZAKONCZONA"), QStringLiteral("Zakończona")},
        {QStringLiteral("ODPOWIEDZ"), QStringLiteral("Odpowiedź")},
        {QStringLiteral("TEMAT"), QStringLiteral("Temat")},
        {QStringLiteral("TYP"), QStringLiteral("Typ")},
        {QStringLiteral("ROK"), QStringLiteral("Rok")},
        {QStringLiteral("NUMER"), QStringLiteral("Numer")},
        {QStringLiteral("FORMAT"), QStringLiteral("Format")},
    };
    // Example: name "Id", alias "ID", relation "Osoby": the name is not aliased (same text
    // ignoring case) and there is a relation, so the first lookup is skipped; a non-empty schema
    // label wins, otherwise "Nr ID". With name "DATA" aliased "Rok", the alias counts as a rename
    // and "Rok" comes from the map at once.
    const QString result = c.alias.isEmpty() ? c.name : c.alias;
    const bool aliased = !c.name.isEmpty() && c.alias.compare(c.name, Qt::CaseInsensitive) != 0;
    if (aliased || c.relation.isEmpty())
        if (const auto it = renamed.constFind(result.toUpper()); it != renamed.constEnd())
            return *it;
    // An unknown relation or column gives null here, and only the renamed map or the raw result
    // can then supply the title.
    const schema::TableDef* table = c.relation.isEmpty() ? nullptr : schema::table(c.relation);
    const schema::ColumnDef* column = table && !c.name.isEmpty() ? table->column(c.name) : nullptr;
    if (column && !aliased && !column->label.isEmpty())
        return column->label;
    if (const auto it = renamed.constFind(result.toUpper()); it != renamed.constEnd())
        return *it;
    if (column && !aliased)
        return column->name;
    return result;
}

// Builds field definitions from statement metadata for datasets whose fields are rebuilt at every
// open. The name is the alias when there is one, the same rule prepareOpen uses to match columns
// to fields, so the two stay in step.
FieldDef fieldDefOf(const fb::ColumnInfo& c)
{
    FieldDef d;
    d.name = c.alias.isEmpty() ? c.name : c.alias;
    switch (c.type) {
    case fb::ColumnType::SmallInt: d.type = FieldType::SmallInt; break;
    case fb::ColumnType::Integer: d.type = FieldType::Integer; break;
    case fb::ColumnType::BigInt: d.type = FieldType::BigInt; break;
    case fb::ColumnType::Numeric: d.type = FieldType::Bcd; break;
    case fb::ColumnType::Float:
    case fb::ColumnType::Double: d.type = FieldType::Float; break;
    case fb::ColumnType::Char:
        d.type = FieldType::FixedChar;
        d.size = c.charLength;
        break;
    case fb::ColumnType::VarChar:
        d.type = FieldType::String;
        d.size = c.charLength;
        break;
    case fb::ColumnType::Date: d.type = FieldType::Date; break;
    case fb::ColumnType::Time: d.type = FieldType::Time; break;
    case fb::ColumnType::Timestamp: d.type = FieldType::DateTime; break;
    case fb::ColumnType::TextBlob: d.type = FieldType::Memo; break;
    case fb::ColumnType::Blob: d.type = FieldType::Blob; break;
    // A boolean column becomes one-character fixed text; attachDisplayConventions later gives such
    // one-character string fields the GetBool rendering.
    case fb::ColumnType::Boolean:
        d.type = FieldType::FixedChar;
        d.size = 1;
        break;
    default: d.type = FieldType::String; break;
    }
    return d;
}

// Converts a field type into the value kind sqlgen uses for literals in the log and for the
// conflict check; every text-like type, booleans included, becomes Text, and Bcd becomes Decimal.
sql::ValueKind valueKindOf(FieldType t)
{
    switch (t) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::BigInt: return sql::ValueKind::Integer;
    case FieldType::Float: return sql::ValueKind::Float;
    case FieldType::Bcd: return sql::ValueKind::Decimal;
    case FieldType::Date: return sql::ValueKind::Date;
    case FieldType::Time: return sql::ValueKind::Time;
    case FieldType::DateTime: return sql::ValueKind::Timestamp;
    case FieldType::Memo: return sql::ValueKind::Memo;
    case FieldType::Blob: return sql::ValueKind::Blob;
    case FieldType::String:
    case FieldType::FixedChar:
    case FieldType::Boolean: return sql::ValueKind::Text;
    }
    return sql::ValueKind::Text;
}

bool isStringType(FieldType t)
{
    return t == FieldType::String || t == FieldType::FixedChar || t == FieldType::Boolean;
}

// Recognises a query only when the trimmed, upper-cased text starts with SELECT followed by a
// space, CR or LF. Any other text, such as one beginning with WITH or "SELECT(", counts as a
// command, and execSqlQuery executes it instead of opening it.
bool isSelectText(const QString& text)
{
    return text.trimmed().toUpper().startsWith(QLatin1String("SELECT ")) ||
           text.trimmed().toUpper().startsWith(QLatin1String("SELECT\r")) ||
           text.trimmed().toUpper().startsWith(QLatin1String("SELECT\n"));
}

// Secrets of the register that the log never shows.
bool isSecretColumn(const QString& table, const QString& column)
{
    // Only the Haslo column of Uzytkownicy is treated as secret; its values are masked in every
    // logged statement built by changeColumns.
    return table.compare(QLatin1String("Uzytkownicy"), Qt::CaseInsensitive) == 0 &&
           column.compare(QLatin1String("Haslo"), Qt::CaseInsensitive) == 0;
}

// Picks one item from an inline list such as "(brak, tak, nie)": the first and last characters are
// dropped, the rest is split on commas and the item trimmed. Index 2 gives "nie"; a negative index
// or one past the end gives an empty text.
QString inlineItem(const QString& list, qint64 index)
{
    if (index < 0)
        return {};
    const QStringList items = list.mid(1, list.size() - 2).split(QLatin1Char(','));
    return index < items.size() ? items.at(int(index)).trimmed() : QString();
}

bool localFormsMode()
{
    // Tested on every call, so adding or removing the marker file in the program folder changes
    // the behaviour of the photo handlers without a restart.
    return QFileInfo::exists(Paths::programFile(QStringLiteral("local.forms")));
}

// A path starting with ".\" or "./" is taken relative to the program folder; any other path is
// returned untouched.
QString resolveProgramPath(const QString& path)
{
    if (path.startsWith(QLatin1String(".\\")) || path.startsWith(QLatin1String("./")))
        return Paths::programDir() + path.mid(2);
    return path;
}

} // namespace

// Runtime state of one component: its transaction and the cursor feeding it.
struct TDane::Component {
    // Chooses between the main transaction and the lookup transaction in transactionOf.
    TransactionKind kind = TransactionKind::Transaction;
    bool client = false;        // client dataset (only opens SELECTs)
    bool dynamicFields = false; // field definitions come from the statement at every open
    bool table = false;         // one of the schema's tables
    // Name of a calculated field appended after the statement's columns and filled with the row
    // number.
    QString rowNumberField;
    // Pairs of field name and display label that override the statement's titles, matched ignoring
    // case.
    QList<QPair<QString, QString>> labels;
    // The open cursor that loadRows reads from; it is reset when the dataset closes and when the
    // file is released.
    std::unique_ptr<fb::Statement> statement;
    // One entry per statement column: the index of the field it fills, or -1 when the column has
    // no data field and loadRows skips it.
    std::vector<int> fieldOfColumn;
    // Index of a computed age field, filled from the DataUr column; set only for the main query's
    // client dataset.
    int wiekField = -1;
    int dataUrColumn = -1;
    // First column named Id, used to track the highest Id loaded.
    int idColumn = -1;
    QList<sql::Value> boundParams; // values of the "?" placeholders of the command text (main query)
};

// ---------------------------------------------------------------------------------------------
// construction

namespace {

// Display texts of dictionary entries come from the lookup service; a table it cannot serve
// shows nothing rather than breaking the grid.
class ServiceTextSource : public LookupTextSource {
public:
    explicit ServiceTextSource(LookupService& service)
        : m_service(service)
    {
    }
    bool servesTable(const QString& table) const override { return m_service.servesTable(table); }
    QString textOf(const QString& table, qint64 id) override
    {
        // Any exception from the lookup service becomes an empty text, so a failing dictionary
        // shows a blank cell and does not abort painting the grid.
        try {
            return m_service.textOfId(table, id);
        } catch (const std::exception&) {
            return {};
        }
    }

private:
    LookupService& m_service;
};

} // namespace

TDane::TDane(QObject* parent)
    : QObject(parent)
{
    if (!g_instance)
        g_instance = this;
    // Tables come first: the second pass of buildLists works on the table datasets and resolves
    // look-up datasets by name through dataSet(), which finds only datasets already created.
    buildTables();
    buildLists();
    m_query = makeDataSet(QStringLiteral("Query"), TransactionKind::Transaction, false);
    m_query2 = makeDataSet(QStringLiteral("Query2"), TransactionKind::Transaction, false);
    m_clientQuery = makeDataSet(QStringLiteral("ClientQuery"), TransactionKind::Transaction, true);
    m_clientQuery2 = makeDataSet(QStringLiteral("ClientQuery2"), TransactionKind::Transaction, true);
    // This client query fetches its rows in packets of 500 instead of all at once.
    m_clientQuery2->setPacketRecords(500);
    m_querySimon = makeDataSet(QStringLiteral("QuerySimon"), TransactionKind::Transaction, false);
    m_tempQuery = makeDataSet(QStringLiteral("TempQuery"), TransactionKind::Transaction, false);
    m_tempQuerySlave = makeDataSet(QStringLiteral("TempQuerySlave"), TransactionKind::Transaction, false);
    // All seven ad hoc datasets take their field definitions from the statement at every open, so
    // any SELECT can be run through them.
    for (DataSet* q : {m_query, m_query2, m_clientQuery, m_clientQuery2, m_querySimon, m_tempQuery, m_tempQuerySlave})
        m_components[q]->dynamicFields = true;

    auto& cq = m_clientQuery->events();
    // After the browse dataset opens, its fields get the display conventions and change logging is
    // turned off; its rows are only edited locally by the refresh code.
    cq.afterOpen = [this](DataSet& ds) {
        attachDisplayConventions(&ds);
        ds.setLogChanges(false);
        emit mainQueryOpened();
    };
    cq.beforeClose = [this](DataSet& ds) { detachDisplayConventions(&ds); };
    // Resetting the highest loaded Id on close means the next refresh starts counting from a fresh
    // load.
    cq.afterClose = [this](DataSet&) { m_maxId = 0; };

    // The service receives accessors, not references, so after a reconnect replaces the attachment
    // and transactions it reaches the new ones.
    m_lookupService = std::make_unique<LookupService>([this]() -> fb::Attachment& { return database(); },
                                                      [this]() -> fb::Transaction& { return lkpTransaction(); },
                                                      [this] { return dataSets(); });
    m_lookupText = std::make_unique<ServiceTextSource>(*m_lookupService);
    m_lookup = m_lookupText.get();
    // Default dictionary loader, which afterConnect calls in check mode; it can be replaced by
    // assigning another function.
    loadDictionaries = [](TDane& d) { d.lookup().loadDictionaryInfo(); };
}

TDane::~TDane()
{
    try {
        // disconnect closes datasets and emits a signal; a destructor must not throw, so anything
        // raised there is dropped.
        disconnect();
    } catch (...) {
    }
    if (g_instance == this)
        g_instance = nullptr;
}

TDane* TDane::instance()
{
    return g_instance;
}

void TDane::setInstance(TDane* dane)
{
    g_instance = dane;
}

// Creates a dataset owned by this object and its Component, and adds it to m_sets, whose order
// decides which dataset dataSet() finds first. Every dataset loads through loadRows and prepares
// its cursor in beforeOpen, and its cursor is released after close.
DataSet* TDane::makeDataSet(const QString& name, TransactionKind kind, bool client)
{
    auto* ds = new DataSet(this);
    ds->setName(name);
    auto comp = std::make_unique<Component>();
    comp->kind = kind;
    comp->client = client;
    m_components[ds] = std::move(comp);
    m_sets.push_back(ds);
    ds->setLoader([this](DataSet& d, RowAppender& out, int maxRows) { return loadRows(d, out, maxRows); });
    ds->events().beforeOpen = [this](DataSet& d) { prepareOpen(d); };
    // Reading the rows again needs the statement executed afresh; the loader alone finds the old
    // one exhausted and the dataset would come back empty. Datasets whose fields come from the
    // statement are reopened instead.
    ds->events().beforeRefresh = [this](DataSet& d) {
        if (!m_components[&d]->dynamicFields)
            prepareOpen(d);
    };
    ds->events().afterClose = [this](DataSet& d) { m_components[&d]->statement.reset(); };
    return ds;
}

// Makes one client dataset per schema table, skipping catalogue tables. Each takes its command
// text, tag and fixed field definitions from the schema, runs in the transaction the schema names,
// and gets the write handlers.
void TDane::buildTables()
{
    for (const schema::TableDef& t : schema::tables()) {
        if (t.kind == schema::TableKind::Catalogue)
            continue;
        const TransactionKind kind = t.transaction == schema::DatasetTransaction::LkpTransaction
                                         ? TransactionKind::LkpTransaction
                                         : TransactionKind::Transaction;
        DataSet* ds = makeDataSet(t.name, kind, true);
        m_components[ds]->table = true;
        ds->setCommandText(t.commandText);
        ds->setTag(t.tag);
        // Each named parameter of the command text is registered empty, so hasParam("Ind") later
        // tells locateAndOpenRecord that the table opens a record by parameter.
        for (const QString& p : sql::toPositional(t.commandText).names)
            if (!ds->hasParam(p))
                ds->setParam(p, QVariant());
        QList<FieldDef> defs;
        for (const schema::ColumnDef& c : t.columns) {
            FieldDef d;
            d.name = c.name;
            d.type = fieldTypeOf(c);
            // Only text columns carry a size; zero for every other type.
            d.size = c.isText() ? c.size : 0;
            d.displayLabel = c.label;
            d.displayFormat = c.displayFormat;
            d.lookupResultField = c.lookupResultField;
            d.tag = c.typeCode;
            d.required = c.required;
            d.defaultValue = c.defaultValue();
            // The Id column's InKey flag is what changeColumns reads to mark the key, and the key
            // makes the WHERE condition of every generated update and delete.
            if (c.name.compare(QLatin1String("Id"), Qt::CaseInsensitive) == 0)
                d.providerFlags = ProviderFlag::InUpdate | ProviderFlag::InWhere | ProviderFlag::InKey;
            defs << d;
        }
        // Calculated and look-up fields are always typed String and get no provider flags.
        for (const schema::CalculatedFieldDef& c : t.calculatedFields) {
            FieldDef d;
            d.name = c.name;
            d.type = FieldType::String;
            d.size = c.size;
            d.displayLabel = c.label;
            d.kind = c.kind == schema::CalculatedFieldDef::Lookup ? FieldKind::Lookup : FieldKind::Calculated;
            d.keyFields = c.keyField;
            d.lookupKeyFields = c.lookupKeyField;
            d.lookupResultField = c.lookupResult;
            d.providerFlags = {};
            defs << d;
        }
        ds->setFieldDefs(defs);
        wireWriteHandlers(ds);
    }
}

// The first loop creates the detail list datasets with statement-derived fields; the second loop
// finishes the table datasets, whose look-ups and handlers need other datasets to exist.
void TDane::buildLists()
{
    for (const DetailListDef& l : detailLists()) {
        DataSet* ds = makeDataSet(
            l.name, l.dictionaryTransaction ? TransactionKind::LkpTransaction : TransactionKind::Transaction, true);
        Component& c = *m_components[ds];
        c.dynamicFields = true;
        c.rowNumberField = l.rowNumberField;
        c.labels = l.labels;
        ds->setCommandText(l.sql);
        // Dzis is left unregistered because prepareOpen fills it with today's date at every open.
        for (const QString& p : sql::toPositional(l.sql).names)
            if (p.compare(QLatin1String("Dzis"), Qt::CaseInsensitive) != 0 && !ds->hasParam(p))
                ds->setParam(p, QVariant());
        // Lists not marked writable get no write handlers and are set read-only.
        if (l.writable)
            wireWriteHandlers(ds);
        else
            ds->setReadOnly(true);
        if (!l.rowNumberField.isEmpty()) {
            const QString name = l.rowNumberField;
            // The row number is recomputed on each calculation pass from the current record
            // number, so it follows the dataset's order.
            ds->events().onCalcFields = [name](DataSet& d) {
                if (Field* f = d.findField(name))
                    f->setValue(d.recNo());
            };
        }
    }
    // Look-up fields and handlers that need other datasets.
    DataSet* houses = dataSet(QStringLiteral("ListaDomow"));
    for (DataSet* ds : m_sets) {
        if (!m_components[ds]->table)
            continue;
        const schema::TableDef* t = schema::table(ds->name());
        bool hasLookup = false;
        QList<FieldDef> defs = ds->fieldDefs();
        for (FieldDef& d : defs) {
            if (d.kind == FieldKind::Lookup) {
                // The look-up dataset is matched by the calculated field's name in the schema; an
                // unknown dataset name leaves it null.
                for (const schema::CalculatedFieldDef& c : t->calculatedFields)
                    if (c.name == d.name)
                        d.lookupDataSet = dataSet(c.lookupDataset);
                hasLookup = true;
            }
        }
        if (hasLookup) {
            ds->setFieldDefs(defs);
            // The existing beforeOpen (prepareOpen) is captured and called after ListaDomow is
            // opened, so look-ups into the house list find it active.
            auto before = ds->events().beforeOpen;
            ds->events().beforeOpen = [before, houses](DataSet& d) {
                if (houses && !houses->isActive())
                    houses->open();
                before(d);
            };
        }
        if (ds->findField(QStringLiteral("IDN"))) {
            // IDN is computed from the first field's value, an Id for the schema tables; zero or a
            // negative Id shows an empty text.
            ds->events().onCalcFields = [](DataSet& d) {
                const qint64 id = d.field(0)->asInteger();
                d.findField(QStringLiteral("IDN"))->setValue(id > 0 ? idn(d.name(), id) : QString());
            };
        }
        for (const schema::ColumnDef& c : t->columns) {
            Field* f = ds->findField(c.name);
            if (!f)
                continue;
            // Text handlers named in the schema are resolved by name; an unknown name gives the
            // plain pass-through handler.
            if (!c.getTextHandler.isEmpty())
                f->setOnGetText(getTextHandler(c.getTextHandler));
            if (!c.setTextHandler.isEmpty())
                f->setOnSetText(setTextHandler(c.setTextHandler));
        }
    }
    if (DataSet* w = dataSet(QStringLiteral("Wydruki"))) {
        // Field definitions of lists come from the statement, so the handlers follow each open.
        w->events().afterOpen = [this](DataSet& d) {
            // These columns pass through the handlers named GetAndDecrypt and SetAndEncrypt, which
            // getTextHandler and setTextHandler resolve to their plain defaults: the text as
            // stored and as typed.
            for (const char* name : {"Tytul", "Format", "TrescWy", "NrAktu", "Opis", "SQL", "SQL2"})
                if (Field* f = d.findField(QString::fromLatin1(name))) {
                    f->setOnGetText(getTextHandler(QStringLiteral("GetAndDecrypt")));
                    f->setOnSetText(setTextHandler(QStringLiteral("SetAndEncrypt")));
                }
            if (Field* f = d.findField(QStringLiteral("Plik"))) {
                f->setOnGetText(getTextHandler(QStringLiteral("GetFoto")));
                f->setOnSetText(setTextHandler(QStringLiteral("SetFoto")));
            }
        };
    }
}

// afterDelete shares onAfterPost, so a delete is applied, checked and, when refused, recovered
// exactly like a post.
void TDane::wireWriteHandlers(DataSet* ds)
{
    DataSetEvents& e = ds->events();
    e.afterInsert = [this](DataSet& d) { onAfterInsert(d); };
    e.beforePost = [this](DataSet& d) { onBeforePost(d); };
    e.afterPost = [this](DataSet& d) { onAfterPost(d); };
    e.afterDelete = [this](DataSet& d) { onAfterPost(d); };
    // Called once per pending change while applyUpdates runs; the result tells the dataset whether
    // the change was written.
    e.beforeUpdateRecord = [this](DataSet& d, Change& c) { return onUpdateRecord(d, c); };
    e.onReconcileError = [this](DataSet& d, Change& c, const QString& err) { return onReconcileError(d, c, err); };
}

// Names match ignoring case and the first match in creation order wins: tables, then lists, then
// ad hoc queries.
DataSet* TDane::dataSet(const QString& name) const
{
    for (DataSet* ds : m_sets)
        if (ds->name().compare(name, Qt::CaseInsensitive) == 0)
            return ds;
    return nullptr;
}

QList<DataSet*> TDane::dataSets() const
{
    return QList<DataSet*>(m_sets.begin(), m_sets.end());
}

// A dataset that TDane did not create is never a client dataset and runs in the main transaction.
bool TDane::isClientDataSet(const DataSet* ds) const
{
    const auto it = m_components.find(ds);
    return it != m_components.end() && it->second->client;
}

TDane::TransactionKind TDane::transactionKindOf(const DataSet* ds) const
{
    const auto it = m_components.find(ds);
    return it == m_components.end() ? TransactionKind::Transaction : it->second->kind;
}

// ---------------------------------------------------------------------------------------------
// connection

fb::ConnectionParams TDane::connectionParams() const
{
    // Parameters set with setConnectionParams take precedence. Otherwise the workstation defaults
    // apply, replaced by the database file description when that file exists and reads without
    // error; a read error is logged and the defaults stay.
    if (m_params)
        return *m_params;
    const ConnectionParameters defaults = DatabaseInf::defaults(WorkstationSettings::instance());
    ConnectionParameters p = defaults;
    const QString inf = DatabaseInf::defaultPath();
    if (QFileInfo::exists(inf)) {
        QString error;
        if (auto read = DatabaseInf::read(inf, WorkstationSettings::instance(), &error))
            p = *read;
        else
            ProgramLog::add(error);
    }
    fb::ConnectionParams out;
    out.database = p.database;
    out.user = p.userName;
    out.password = p.password;
    out.role = p.roleName;
    out.charset = p.charSet;
    return out;
}

void TDane::setConnectionParams(const fb::ConnectionParams& params)
{
    m_params = params;
}

void TDane::clearConnectionParams()
{
    m_params.reset();
}

bool TDane::isConnected() const
{
    return m_db && m_db->isConnected();
}

// Throws when not connected, so every statement and transaction accessor below fails with a clear
// message instead of dereferencing a null attachment.
fb::Attachment& TDane::database()
{
    if (!isConnected())
        throw DataSetError(QStringLiteral("Brak połączenia z bazą danych."));
    return *m_db;
}

fb::Transaction& TDane::transaction()
{
    // Called only for its check; the transactions exist exactly while the attachment does.
    database();
    return *m_tr;
}

fb::Transaction& TDane::lkpTransaction()
{
    database();
    return *m_lkp;
}

fb::Transaction& TDane::transactionOf(const DataSet* ds)
{
    return transactionKindOf(ds) == TransactionKind::LkpTransaction ? lkpTransaction() : transaction();
}

namespace {

// The engine's refusal of a file of an older on-disk structure becomes the way to bring it over.
std::unique_ptr<fb::Attachment> attachTo(const fb::ConnectionParams& params)
{
    // Only a wrong on-disk-structure error is rewritten; it keeps the engine's codes and SQL state
    // so callers can still test them, and every other error passes through unchanged.
    try {
        return fb::Attachment::attach(params);
    } catch (const fb::Error& e) {
        if (!e.wrongOds())
            throw;
        ProgramLog::add(e.message());
        throw fb::Error(OldFileFormatText.arg(params.database, e.message()), e.sqlCode(), e.gdsCodes(), e.sqlState());
    }
}

} // namespace

// Reconnecting starts from a released file. The two transactions are created over the new
// attachment, and the per-database caches (user names, uncommitted files, drawn Ids, lookup
// service) are cleared. connected() is emitted only after afterConnect returns, so a rejected
// database never signals a connection.
void TDane::connect(bool checkMode)
{
    disconnect();
    const fb::ConnectionParams params = connectionParams();
    ProgramLog::add(QStringLiteral("Połączenie z bazą danych: %1").arg(params.database));
    m_db = attachTo(params);
    m_tr = std::make_unique<fb::Transaction>(*m_db);
    m_lkp = std::make_unique<fb::Transaction>(*m_db);
    m_checkMode = checkMode;
    m_userNames.clear();
    m_newFiles.clear();
    m_drawnId.clear();
    m_lookupService->reset();
    afterConnect();
    emit connected();
}

// Returns without a signal when never connected, so disconnected() is not emitted a second time.
void TDane::disconnect()
{
    if (!m_db)
        return;
    releaseFile();
    emit disconnected();
}

// Datasets are closed and cursors dropped before the transactions they run in, then the
// transactions before the attachment. A failed detach is logged, and the attachment is dropped
// anyway.
void TDane::releaseFile()
{
    if (!m_db)
        return;
    for (DataSet* ds : m_sets)
        if (ds->isActive())
            ds->close();
    for (auto& [ds, comp] : m_components)
        comp->statement.reset();
    m_tr.reset();
    m_lkp.reset();
    try {
        m_db->detach();
    } catch (const fb::Error& e) {
        ProgramLog::add(e.message());
    }
    m_db.reset();
}

// Opens the file again without clearing caches, running afterConnect or emitting signals; the
// caller's session state stays as it was.
void TDane::reattach()
{
    releaseFile();
    const fb::ConnectionParams params = connectionParams();
    ProgramLog::add(QStringLiteral("Połączenie z bazą danych: %1").arg(params.database));
    m_db = attachTo(params);
    m_tr = std::make_unique<fb::Transaction>(*m_db);
    m_lkp = std::make_unique<fb::Transaction>(*m_db);
}

void TDane::afterConnect()
{
    if (m_checkMode) {
        // Read first, write after: nothing is written to a database before its signature and
        // version are known and the upgrade (whose backup comes first) has run.
        checkSignature();
        if (schemaUpgrade)
            schemaUpgrade(*this);
    }
    // The database's own session procedure, when it has one.
    const QVariant hasProc = scalarValue(
        QStringLiteral("SELECT COUNT(*) FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = 'QRN$PRZYDZIELSESJE'"));
    // The procedure is called only when the catalogue lists it, and the main transaction is
    // committed retaining so its effect holds.
    if (hasProc.toInt() > 0) {
        scalarValue(QStringLiteral("SELECT ID_SESJI FROM QRN$PRZYDZIELSESJE"));
        m_tr->commitRetaining();
    }
    // Outside check mode the session number, the log purge, the generator check and the dictionary
    // load are all skipped.
    if (!m_checkMode)
        return;
    // Session number and the purge of yesterday's change log.
    try {
        // A session number is drawn from the SESJA generator and is written into every dictionary
        // change log row. Failure here, like failure of the purge, is logged and connecting
        // continues.
        m_session =
            scalarValue(sql::generatorQuery(QStringLiteral("SESJA")), {}, TransactionKind::LkpTransaction).toLongLong();
        // Removes change log rows older than the start of today.
        const QString purge = QStringLiteral("DELETE FROM OPERACJE WHERE DATA < CAST('TODAY' AS TIMESTAMP)");
        ProgramLog::add(purge);
        fb::executeImmediate(*m_db, *m_lkp, purge);
        m_lkp->commitRetaining();
    } catch (const std::exception& e) {
        ProgramLog::add(errorText(e));
    }
    // Every generator past its table's rows, or the first new row collides with an old one.
    checkGenerators();
    // 6. Both transactions running.
    m_lkp->ensureStarted();
    m_tr->ensureStarted();
    // 7. Dictionary definitions.
    if (loadDictionaries) {
        try {
            // A dictionary load failure is logged and the connection stays open.
            loadDictionaries(*this);
        } catch (const std::exception&) {
            ProgramLog::add(QStringLiteral("Błąd inicjacji tabeli SlownikiInfo wartościami z bazy."));
        }
    }
}

void TDane::checkSignature()
{
    // A re-entrant call returns at once; the guard struct clears the flag on every exit path,
    // throws included.
    if (m_checking)
        return;
    m_checking = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_checking};
    QString name, generation, version;
    bool hasName = false, hasGeneration = false;
    try {
        // Setup rows 1, 2 and 3 hold the product name, the generation and the schema version; the
        // query returns no other Ids, so the else branch receives row 3.
        fb::Statement st(*m_db, *m_lkp, QStringLiteral("SELECT Id, Wartosc FROM Setup WHERE Id IN (1, 2, 3)"));
        ProgramLog::add(st.sql());
        st.open();
        while (st.fetch()) {
            const int id = st.value(0).toInt();
            const QString value = st.value(1).toString();
            if (id == 1) {
                name = value;
                hasName = true;
            } else if (id == 2) {
                generation = value;
                hasGeneration = true;
            } else {
                version = value;
            }
        }
    } catch (const std::exception&) {
        ProgramLog::add(QStringLiteral("Błąd podczas sprawdzania czy podłączono poprawną bazę danych."));
        return;
    }
    // A missing or different name or generation rejects the database: the user sees the message
    // and DatabaseRejected is thrown.
    if (!hasName || name != schema::productName() || !hasGeneration || generation != schema::productGeneration()) {
        const QString text =
            QStringLiteral("Baza danych posiada nieprawidłową sygnaturę i nie współpracuje tym programem!");
        Msg::error(text);
        throw DatabaseRejected(text);
    }
    bool ok = false;
    // An unreadable version counts as 0 and never rejects. Example: stored "12" with a supported
    // version 11 rejects; an older number passes and is left to the schema upgrade.
    const int number = version.trimmed().toInt(&ok);
    if ((ok ? number : 0) > schema::currentVersion()) {
        const QString text =
            QStringLiteral("Baza danych posiada nowszy numer wersji (%1) niż ten, który jest obsługiwany przez "
                           "program (%2). Należy zaktualizować program na tym komputerze do najnowszej wersji.")
                .arg(version)
                .arg(schema::currentVersion());
        Msg::error(text);
        throw DatabaseRejected(text);
    }
}

// Only active datasets on the main transaction are checked; one with pending changes or an
// unposted edit blocks the commit.
DataSet* TDane::datasetWithUnwrittenChanges() const
{
    for (DataSet* ds : m_sets) {
        if (!ds->isActive() || transactionKindOf(ds) != TransactionKind::Transaction)
            continue;
        if (ds->changeCount() > 0 || ds->hasUnpostedChanges())
            return ds;
    }
    return nullptr;
}

void TDane::commit(bool retaining)
{
    // A commit is what makes a card's save final: it must never follow a save that did not
    // write, or the card closes showing values the database does not hold.
    if (const DataSet* ds = datasetWithUnwrittenChanges()) {
        const QString text = QStringLiteral("Zmiany w zbiorze danych %1 nie zostały zapisane w bazie danych. "
                                            "Transakcja nie została zatwierdzona.")
                                 .arg(ds->name());
        ProgramLog::add(text);
        throw CommitRefused(text);
    }
    // After a commit the files stored during the transaction are committed too, so they are no
    // longer candidates for immediate deletion.
    retaining ? transaction().commitRetaining() : transaction().commit();
    m_newFiles.clear();
}

void TDane::rollback(bool retaining)
{
    // The rolled-back rows must not come back on the next apply, so pending changes of active
    // main-transaction datasets are cancelled as well.
    retaining ? transaction().rollbackRetaining() : transaction().rollback();
    m_newFiles.clear();
    for (DataSet* ds : m_sets)
        if (ds->isActive() && ds->changeCount() > 0 && transactionKindOf(ds) == TransactionKind::Transaction)
            ds->cancelUpdates();
}

void TDane::handleConnectionLoss(const std::exception& e)
{
    const QString text = errorText(e);
    // Recognised only by the engine's message text; only then does the module disconnect, and any
    // error while doing so is ignored.
    if (text.contains(QLatin1String("connection lost to database"), Qt::CaseInsensitive)) {
        ProgramLog::add(QStringLiteral("Utracono połączenie z bazą danych."));
        try {
            disconnect();
        } catch (...) {
        }
    }
}

// ---------------------------------------------------------------------------------------------
// generators

bool TDane::repairGenerator(const QString& table)
{
    const schema::TableDef* t = schema::table(table);
    if (!t || t->generatorName().isEmpty() || t->columnIndex(QStringLiteral("Id")) < 0)
        return false;
    const QString generator = t->generatorName();
    fb::Transaction& tr = lkpTransaction();
    const qint64 highest =
        fb::scalar(database(), tr, QStringLiteral("SELECT MAX(Id) FROM %1").arg(t->name)).toLongLong();
    const qint64 current = fb::currentValue(database(), tr, generator);
    if (current >= highest)
        return false;
    // GEN_ID moves by a step: the same on every server version, unlike RESTART WITH, and it never
    // moves back below what another workstation drew meanwhile.
    const qint64 now = fb::nextValue(database(), tr, generator, highest - current);
    ProgramLog::add(QStringLiteral("Generator %1 (%2) był poniżej najwyższego Id tabeli %3 (%4); ustawiono %5.")
                        .arg(generator)
                        .arg(current)
                        .arg(t->name)
                        .arg(highest)
                        .arg(now));
    return true;
}

void TDane::checkGenerators()
{
    // Each table is checked independently; an error is logged with the generator's name and the
    // loop goes on.
    for (const schema::TableDef& t : schema::tables()) {
        if (t.kind == schema::TableKind::Catalogue || t.generatorName().isEmpty())
            continue;
        try {
            repairGenerator(t.name);
        } catch (const std::exception& e) {
            ProgramLog::add(QStringLiteral("Sprawdzenie generatora %1: %2").arg(t.generatorName(), errorText(e)));
        }
    }
    // The lookup transaction's work is committed retaining once after all tables.
    if (m_lkp && m_lkp->isActive())
        m_lkp->commitRetaining();
}

// ---------------------------------------------------------------------------------------------
// loading

void TDane::prepareOpen(DataSet& ds)
{
    Component& c = *m_components[&ds];
    QString text = ds.commandText();
    if (&ds == m_clientQuery)
        text = m_query->commandText();
    else if (&ds == m_clientQuery2)
        text = m_query2->commandText();
    if (text.trimmed().isEmpty())
        throw DataSetError(QStringLiteral("Brak polecenia SQL dla %1.").arg(ds.name()));
    const sql::PositionalSql positional = sql::toPositional(text);
    // The main query's where part binds its own values to its "?" placeholders.
    const QList<sql::Value>& bound = &ds == m_clientQuery ? m_components[m_query]->boundParams : c.boundParams;
    if (!bound.isEmpty() && !positional.names.isEmpty())
        throw DataSetError(QStringLiteral("Polecenie łączy parametry nazwane i pozycyjne: %1").arg(text));
    ProgramLog::add(QStringLiteral("%1: %2").arg(ds.name(), sql::Statement{text, bound}.logText()));
    c.statement = std::make_unique<fb::Statement>(database(), transactionOf(&ds), positional.sql);
    for (int i = 0; i < bound.size(); ++i)
        c.statement->setParam(i, bound.at(i).value);
    // Parameters: the dataset's own; TempQuerySlave's from the current row of TempQuery.
    for (int i = 0; i < positional.names.size(); ++i) {
        const QString& name = positional.names.at(i);
        QVariant v;
        // Dzis always binds today's date. TempQuerySlave first looks for a field of that name in
        // TempQuery's current row, so opening it after moving TempQuery gives the detail of that
        // row. Otherwise the dataset's own parameter value is used.
        if (name.compare(QLatin1String("Dzis"), Qt::CaseInsensitive) == 0)
            v = Clock::today();
        else if (&ds == m_tempQuerySlave && m_tempQuery->isActive() && m_tempQuery->findField(name))
            v = m_tempQuery->findField(name)->value();
        else
            v = ds.param(name);
        c.statement->setParam(i, v);
    }
    // Checked after preparing, so a command that returns no rows is refused before anything is
    // fetched.
    if (!c.statement->isSelect())
        throw DataSetError(QStringLiteral("Polecenie nie zwraca wierszy: %1").arg(text));
    const int columns = c.statement->columnCount();
    // Statement-driven field definitions are rebuilt on every open. Grid titles apply to the
    // client queries, list labels override them, and an Id column gets the key flags the write
    // path needs.
    if (c.dynamicFields) {
        QList<FieldDef> defs;
        for (int i = 0; i < columns; ++i) {
            FieldDef d = fieldDefOf(c.statement->column(i));
            // The module's browse grid shows these titles unless its layout file names its own.
            if (&ds == m_clientQuery || &ds == m_clientQuery2)
                d.displayLabel = columnLabel(c.statement->column(i));
            for (const auto& [field, label] : c.labels)
                if (field.compare(d.name, Qt::CaseInsensitive) == 0)
                    d.displayLabel = label;
            if (d.name.compare(QLatin1String("Id"), Qt::CaseInsensitive) == 0)
                d.providerFlags = ProviderFlag::InUpdate | ProviderFlag::InWhere | ProviderFlag::InKey;
            defs << d;
        }
        // The row number field goes after the statement's columns, so field i still matches column
        // i for the loader.
        if (!c.rowNumberField.isEmpty())
            defs << FieldDef{.name = c.rowNumberField,
                             .type = FieldType::Integer,
                             .kind = FieldKind::Calculated,
                             .providerFlags = {}};
        ds.setFieldDefs(defs);
    }
    // With dynamic fields column i fills field i; with schema fields the column is matched to a
    // field by alias or name. Either way a non-data field maps to -1 and is skipped when loading.
    c.fieldOfColumn.assign(size_t(columns), -1);
    c.idColumn = c.dataUrColumn = -1;
    for (int i = 0; i < columns; ++i) {
        const fb::ColumnInfo& info = c.statement->column(i);
        const QString name = info.alias.isEmpty() ? info.name : info.alias;
        const int f = c.dynamicFields ? i : ds.fieldIndex(name);
        c.fieldOfColumn[size_t(i)] = (f >= 0 && ds.field(f)->isDataField()) ? f : -1;
        // idColumn keeps the first Id column; dataUrColumn keeps the last DataUr.
        if (name.compare(QLatin1String("Id"), Qt::CaseInsensitive) == 0 && c.idColumn < 0)
            c.idColumn = i;
        if (name.compare(QLatin1String("DataUr"), Qt::CaseInsensitive) == 0)
            c.dataUrColumn = i;
    }
    c.wiekField = -1;
    // Age is computed only for the browse dataset and only when the query returns DataUr;
    // fieldIndex gives -1 when there is no Wiek field, and the loader then computes nothing.
    if (&ds == m_clientQuery && c.dataUrColumn >= 0)
        c.wiekField = ds.fieldIndex(QStringLiteral("Wiek"));
    // Each reopen of the browse dataset restarts Id tracking and the refresh and reconcile clocks
    // from the time of this load.
    if (&ds == m_clientQuery) {
        m_maxId = 0;
        m_lastRefresh = m_lastReconcile = Clock::now();
    }
    c.statement->open();
}

// Fills up to maxRows rows into the dataset, or all rows when maxRows is negative. Returns false
// once the cursor is exhausted or missing, and true when it stopped at the limit with rows
// possibly left. A null value or an unmapped column leaves the field null.
bool TDane::loadRows(DataSet& ds, RowAppender& out, int maxRows)
{
    Component& c = *m_components[&ds];
    fb::Statement* st = c.statement.get();
    if (!st || !st->isOpen())
        return false;
    const int columns = int(c.fieldOfColumn.size());
    // Field types are looked up once per call instead of once per cell.
    std::vector<FieldType> types(static_cast<size_t>(columns));
    for (int i = 0; i < columns; ++i)
        if (c.fieldOfColumn[size_t(i)] >= 0)
            types[size_t(i)] = ds.field(c.fieldOfColumn[size_t(i)])->type();
    const QDate today = Clock::today();
    const bool trackId = &ds == m_clientQuery;
    int n = 0;
    while (maxRows < 0 || n < maxRows) {
        if (!st->fetch())
            return false;
        out.beginRow();
        for (int i = 0; i < columns; ++i) {
            const int f = c.fieldOfColumn[size_t(i)];
            if (f < 0 || st->isNull(i))
                continue;
            const QVariant v = st->value(i);
            switch (types[size_t(i)]) {
            case FieldType::SmallInt:
            case FieldType::Integer:
            case FieldType::BigInt: out.setInteger(f, v.toLongLong()); break;
            case FieldType::Float:
            // Bcd values travel as double here.
            case FieldType::Bcd: out.setFloat(f, v.toDouble()); break;
            case FieldType::String:
            case FieldType::FixedChar:
            case FieldType::Boolean:
            case FieldType::Memo: out.setString(f, v.toString()); break;
            default: out.setValue(f, v); break;
            }
        }
        if (c.wiekField >= 0) {
            // The age comes from the partial date text in DataUr at today's date; no computable
            // age stores null.
            const auto age = PartialDate::age(st->value(c.dataUrColumn).toString(), today);
            if (age)
                out.setInteger(c.wiekField, *age);
            else
                out.setNull(c.wiekField);
        }
        // The highest Id loaded is the lower bound appendNewRows uses to find rows added since.
        if (trackId && c.idColumn >= 0)
            m_maxId = std::max(m_maxId, st->value(c.idColumn).toLongLong());
        out.endRow();
        ++n;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// statements

void TDane::execSqlQuery(DataSet* component, const QString& text, bool doNotOpen)
{
    ProgramLog::add(
        QStringLiteral("ExecSQLQuery(%1, %2, SQL= %3")
            .arg(component->name(), doNotOpen ? QStringLiteral("do not open") : QStringLiteral("open"), text));
    component->close();
    component->setCommandText(text);
    m_components[component]->boundParams.clear();
    if (doNotOpen)
        return;
    if (isSelectText(text)) {
        component->open();
    } else if (!isClientDataSet(component)) {
        fb::Statement st(database(), transactionOf(component), text);
        st.execute();
    }
}

QVariant TDane::scalarValue(const QString& text, const QVariantList& params, TransactionKind kind)
{
    fb::Transaction& tr = kind == TransactionKind::LkpTransaction ? lkpTransaction() : transaction();
    // The logged kinds only choose the literal form in the log: strings as Text, everything else
    // as Integer.
    ProgramLog::add(sql::Statement{
        text,
        [&] {
            QList<sql::Value> v;
            for (const QVariant& p : params)
                v << sql::Value{p, p.typeId() == QMetaType::QString ? sql::ValueKind::Text : sql::ValueKind::Integer};
            return v;
        }()}
                        .logText());
    return fb::scalar(database(), tr, text, params);
}

qint64 TDane::scalarQuery(const QString& text, const QVariantList& params)
{
    return scalarValue(text, params).toLongLong();
}

// Returns the number of rows the statement affected; onUpdateRecord takes that number as the
// verdict on an update.
qint64 TDane::execute(const sql::Statement& statement, TransactionKind kind)
{
    fb::Transaction& tr = kind == TransactionKind::LkpTransaction ? lkpTransaction() : transaction();
    fb::Statement st(database(), tr, statement.sql);
    for (int i = 0; i < statement.params.size(); ++i)
        st.setParam(i, statement.params.at(i).value);
    return st.execute();
}

void TDane::executeScript(const QString& text)
{
    ProgramLog::add(QStringLiteral("SkryptSQL: %1").arg(text));
    fb::executeImmediate(database(), transaction(), text);
}

// Opens a dataset positioned on one record and returns whether it is there. A dataset with an Ind
// parameter opens by parameter. A server dataset, or a client one with rewrite set, gets an Id
// condition written into its command text, and that text stays changed. Any other client dataset
// opens in full and locates the row.
bool TDane::locateAndOpenRecord(DataSet* ds, qint64 id, bool rewrite)
{
    ProgramLog::add(QStringLiteral("LocateAndOpenRecord(%1, %2)").arg(ds->name()).arg(id));
    // Always read again: values held from before a rollback would otherwise come back and serve
    // as the old values of the next save.
    ds->close();
    if (ds->hasParam(QStringLiteral("Ind"))) {
        ds->setParam(QStringLiteral("Ind"), id);
        ds->open();
    } else if (rewrite || !isClientDataSet(ds)) {
        ds->setCommandText(sql::addIdCondition(ds->commandText(), id));
        ds->open();
    } else {
        ds->open();
        if (!ds->locate(QStringLiteral("Id"), id))
            return false;
    }
    if (ds->isEmpty())
        return false;
    const Field* idField = ds->findField(QStringLiteral("Id"));
    // A dataset without an Id field counts as found once it holds any row.
    return !idField || idField->asInteger() == id;
}

void TDane::tellDeleted() const
{
    if (m_resolver)
        m_resolver->recordDeleted(kTextDeleted);
}

bool TDane::openRecordForEdit(DataSet* ds, qint64 id, bool rewrite)
{
    // An Id of zero or less never exists; the dataset is closed so no stale row stays on the card.
    if (id <= 0) {
        ds->close();
        return false;
    }
    if (locateAndOpenRecord(ds, id, rewrite)) {
        ds->edit();
        return true;
    }
    // Editing an empty dataset would insert: a blank card whose OK creates a new record.
    if (ds->isActive() && !ds->isEmpty())
        ds->close();
    tellDeleted();
    ProgramLog::add(QStringLiteral("Rekord został usunięty przez innego użytkownika!"));
    // The vanished record is also removed from the browse grid when it is loaded there, unless the
    // grid itself was being opened.
    if (m_clientQuery->isActive() && ds != m_clientQuery) {
        const int pos = m_clientQuery->findRow(QStringLiteral("Id"), {id});
        if (pos >= 0) {
            m_clientQuery->setRecNo(pos + 1);
            m_clientQuery->deleteRecord();
        }
    }
    return false;
}

QString TDane::tableOf(const DataSet* ds) const
{
    return sql::tableOfText(ds->commandText());
}

// ---------------------------------------------------------------------------------------------
// modules

QString TDane::moduleTable(int module)
{
    return scalarValue(QStringLiteral("SELECT Tabela FROM Moduly WHERE Id = ?"), {module},
                       TransactionKind::LkpTransaction)
        .toString();
}

QString TDane::moduleName(int module)
{
    return scalarValue(QStringLiteral("SELECT Nazwa FROM Moduly WHERE Id = ?"), {module},
                       TransactionKind::LkpTransaction)
        .toString();
}

// Only module numbers 10 to 29 are searched, lowest first; no match gives a null value and
// therefore 0.
int TDane::moduleNumber(const QString& table)
{
    return scalarValue(QStringLiteral("SELECT FIRST 1 Id FROM Moduly WHERE Id BETWEEN 10 AND 29 "
                                      "AND UPPER(Tabela) = UPPER(?) ORDER BY Id"),
                       {table}, TransactionKind::LkpTransaction)
        .toInt();
}

// ---------------------------------------------------------------------------------------------
// main query

void TDane::setMainQuery(const QString& select, const QString& from, const SqlCondition& where, const QString& order)
{
    // Select and from parts are required. The forced condition survives each call, and the new
    // text and its values go to Query, while the browse dataset is left alone until openMainQuery.
    if (select.trimmed().isEmpty() || from.trimmed().isEmpty())
        throw DataSetError(MainQuery::invalidMessage());
    const SqlCondition forced = m_main.forcedWhere;
    m_main = MainQuery{select, from, where, order, forced};
    m_query->close();
    m_query->setCommandText(m_main.text());
    m_components[m_query]->boundParams = m_main.params();
}

// Rebuilds Query's text and values from m_main and, unless doNotOpen, opens the browse dataset,
// which runs Query's text through prepareOpen.
void TDane::openMainQuery(bool doNotOpen)
{
    if (!m_main.isValid())
        throw DataSetError(MainQuery::invalidMessage());
    emit mainQueryAboutToOpen();
    m_clientQuery->close();
    m_maxId = 0;
    // As ExecSQLQuery logs it, with the where part's values shown as literals.
    ProgramLog::add(QStringLiteral("ExecSQLQuery(%1, do not open, SQL= %2")
                        .arg(m_query->name(), sql::Statement{m_main.text(), m_main.params()}.logText()));
    m_query->close();
    m_query->setCommandText(m_main.text());
    m_components[m_query]->boundParams = m_main.params();
    if (!doNotOpen)
        m_clientQuery->open();
}

namespace {

// Copies one fetched row into the edit buffer of the main query's client dataset.
void copyRow(DataSet& target, fb::Statement& st, int wiekField, int dataUrColumn)
{
    // Values are copied by position up to the smaller count, so the statement's columns must come
    // in the dataset's field order; non-data fields are left as they are.
    const int n = std::min(target.fieldCount(), st.columnCount());
    for (int i = 0; i < n; ++i) {
        Field* f = target.field(i);
        if (f->isDataField())
            f->setValue(st.isNull(i) ? QVariant() : st.value(i));
    }
    if (wiekField >= 0 && dataUrColumn >= 0) {
        const auto age = PartialDate::age(st.value(dataUrColumn).toString(), Clock::today());
        target.field(wiekField)->setValue(age ? QVariant(*age) : QVariant());
    }
}

} // namespace

// Prepares, binds and opens a statement in the main transaction; the caller owns it and its
// cursor.
std::unique_ptr<fb::Statement> TDane::openBound(const sql::Statement& s)
{
    auto st = std::make_unique<fb::Statement>(database(), transaction(), s.sql);
    for (int i = 0; i < s.params.size(); ++i)
        st->setParam(i, s.params.at(i).value);
    st->open();
    return st;
}

namespace {

// Rows a refresh fetches again: changed since the previous refresh, less this margin for a save
// that was committed a while after its stamp, and for clocks of workstations that differ a little.
constexpr qint64 kRefreshMarginSecs = 15 * 60;
// How often, at most, the loaded Ids are compared with the query's.
constexpr qint64 kReconcileEverySecs = 5 * 60;

// The first word of the from part is the table, so "Osoby o LEFT JOIN ..." gives Osoby; the stamp
// filter is used only when that table has DataModyfikacji.
bool hasModificationStamp(const QString& from)
{
    const QString table = from.trimmed().section(QLatin1Char(' '), 0, 0).trimmed();
    const schema::TableDef* t = schema::table(table);
    return t && t->columnIndex(QStringLiteral("DataModyfikacji")) >= 0;
}

} // namespace

// Replaces a browse row with the same Id, or appends one when none is loaded; values are copied
// only when the statement has as many columns as the dataset has fields. The highest loaded Id
// rises with each merged row.
void TDane::mergeRow(fb::Statement& st, int idColumn)
{
    const Component& c = *m_components[m_clientQuery];
    const bool sameShape = st.columnCount() == m_clientQuery->fieldCount();
    const qint64 id = idColumn >= 0 ? st.value(idColumn).toLongLong() : 0;
    const int pos = idColumn >= 0 ? m_clientQuery->findRow(QStringLiteral("Id"), {id}) : -1;
    if (pos >= 0) {
        m_clientQuery->setRecNo(pos + 1);
        m_clientQuery->edit();
    } else {
        m_clientQuery->append();
    }
    if (sameShape)
        copyRow(*m_clientQuery, st, c.wiekField, c.dataUrColumn);
    m_clientQuery->post();
    m_maxId = std::max(m_maxId, id);
}

// Brings the browse grid up to date without reloading it. Rows added since the highest loaded Id,
// or stamped since the last refresh less the margin, are merged. Every few minutes, or when full
// is set, the loaded Ids are compared with the query's own. Returns false after showing an error;
// the clocks then stay as they were, so the next call covers the same span again.
bool TDane::appendNewRows(bool full)
{
    if (m_suppressAppend || !m_clientQuery->isActive())
        return true;
    try {
        // Rows still waiting in the open cursor would come twice.
        if (m_clientQuery->hasMoreRows())
            m_clientQuery->fetchAll();
        const QDateTime started = Clock::now();
        const bool stamped = hasModificationStamp(m_main.from);
        // The where part's values come first, then the highest Id (and the time of the stamps).
        QList<sql::Value> params = m_main.params();
        // Parameter order follows the text: the where part's values, then the highest Id, then the
        // time bound when the table is stamped.
        params << sql::Value{m_maxId, sql::ValueKind::Integer};
        if (stamped) {
            const QDateTime since = (m_lastRefresh.isValid() ? m_lastRefresh : started).addSecs(-kRefreshMarginSecs);
            params << sql::Value{since, sql::ValueKind::Timestamp};
        }
        const sql::Statement s{stamped ? m_main.changedRowsText() : m_main.newRowsText(), params};
        ProgramLog::add(s.logText());
        const std::unique_ptr<fb::Statement> st_ = openBound(s);
        fb::Statement& st = *st_;
        const int idColumn = st.columnIndex(QStringLiteral("Id"));
        // The current row is kept by bookmark and restored at the end; the guard struct re-enables
        // controls on every exit, errors included.
        const Bookmark keep = m_clientQuery->bookmark();
        m_clientQuery->disableControls();
        struct Enable {
            DataSet* ds;
            ~Enable() { ds->enableControls(); }
        } enable{m_clientQuery};
        while (st.fetch())
            mergeRow(st, idColumn);
        st.close();
        // Runs on request, on first use, after five minutes, or when the clock moved back past the
        // last check. Example: last check at 10:00, refresh at 10:04 skips it and 10:05 runs it.
        if (idColumn >= 0 && (full || !m_lastReconcile.isValid() ||
                              m_lastReconcile.secsTo(started) >= kReconcileEverySecs || m_lastReconcile > started)) {
            // Deletions leave no stamp, and a row saved outside this program may carry none: compare
            // the loaded Ids with the Ids the query returns now.
            const sql::Statement idsText{m_main.idsText(), m_main.params()};
            ProgramLog::add(idsText.logText());
            const std::unique_ptr<fb::Statement> ids_ = openBound(idsText);
            fb::Statement& ids = *ids_;
            QSet<qint64> live;
            while (ids.fetch())
                live.insert(ids.value(0).toLongLong());
            ids.close();
            const int idField = m_clientQuery->fieldIndex(QStringLiteral("Id"));
            QSet<qint64> loaded;
            // Walking backwards keeps the positions of rows not yet visited valid while rows are
            // deleted.
            for (int pos = m_clientQuery->recordCount() - 1; pos >= 0; --pos) {
                const qint64 id = m_clientQuery->valueAt(pos, idField).toLongLong();
                if (live.contains(id)) {
                    loaded.insert(id);
                    continue;
                }
                m_clientQuery->setRecNo(pos + 1);
                m_clientQuery->deleteRecord();
            }
            // Ids the query returns but the grid lacks are fetched one by one with the single-row
            // text and merged.
            for (const qint64 id : std::as_const(live)) {
                if (loaded.contains(id))
                    continue;
                const std::unique_ptr<fb::Statement> one = openBound(sql::Statement{
                    m_main.oneRowText(), m_main.params() + QList{sql::Value{id, sql::ValueKind::Integer}}});
                if (one->fetch())
                    mergeRow(*one, idColumn);
            }
            m_lastReconcile = started;
        }
        m_lastRefresh = started;
        if (!keep.isNull())
            m_clientQuery->gotoBookmark(keep);
    } catch (const std::exception& e) {
        if (m_clientQuery->isEditing())
            m_clientQuery->cancel();
        ProgramLog::add(errorText(e));
        Msg::error(kRefreshError);
        return false;
    }
    return true;
}

// Reloads the current browse row by its Id. When the row comes back exactly once it is replaced.
// When it is missing or duplicated, the edit is cancelled, the row is deleted only if
// deleteMissing was set, and the flag is inverted. A caller passing false keeps the row on the
// first miss and, passing the flag back, deletes it on the next.
bool TDane::refreshCurrentRow(bool& deleteMissing)
{
    if (!m_clientQuery->isActive() || m_clientQuery->isEmpty())
        return true;
    const Component& c = *m_components[m_clientQuery];
    try {
        Field* idField = m_clientQuery->findField(QStringLiteral("Id"));
        const qint64 id = idField ? idField->asInteger() : 0;
        const sql::Statement s{m_main.oneRowText(), m_main.params() + QList{sql::Value{id, sql::ValueKind::Integer}}};
        ProgramLog::add(s.logText());
        const std::unique_ptr<fb::Statement> st_ = openBound(s);
        fb::Statement& st = *st_;
        int rows = 0;
        QVariantList first;
        if (st.fetch()) {
            ++rows;
            m_clientQuery->edit();
            copyRow(*m_clientQuery, st, c.wiekField, c.dataUrColumn);
            if (st.fetch())
                ++rows;
        }
        if (rows == 1) {
            m_clientQuery->post();
        } else {
            if (m_clientQuery->isEditing())
                m_clientQuery->cancel();
            if (deleteMissing)
                m_clientQuery->deleteRecord();
            deleteMissing = !deleteMissing;
        }
    } catch (const std::exception& e) {
        if (m_clientQuery->isEditing())
            m_clientQuery->cancel();
        ProgramLog::add(errorText(e));
        Msg::error(kRefreshError);
        deleteMissing = false;
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// write protocol

void TDane::onAfterInsert(DataSet& ds)
{
    // Zeroing the Id makes onBeforePost draw a new one from the generator.
    if (ds.fieldCount() > 0 && ds.field(0)->name().compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0)
        ds.field(0)->setValue(0);
}

qint64 TDane::nextId(const QString& table)
{
    const QString text = sql::generatorQuery(table);
    ProgramLog::add(text);
    return fb::scalar(database(), lkpTransaction(), text).toLongLong();
}

// Draws an Id for a new row whose first field, named ID, is null or zero, and records it per
// dataset; an insert with an Id already set forgets any earlier drawn one. Creation stamps are set
// only on insert and only when both fields exist; modification stamps on every post.
void TDane::onBeforePost(DataSet& ds)
{
    if (ds.fieldCount() > 0 && ds.field(0)->name().compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0) {
        Field* id = ds.field(0);
        if (id->isNull() || id->asInteger() == 0) {
            const qint64 drawn = nextId(ds.name());
            id->setValue(drawn);
            m_drawnId.insert(&ds, drawn);
        } else if (ds.state() == DataSetState::Insert) {
            m_drawnId.remove(&ds);
        }
    }
    const QDateTime now = Clock::now();
    Field* kto = ds.findField(QStringLiteral("KtoUtworzyl"));
    Field* data = ds.findField(QStringLiteral("DataUtworzenia"));
    if (ds.state() == DataSetState::Insert && kto && data) {
        kto->setValue(m_user);
        data->setValue(now);
    }
    Field* ktoMod = ds.findField(QStringLiteral("KtoZmodyfikowal"));
    Field* dataMod = ds.findField(QStringLiteral("DataModyfikacji"));
    if (ktoMod && dataMod) {
        ktoMod->setValue(m_user);
        dataMod->setValue(now);
    }
}

void TDane::onAfterPost(DataSet& ds)
{
    // The flags are reset before applyUpdates, so they report only what this apply found;
    // onUpdateRecord and onReconcileError set them during it.
    m_postFailed = false;
    m_conflict = Conflict::None;
    m_freshIdNeeded = false;
    ds.applyUpdates(0);
    // Lookup-transaction datasets commit right after applying; main-transaction work waits for
    // commit.
    if (transactionKindOf(&ds) == TransactionKind::LkpTransaction && m_lkp && m_lkp->isActive())
        m_lkp->commitRetaining();
    stampChange(&ds);
    if (ds.name().compare(QLatin1String("Uzytkownicy"), Qt::CaseInsensitive) == 0)
        m_userNames.clear();
    // The nested post runs onBeforePost and onAfterPost again. The counter rises at each level and
    // is cleared when the outermost level returns. At 3 onUpdateRecord no longer asks for a fresh
    // Id and rethrows, so at most three retries happen.
    if (m_freshIdNeeded) {
        // The drawn Id was taken already (a generator behind the table): bring the generator up
        // and post the row again with a fresh Id.
        m_freshIdNeeded = false;
        repairGenerator(ds.name());
        for (const Change& c : ds.changes()) {
            if (c.kind == Change::Insert && ds.resumeEdit(c.bookmark)) {
                ds.field(0)->setValue(0);
                ++m_freshIdRetries;
                struct Reset {
                    int& n;
                    ~Reset() { n = 0; }
                } reset{m_freshIdRetries};
                ds.post();
                return;
            }
        }
    }
    if (m_conflict != Conflict::None) {
        // The change was not written: show what the database holds now.
        const Conflict conflict = m_conflict;
        // Files stored for the change that will never be written (another workstation won):
        // their Pliki rows would otherwise be committed with the card, referred to by nothing.
        const TransactionKind kind = transactionKindOf(&ds);
        // Only Pliki rows stored in this transaction for the lost change are removed; a reference
        // from before the edit is left alone.
        for (const Change& change : ds.changes()) {
            if (change.kind == Change::Delete)
                continue;
            for (int i = 0; i < ds.fieldCount(); ++i) {
                if (!isFileColumn(ds.name(), ds.field(i)->name()) || !change.isChanged(i))
                    continue;
                qint64 file = 0;
                if (!parseFileReference(change.newValues.value(i).toString(), nullptr, &file) ||
                    !m_newFiles.contains(file))
                    continue;
                const sql::Statement del{QStringLiteral("DELETE FROM Pliki WHERE Id = ?"),
                                         {sql::Value{file, sql::ValueKind::Integer}}};
                ProgramLog::add(QStringLiteral("SQL: ") + del.logText());
                execute(del, kind);
                m_newFiles.remove(file);
                dropFileCache(file);
            }
        }
        ds.cancelUpdates();
        // A deleted record closes the dataset. A changed one is reread, by reopening when it opens
        // by Ind or by refresh otherwise, and goes back into edit with the other workstation's
        // values.
        if (conflict == Conflict::Deleted) {
            ds.close();
        } else {
            if (ds.hasParam(QStringLiteral("Ind"))) {
                ds.close();
                ds.open();
            } else {
                ds.refresh();
            }
            if (!ds.isEmpty() && ds.canModify())
                ds.edit();
        }
        throw PostNotApplied(conflict == Conflict::Deleted ? PostNotApplied::Reason::Deleted
                                                           : PostNotApplied::Reason::Aborted);
    }
    // Changes left after applying, or an error reported while applying, mean the save did not
    // happen.
    if (ds.changeCount() > 0 || m_postFailed) {
        recoverUnwritten(ds);
        throw PostNotApplied(PostNotApplied::Reason::Failed);
    }
}

// Reverts refused deletes, then resumes editing the latest pending change that can be resumed.
// When that change is an insert carrying the Id drawn for this dataset, the Id is zeroed so the
// next post draws a fresh one.
void TDane::recoverUnwritten(DataSet& ds)
{
    // A refused delete brings the row back; the last posted row returns to the edit buffer, so
    // the user's values stay on the card and the next post tries again.
    for (const Change& c : ds.changes())
        if (c.kind == Change::Delete)
            ds.revertChange(c.bookmark);
    const QList<Change> pending = ds.changes();
    for (auto it = pending.crbegin(); it != pending.crend(); ++it) {
        if (!ds.resumeEdit(it->bookmark))
            continue;
        if (it->kind == Change::Insert && ds.fieldCount() > 0 && m_drawnId.contains(&ds) &&
            it->newValues.value(0).toLongLong() == m_drawnId.value(&ds)) {
            ds.field(0)->setValue(0);
            m_drawnId.remove(&ds);
        }
        break;
    }
}

// Builds the column list for sqlgen from the data fields only. A change's old and new values are
// taken by field index, null when a list is shorter. A delete assigns nothing, so only the key
// condition uses its values.
QList<sql::Column> TDane::changeColumns(DataSet& ds, const Change& change) const
{
    QList<sql::Column> cols;
    for (int i = 0; i < ds.fieldCount(); ++i) {
        const Field* f = ds.field(i);
        if (!f->isDataField())
            continue;
        sql::Column c;
        c.name = f->name();
        c.kind = valueKindOf(f->type());
        c.key = f->providerFlags().testFlag(ProviderFlag::InKey);
        c.secret = isSecretColumn(ds.name(), f->name());
        c.oldValue = i < change.oldValues.size() ? change.oldValues.at(i) : QVariant();
        c.newValue = i < change.newValues.size() ? change.newValues.at(i) : QVariant();
        c.assigned = change.kind != Change::Delete && change.isChanged(i);
        cols << c;
    }
    return cols;
}

// Writes one pending change and returns whether it was written. A modify without assigned columns
// counts as written, without a dictionary log entry. Conflicts are reported through m_conflict and
// Skipped, and onAfterPost then rereads the record and throws.
UpdateResult TDane::onUpdateRecord(DataSet& ds, Change& change)
{
    const QString table = ds.name();
    const TransactionKind kind = transactionKindOf(&ds);
    const QList<sql::Column> cols = changeColumns(ds, change);
    auto run = [&](const sql::Statement& s) {
        ProgramLog::add(QStringLiteral("SQL: ") + s.logText());
        return execute(s, kind);
    };
    auto count = [&](const sql::Statement& s) {
        fb::Transaction& tr = kind == TransactionKind::LkpTransaction ? lkpTransaction() : transaction();
        QVariantList params;
        for (const sql::Value& v : s.params)
            params << v.value;
        return fb::scalar(database(), tr, s.sql, params).toLongLong();
    };
    switch (change.kind) {
    case Change::Modify: {
        const sql::UpdatePlan plan = sql::buildUpdate(table, cols);
        if (!plan.hasChanges())
            return UpdateResult::Applied;
        // The update's own row count is the verdict: a count taken before it could be overtaken
        // by another workstation's commit, and the change would pass as saved.
        const qint64 written = run(plan.update);
        if (written > 0) {
            ProgramLog::add(QStringLiteral("Zakres zmian w bazie (rekordów: %1, względem klucza: %1)").arg(written));
            releaseReplacedFiles(ds, change, kind);
            break;
        }
        // Nothing updated and no row with the key means another workstation deleted the record.
        if (count(plan.countByKey) == 0) {
            tellDeleted();
            ProgramLog::add(QStringLiteral("Rekord został usunięty przez innego użytkownika!"));
            m_conflict = Conflict::Deleted;
            return UpdateResult::Skipped;
        }
        // Without a resolver nobody can agree to overwrite: the other's change stays.
        if (!m_resolver || !m_resolver->overwriteChanged(kTextModified)) {
            ProgramLog::add(QStringLiteral("Rekord został zmieniony przez innego użytkownika! Anuluje zapis."));
            m_conflict = Conflict::Aborted;
            return UpdateResult::Skipped;
        }
        ProgramLog::add(QStringLiteral("Rekord został zmieniony przez innego użytkownika! Nadpisuje dane."));
        if (run(plan.updateByKey) == 0) {
            // Gone between the check and the overwrite.
            tellDeleted();
            m_conflict = Conflict::Deleted;
            return UpdateResult::Skipped;
        }
        releaseReplacedFiles(ds, change, kind);
        break;
    }
    // A key violation on this table's primary key, for the Id drawn here and within three retries,
    // means the generator lagged. The change is skipped and onAfterPost reposts it with a fresh
    // Id; any other error is rethrown.
    case Change::Insert: try { run(sql::buildInsert(table, cols));
        } catch (const fb::Error& e) {
            const qint64 id = change.newValues.value(0).toLongLong();
            if (e.keyViolation() && m_freshIdRetries < 3 && m_drawnId.contains(&ds) && m_drawnId.value(&ds) == id &&
                e.message().contains(QStringLiteral("PK_") + table, Qt::CaseInsensitive)) {
                ProgramLog::add(
                    QStringLiteral("Identyfikator %1 w tabeli %2 jest już zajęty: %3").arg(id).arg(table, e.message()));
                m_freshIdNeeded = true;
                return UpdateResult::Skipped;
            }
            throw;
        }
        break;
    // The delete condition is the key over the old values.
    case Change::Delete: run(sql::buildDelete(table, cols)); break;
    }
    logDictionaryChange(ds, change);
    return UpdateResult::Applied;
}

// Records a change to a dictionary table in the Operacje log: only datasets with a positive tag
// whose table is listed in Slowniki. Insert logs the new Id, modify the current first field,
// delete the old Id, with operation codes 0, 1 and 2. Any error is logged and swallowed, so
// logging never fails the save.
void TDane::logDictionaryChange(DataSet& ds, const Change& change)
{
    if (ds.tag() <= 0)
        return;
    try {
        const TransactionKind kind = transactionKindOf(&ds);
        fb::Transaction& tr = kind == TransactionKind::LkpTransaction ? lkpTransaction() : transaction();
        const QVariant slot =
            fb::scalar(database(), tr, QStringLiteral("SELECT FIRST 1 Id FROM Slowniki WHERE UPPER(Tabela) = UPPER(?)"),
                       {ds.name()});
        if (!slot.isValid())
            return;
        const QString gen = sql::generatorQuery(QStringLiteral("OPERACJE"));
        ProgramLog::add(gen);
        const qint64 number = fb::scalar(database(), tr, gen).toLongLong();
        qint64 recordId = 0;
        int op = 0;
        switch (change.kind) {
        case Change::Insert:
            recordId = change.newValues.value(0).toLongLong();
            op = 0;
            break;
        case Change::Modify:
            recordId = ds.field(0)->asInteger();
            op = 1;
            break;
        case Change::Delete:
            recordId = change.oldValues.value(0).toLongLong();
            op = 2;
            break;
        }
        const sql::Statement s{
            QStringLiteral("INSERT INTO Operacje (Id, Sesja, IndSlownik, NumerId, IndOperacja, Data) "
                           "VALUES (?, ?, ?, ?, ?, 'NOW')"),
            {sql::Value{number, sql::ValueKind::Integer}, sql::Value{m_session, sql::ValueKind::Integer},
             sql::Value{slot, sql::ValueKind::Integer}, sql::Value{recordId, sql::ValueKind::Integer},
             sql::Value{op, sql::ValueKind::Integer}}};
        ProgramLog::add(s.logText());
        execute(s, kind);
    } catch (const std::exception& e) {
        ProgramLog::add(errorText(e));
    }
}

ReconcileAction TDane::onReconcileError(DataSet& ds, Change& change, const QString& error)
{
    // Marking the failure makes onAfterPost throw even if the change was skipped and no longer
    // pending.
    ++m_reconcileErrors;
    m_postFailed = true;
    ProgramLog::add(QStringLiteral("Błąd zapisu %1: %2").arg(ds.name(), error));
    if (error.contains(QLatin1String("connection lost to database"), Qt::CaseInsensitive))
        handleConnectionLoss(std::runtime_error(error.toStdString()));
    // Without a dialog the error is shown and the change skipped.
    if (reconcileDialog)
        return reconcileDialog(ds, change, error);
    Msg::error(error);
    return ReconcileAction::Skip;
}

// ---------------------------------------------------------------------------------------------
// display

void TDane::attachDisplayConventions(DataSet* ds)
{
    const bool showRecordId = !WorkstationSettings::instance().exists(QStringLiteral("ShowRecordId")) ||
                              WorkstationSettings::instance().readFlag(QStringLiteral("ShowRecordId"));
    for (int i = 0; i < ds->fieldCount(); ++i) {
        Field* f = ds->field(i);
        const QString upper = f->name().toUpper();
        const FieldType t = f->type();
        if (isStringType(t) && f->size() == 8 && upper.contains(QLatin1String("DATA"))) {
            f->setOnGetText(getTextHandler(QStringLiteral("GetExtDate")));
            f->setOnSetText(setTextHandler(QStringLiteral("SetExtDate")));
        }
        if (isStringType(t) && f->size() == 1)
            f->setOnGetText(getTextHandler(QStringLiteral("GetBool")));
        if ((t == FieldType::SmallInt || t == FieldType::Integer) && upper.startsWith(QLatin1String("IND"))) {
            f->setOnGetText(getTextHandler(QStringLiteral("GetLookup")));
            f->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        }
        if (t == FieldType::Time)
            f->setOnGetText(getTextHandler(QStringLiteral("GetTime")));
        if (ds == m_clientQuery && upper == QLatin1String("ID")) {
            f->setOnGetText([showRecordId](const Field& field, bool) {
                if (showRecordId)
                    return field.isNull() ? QString() : QString::number(field.asInteger());
                return QString::number(field.dataSet()->recNo());
            });
        }
        if (t == FieldType::Bcd)
            f->setOnGetText(getTextHandler(QStringLiteral("GetMoney")));
    }
}

// Clears every text handler of every field, whichever code set it.
void TDane::detachDisplayConventions(DataSet* ds)
{
    for (int i = 0; i < ds->fieldCount(); ++i)
        ds->field(i)->clearTextHandlers();
}

// Resolves a handler name, ignoring case, to a rendering function; names not listed here render
// the stored text.
GetTextHandler TDane::getTextHandler(const QString& name)
{
    const QString n = name.toUpper();
    if (n == QLatin1String("GETEXTDATE"))
        return [](const Field& f, bool) { return f.isNull() ? QString() : PartialDate::toShown(f.asString()); };
    if (n == QLatin1String("GETBOOL"))
        return [](const Field& f, bool) {
            const QString v = f.asString();
            if (v == QLatin1String("T"))
                return QStringLiteral("tak");
            if (v == QLatin1String("F"))
                return QStringLiteral("nie");
            return v;
        };
    if (n == QLatin1String("GETLOOKUP"))
        return [this](const Field& f, bool) -> QString {
            if (f.isNull())
                return {};
            QString dict;
            // Lines of m_lookupStr have the form "Field=Dictionary"; the last line naming this
            // field wins, and the field's look-up result field is the fallback.
            for (const QString& line : std::as_const(m_lookupStr)) {
                const int eq = line.indexOf(QLatin1Char('='));
                if (eq > 0 && line.left(eq).trimmed().compare(f.name(), Qt::CaseInsensitive) == 0)
                    dict = line.mid(eq + 1).trimmed();
            }
            if (dict.isEmpty())
                dict = f.lookupResultField();
            const qint64 v = f.asInteger();
            // A dictionary written as an inline list picks the item by value; the lookup service
            // answers for tables it serves; otherwise the number itself is shown.
            if (dict.startsWith(QLatin1Char('(')) && dict.endsWith(QLatin1Char(')')))
                return inlineItem(dict, v);
            if (m_lookup && !dict.isEmpty() && m_lookup->servesTable(dict))
                return v < 0 ? QString() : m_lookup->textOf(dict, v);
            return QString::number(v);
        };
    if (n == QLatin1String("GETTIME"))
        return
            [](const Field& f, bool) { return f.isNull() ? QString() : f.asTime().toString(QStringLiteral("H:mm")); };
    if (n == QLatin1String("GETMONEY"))
        return [](const Field& f, bool display) {
            if (f.isNull())
                return QString();
            return display ? QLocale(QLocale::Polish).toString(f.asFloat(), 'f', 2)
                           : QLocale(QLocale::Polish)
                                 .toString(f.asFloat(), 'f', 2)
                                 .remove(QLocale(QLocale::Polish).groupSeparator());
        };
    if (n == QLatin1String("GETID"))
        return [](const Field& f, bool) { return f.isNull() ? QString() : QString::number(f.asInteger()); };
    if (n == QLatin1String("GETFULLUSERNAME"))
        return [this](const Field& f, bool) { return f.isNull() ? QString() : userName(f.asInteger()); };
    if (n == QLatin1String("GETDOMZAKONNYNAME"))
        return [this](const Field& f, bool) { return houseName(f.asInteger()); };
    if (n == QLatin1String("GETOSOBANAME"))
        return [this](const Field& f, bool) { return personName(f.asInteger()); };
    if (n == QLatin1String("GETFOTO"))
        return [this](const Field& f, bool) -> QString {
            // With the local forms marker present, every dataset but Osoby shows the stored text
            // as is; otherwise the field shows the path of a file read from the reference, or
            // empty on error.
            if (localFormsMode() && f.dataSet()->name().compare(QLatin1String("Osoby"), Qt::CaseInsensitive) != 0)
                return f.asString();
            try {
                return fileOf(f.asString());
            } catch (const std::exception& e) {
                ProgramLog::add(errorText(e));
                return {};
            }
        };
    if (n == QLatin1String("GETDWELLINGNUMBER"))
        return [](const Field& f, bool) { return showDwellingNumber(f.asString()); };
    if (n == QLatin1String("GETDISPLAYFIELDNAME"))
        return [this](const Field& f, bool) {
            const QString v = f.asString();
            if (!(v.startsWith(QLatin1Char('[')) && v.endsWith(QLatin1Char(']'))))
                return v;
            const Field* tableField = f.dataSet()->findField(QStringLiteral("Tabela"));
            const DataSet* target = tableField ? dataSet(tableField->asString()) : nullptr;
            const Field* column = target ? target->findField(v.mid(1, v.size() - 2)) : nullptr;
            return column ? QLatin1Char('[') + column->displayLabel() + QLatin1Char(']') : v;
        };
    // GetMemoText, GetPhoneNumber, GetAndDecrypt and unknown names: the text as stored.
    return [](const Field& f, bool) { return f.asString(); };
}

// Resolves a handler name, ignoring case, to a function storing typed text; names not listed here
// store the text, or null when it is empty.
SetTextHandler TDane::setTextHandler(const QString& name)
{
    const QString n = name.toUpper();
    if (n == QLatin1String("SETEXTDATE"))
        return [](Field& f, const QString& text) {
            // A partial date with nothing filled in is stored as null.
            const QString stored = PartialDate::storedFromText(text);
            f.setValue(PartialDate::isBlank(stored) ? QVariant() : QVariant(stored));
        };
    if (n == QLatin1String("SETFOTO"))
        return [this](Field& f, const QString& text) {
            if (localFormsMode() && f.dataSet()->name().compare(QLatin1String("Osoby"), Qt::CaseInsensitive) != 0) {
                f.setValue(text);
                return;
            }
            // The value changes only when storeFile returns a different reference; clearing the
            // path stores null.
            const QString stored = storeFile(f.asString(), text, f.dataSet());
            if (stored != f.asString())
                f.setValue(stored.isEmpty() ? QVariant() : QVariant(stored));
        };
    if (n == QLatin1String("SETDWELLINGNUMBER"))
        return [](Field& f, const QString& text) {
            const QString stored = storeDwellingNumber(text);
            f.setValue(stored.isEmpty() ? QVariant() : QVariant(stored));
        };
    if (n == QLatin1String("SETDISPLAYFIELDNAME"))
        return [this](Field& f, const QString& text) {
            QString stored = text;
            // Reverses the display form: "[Label]" becomes "[Name]" for the first field of the
            // target dataset whose label matches ignoring case; no match stores the text as typed.
            if (text.startsWith(QLatin1Char('[')) && text.endsWith(QLatin1Char(']'))) {
                const QString label = text.mid(1, text.size() - 2);
                const Field* tableField = f.dataSet()->findField(QStringLiteral("Tabela"));
                if (const DataSet* target = tableField ? dataSet(tableField->asString()) : nullptr) {
                    for (int i = 0; i < target->fieldCount(); ++i)
                        if (target->field(i)->displayLabel().compare(label, Qt::CaseInsensitive) == 0) {
                            stored = QLatin1Char('[') + target->field(i)->name() + QLatin1Char(']');
                            break;
                        }
                }
            }
            f.setValue(stored.isEmpty() ? QVariant() : QVariant(stored));
        };
    // SetMemoText, SetPhoneNumber, SetAndEncrypt and unknown names: stored as typed.
    return [](Field& f, const QString& text) { f.setValue(text.isEmpty() ? QVariant() : QVariant(text)); };
}

// ---------------------------------------------------------------------------------------------
// values and names

QString TDane::valueAsSqlLiteral(const Field* field) const
{
    return sql::literal(field->value(), valueKindOf(field->type()));
}

// Appends one table's rows to a dump as INSERT lines between BEGIN and END markers. Both the old
// and new value carry the row's value, so either form renders it. A SET GENERATOR line follows
// when some Id is positive, so the restored generator starts past the restored rows.
void TDane::tableDump(QStringList& out, DataSet* ds, const QString& table)
{
    if (!ds->isActive())
        ds->open();
    out << QStringLiteral("# BEGIN %1").arg(table);
    qint64 highest = 0;
    const int idIndex = ds->fieldIndex(QStringLiteral("Id"));
    for (int row = 0; row < ds->recordCount(); ++row) {
        QList<sql::Column> cols;
        for (int i = 0; i < ds->fieldCount(); ++i) {
            const Field* f = ds->field(i);
            if (!f->isDataField())
                continue;
            const QVariant v = ds->valueAt(row, i);
            cols << sql::Column{f->name(), valueKindOf(f->type()), false, false, false, v, v};
        }
        out << sql::dumpInsertLine(table, cols);
        if (idIndex >= 0)
            highest = std::max(highest, ds->valueAt(row, idIndex).toLongLong());
    }
    if (highest > 0)
        out << QStringLiteral("SET GENERATOR GEN_%1 TO %2;").arg(table).arg(highest);
    out << QStringLiteral("# END %1").arg(table);
}

QString TDane::userName(qint64 id)
{
    // Id 0 is the service user and costs no query. Other names are cached, an unknown Id as an
    // empty name, until the next connect or a post to Uzytkownicy.
    if (id == 0)
        return QStringLiteral("Użytkownik serwisowy");
    const auto it = m_userNames.constFind(id);
    if (it != m_userNames.constEnd())
        return *it;
    const QString name = scalarValue(QStringLiteral("SELECT Nazwa FROM Uzytkownicy WHERE Id = ?"), {id}).toString();
    m_userNames.insert(id, name);
    return name;
}

QString TDane::houseName(qint64 id)
{
    if (id <= 0)
        return {};
    // Names come from the ListaDomow dataset, opened on first use.
    DataSet* houses = dataSet(QStringLiteral("ListaDomow"));
    if (!houses->isActive())
        houses->open();
    return houses->lookup(QStringLiteral("Id"), {id}, QStringLiteral("Nazwa")).toString();
}

QString TDane::personName(qint64 id)
{
    if (id <= 0)
        return {};
    return scalarValue(QStringLiteral("SELECT Imiona || ' ' || Nazwisko FROM Osoby WHERE id = ?"), {id}).toString();
}

void TDane::setControlsEnabled(bool on)
{
    // Nothing happens when the requested state is already in force, so repeated calls do not
    // unbalance the datasets' disable counts.
    if (on == !m_controlsOff)
        return;
    m_controlsOff = !on;
    for (DataSet* ds : m_sets)
        on ? ds->enableControls() : ds->disableControls();
}

bool TDane::changedSince(const DataSet* ds, const QDateTime& when) const
{
    const auto it = m_stamps.constFind(ds);
    // A dataset never posted since creation has no stamp and reports no change.
    return it != m_stamps.constEnd() && *it >= when;
}

void TDane::stampChange(const DataSet* ds)
{
    m_stamps.insert(ds, Clock::now());
}

// ---------------------------------------------------------------------------------------------
// file-valued columns

namespace {

// The extension becomes part of a file name in the temporary folder: letters and digits only, so
// that a stored reference can never name a path ("../", "/") or a hidden file.
QString plainExtension(const QString& extension)
{
    QString out;
    for (const QChar c : extension)
        if (c.isLetterOrNumber())
            out += c;
    return out;
}

} // namespace

QString TDane::fileReference(const QString& extension, qint64 id)
{
    // Example: extension "jpeg" and Id 42 give "//PLIKI:jpe:42"; only three characters of the
    // cleaned extension are kept.
    return QStringLiteral("//PLIKI:%1:%2").arg(plainExtension(extension).left(3)).arg(id);
}

bool TDane::parseFileReference(const QString& text, QString* extension, qint64* id)
{
    // The text is trimmed first; the Id may be negative, and the extension is cleaned again, so a
    // hand-edited reference cannot put separators into a cache path. Either output pointer may be
    // null.
    static const QRegularExpression re(QStringLiteral("^//PLIKI:([^:]*):(-?\\d+)$"));
    const QRegularExpressionMatch m = re.match(text.trimmed());
    if (!m.hasMatch())
        return false;
    if (extension)
        *extension = plainExtension(m.captured(1));
    if (id)
        *id = m.captured(2).toLongLong();
    return true;
}

QString TDane::cachePath(qint64 id, const QString& extension) const
{
    // Example: Id 42 and extension "jpe" give "dbfile42.jpe" in the temporary folder.
    return Paths::tempDir() + QStringLiteral("dbfile%1.%2").arg(id).arg(extension);
}

// Returns a local path for a stored value. A non-reference is a path, resolved against the program
// folder when relative. A reference is served from the cache while the cached copy is under three
// minutes old; otherwise it is read again from Pliki. A missing row gives an empty text.
QString TDane::fileOf(const QString& stored)
{
    QString ext;
    qint64 id = 0;
    if (!parseFileReference(stored, &ext, &id))
        return resolveProgramPath(stored);
    const QString path = cachePath(id, ext);
    const QFileInfo info(path);
    if (info.exists()) {
        if (info.lastModified().secsTo(Clock::now()) < 180)
            return path;
        QFile::remove(path);
    }
    const QString text = QStringLiteral("SELECT Plik FROM Pliki WHERE Id = ?");
    ProgramLog::add(sql::Statement{text, {sql::Value{id, sql::ValueKind::Integer}}}.logText());
    // A file stored by the record being edited is visible only in its transaction until saved.
    fb::Statement st(database(), m_newFiles.contains(id) ? transaction() : lkpTransaction(), text);
    st.setParam(0, id);
    st.open();
    if (!st.fetch())
        return {};
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        throw DataSetError(QStringLiteral("Nie można zapisać pliku %1.").arg(path));
    const QVariant v = st.value(0);
    // Binary values are written as fetched; a text value is written as UTF-8.
    out.write(v.typeId() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8());
    return path;
}

void TDane::dropFileCache(qint64 id)
{
    const QDir dir(Paths::tempDir());
    // Removes the cached copy under any extension, since the extension of a replaced file may
    // differ.
    for (const QString& f : dir.entryList({QStringLiteral("dbfile%1.*").arg(id)}, QDir::Files))
        QFile::remove(dir.filePath(f));
}

QString TDane::storeFile(const QString& currentStored, const QString& typedPath, const DataSet* owner)
{
    // Copy on write, in the transaction of the record that refers to the file: a new file gets a
    // new Pliki row and the reference switches with the record, so "Anuluj" (a rollback) leaves
    // the stored file and the reference as they were. The replaced row goes when the record's
    // change is written (releaseReplacedFiles), in the same transaction.
    const TransactionKind kind = owner ? transactionKindOf(owner) : TransactionKind::Transaction;
    QString ext;
    qint64 id = 0;
    const bool isReference = parseFileReference(currentStored, &ext, &id);
    const QString path = resolveProgramPath(typedPath.trimmed());
    // A row this transaction wrote and nothing committed refers to can go at once.
    auto dropSuperseded = [&] {
        if (!isReference || !m_newFiles.contains(id))
            return;
        const sql::Statement del{QStringLiteral("DELETE FROM Pliki WHERE Id = ?"),
                                 {sql::Value{id, sql::ValueKind::Integer}}};
        ProgramLog::add(QStringLiteral("SQL: ") + del.logText());
        execute(del, kind);
        m_newFiles.remove(id);
        dropFileCache(id);
    };
    if (path.isEmpty()) {
        dropSuperseded();
        return {};
    }
    // Writing back the value already stored is no edit.
    if (path == currentStored)
        return currentStored;
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) {
        // The card writes back the path it showed; a cache copy that expired meanwhile is no edit.
        if (isReference && path == cachePath(id, ext))
            return currentStored;
        throw DataSetError(QStringLiteral("Plik \"%1\" nie istnieje.").arg(typedPath));
    }
    // The cached copy of the current file, even under another spelling of its path, is no edit
    // either.
    if (isReference && QFileInfo(path) == QFileInfo(cachePath(id, ext)))
        return currentStored;
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        throw DataSetError(QStringLiteral("Nie można odczytać pliku \"%1\".").arg(typedPath));
    const QByteArray bytes = in.readAll();
    in.close();
    // The new row draws its Id from the Pliki generator; its content is marked secret, so the log
    // masks the bytes.
    const qint64 target = nextId(QStringLiteral("Pliki"));
    const sql::Statement ins{
        QStringLiteral("INSERT INTO Pliki (Id, Plik) VALUES (?, ?)"),
        {sql::Value{target, sql::ValueKind::Integer}, sql::Value{bytes, sql::ValueKind::Blob, true}}};
    ProgramLog::add(QStringLiteral("SQL: ") + ins.logText());
    execute(ins, kind);
    // Only rows in the main transaction are tracked as uncommitted; a lookup-transaction row is
    // left to that transaction.
    if (kind == TransactionKind::Transaction)
        m_newFiles.insert(target);
    // Runs after the insert succeeds, so a failed copy leaves the previous file in place.
    dropSuperseded();
    const QString newExt = info.suffix().left(3);
    // The cache is primed with the bytes just read, so showing the new file needs no round trip.
    dropFileCache(target);
    QFile cache(cachePath(target, newExt));
    if (cache.open(QIODevice::WriteOnly))
        cache.write(bytes);
    return fileReference(info.suffix(), target);
}

bool TDane::isFileColumn(const QString& table, const QString& column)
{
    // Photo and signature of Osoby, and the Plik column of Raporty and Wydruki, hold file
    // references.
    auto is = [](const QString& a, const char* b) { return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0; };
    return (is(table, "Osoby") && (is(column, "Foto") || is(column, "Podpis"))) ||
           ((is(table, "Raporty") || is(table, "Wydruki")) && is(column, "Plik"));
}

// After a modify is written, deletes the Pliki rows its file columns no longer refer to. A column
// is skipped when its old value was not a reference or the new value keeps the same Id; a new
// value that is not a reference counts as Id -1 and differs.
void TDane::releaseReplacedFiles(DataSet& ds, const Change& change, TransactionKind kind)
{
    if (change.kind != Change::Modify)
        return;
    for (int i = 0; i < ds.fieldCount(); ++i) {
        if (!isFileColumn(ds.name(), ds.field(i)->name()) || !change.isChanged(i))
            continue;
        const QString oldText = change.oldValues.value(i).toString();
        qint64 oldId = 0;
        if (!parseFileReference(oldText, nullptr, &oldId))
            continue;
        qint64 newId = -1;
        parseFileReference(change.newValues.value(i).toString(), nullptr, &newId);
        if (newId == oldId)
            continue;
        // Another record may share the stored file (copied defaults): it stays while referred to.
        fb::Transaction& tr = kind == TransactionKind::LkpTransaction ? lkpTransaction() : transaction();
        // Runs in the change's own transaction, so the row just updated no longer counts; only
        // Osoby and Raporty references are counted, and any count above zero keeps the file.
        const qint64 users =
            fb::scalar(database(), tr,
                       QStringLiteral("SELECT (SELECT COUNT(*) FROM Osoby WHERE Foto = ? OR Podpis = ?) "
                                      "+ (SELECT COUNT(*) FROM Raporty WHERE Plik = ?) FROM RDB$DATABASE"),
                       {oldText, oldText, oldText})
                .toLongLong();
        if (users > 0)
            continue;
        const sql::Statement del{QStringLiteral("DELETE FROM Pliki WHERE Id = ?"),
                                 {sql::Value{oldId, sql::ValueKind::Integer}}};
        ProgramLog::add(QStringLiteral("SQL: ") + del.logText());
        execute(del, kind);
        dropFileCache(oldId);
    }
}

} // namespace valdrin::data
