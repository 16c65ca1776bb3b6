#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// The database schema of the current version: tables, columns in declared order, defaults,
// field metadata of the client datasets, indexes, generators, procedures, the trigger and the
// fixed rows of a new database. DDL and dataset definitions are both derived from here.
namespace valdrin::schema {

// Schema version written to Setup row 3 by a new database and expected by the program.
int currentVersion();
// Setup rows 1 and 2: product name and product generation.
QString productName();
QString productGeneration();

// Name of the flag domain. Firebird 3 reserves BOOLEAN, so the flag domain carries this name.
QString flagDomain();

enum class ColumnType {
    Integer,
    SmallInt,
    BigInt,
    Double,
    Date,
    Timestamp,
    Text, // BLOB SUB_TYPE TEXT, segment size 256
    Blob, // binary BLOB
    Varchar,
    Char,
    Numeric,
    Flag,        // CHAR(1) "T"/"F", not null, with a default
    PartialDate, // CHAR(8) "yyyymmdd" with blanks for unknown parts
};

struct ColumnDef {
    QString name;
    ColumnType type = ColumnType::Integer;
    int size = 0;      // characters of Varchar/Char (1 for Flag, 8 for PartialDate)
    int precision = 0; // Numeric
    int scale = 0;     // Numeric
    bool notNull = false;
    QString defaultSql; // default as an SQL literal ("-1", "'F'", "''"), empty: none
    QString domain;     // domain the column is declared with, empty: plain type
    QString label;      // display label; empty: the grid shows the column name
    QString displayFormat;
    // Dictionary table of a reference column, or an inline list "(a, b, c)" whose item
    // position is the stored value, or the reference text of a coded column.
    QString lookupResultField;
    int typeCode = 0; // dictionary type code of a look-up (the field's Tag)
    bool required = false;
    QString getTextHandler; // display handler ("shown by")
    QString setTextHandler; // store handler ("stored by")
    int since = 1;          // schema version that added the column

    QString sqlType() const;       // e.g. "VARCHAR(50)", "BOOL_TF", "NUMERIC(18,2)"
    QString ddl() const;           // column definition inside CREATE TABLE
    QVariant defaultValue() const; // the default as a value; null when none
    bool isFlag() const { return type == ColumnType::Flag; }
    bool isPartialDate() const { return type == ColumnType::PartialDate; }
    bool isText() const
    {
        return type == ColumnType::Varchar || type == ColumnType::Char || isFlag() || isPartialDate();
    }
    // Integer column named Ind… holding the Id of a dictionary entry or record (-1: none).
    bool isReference() const;
    bool isInlineList() const
    {
        return lookupResultField.startsWith(QLatin1Char('(')) && lookupResultField.endsWith(QLatin1Char(')'));
    }
    QStringList inlineListItems() const;
};

// Fields a dataset adds that are not stored: calculated ones and look-ups into another dataset.
struct CalculatedFieldDef {
    enum Kind { Calculated, Lookup };
    QString name;
    Kind kind = Calculated;
    int size = 0; // text size
    QString label;
    QString keyField;       // Lookup: this dataset's key column
    QString lookupDataset;  // Lookup: dataset looked into
    QString lookupKeyField; // Lookup: its key column
    QString lookupResult;   // Lookup: its result column
};

struct IndexDef {
    QString name;
    QString table;
    QStringList columns;
    bool unique = false;
    int since = 1; // schema version that added the index
    int until = 0; // schema version that dropped it again; 0: still part of the schema
    QString ddl() const;
};

enum class TableKind {
    Fixed,      // read whole, ordered by Id, in LkpTransaction (Setup, Moduly, Slowniki)
    Dictionary, // read whole, ordered by Id, in LkpTransaction; Tag = display field
    Record,     // one row at a time by :Ind
    Special,    // read its own way (Uzytkownicy, Uprawnienia, Wartosci, Adresowanie, Pliki, Operacje)
    Catalogue,  // program catalogue (QRN$…): no dataset, no Id, no generator
};

enum class DatasetTransaction { Transaction, LkpTransaction };

struct TableDef {
    QString name;
    TableKind kind = TableKind::Record;
    QList<ColumnDef> columns; // declared order = physical order = "SELECT *" order
    QList<CalculatedFieldDef> calculatedFields;
    int tag = 0; // dictionaries: index of the display field (0 is Id); 0 otherwise
    DatasetTransaction transaction = DatasetTransaction::Transaction;
    QString commandText; // the client dataset's SQL
    QStringList primaryKey;
    int since = 1; // schema version that created the table

