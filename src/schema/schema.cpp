/*
 * Builds the program's schema model and the DDL that creates it. tables() takes the declared
 * tables once and runs them through fixed passes: empty-text defaults, domains, dataset settings,
 * column conventions, then display handlers and calculated fields. ddlStatements() emits the
 * current schema in dependency order: domains, tables, sequences, indexes, procedures, triggers,
 * comments. ddlStatementsAt() recreates the schema as an older version built it: later columns
 * dropped, renames and retypes undone, the flag domain under its former quoted name, and indexes,
 * procedures, triggers and comments filtered by their versions.
 */
#include "schema/schema.h"

#include "schema/schema_tables.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <stdexcept>

namespace valdrin::schema {

namespace {

// The flag domain of the current version; ddlStatementsAt() swaps in the former "BOOLEAN" name for
// older ones.
const QString kFlagDomain = QStringLiteral("BOOL_TF");

// The schema spells one table both "SYGNATURY" and "Sygnatury", and the engine folds unquoted
// names to upper case, so every name match ignores case.
bool same(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Reads the lower-case type text of a declared column: "varchar(100)" gives Varchar with size 100,
// "numeric(15,2)" precision 15 and scale 2. The patterns are anchored and case-sensitive, so
// "VARCHAR(10)" falls through to the plain-name table.
void parseType(const QString& text, ColumnDef& c)
{
    static const QRegularExpression sized(QStringLiteral("^(varchar|char)\\((\\d+)\\)$"));
    static const QRegularExpression numeric(QStringLiteral("^numeric\\((\\d+),(\\d+)\\)$"));
    if (const auto m = sized.match(text); m.hasMatch()) {
        c.type = m.captured(1) == QLatin1String("char") ? ColumnType::Char : ColumnType::Varchar;
        c.size = m.captured(2).toInt();
        return;
    }
    if (const auto m = numeric.match(text); m.hasMatch()) {
        c.type = ColumnType::Numeric;
        c.precision = m.captured(1).toInt();
        c.scale = m.captured(2).toInt();
        return;
    }
    static const QHash<QString, ColumnType> plain = {
        {QStringLiteral("integer"), ColumnType::Integer}, {QStringLiteral("smallint"), ColumnType::SmallInt},
        {QStringLiteral("bigint"), ColumnType::BigInt},   {QStringLiteral("double"), ColumnType::Double},
        {QStringLiteral("date"), ColumnType::Date},       {QStringLiteral("timestamp"), ColumnType::Timestamp},
        {QStringLiteral("text"), ColumnType::Text},       {QStringLiteral("blob"), ColumnType::Blob},
        {QStringLiteral("flag"), ColumnType::Flag},       {QStringLiteral("partial date"), ColumnType::PartialDate},
    };
    const auto it = plain.constFind(text);
    // An unknown type asserts in debug builds; release builds fall back to Varchar with the size
    // left unchanged.
    Q_ASSERT_X(it != plain.constEnd(), "schema", qPrintable(text));
    c.type = it == plain.constEnd() ? ColumnType::Varchar : *it;
    // The sizes match the CHAR(1) flag domain and the CHAR(8) that sqlType() gives a partial date,
    // the eight characters DATESINTERVAL reads as year, month and day.
    if (c.type == ColumnType::Flag)
        c.size = 1;
    else if (c.type == ColumnType::PartialDate)
        c.size = 8;
}

// Numeric types keep the text as written; all others are quoted with inner quotes doubled, so
// O'Brien becomes 'O''Brien'. defaultValue() reverses this.
QString sqlLiteral(const QString& value, ColumnType type)
{
    switch (type) {
    case ColumnType::Integer:
    case ColumnType::SmallInt:
    case ColumnType::BigInt:
    case ColumnType::Double:
    case ColumnType::Numeric: return value;
    default:
        return QLatin1Char('\'') + QString(value).replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
    }
}

// Throws rather than returning null, so a stale name in the lists below fails on the first
// tables() call.
ColumnDef* findColumn(QList<TableDef>& all, const QString& table, const QString& column)
{
    for (TableDef& t : all) {
        if (!same(t.name, table))
            continue;
        for (ColumnDef& c : t.columns)
            if (same(c.name, column))
                return &c;
    }
    throw std::logic_error("schema: no column " + (table + QLatin1Char('.') + column).toStdString());
}

// Text columns that the schema history adds with an empty-text default.
void applyEmptyTextDefaults(QList<TableDef>& all)
{
    // Each listed Osoby column gets the SQL default '', which defaultValue() later returns as an
    // empty string.
    static const char* const osoby[] = {
        "NrRachunku",       "NazwaBanku",         "CechaText1",
        "CechaText2",       "CechaText3",         "DataUrOjca",
        "DataUrMatki",      "DataSlubuRodzicow",  "ZamieszkAdres1",
        "ZamieszkAdres2",   "ZamieszkTelefon",    "ObloczynyData",
        "ObloczynySzafarz", "StaryDowodNumer",    "Dowod2Numer",
        "Paszport2Numer",   "Jubileusz25Szafarz", "Jubileusz50Szafarz",
        "NumerEwidencyjny", "MistrzNowicjatu2",   "LegitymacjaNumer",
        "Podpis",
    };
    for (const char* column : osoby)
        findColumn(all, QStringLiteral("Osoby"), QLatin1String(column))->defaultSql = QStringLiteral("''");
    static const char* const other[][2] = {
        {"DomyZakonne", "Patron"},        {"DomyZakonne", "Symbol"},
        {"DomyZakonne", "PatronKaplicy"}, {"DomyZakonne", "PrzyczynaLikwidacji"},
        {"CechaSlo1", "Nazwa"},           {"CechaSlo2", "Nazwa"},
        {"CechaSlo3", "Nazwa"},           {"Sygnatury", "Nazwa"},
        {"Sygnatury", "Symbol"},          {"StatusRozwiazania", "Nazwa"},
        {"RodzajSprawy", "Nazwa"},        {"UbezpPojRodzaje", "Nazwa"},
        {"FormyWlasnosci", "Nazwa"},      {"RodzajeDokTozsamosci", "Nazwa"},
        {"TematSprawy", "Nazwa"},         {"KsiazkaKancelaryjna2", "Oznaczenie"},
    };
    for (const auto& tc : other)
        findColumn(all, QLatin1String(tc[0]), QLatin1String(tc[1]))->defaultSql = QStringLiteral("''");
    // These three also carry unique indexes on Nazwa from version 2; NOT NULL set here later makes
    // them required in applyColumnConventions().
    for (const char* t : {"CechaSlo1", "CechaSlo2", "CechaSlo3"})
        findColumn(all, QLatin1String(t), QStringLiteral("Nazwa"))->notNull = true;
}

// Columns the schema history declares through a domain.
void applyDomains(QList<TableDef>& all)
{
    // A domain replaces the type in sqlType(), so these columns depend on the domains
    // domainStatements() creates before any table.
    static const char* const osoby[][2] = {
        {"DowodWaznyDo", "DATE_FIELD"},      {"Dowod2WaznyDo", "DATE_FIELD"},
        {"LegitymacjaData", "DATE_FIELD"},   {"LegitymacjaWaznaDo", "DATE_FIELD"},
        {"PrawoJazdyWazneDo", "DATE_FIELD"}, {"LegitymacjaNumer", "STRING20_FIELD"},
        {"Podpis", "STRING25_FIELD"},
    };
    for (const auto& cd : osoby)
        findColumn(all, QStringLiteral("Osoby"), QLatin1String(cd[0]))->domain = QLatin1String(cd[1]);
}

// Picks the dataset query and transaction by kind: Fixed and Dictionary read the whole table
// ordered by Id, Record reads one row by :Ind. Special tables are matched by exact name, and
// catalogue tables get neither.
void applyDatasetSettings(TableDef& t)
{
    const QString n = t.name;
    switch (t.kind) {
    case TableKind::Fixed:
    case TableKind::Dictionary:
        t.commandText = QStringLiteral("SELECT * FROM %1 ORDER BY Id").arg(n);
        t.transaction = DatasetTransaction::LkpTransaction;
        break;
    case TableKind::Record:
        t.commandText = QStringLiteral("SELECT * FROM %1 WHERE Id = :Ind").arg(n);
        t.transaction = DatasetTransaction::Transaction;
        break;
    case TableKind::Special:
        if (n == QLatin1String("Uzytkownicy")) {
            t.commandText = QStringLiteral("SELECT * FROM Uzytkownicy ORDER BY Nazwa");
            t.transaction = DatasetTransaction::Transaction;
        } else if (n == QLatin1String("Uprawnienia")) {
            t.commandText = QStringLiteral("SELECT * FROM Uprawnienia WHERE IndUzytkownik = :Ind");
            t.transaction = DatasetTransaction::Transaction;
        } else if (n == QLatin1String("Wartosci")) {
            t.commandText = QStringLiteral("SELECT * FROM Wartosci WHERE Klucz = :Klucz");
            t.transaction = DatasetTransaction::LkpTransaction;
        } else if (n == QLatin1String("Adresowanie")) {
            t.commandText = QStringLiteral("SELECT * FROM Adresowanie\r\nWHERE Tabela = :Tabela");
            t.transaction = DatasetTransaction::LkpTransaction;
        } else { // Pliki, Operacje: one row at a time, dictionary transaction
            t.commandText = QStringLiteral("SELECT * FROM %1 WHERE Id = :Ind").arg(n);
            t.transaction = DatasetTransaction::LkpTransaction;
        }
        break;
    case TableKind::Catalogue: break;
    }
    // The catalogue and module tables serve look-ups as read-only dictionaries (slots 0 and 1).
    if (n == QLatin1String("Moduly") || n == QLatin1String("Slowniki"))
        t.tag = 1;
}

void applyColumnConventions(TableDef& t)
{
    for (ColumnDef& c : t.columns) {
        // Catalogue tables are keyed by object and field names, so a column called Id there is not
        // treated as the key.
        const bool key = t.kind != TableKind::Catalogue && same(c.name, QStringLiteral("Id"));
        if (key) {
            c.domain = QStringLiteral("UID");
            c.notNull = true;
        }
        // Runs after applyDomains(), so the flag domain overrides any domain set on a flag column.
        if (c.isFlag()) {
            c.domain = kFlagDomain;
            c.notNull = true;
        }
        if (c.isPartialDate()) {
            c.getTextHandler = QStringLiteral("GetExtDate");
            c.setTextHandler = QStringLiteral("SetExtDate");
        }
        if (c.type == ColumnType::Numeric)
            c.displayFormat = QStringLiteral("#,##0.00");
        // Computed after the NOT NULLs above and those from applyEmptyTextDefaults(). Example:
        // CechaSlo1.Nazwa ends up required, while a key column never does.
        c.required = c.notNull && !key;
    }
    // In catalogue tables the four listed switches become NOT NULL DEFAULT 0 and the object and
    // field names NOT NULL. QRN$OBIEKTY is keyed by object name alone, the other catalogue tables
    // by the name pair.
    if (t.kind == TableKind::Catalogue) {
        for (ColumnDef& c : t.columns) {
            const QString u = c.name.toUpper();
            if (u == QLatin1String("APLIKACJA") || u == QLatin1String("TYLKODOODCZYTU") ||
                u == QLatin1String("ZDUZEJLITERY") || u == QLatin1String("UKRYTE")) {
                c.notNull = true;
                c.defaultSql = QStringLiteral("0");
            }
            if (u == QLatin1String("NAZWAOBIEKTU") || u == QLatin1String("NAZWAPOLA"))
                c.notNull = true;
        }
        t.primaryKey = t.name == QLatin1String("QRN$OBIEKTY")
                           ? QStringList{QStringLiteral("NAZWAOBIEKTU")}
                           : QStringList{QStringLiteral("NazwaObiektu"), QStringLiteral("NazwaPola")};
    } else {
        // TableDef::atVersion() clears this key for a version whose columns lack Id.
        t.primaryKey = {QStringLiteral("Id")};
    }
}

// Handlers are referenced by name; findColumn() throws if one of these columns disappears from the
// declarations.
void applyHandlersAndCalculatedFields(QList<TableDef>& all)
{
    for (const char* column : {"Foto", "Podpis"}) {
        ColumnDef* c = findColumn(all, QStringLiteral("Osoby"), QLatin1String(column));
        c->getTextHandler = QStringLiteral("GetFoto");
        c->setTextHandler = QStringLiteral("SetFoto");
    }
    ColumnDef* plik = findColumn(all, QStringLiteral("Raporty"), QStringLiteral("Plik"));
    plik->getTextHandler = QStringLiteral("GetFoto");
    plik->setTextHandler = QStringLiteral("SetFoto");
    for (const char* column : {"KtoUtworzyl", "KtoZmodyfikowal"})
        findColumn(all, QStringLiteral("Osoby"), QLatin1String(column))->getTextHandler =
            QStringLiteral("GetFullUserName");

    for (TableDef& t : all) {
        if (t.name == QLatin1String("Osoby")) {
            // The last four values hold lookup data: the key column, the lookup table and its key
            // and result columns. Calculated entries leave them empty.
            t.calculatedFields << CalculatedFieldDef{
                QStringLiteral("IDN"), CalculatedFieldDef::Calculated, 8, QStringLiteral("IDN"), {}, {}, {}, {}};
            static const char* const houses[][3] = {
                {"LkpWstapienieDomZakonny", "Dom zakonny - wstąpienie", "IndWstapienieDomZakonny"},
                {"LkpPostulatDomZakonny", "Dom zakonny - postulat", "IndPostulatDomZakonny"},
                {"LkpNowicjatDomZakonny", "Dom zakonny - nowicjat", "IndNowicjatDomZakonny"},
                {"LkpNowicjat2DomZakonny", "Dom zakonny - nowicjat", "IndNowicjat2DomZakonny"},
                {"LkpPierwszaProfDomZakonny", "Dom zakonny - pierwsza profesja", "IndPierwszaProfDomZakonny"},
                {"LkpProbacjaDomZakonny", "Dom zakonny - probacja", "IndProbacjaDomZakonny"},
                {"LkpProfesjaWieczDomZakonny", "Dom zakonny - profesja wieczysta", "IndProfesjaWieczDomZakonny"},
                {"LkpLektoratDomZakonny", "Dom zakonny - lektorat", "IndLektoratDomZakonny"},
                {"LkpAkolitatDomZakonny", "Dom zakonny - akolitat", "IndAkolitatDomZakonny"},
                {"LkpDomZakonnyWystapienia", "Dom zakonny - wystąpienie", "IndDomZakonnyWystapienia"},
                {"LkpObloczynyDomZakonny", "Dom zakonny - obłóczyny", "IndObloczynyDomZakonny"},
            };
            // Each house lookup resolves an Ind column of Osoby through ListaDomow.Id to
            // ListaDomow.Nazwa, shown 150 wide.
            for (const auto& h : houses)
                t.calculatedFields << CalculatedFieldDef{
                    QString::fromUtf8(h[0]), CalculatedFieldDef::Lookup, 150,
                    QString::fromUtf8(h[1]), QString::fromUtf8(h[2]),    QStringLiteral("ListaDomow"),
                    QStringLiteral("Id"),    QStringLiteral("Nazwa")};
        } else if (t.name == QLatin1String("KsiazkaKancelaryjna2")) {
            t.calculatedFields << CalculatedFieldDef{QStringLiteral("Metryka"),
                                                     CalculatedFieldDef::Calculated,
                                                     30,
                                                     QStringLiteral("Metryka"),
                                                     {},
                                                     {},
                                                     {},
                                                     {}}
                               << CalculatedFieldDef{QStringLiteral("Watek"),
                                                     CalculatedFieldDef::Calculated,
                                                     100,
                                                     QStringLiteral("Wątek"),
                                                     {},
                                                     {},
                                                     {},
                                                     {}};
        }
    }
}

QList<TableDef> buildTables()
{
    // The order matters: defaults and domains are set before the per-table conventions read
    // notNull and override domains, and handlers come last because they look up columns by name
    // across all tables.
    QList<TableDef> all = detail::declaredTables();
    applyEmptyTextDefaults(all);
    applyDomains(all);
    for (TableDef& t : all) {
        applyDatasetSettings(t);
        applyColumnConventions(t);
    }
    applyHandlersAndCalculatedFields(all);
    return all;
}

// since defaults to 1 and until 0 (no end); ddlStatementsAt() keeps an index at version v when
// since <= v and, if until is set, v < until. The former index with since 6 and until 8 exists at
// versions 6 and 7.
IndexDef index(const char* name, const char* table, QStringList columns, bool unique, int since = 1, int until = 0)
{
    return IndexDef{QLatin1String(name), QLatin1String(table), std::move(columns), unique, since, until};
}

} // namespace

namespace detail {

// Turns one declaration into a TableDef. A column's since is raised to the table's, so a column
// marked 1 in a table since 4 counts from 4. A default is stored only when one is given.
TableDef make(const char* name, TableKind kind, std::initializer_list<Col> columns, const char* displayField, int since)
{
    TableDef t;
    t.name = QString::fromUtf8(name);
    t.kind = kind;
    t.since = since;
    for (const Col& src : columns) {
        ColumnDef c;
        c.name = QString::fromUtf8(src.name);
        parseType(QString::fromUtf8(src.type), c);
        const QString def = QString::fromUtf8(src.def);
        if (!def.isEmpty())
            c.defaultSql = sqlLiteral(def, c.type);
        c.label = QString::fromUtf8(src.label);
        c.lookupResultField = QString::fromUtf8(src.lookup);
        c.since = std::max(src.since, since);
        t.columns << c;
    }
    // tag holds the index of the display column, -1 when no column of that name exists.
    if (displayField)
        t.tag = t.columnIndex(QString::fromUtf8(displayField));
    return t;
}

} // namespace detail

// ddlStatementsAt() treats this and every higher version as the current schema.
int currentVersion()
{
    return 10;
}

QString productName()
{
    return QStringLiteral("Valdrin");
}

QString productGeneration()
{
    return QStringLiteral("2");
}

QString flagDomain()
{
    // Always the current name, never the quoted one older databases use.
    return kFlagDomain;
}

// ---- ColumnDef ----

QString ColumnDef::sqlType() const
{
    // A domain takes the place of the type, which is why atVersion() clears it before restoring a
    // former type.
    if (!domain.isEmpty())
        return domain;
    switch (type) {
    case ColumnType::Integer: return QStringLiteral("INTEGER");
    case ColumnType::SmallInt: return QStringLiteral("SMALLINT");
    case ColumnType::BigInt: return QStringLiteral("BIGINT");
    case ColumnType::Double: return QStringLiteral("DOUBLE PRECISION");
    case ColumnType::Date: return QStringLiteral("DATE");
    case ColumnType::Timestamp: return QStringLiteral("TIMESTAMP");
    case ColumnType::Text: return QStringLiteral("BLOB SUB_TYPE TEXT SEGMENT SIZE 256");
    case ColumnType::Blob: return QStringLiteral("BLOB SUB_TYPE BINARY SEGMENT SIZE 256");
    case ColumnType::Varchar: return QStringLiteral("VARCHAR(%1)").arg(size);
    case ColumnType::Char: return QStringLiteral("CHAR(%1)").arg(size);
    case ColumnType::Numeric: return QStringLiteral("NUMERIC(%1,%2)").arg(precision).arg(scale);
    case ColumnType::Flag: return kFlagDomain;
    case ColumnType::PartialDate: return QStringLiteral("CHAR(8)");
    }
    // Reached only by a value outside the enumeration; gives an empty type.
    return {};
}

QString ColumnDef::ddl() const
{
    // For example "Nazwa VARCHAR(40) DEFAULT '' NOT NULL": the default precedes NOT NULL, as
    // column syntax requires.
    QString s = name + QLatin1Char(' ') + sqlType();
    if (!defaultSql.isEmpty())
        s += QStringLiteral(" DEFAULT ") + defaultSql;
    if (notNull)
        s += QStringLiteral(" NOT NULL");
    return s;
}

QVariant ColumnDef::defaultValue() const
{
    if (defaultSql.isEmpty())
        return {};
    // A quoted default loses its outer quotes and gets its doubled quotes undone; an unquoted one
    // is converted by type, so a catalogue switch's "0" becomes the integer 0.
    if (defaultSql.startsWith(QLatin1Char('\'')))
        return defaultSql.mid(1, defaultSql.size() - 2).replace(QLatin1String("''"), QLatin1String("'"));
    switch (type) {
    case ColumnType::Double:
    case ColumnType::Numeric: return defaultSql.toDouble();
    case ColumnType::BigInt: return defaultSql.toLongLong();
    default: return defaultSql.toInt();
    }
}

bool ColumnDef::isReference() const
{
    // For example IndOsoba as INTEGER counts; the same name on a VARCHAR does not.
    return (type == ColumnType::Integer || type == ColumnType::SmallInt || type == ColumnType::BigInt) &&
           name.startsWith(QLatin1String("Ind"), Qt::CaseInsensitive);
}

QStringList ColumnDef::inlineListItems() const
{
    // The first and last characters are dropped and the rest split on commas and trimmed: "(a, b)"
    // gives "a" and "b". Text under two characters gives no items.
    if (!isInlineList() || lookupResultField.size() < 2)
        return {};
    QStringList items = lookupResultField.mid(1, lookupResultField.size() - 2).split(QLatin1Char(','));
    for (QString& item : items)
        item = item.trimmed();
    return items;
}

// ---- IndexDef, TableDef ----

QString IndexDef::ddl() const
{
    // For example POJAZDYINDEX gives "CREATE INDEX POJAZDYINDEX ON POJAZDY (INDDOMZAKONNY,
    // NAZWA)".
    return QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
        .arg(unique ? QStringLiteral("UNIQUE ") : QString(), name, table, columns.join(QStringLiteral(", ")));
}

QString TableDef::generatorName() const
{
    // Osoby gives GEN_OSOBY; catalogue tables and tables without an Id get an empty name, which
    // the sequence loops skip.
    return hasId() && kind != TableKind::Catalogue ? QStringLiteral("GEN_") + name.toUpper() : QString();
}

QString TableDef::primaryKeyName() const
{
    // The table name is used as written, not upper-cased.
    return QStringLiteral("PK_") + name;
}

int TableDef::columnIndex(const QString& column) const
{
    for (int i = 0; i < columns.size(); ++i)
        if (same(columns.at(i).name, column))
            return i;
    return -1;
}

const ColumnDef* TableDef::column(const QString& name) const
{
    const int i = columnIndex(name);
    // Points into this table's column list, so it lasts only while that list stays unchanged.
    return i < 0 ? nullptr : &columns.at(i);
}

QStringList TableDef::columnNames() const
{
    QStringList names;
    names.reserve(columns.size());
    for (const ColumnDef& c : columns)
        names << c.name;
    return names;
}

TableDef TableDef::atVersion(int version) const
{
    // The table as a given version held it. Columns added later are dropped, later renames are
    // undone and later retypes restore the former type. At version 7, Osoby.ObloczynyData appears
    // as ObluczynyData (renamed at 8); at 9, KodyPocztowe.Nazwa is varchar(6) again (retyped at
    // 10).
    TableDef then = *this;
    then.columns.clear();
    for (ColumnDef c : columns) {
        if (c.since > version)
            continue;
        for (const ColumnRename& r : columnRenames())
            if (r.version > version && same(r.table, name) && same(r.newName, c.name))
                c.name = r.oldName;
        // Matched against the name after any rename has been undone, so a retype entry must name
        // the column as it was at that version.
        for (const ColumnRetype& r : columnRetypes())
            if (r.version > version && same(r.table, name) && same(r.column, c.name)) {
                c.domain.clear();
                parseType(r.oldType, c);
            }
        then.columns << c;
    }
    // The whole key is dropped when any of its columns did not exist yet, so CREATE TABLE never
    // names a missing column.
    for (const QString& k : primaryKey)
        if (then.columnIndex(k) < 0)
            then.primaryKey.clear();
    return then;
}

QString TableDef::createStatement() const
{
    QStringList parts;
    for (const ColumnDef& c : columns)
        parts << QStringLiteral("  ") + c.ddl();
    // Tables with an empty key get no constraint clause.
    if (!primaryKey.isEmpty())
        parts << QStringLiteral("  CONSTRAINT %1 PRIMARY KEY (%2)")
                     .arg(primaryKeyName(), primaryKey.join(QStringLiteral(", ")));
    return QStringLiteral("CREATE TABLE %1 (\n%2\n)").arg(name, parts.join(QStringLiteral(",\n")));
}

// ---- the schema ----

const QList<TableDef>& tables()
{
    // Built once on first use; the references handed out stay valid for the rest of the program.
    static const QList<TableDef> all = buildTables();
    return all;
}

const TableDef* table(const QString& name)
{
    // Case-insensitive; returns null for an unknown name.
    for (const TableDef& t : tables())
        if (same(t.name, name))
            return &t;
    return nullptr;
}

const QList<IndexDef>& indexes()
{
    // The fifth value is the version that introduced each index; ddlStatementsAt() omits an index
    // from versions before it.
    static const QList<IndexDef> all = {
        index("NiepowtarzalnoscCecha1", "CechaSlo1", {QStringLiteral("Nazwa")}, true, 2),
        index("NiepowtarzalnoscCecha2", "CechaSlo2", {QStringLiteral("Nazwa")}, true, 2),
        index("NiepowtarzalnoscCecha3", "CechaSlo3", {QStringLiteral("Nazwa")}, true, 2),
        index("NIEPOWTARZALNOSCSYGNATURA", "SYGNATURY", {QStringLiteral("NAZWA")}, true, 4),
        index("NIEPOWTARZALNOSCSYMBOL", "SYGNATURY", {QStringLiteral("SYMBOL")}, true, 7),
        index("NIEPOWTARZALNOSCSTATROZW", "STATUSROZWIAZANIA", {QStringLiteral("NAZWA")}, true, 4),
        index("NIEPOWTARZALNOSCRODZSPRAWY", "RODZAJSPRAWY", {QStringLiteral("NAZWA")}, true, 4),
        index("NIEPOWTARZALNOSC", "INSTYTUCJE", {QStringLiteral("SKROT")}, true, 4),
        index("NIEPOWTARZALNOSCUBEZPPOJRODZAJE", "UBEZPPOJRODZAJE", {QStringLiteral("NAZWA")}, true, 6),
        index("NIEPOWTARZALNOSCFORMYWLASNOSCI", "FORMYWLASNOSCI", {QStringLiteral("NAZWA")}, true, 6),
        index("NIEPOWTRODZAJEDOKTOZSAMOSCI", "RODZAJEDOKTOZSAMOSCI", {QStringLiteral("NAZWA")}, true, 6),
        index("NiepowtarzalnoscWydzialy", "Wydzialy", {QStringLiteral("Nazwa")}, true, 6),
        index("NiepowtarzalnoscTematSprawy", "TematSprawy", {QStringLiteral("Nazwa")}, true, 6),
        index("UNIKALNOSCNUMERUKSIKAN", "KSIAZKAKANCELARYJNA",
              {QStringLiteral("ROK"), QStringLiteral("INDSYGNATURA"), QStringLiteral("NUMER")}, true, 4),
        // UnikalnoscNumeruKsiKan2 (RokMetryki, IndSygnatura, NumerMetryki) is not created: the book numbers
        // letters by Rok/Numer and leaves those columns null, which a unique index treats as equal, so
        // the second letter of a signature would be refused. Upgraded databases drop it too.
        index("WLASNOSCIDOMOWINDEX", "WLASNOSCIDOMOW", {QStringLiteral("INDDOMZAKONNY"), QStringLiteral("DATAOD")},
              false, 6),
        index("POJAZDYINDEX", "POJAZDY", {QStringLiteral("INDDOMZAKONNY"), QStringLiteral("NAZWA")}, false, 6),
        index("UBEZPIECZENIAPOJAZDOWINDEX", "UBEZPIECZENIAPOJAZDOW",
              {QStringLiteral("INDPOJAZD"), QStringLiteral("DATADO")}, false, 6),
        // The members of a house or community (cards' lists, residents): without it each list scans Osoby.
        index("OSOBYDOMWSPOLNOTA", "OSOBY", {QStringLiteral("INDDOMZAKONNY"), QStringLiteral("INDWSPOLNOTA")}, false,
              10),
        // The house card's insurance and community lists (the residents list joins the communities
        // of the house for each resident).
        index("UBEZPIECZENIADOMOWINDEX", "UBEZPIECZENIADOMOW",
              {QStringLiteral("INDDOMZAKONNY"), QStringLiteral("DATADO")}, false, 10),
        index("DOMYWSPOLNOTYDOMINDEX", "DOMYWSPOLNOTY", {QStringLiteral("INDDOMZAKONNY")}, false, 10),
        // A person's history lists on the person card: each is read by the person's Id.
        index("HISTORIAPOBYTUOSOBA", "HISTORIAPOBYTU", {QStringLiteral("INDOSOBA")}, false, 10),
        index("HISTORIAFUNKCJIOSOBA", "HISTORIAFUNKCJI", {QStringLiteral("INDOSOBA")}, false, 10),
        index("HISTORIAMIEJSCPRACYOSOBA", "HISTORIAMIEJSCPRACY", {QStringLiteral("INDOSOBA")}, false, 10),
        index("PODROZEOSOBA", "PODROZE", {QStringLiteral("INDOSOBA")}, false, 10),
        index("WYROZNIENIAOSOBA", "WYROZNIENIA", {QStringLiteral("INDOSOBA")}, false, 10),
        index("PROFESJECZASOWEOSOBA", "PROFESJECZASOWE", {QStringLiteral("INDOSOBA")}, false, 10),
        index("CERTYFIKATYOSOBA", "CERTYFIKATY", {QStringLiteral("INDOSOBA")}, false, 10),
        index("STUDIAKARIERAOSOBA", "STUDIAKARIERA", {QStringLiteral("INDOSOBA")}, false, 10),
        index("STUDIAPUBLIKACJEOSOBA", "STUDIAPUBLIKACJE", {QStringLiteral("INDOSOBA")}, false, 10),
        index("SZKOLENIAKURSYOSOBA", "SZKOLENIAKURSY", {QStringLiteral("INDOSOBA")}, false, 10),
        index("UBEZPIECZENIAFILARIOSOBA", "UBEZPIECZENIAFILARI", {QStringLiteral("INDOSOBA")}, false, 10),
        index("UBEZPIECZENIAFILARIIOSOBA", "UBEZPIECZENIAFILARII", {QStringLiteral("INDOSOBA")}, false, 10),
        index("UBEZPIECZENIAFILARIIIOSOBA", "UBEZPIECZENIAFILARIII", {QStringLiteral("INDOSOBA")}, false, 10),
        index("UBEZPIECZENIAINNEOSOBA", "UBEZPIECZENIAINNE", {QStringLiteral("INDOSOBA")}, false, 10),
        index("NFZOSOBA", "NFZ", {QStringLiteral("INDOSOBA")}, false, 10),
        index("RODZINYOSOBA", "RODZINY", {QStringLiteral("INDOSOBA")}, false, 10),
        // One shared value per key and owner.
        index("NiepowtarzalnoscWartosci", "Wartosci", {QStringLiteral("Klucz"), QStringLiteral("IndUzytkownik")}, true,
              10),
        // The chancery book: numbering per year and signature, threads, and the links the history and
        // the delete trigger follow.
        index("KSIAZKAKANC2NUMER", "KSIAZKAKANCELARYJNA2",
              {QStringLiteral("ROK"), QStringLiteral("INDSYGNATURA"), QStringLiteral("NUMER")}, false, 10),
        index("KSIAZKAKANC2WATEK", "KSIAZKAKANCELARYJNA2", {QStringLiteral("NRWATKU"), QStringLiteral("LPWATKU")},
              false, 10),
        index("KSIAZKAKANC2ODPNA", "KSIAZKAKANCELARYJNA2", {QStringLiteral("INDODPNA")}, false, 10),
        index("KSIAZKAKANC2PIERWSZA", "KSIAZKAKANCELARYJNA2", {QStringLiteral("INDPIERWSZA")}, false, 10),
    };
    return all;
}

const QList<IndexDef>& formerIndexes()
{
    // An index that older versions had and later ones drop, used only by ddlStatementsAt().
    static const QList<IndexDef> all = {
        index("UnikalnoscNumeruKsiKan2", "KsiazkaKancelaryjna2",
              {QStringLiteral("RokMetryki"), QStringLiteral("IndSygnatura"), QStringLiteral("NumerMetryki")}, true, 6,
              8),
    };
    return all;
}

const QList<ColumnRename>& columnRenames()
{
    // Each entry gives the table, the former name, the current name and the version that renamed
    // it.
    static const QList<ColumnRename> all = {
        {QStringLiteral("Osoby"), QStringLiteral("ObluczynyData"), QStringLiteral("ObloczynyData"), 8},
        {QStringLiteral("Osoby"), QStringLiteral("IndObluczynyMiejscowosc"), QStringLiteral("IndObloczynyMiejscowosc"),
         8},
        {QStringLiteral("Osoby"), QStringLiteral("IndObluczynyDomZakonny"), QStringLiteral("IndObloczynyDomZakonny"),
         8},
        {QStringLiteral("Osoby"), QStringLiteral("ObluczynySzafarz"), QStringLiteral("ObloczynySzafarz"), 8},
    };
    return all;
}

const QList<ColumnRetype>& columnRetypes()
{
    // The earlier lengths are those the columns were widened from.
    static const QList<ColumnRetype> all = {
        {QStringLiteral("Raporty"), QStringLiteral("Sygnatura"), QStringLiteral("varchar(100)"), 8},
        {QStringLiteral("KodyPocztowe"), QStringLiteral("Nazwa"), QStringLiteral("varchar(6)"), 10},
    };
    return all;
}

int procedureVersion(const QString& name)
{
    // HISTORIAKORESPONDENCJI exists from version 7; every other procedure from version 4.
    return same(name, QStringLiteral("HISTORIAKORESPONDENCJI")) ? 7 : 4;
}

int triggerVersion()
{
    return 6;
}

QStringList domainStatements()
{
    // ddlStatementsAt() overwrites the second entry with the older flag domain, so the flag domain
    // must stay in that place.
    return {
        QStringLiteral("CREATE DOMAIN UID AS INTEGER"),
        QStringLiteral("CREATE DOMAIN %1 AS CHAR(1)").arg(kFlagDomain),
        QStringLiteral("CREATE DOMAIN DATE_FIELD AS DATE"),
        QStringLiteral("CREATE DOMAIN STRING20_FIELD AS VARCHAR(20)"),
        QStringLiteral("CREATE DOMAIN STRING25_FIELD AS VARCHAR(25)"),
        QStringLiteral("CREATE DOMAIN BIGINT_FIELD AS BIGINT"),
    };
}

QStringList generatorNames()
{
    QStringList names;
    for (const TableDef& t : tables())
        if (!t.generatorName().isEmpty())
            names << t.generatorName();
    names << QStringLiteral("GEN_SESJA"); // session numbers; GEN_OPERACJE is the table's own
    return names;
}

namespace {

// Shared by the CREATE with a stub body and the ALTER that supplies the real one.
const char* const kHistoriaHeader = R"(HISTORIAKORESPONDENCJI (
  IDFIRST INTEGER,
  IDODP INTEGER,
  POZIOM INTEGER)
RETURNS (
  ID INTEGER,
  INDODPNA INTEGER,
  INDPIERWSZA INTEGER,
  PIERWSZA CHAR(3) CHARACTER SET WIN1250,
  KTO CHAR(100) CHARACTER SET WIN1250,
  TEMAT CHAR(100) CHARACTER SET WIN1250,
  DATA DATE,
  POZ INTEGER,
  METRYKA CHAR(30) CHARACTER SET WIN1250,
  LP INTEGER,
  TYP CHAR(15) CHARACTER SET WIN1250,
  OZNACZENIE CHAR(100) CHARACTER SET WIN1250)
AS
)";

// Thread tree of the chancery book, depth first: the first letters of the thread (level 0),
// each followed by its answers, each answer by its own answers.
const char* const kHistoriaBody = R"(DECLARE VARIABLE CUR INTEGER;
BEGIN
  IF (POZIOM = 0) THEN
  BEGIN
    FOR SELECT K.Id, K.IndOdpNa, K.IndPierwsza, K.AdresatNadawca, COALESCE(K.TematSprawy, '-'), K.Data, K.Poziom,
               COALESCE(CAST(K.Rok AS VARCHAR(11)), '') || '/' || COALESCE(CAST(K.NrWatku AS VARCHAR(11)), '') || '/' ||
               COALESCE(CAST(K.LpWatku AS VARCHAR(11)), ''),
               K.LpWatku, IIF(K.IndTypKoresp = 0, 'przychodząca', 'wychodząca'), K.Oznaczenie
        FROM KsiazkaKancelaryjna2 K
        WHERE K.IndPierwsza = :IDFIRST AND K.Poziom = 0
        ORDER BY K.Data
        INTO :ID, :INDODPNA, :INDPIERWSZA, :KTO, :TEMAT, :DATA, :POZ, :METRYKA, :LP, :TYP, :OZNACZENIE
    DO
    BEGIN
      PIERWSZA = 'Tak';
      SUSPEND;
      CUR = ID;
      FOR SELECT ID, INDODPNA, INDPIERWSZA, PIERWSZA, KTO, TEMAT, DATA, POZ, METRYKA, LP, TYP, OZNACZENIE
          FROM HISTORIAKORESPONDENCJI(:CUR, :IDFIRST, 1)
          INTO :ID, :INDODPNA, :INDPIERWSZA, :PIERWSZA, :KTO, :TEMAT, :DATA, :POZ, :METRYKA, :LP, :TYP, :OZNACZENIE
      DO SUSPEND;
    END
  END
  ELSE
  BEGIN
    FOR SELECT K.Id, K.IndOdpNa, K.IndPierwsza, K.AdresatNadawca,
               SUBSTRING(LPAD('', 5 * :POZIOM) || COALESCE(K.TematSprawy, '-') FROM 1 FOR 100), K.Data, K.Poziom,
               COALESCE(CAST(K.Rok AS VARCHAR(11)), '') || '/' || COALESCE(CAST(K.NrWatku AS VARCHAR(11)), '') || '/' ||
               COALESCE(CAST(K.LpWatku AS VARCHAR(11)), ''),
               K.LpWatku, IIF(K.IndTypKoresp = 0, 'przychodząca', 'wychodząca'), K.Oznaczenie
        FROM KsiazkaKancelaryjna2 K
        WHERE K.IndOdpNa = :IDODP AND K.Poziom = :POZIOM
        ORDER BY K.Data
        INTO :ID, :INDODPNA, :INDPIERWSZA, :KTO, :TEMAT, :DATA, :POZ, :METRYKA, :LP, :TYP, :OZNACZENIE
    DO
    BEGIN
      PIERWSZA = 'Nie';
      SUSPEND;
      CUR = ID;
      FOR SELECT ID, INDODPNA, INDPIERWSZA, PIERWSZA, KTO, TEMAT, DATA, POZ, METRYKA, LP, TYP, OZNACZENIE
          FROM HISTORIAKORESPONDENCJI(:IDFIRST, :CUR, :POZIOM + 1)
          INTO :ID, :INDODPNA, :INDPIERWSZA, :PIERWSZA, :KTO, :TEMAT, :DATA, :POZ, :METRYKA, :LP, :TYP, :OZNACZENIE
      DO SUSPEND;
    END
  END
END)";

