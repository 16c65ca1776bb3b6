#pragma once
#include <QFlags>
#include <QString>
#include <QVariant>
#include <Qt>

namespace valdrin::data {

class DataSet;

// Logical type of a field. Flags of the database (CHAR(1) "T"/"F") are Boolean: stored and read as
// the one-character text, with asBoolean()/setAsBoolean() on top.
enum class FieldType : quint8 {
    String,    // VARCHAR(size)
    FixedChar, // CHAR(size); trailing blanks are kept (partial dates use them)
    SmallInt,
    Integer,
    BigInt,
    Float,
    Bcd, // NUMERIC/DECIMAL, money; held as double
    Date,
    Time,
    DateTime,
    Memo,    // text blob
    Blob,    // binary blob
    Boolean, // CHAR(1) "T"/"F"
};

enum class FieldKind : quint8 {
    Data,       // stored in the rows, written to the database
    Calculated, // computed by the dataset's onCalcFields handler for each row
    Lookup,     // looked up in another dataset (see FieldDef::lookup*)
};

// How the field takes part in the generated statements.
enum class ProviderFlag : quint8 {
    InUpdate = 0x1,
    InWhere = 0x2,
    InKey = 0x4,
};
Q_DECLARE_FLAGS(ProviderFlags, ProviderFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(ProviderFlags)

bool isNumericType(FieldType t);
bool isTextType(FieldType t); // String, FixedChar, Memo, Boolean
QString fieldTypeName(FieldType t);

// Static description of one field. Plain aggregate: fill it with designated initialisers, e.g.
//   FieldDef{.name = "Nazwisko", .type = FieldType::String, .size = 40, .displayLabel = "Nazwisko"}
struct FieldDef {
    QString name{};
    FieldType type = FieldType::String;
    int size = 0;                // characters for text types; 0 = unlimited
    QString displayLabel{};      // grid header; the name when empty
    QString displayFormat{};     // numbers: "#,##0.00"-style; date/time: a QDateTime format ("dd.MM.yyyy")
    QString lookupResultField{}; // dictionary hint used by the display conventions
    bool required = false;       // post refuses a null (or empty text) value
    QVariant defaultValue{};     // put into new rows (before onNewRecord); invalid = null
    FieldKind kind = FieldKind::Data;
    int tag = 0;
    ProviderFlags providerFlags = ProviderFlag::InUpdate | ProviderFlag::InWhere;
    bool readOnly = false;
    bool visible = true;
    int displayWidth = 0;         // characters; 0 = from size / type
    Qt::Alignment alignment = {}; // empty = numbers right, the rest left

    // Lookup fields: value = lookupDataSet->lookup(lookupKeyFields, <this row's keyFields>, lookupResultField)
    QString keyFields{}; // ';'-separated fields of this dataset
    DataSet* lookupDataSet = nullptr;
    QString lookupKeyFields{}; // ';'-separated fields of lookupDataSet

    QString label() const { return displayLabel.isEmpty() ? name : displayLabel; }
};

} // namespace valdrin::data
