#pragma once
#include "register/sqlcondition.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>

namespace valdrin::data {

class DataSet;
class Field;

// The advanced filter's criteria: a field tree of the module's main dataset, conditions picked
// from it and grouped as (A and B ...) or (C ...), their criteria document (XML that travels
// between installations), the SQL with bound values, the readable description and the history.
namespace filter {

// The condition kinds; the number is the kind's index, the name what criteria documents store.
enum class Kind {
    ExtDate = 0,
    Boolean,
    String,
    DictionaryLookUp,
    SetLookUp,
    TableReference,
    Integer,
    Float,
    Currency,
    Date,
    Time,
    Timestamp,
    Memo,
    Unknown,
};
constexpr int KindCount = 14;

QString kindName(Kind kind);                         // "sdtExtDate", ...
std::optional<Kind> kindOfName(const QString& name); // exact names only
Kind classify(const Field& field);
// The radio texts of a kind's page, option 0 first; empty for Unknown.
QStringList operatorTexts(Kind kind);
inline int operatorCount(Kind kind)
{
    return int(operatorTexts(kind).size());
}

// A bad value or a condition that cannot be turned into SQL; message() is for the log.
class FilterError : public std::runtime_error {
public:
    explicit FilterError(const QString& message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// One node of the field tree.
struct FieldInfo {
    Kind kind = Kind::Unknown;
    QString table;  // dataset (and database table) the field belongs to
    QString prefix; // "T." for the main table's fields, empty under a reference field
    QString fieldName;
    QString label;
    bool expandable = false;
    int parent = -1;    // index of the reference field's node, -1 at the top level
    QString listSource; // kinds 3 and 4: dictionary name or inline list "(a, b)"
    int typeCode = 0;   // dictionary type code of a look-up field
};

// The fields of a main dataset; a dictionary reference has its dictionary's fields as children.
class FieldTree {
public:
    using DataSetByName = std::function<DataSet*(const QString& name)>;
    // An empty prefix means "T.".
    static FieldTree build(const DataSet& main, const QString& prefix, const DataSetByName& dataSetByName);

    const QList<FieldInfo>& nodes() const { return m_nodes; }
    const FieldInfo& node(int index) const { return m_nodes.at(index); }
    QList<int> children(int parent) const; // -1: the top level
    // The node of a field (under a top-level reference field when parentField is not empty);
    // names compare case-insensitively; -1 when absent.
    int find(const QString& field, const QString& parentField = {}) const;
    QString table() const { return m_table; }
    QString prefix() const { return m_prefix; }

private:
    QList<FieldInfo> m_nodes;
    QString m_table;
    QString m_prefix;
};

// A condition's operator, negation and operands as the condition editor makes them.
struct Result {
    int option = 0;
    bool negated = false;
    QStringList values;
};

// One `query` element.
struct Condition {
    int id = 0;
    QString table;
    QString prefix;
    QString field;
    QString fieldLabel;
    int option = 0;
    Kind kind = Kind::Unknown;
    bool negated = false;
    bool hasParent = false;
    QString parentPrefix;
    QString parentField;
    QString parentFieldLabel;
    QStringList values;

    // A condition on `info` (its parent taken from the tree) with this operator and operands.
    static Condition from(const FieldTree& tree, int node, const Result& result, int id);
    Result result() const { return {option, negated, values}; }
};

struct Group {
    int id = 0;
    int topQueryId = 1;
    QList<Condition> conditions;
};

// The criteria document (`filter` › `script` › `group` › `query` › `value`).
class Criteria {
public:
    QString table;
    QString prefix;
    QString name;
    int topGroupId = 2;
    QList<Group> groups;

    // One empty group with id 1; the name "Kryterium <date and time>"; an empty prefix means "T.".
    static Criteria create(const QString& table, const QString& prefix, const QDateTime& now);
    static QString defaultName(const QDateTime& now);

    QByteArray toXml() const;
    // Parses a document; nothing for a document that is not a criteria document.
    static std::optional<Criteria> fromXml(const QByteArray& xml);

    bool hasConditions() const;
    Group* group(int id);
    const Group* group(int id) const;
    Condition* condition(int groupId, int id);

    // Editing keeps the last group empty (it carries the "add" link) and no other group empty
    // unless it is the only one.
    // Appends to the group (its id from the group's counter); returns the new id, 0 for no group.
    int addCondition(int groupId, Condition condition);
    bool replaceCondition(int groupId, int id, Condition condition);
    bool removeCondition(int groupId, int id);

    // Accepts a document opened from a file or the history only when every condition names a field
    // of the tree with the kind it has there, the prefixes are "T." or empty, a field under a
    // reference belongs to that reference's dictionary, the option is in range and the values make
    // SQL. The names are taken over from the tree. False leaves `*this` unchanged.
    bool adoptChecked(const Criteria& other, const FieldTree& tree, const QDate& today);
};

// The SQL of one condition: its template with "?" for every value.
SqlCondition conditionSql(const Condition& condition, const QDate& today);
// The groups with conditions, each "( (A) AND (B) )\r", joined with " OR "; empty without any.
SqlCondition whereOf(const Criteria& criteria, const QDate& today);

// The readable description of a condition (HTML: the label bold, the values underlined, escaped).
QString description(const Condition& condition);
// The criteria page: title link, groups with " Jeżeli " / " lub ", conditions and their links.
QString pageHtml(const Criteria& criteria);

// Number texts: "," and "." both count as the decimal separator.
std::optional<double> parseDecimal(const QString& text);
// How the page and the documents write a decimal number (the program's Polish formatting).
QString formatDecimal(double value);
QString formatInteger(qint64 value);
// Dates and times as the documents hold them (short date of the program, time with seconds);
// reading also accepts the forms other installations wrote.
QString formatDate(const QDate& date);
QString formatTime(const QTime& time);
QDate parseDate(const QString& text);
QTime parseTime(const QString& text);

// The nine history files "Filter<table><1-9>.xml" of a folder.
class History {
public:
    History(const QString& folder, const QString& table);

    struct Entry {
        QString path;
        int digit = 0;
        QString name;
    };
    // Reloads the list: only this table's files, newest (digit 1) first.
    const QList<Entry>& load();
    const QList<Entry>& entries() const { return m_entries; }
    // Keeps the accepted criteria as digit 1: the oldest goes when nine are kept, the others move
    // up one digit, the highest first. False when the new file could not be written.
    bool keep(const Criteria& criteria);
    // Sets the title stored in an entry's file.
    bool rename(int index, const QString& name);
    // Deletes every listed file (those that cannot be deleted stay) and empties the list.
    void clear();
    QString fileName(int digit) const;

private:
    QString m_folder;
    QString m_table;
    QList<Entry> m_entries;
};

} // namespace filter
} // namespace valdrin::data