// Years, months and days from a partial date (blank parts taken from NADZIEN) to NADZIEN.
// Days are kept within their month, so a day beyond the month's end (a partial date of
// "20230231", or borrowing across a shorter month) never builds an impossible date.
const char* const kDatesInterval = R"(CREATE PROCEDURE DATESINTERVAL (
  ODDNIA VARCHAR(8) CHARACTER SET WIN1250,
  NADZIEN DATE)
RETURNS (
  YEARS INTEGER,
  MONTHS INTEGER,
  DAYS INTEGER,
  SIGN SMALLINT)
AS
DECLARE VARIABLE S CHAR(8) CHARACTER SET WIN1250;
DECLARE VARIABLE Y1 INTEGER;
DECLARE VARIABLE M1 INTEGER;
DECLARE VARIABLE D1 INTEGER;
DECLARE VARIABLE Y2 INTEGER;
DECLARE VARIABLE M2 INTEGER;
DECLARE VARIABLE D2 INTEGER;
DECLARE VARIABLE T INTEGER;
DECLARE VARIABLE NOYEAR SMALLINT = 0;
DECLARE VARIABLE NOMONTH SMALLINT = 0;
DECLARE VARIABLE NODAY SMALLINT = 0;
DECLARE VARIABLE FIRSTDAY DATE;
DECLARE VARIABLE MONTHDAYS INTEGER;
DECLARE VARIABLE OD DATE;
BEGIN
  S = COALESCE(ODDNIA, '');
  Y2 = EXTRACT(YEAR FROM NADZIEN);
  M2 = EXTRACT(MONTH FROM NADZIEN);
  D2 = EXTRACT(DAY FROM NADZIEN);
  Y1 = Y2;
  M1 = M2;
  D1 = D2;
  IF (TRIM(SUBSTRING(S FROM 1 FOR 4)) = '') THEN NOYEAR = 1;
  ELSE Y1 = CAST(SUBSTRING(S FROM 1 FOR 4) AS INTEGER);
  IF (TRIM(SUBSTRING(S FROM 5 FOR 2)) = '') THEN NOMONTH = 1;
  ELSE M1 = CAST(SUBSTRING(S FROM 5 FOR 2) AS INTEGER);
  IF (TRIM(SUBSTRING(S FROM 7 FOR 2)) = '') THEN NODAY = 1;
  ELSE D1 = CAST(SUBSTRING(S FROM 7 FOR 2) AS INTEGER);

  FIRSTDAY = CAST(Y1 || '-' || M1 || '-1' AS DATE);
  MONTHDAYS = EXTRACT(DAY FROM DATEADD(1 MONTH TO FIRSTDAY) - 1);
  IF (D1 > MONTHDAYS) THEN D1 = MONTHDAYS;
  OD = FIRSTDAY + (D1 - 1);

  IF (NADZIEN = OD) THEN
    SIGN = 0;
  ELSE IF (NADZIEN < OD) THEN
  BEGIN
    SIGN = -1;
    T = Y1; Y1 = Y2; Y2 = T;
    T = M1; M1 = M2; M2 = T;
    T = D1; D1 = D2; D2 = T;
  END
  ELSE
    SIGN = 1;

  DAYS = D2 - D1;
  MONTHS = M2 - M1;
  YEARS = Y2 - Y1;
  IF (DAYS < 0) THEN
  BEGIN
    IF (M2 - 1 > 0) THEN
    BEGIN
      FIRSTDAY = CAST(Y2 || '-' || (M2 - 1) || '-1' AS DATE);
      MONTHDAYS = EXTRACT(DAY FROM DATEADD(1 MONTH TO FIRSTDAY) - 1);
      DAYS = MONTHDAYS - (MINVALUE(D1, MONTHDAYS) - D2);
    END
    ELSE
      DAYS = 31 - (D1 - D2);
    MONTHS = MONTHS - 1;
  END
  IF (MONTHS < 0) THEN
  BEGIN
    MONTHS = MONTHS + 12;
    YEARS = YEARS - 1;
  END

  IF (NOYEAR = 1) THEN YEARS = NULL;
  IF (NOMONTH = 1) THEN MONTHS = NULL;
  IF (NODAY = 1) THEN DAYS = NULL;
  SUSPEND;