    bool hasId() const { return columnIndex(QStringLiteral("Id")) >= 0; }
    bool isDictionary() const { return kind == TableKind::Dictionary; }
    QString generatorName() const;                // "GEN_" + upper-cased name; empty without Id
    QString primaryKeyName() const;               // "PK_" + name
    int columnIndex(const QString& column) const; // case-insensitive; -1 when absent
    const ColumnDef* column(const QString& column) const;
    QStringList columnNames() const;
    QString createStatement() const;
    // The table as it stood at schema `version`: the columns it had then (under their names and
    // types of then), in declared order.
    TableDef atVersion(int version) const;
};

const QList<TableDef>& tables();
const TableDef* table(const QString& name); // case-insensitive; nullptr when absent

const QList<IndexDef>& indexes(); // besides the primary keys
// Indexes earlier versions created and a later one dropped.
const QList<IndexDef>& formerIndexes();

// Column names and types of earlier versions. Before `version` the column was called `oldName`;
// before `version` the column had the type `oldType` (SQL text).
struct ColumnRename {
    QString table;
    QString oldName;
    QString newName;
    int version = 0;
};
struct ColumnRetype {
    QString table;
    QString column;
    QString oldType;
    int version = 0;
};
const QList<ColumnRename>& columnRenames();
const QList<ColumnRetype>& columnRetypes();
// Procedures and triggers by the version that created them.
int procedureVersion(const QString& name);
int triggerVersion();
QStringList domainStatements();
QStringList generatorNames(); // one per table with Id, plus GEN_SESJA
QStringList procedureStatements();
QStringList triggerStatements();
// The whole schema, ready to run one by one in this order: domains, tables, generators,
// indexes, procedures, triggers.
QStringList ddlStatements();
// The schema as it stood at `version` (tables, columns, generators, indexes, procedures and the
// trigger of then, with the flag domain of the time), in the same order as ddlStatements().
QStringList ddlStatementsAt(int version);
// Column comments of the version-9 identity document columns.
QStringList commentStatements();

// One row a new database holds. Values are bound as parameters, never spliced into SQL.
struct FixedRow {
    QString table;
    QStringList columns;
    QVariantList values;
    QString insertStatement() const; // "INSERT INTO t (a, b) VALUES (?, ?)"
    // Columns that identify the row: Id, or the catalogue's names, or the shared value's key.
    QStringList keyColumns() const;
    QVariantList keyValues() const;
    // "SELECT COUNT(*) FROM t WHERE k1 = ? AND k2 = ?"
    QString countStatement() const;
};
QList<FixedRow> fixedRows();
// The schema version that added the row.
int fixedRowVersion(const FixedRow& row);
// The fixed rows a database of `version` held, with the columns and names of then.
QList<FixedRow> fixedRowsAt(int version);

// Generator values a new database starts with (past the fixed rows that draw from them).
struct GeneratorValue {
    QString generator;
    qint64 value = 0;
};
QList<GeneratorValue> generatorStartValues();

// Dictionary slots (Slowniki.Id) the program refers to by number.
namespace slot {
constexpr int Imiona = 1;
constexpr int Miejscowosci = 6;
constexpr int KodyPocztowe = 7;
constexpr int StatusyZakonne = 25;
constexpr int Kraje = 32;
constexpr int Wspolnoty = 37;
constexpr int Sygnatury = 47;
} // namespace slot

} // namespace valdrin::schema