END)";

} // namespace

// Entry 0 is DATESINTERVAL, entries 1 and 2 the thread procedure; ddlStatementsAt() picks them by
// these positions. DATESINTERVAL example: "20240131" against 2024-03-01 gives DAYS 1-31=-30, so it
// borrows February's 29 days, 29-(31 clamped to 29, minus 1) = 1, with MONTHS 2-1 = 1 and YEARS 0.
QStringList procedureStatements()
{
    // The thread procedure calls itself: declared first with an empty body, then given its body.
    return {
        QString::fromUtf8(kDatesInterval),
        QStringLiteral("CREATE PROCEDURE ") + QString::fromUtf8(kHistoriaHeader) +
            QStringLiteral("BEGIN\n  EXIT;\nEND"),
        QStringLiteral("ALTER PROCEDURE ") + QString::fromUtf8(kHistoriaHeader) + QString::fromUtf8(kHistoriaBody),
    };
}

QStringList triggerStatements()
{
    // Deleting a vehicle deletes the insurance rows that refer to it.
    return {QStringLiteral("CREATE TRIGGER USUNIECIE_POJAZDU FOR POJAZDY ACTIVE AFTER DELETE POSITION 0 AS BEGIN"
                           "   DELETE FROM UBEZPIECZENIAPOJAZDOW WHERE INDPOJAZD = OLD.ID; END"),
            // A deleted letter leaves no dangling links: its answers and its thread name no letter (-1).
            QStringLiteral(
                "CREATE TRIGGER USUNIECIE_KSIAZKIKANC2 FOR KSIAZKAKANCELARYJNA2 ACTIVE AFTER DELETE POSITION 0 AS "
                "BEGIN UPDATE KSIAZKAKANCELARYJNA2 SET INDODPNA = -1 WHERE INDODPNA = OLD.ID; "
                "UPDATE KSIAZKAKANCELARYJNA2 SET INDPIERWSZA = -1 WHERE INDPIERWSZA = OLD.ID; END")};
}

// Puts each listed Osoby column's label into the database as its comment, with inner quotes
// doubled. For example Podpis gives COMMENT ON COLUMN OSOBY.PODPIS with its label.
QStringList commentStatements()
{
    QStringList out;
    for (const char* column : {"DowodWaznyDo", "Dowod2WaznyDo", "LegitymacjaNumer", "IndLegitymacjaMiejsce",
                               "LegitymacjaData", "LegitymacjaWaznaDo", "Podpis", "PrawoJazdyWazneDo"}) {
        const ColumnDef* c = table(QStringLiteral("Osoby"))->column(QLatin1String(column));
        out << QStringLiteral("COMMENT ON COLUMN OSOBY.%1 IS '%2'")
                   .arg(c->name.toUpper(), QString(c->label).replace(QLatin1Char('\''), QLatin1String("''")));
    }
    return out;
}

QStringList ddlStatementsAt(int version)
{
    // Older databases differ only from here on; the current version takes the plain path.
    if (version >= currentVersion())
        return ddlStatements();
    // Databases made before the current version declare their flags through a domain named BOOLEAN,
    // a word Firebird 3 reserves: it is reachable only quoted.
    const QString oldFlag = QStringLiteral("\"BOOLEAN\"");
    QStringList all = domainStatements();
    // Entry 1 is the flag domain; every flag column below is switched to this quoted name.
    all[1] = QStringLiteral("CREATE DOMAIN %1 AS CHAR(1)").arg(oldFlag);
    for (const TableDef& t : tables()) {
        if (t.since > version)
            continue;
        TableDef then = t.atVersion(version);
        for (ColumnDef& c : then.columns)
            if (c.isFlag())
                c.domain = oldFlag;
        all << then.createStatement();
    }
    // The sequence is emitted only if the table at that version has an Id and the table already
    // existed then.
    for (const TableDef& t : tables())
        if (t.since <= version && !t.atVersion(version).generatorName().isEmpty())
            all << QStringLiteral("CREATE SEQUENCE ") + t.generatorName();
    all << QStringLiteral("CREATE SEQUENCE GEN_SESJA");
    QList<IndexDef> idx = indexes();
    idx << formerIndexes();
    for (const IndexDef& i : idx)
        if (i.since <= version && (i.until == 0 || i.until > version))
            all << i.ddl();
    const QStringList procedures = procedureStatements();
    if (version >= procedureVersion(QStringLiteral("DATESINTERVAL")))
        all << procedures.at(0);
    if (version >= procedureVersion(QStringLiteral("HISTORIAKORESPONDENCJI")))
        all << procedures.at(1) << procedures.at(2);
    if (version >= triggerVersion())
        all << triggerStatements();
    // Column comments exist from version 9.
    if (version >= 9)
        all << commentStatements();
    return all;
}

// Each step depends on the one before: tables use the domains, indexes the tables, procedures and
// triggers the tables. formerIndexes() are left out.
QStringList ddlStatements()
{
    QStringList all = domainStatements();
    for (const TableDef& t : tables())
        all << t.createStatement();
    for (const QString& g : generatorNames())
        all << QStringLiteral("CREATE SEQUENCE ") + g;
    for (const IndexDef& i : indexes())
        all << i.ddl();
    all << procedureStatements() << triggerStatements() << commentStatements();
    return all;
}

} // namespace valdrin::schema
