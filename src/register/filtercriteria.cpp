/*
 * Turns a user's filter criteria into a parameterized SQL condition, an HTML page describing it,
 * and an XML document kept in a per-table history of files. FieldTree lists a dataset's data
 * fields, each classified into a Kind, with one level of fields from the dictionary behind each
 * expandable reference. Condition::from combines a tree node with an editor result. Criteria holds
 * groups of conditions: conditions in a group are ANDed, groups are ORed, and a trailing empty
 * group carries the "add" link. conditionSql checks names, prefix and option before plainSql
 * builds the SQL for the condition's kind, and whereOf joins the groups. A loaded document must
 * pass fromXml and then adoptChecked before it replaces the current criteria.
 */
#include "register/filtercriteria.h"

#include "dataset/dataset.h"
#include "dataset/field.h"
#include "dataset/partialdate.h"
#include "register/sqlgen.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cmath>

namespace valdrin::data::filter {

namespace {

// Indexed by int(Kind), so the order must follow the Kind enum. These names are written to the XML
// "type" attribute and read back by kindOfName, so renaming one makes saved filters fail to load.
const char* const kKindNames[KindCount] = {
    "sdtExtDate",        "sdtBoolean",   "sdtString", "sdtDictionaryLookUp", "sdtSetLookUp",
    "sdtTableReference", "sdtInteger",   "sdtFloat",  "sdtCurrency",         "sdtDate",
    "sdtTime",           "sdtTimestamp", "sdtMemo",   "sdtUnknown",
};

// Escapes HTML special characters, so labels and values typed by users show as text in the page.
QString esc(const QString& text)
{
    return text.toHtmlEscaped();
}

QString bold(const QString& text)
{
    return QStringLiteral("<b>%1</b>").arg(esc(text));
}

QString under(const QString& text)
{
    return QStringLiteral("<u>%1</u>").arg(esc(text));
}

// An index past the stored values gives an empty string, so callers need not check the count
// first.
QString value(const Condition& c, int i)
{
    return i < c.values.size() ? c.values.at(i) : QString();
}

// Marked [[noreturn]], so plainSql can end with a call to it without a return statement.
[[noreturn]] void fail(const QString& text)
{
    throw FilterError(text);
}

// The value as a bound integer (day counts, EXTRACT parts, ids, positions, whole numbers).
sql::Value integerValue(const QString& text)
{
    // The 9.2e18 bound keeps llround inside the qint64 range. Fractions are rounded: "2,6" parses
    // as 2.6 and binds 3.
    const std::optional<double> d = parseDecimal(text);
    if (!d || !std::isfinite(*d) || std::fabs(*d) > 9.2e18)
        fail(QStringLiteral("Niepoprawna liczba: %1").arg(text));
    return {qint64(std::llround(*d)), sql::ValueKind::Integer};
}

// Currency binds as Decimal and Float binds as Float. Integer goes through the rounding path
// above.
sql::Value numberValue(Kind kind, const QString& text)
{
    if (kind == Kind::Integer)
        return integerValue(text);
    const std::optional<double> d = parseDecimal(text);
    if (!d || !std::isfinite(*d))
        fail(QStringLiteral("Niepoprawna liczba: %1").arg(text));
    return {*d, kind == Kind::Currency ? sql::ValueKind::Decimal : sql::ValueKind::Float};
}

sql::Value dateValue(const QString& text)
{
    const QDate d = parseDate(text);
    if (!d.isValid())
        fail(QStringLiteral("Niepoprawna data: %1").arg(text));
    return {d, sql::ValueKind::Date};
}

sql::Value timeValue(const QString& text)
{
    const QTime t = parseTime(text);
    if (!t.isValid())
        fail(QStringLiteral("Niepoprawny czas: %1").arg(text));
    return {t, sql::ValueKind::Time};
}

// An empty time means midnight. A bad date or a bad non-empty time fails with both texts in the
// message.
sql::Value timestampValue(const QString& date, const QString& time)
{
    const QDate d = parseDate(date);
    const QTime t = time.trimmed().isEmpty() ? QTime(0, 0) : parseTime(time);
    if (!d.isValid() || !t.isValid())
        fail(QStringLiteral("Niepoprawna data i czas: %1 %2").arg(date, time));
    return {QDateTime(d, t), sql::ValueKind::Timestamp};
}

// A partial date as stored: eight characters of digits and blanks.
sql::Value partialDateValue(const QString& text)
{
    // A value must be exactly eight digits or blanks, and must not be entirely blank. It is bound
    // as text, so comparisons on it follow character order.
    static const QRegularExpression re(QStringLiteral("^[0-9 ]{8}$"));
    if (!re.match(text).hasMatch() || PartialDate::isBlank(text))
        fail(QStringLiteral("Niepoprawna data: %1").arg(text));
    return {text, sql::ValueKind::Text};
}

// "%" and "_" typed by the user are letters, not wildcards.
QString likeEscaped(const QString& text)
{
    QString out;
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

// "", "0" and "00" all mean that the day, month or year was not given.
bool isDayMonthYearEmpty(const QString& text)
{
    const QString t = text.trimmed();
    return t.isEmpty() || t == QLatin1String("0") || t == QLatin1String("00");
}

// The "ma wartość" parts of a date: day, month, year, each when given.
SqlCondition dateParts(Kind kind, const QString& column, const Condition& c)
{
    QStringList parts;
    QList<sql::Value> params;
    struct Part {
        int index;
        const char* extract;
        int start;
        int length;
    };
    const Part all[] = {{0, "DAY", 7, 2}, {1, "MONTH", 5, 2}, {2, "YEAR", 1, 4}};
    for (const Part& p : all) {
        const QString v = value(c, p.index).trimmed();
        if (isDayMonthYearEmpty(v))
            continue;
        const sql::Value number = integerValue(v);
        const qint64 n = number.value.toLongLong();
        if (n < 1 || (p.index == 0 && n > 31) || (p.index == 1 && n > 12) || (p.index == 2 && n > 9999))
            fail(QStringLiteral("Niepoprawna część daty: %1").arg(v));
        if (kind == Kind::ExtDate) {
            parts << QStringLiteral("SUBSTRING(%1 from %2 for %3) = ?").arg(column).arg(p.start).arg(p.length);
            params << sql::Value{QStringLiteral("%1").arg(n, p.length, 10, QLatin1Char('0')), sql::ValueKind::Text};
        } else {
            parts << QStringLiteral("EXTRACT(%1 FROM %2)=?").arg(QLatin1String(p.extract), column);
            params << number;
        }
    }
    if (parts.isEmpty())
        fail(QStringLiteral("Data nie może być pusta."));
    return SqlCondition(parts.join(QStringLiteral(" AND ")), params);
}

// Comparison templates shared by numbers, times, dates and partial dates (options 0-3).
SqlCondition compared(const QString& column, int option, const QList<sql::Value>& v)
{
    switch (option) {
    case 0: return SqlCondition(column + QStringLiteral(" = ?"), {v.at(0)});
    case 1: return SqlCondition(column + QStringLiteral(" > ?"), {v.at(0)});
    case 2: return SqlCondition(column + QStringLiteral(" < ?"), {v.at(0)});
    default: return SqlCondition(column + QStringLiteral(" BETWEEN ? AND ?"), {v.at(0), v.at(1)});
    }
}

SqlCondition isNull(const QString& column)
{
    return SqlCondition(column + QStringLiteral(" IS NULL"));
}

// The operands of options 0-3 of the comparing kinds, converted by `convert`.
template <typename Convert> QList<sql::Value> operands(const Condition& c, Convert convert)
{
    QList<sql::Value> out;
    out << convert(value(c, 0));
    if (c.option == 3)
        out << convert(value(c, 1));
    return out;
}

// `option` is the position of the chosen phrase in operatorTexts(kind), so both lists must stay in
// the same order. Booleans are stored as 'T' and 'F'. For text, option 1 matches "%x%", 2 matches
// "x%" and 3 matches "%x". For example, "ab_c" with option 1 binds "%ab\_c%".
SqlCondition plainSql(const Condition& c, const QString& column, const QDate& today)
{
    const int o = c.option;
    switch (c.kind) {
    case Kind::Boolean:
        if (o == 0)
            return SqlCondition(column + QStringLiteral("='T'"));
        if (o == 1)
            return SqlCondition(column + QStringLiteral("='F'"));
        return isNull(column);
    case Kind::String:
    case Kind::Memo: {
        const QString v = value(c, 0);
        switch (o) {
        case 0: return SqlCondition(column + QStringLiteral(" = ?"), {sql::Value{v, sql::ValueKind::Text}});
        case 1:
        case 2:
        case 3: {
            const QString pattern = (o == 2 ? QString() : QStringLiteral("%")) + likeEscaped(v) +
                                    (o == 3 ? QString() : QStringLiteral("%"));
            return SqlCondition(column + QStringLiteral(" LIKE ? ESCAPE '\\'"),
                                {sql::Value{pattern, sql::ValueKind::Text}});
        }
        default: return isNull(column);
        }
    }
    // Option 0 binds the chosen id from values[0]; description() shows values[1] instead.
    case Kind::DictionaryLookUp:
    case Kind::SetLookUp:
        if (o == 0)
            return SqlCondition(column + QStringLiteral(" = ?"), {integerValue(value(c, 0))});
        // A reference without a value holds -1 as a rule, NULL only in old rows.
        return SqlCondition(QStringLiteral("(%1 IS NULL) OR (%1 = -1)").arg(column));
    // Option 0, "has a value", is the negation of the unset test, so both -1 and NULL count as
    // unset.
    case Kind::TableReference: {
        const QString unset = QStringLiteral("(%1 IS NULL) OR (%1 = -1)").arg(column);
        return SqlCondition(o == 0 ? QStringLiteral("NOT (%1)").arg(unset) : unset);
    }
    case Kind::Integer:
    case Kind::Float:
    case Kind::Currency:
        if (o == 4)
            return isNull(column);
        return compared(column, o, operands(c, [&](const QString& t) { return numberValue(c.kind, t); }));
    case Kind::Time:
        if (o == 4)
            return isNull(column);
        return compared(column, o, operands(c, timeValue));
    // values[0] and [1] hold the date and time of the first bound; values[2] and [3] hold the
    // second bound, used only for the range.
    case Kind::Timestamp: {
        if (o == 4)
            return isNull(column);
        QList<sql::Value> v{timestampValue(value(c, 0), value(c, 1))};
        if (o == 3)
            v << timestampValue(value(c, 2), value(c, 3));
        return compared(column, o, v);
    }
    // Options 1-3 compare the stored eight-character text with the bound text, so ordering is by
    // characters.
    case Kind::ExtDate:
        if (o == 0)
            return dateParts(c.kind, column, c);
        if (o == 4)
            return isNull(column);
        return compared(column, o, operands(c, partialDateValue));
    // Option 4 binds today minus n days, with today supplied by the caller. For example, n = 30
    // gives column >= the date 30 days before today. n must be between 0 and 3660000.
    case Kind::Date:
        if (o == 0)
            return dateParts(c.kind, column, c);
        if (o == 4) {
            // "Not older than n days": today from the program's clock, less the days, as one date.
            const qint64 days = integerValue(value(c, 0)).value.toLongLong();
            if (days < 0 || days > 3660000)
                fail(QStringLiteral("Niepoprawna liczba dni: %1").arg(value(c, 0)));
            return SqlCondition(column + QStringLiteral(" >= ?"),
                                {sql::Value{today.addDays(-days), sql::ValueKind::Date}});
        }
        if (o == 5)
            return isNull(column);
        return compared(column, o, operands(c, dateValue));
    // Unknown falls out of the switch into the failure below, as does any value outside the enum.
    case Kind::Unknown: break;
    }
    fail(QStringLiteral("Nieznany rodzaj warunku"));
}

QString yesNo(bool on)
{
    return on ? QStringLiteral("true") : QStringLiteral("false");
}

// Day and month padded with blanks to two characters, the year to four: "%s-%s-%s".
QString dayMonthYear(const Condition& c)
{
    return QStringLiteral("%1-%2-%3")
        .arg(value(c, 0).trimmed(), 2, QLatin1Char(' '))
        .arg(value(c, 1).trimmed(), 2, QLatin1Char(' '))
        .arg(value(c, 2).trimmed(), 4, QLatin1Char(' '));
}

} // namespace

// ---- kinds ------------------------------------------------------------------------------------

QString kindName(Kind kind)
{
    const int i = int(kind);
    return i >= 0 && i < KindCount ? QString::fromLatin1(kKindNames[i]) : QString();
}

// Matches exactly and with case, so "sdtstring" is not recognised.
std::optional<Kind> kindOfName(const QString& name)
{
    for (int i = 0; i < KindCount; ++i)
        if (name == QLatin1String(kKindNames[i]))
            return Kind(i);
    return std::nullopt;
}

// The order of the tests matters. An eight-character text field whose name contains "Data" is a
// partial date before any size-1 test applies. Text and memo fields whose names start with "Foto"
// cannot be filtered. An integer named Ind… is a lookup only when it has a lookup source, and a
// source containing '(' makes it a set lookup.
Kind classify(const Field& field)
{
    const QString name = field.name();
    const FieldType t = field.type();
    const bool text = t == FieldType::String || t == FieldType::FixedChar || t == FieldType::Boolean;
    if (text && field.size() == 8 && name.contains(QLatin1String("Data"), Qt::CaseInsensitive))
        return Kind::ExtDate;
    if (text && field.size() == 1)
        return Kind::Boolean;
    if (text)
        return name.startsWith(QLatin1String("Foto"), Qt::CaseInsensitive) ? Kind::Unknown : Kind::String;
    const bool integer = t == FieldType::SmallInt || t == FieldType::Integer || t == FieldType::BigInt;
    if (integer && name.startsWith(QLatin1String("Ind"), Qt::CaseInsensitive)) {
        const QString list = field.lookupResultField();
        if (list.isEmpty())
            return Kind::Unknown;
        return list.contains(QLatin1Char('(')) ? Kind::SetLookUp : Kind::DictionaryLookUp;
    }
    switch (t) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::BigInt: return Kind::Integer;
    case FieldType::Float: return Kind::Float;
    case FieldType::Bcd: return Kind::Currency;
    case FieldType::Date: return Kind::Date;
    case FieldType::Time: return Kind::Time;
    case FieldType::DateTime: return Kind::Timestamp;
    case FieldType::Memo:
        return name.startsWith(QLatin1String("Foto"), Qt::CaseInsensitive) ? Kind::Unknown : Kind::Memo;
    default: return Kind::Unknown;
    }
}

// Each list's index is the option number used by plainSql, description and the range check in
// conditionSql. Unknown gets an empty list.
QStringList operatorTexts(Kind kind)
{
    const QStringList comparing{QStringLiteral("ma wartość"), QStringLiteral("ma wartość większą od"),
                                QStringLiteral("ma wartość mniejszą od"), QStringLiteral("jest w przedziale")};
    switch (kind) {
    case Kind::ExtDate: return comparing + QStringList{QStringLiteral("nie jest ustalona")};
    case Kind::Boolean:
        return {QStringLiteral("ma wartość prawdy"), QStringLiteral("ma wartość fałszu"),
                QStringLiteral("ma nieustaloną wartość")};
    case Kind::String:
    case Kind::Memo:
        return {QStringLiteral("to"), QStringLiteral("zawiera tekst"), QStringLiteral("zaczyna się od"),
                QStringLiteral("kończy się na"), QStringLiteral("ma nieustaloną wartość")};
    case Kind::DictionaryLookUp:
    case Kind::SetLookUp: return {QStringLiteral("to"), QStringLiteral("ma nieustaloną wartość")};
    case Kind::TableReference: return {QStringLiteral("ma wartość ustaloną"), QStringLiteral("ma wartość nieustaloną")};
    case Kind::Integer:
    case Kind::Float:
    case Kind::Currency: return comparing + QStringList{QStringLiteral("ma nieustalnoną wartość")};
    case Kind::Date:
        return comparing + QStringList{QStringLiteral("nie starsze niż"), QStringLiteral("nie jest ustalona")};
    case Kind::Time:
    case Kind::Timestamp: return comparing + QStringList{QStringLiteral("ma wartość nieustaloną")};
    case Kind::Unknown: break;
    }
    return {};
}

// ---- field tree -------------------------------------------------------------------------------

namespace {

// Adds a node for every data field, then places the fields of its dictionary right after it. Those
// children have parent >= 0, so they never expand, which keeps the tree one level deep. Children
// get an empty prefix, and conditionSql uses that to choose the sub-select form. A missing or
// self-referring dataset leaves the node without children and not expandable.
void addFields(QList<FieldInfo>& nodes, const DataSet& ds, const QString& prefix, int parent,
               const FieldTree::DataSetByName& byName)
{
    for (int i = 0; i < ds.fieldCount(); ++i) {
        const Field* f = ds.field(i);
        // Calculated and look-up fields live only in the client; the database cannot filter on them.
        if (!f->isDataField())
            continue;
        FieldInfo info;
        info.kind = classify(*f);
        info.table = ds.name();
        info.prefix = prefix;
        info.fieldName = f->name();
        info.label = f->displayLabel();
        info.parent = parent;
        info.typeCode = f->tag();
        if (info.kind == Kind::DictionaryLookUp || info.kind == Kind::SetLookUp)
            info.listSource = f->lookupResultField();
        info.expandable = parent < 0 && (info.kind == Kind::DictionaryLookUp || info.kind == Kind::TableReference);
        nodes << info;
        const int index = int(nodes.size()) - 1;
        if (info.expandable) {
            DataSet* child = byName ? byName(info.listSource) : nullptr;
            if (child && child != &ds)
                addFields(nodes, *child, QString(), index, byName);
            else
                nodes[index].expandable = false;
        }
    }
}

} // namespace

// An empty prefix becomes "T.", the only prefix that conditionSql accepts.
FieldTree FieldTree::build(const DataSet& main, const QString& prefix, const DataSetByName& dataSetByName)
{
    FieldTree tree;
    tree.m_table = main.name();
    tree.m_prefix = prefix.isEmpty() ? QStringLiteral("T.") : prefix;
    addFields(tree.m_nodes, main, tree.m_prefix, -1, dataSetByName);
    return tree;
}

// A linear scan, returning children in index order. A parent of -1 gives the top-level fields.
QList<int> FieldTree::children(int parent) const
{
    QList<int> out;
    for (int i = 0; i < m_nodes.size(); ++i)
        if (m_nodes.at(i).parent == parent)
            out << i;
    return out;
}

// Looks up the parent among the top-level fields first, then the field among that parent's
// children. Both comparisons ignore case, and either miss gives -1.
int FieldTree::find(const QString& field, const QString& parentField) const
{
    int parent = -1;
    if (!parentField.isEmpty()) {
        parent = find(parentField);
        if (parent < 0)
            return -1;
    }
    for (int i : children(parent))
        if (m_nodes.at(i).fieldName.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// ---- conditions -------------------------------------------------------------------------------

Condition Condition::from(const FieldTree& tree, int node, const Result& result, int id)
{
    // Copies the node's names and the editor's option, negation and values. A child node also
    // takes its parent's prefix, field and label.
    const FieldInfo& info = tree.node(node);
    Condition c;
    c.id = id;
    c.table = info.table;
    c.prefix = info.prefix;
    c.field = info.fieldName;
    c.fieldLabel = info.label;
    c.option = result.option;
    c.kind = info.kind;
    c.negated = result.negated;
    c.values = result.values;
    if (info.parent >= 0) {
        const FieldInfo& p = tree.node(info.parent);
        c.hasParent = true;
        c.parentPrefix = p.prefix;
        c.parentField = p.fieldName;
        c.parentFieldLabel = p.label;
    }
    return c;
}

// Table, field and parent names and the prefixes go into the SQL text, so only plain identifiers
// and the prefix "T." are let through. The option is checked against the kind's operator count.
SqlCondition conditionSql(const Condition& c, const QDate& today)
{
    for (const QString& name : {c.field, c.table, c.parentField})
        if (!name.isEmpty() && !sql::isPlainIdentifier(name))
            fail(QStringLiteral("Niepoprawna nazwa: %1").arg(name));
    for (const QString& p : {c.prefix, c.parentPrefix})
        if (!p.isEmpty() && p != QLatin1String("T."))
            fail(QStringLiteral("Niepoprawny prefiks: %1").arg(p));
    if (c.option < 0 || c.option >= operatorCount(c.kind))
        fail(QStringLiteral("Niepoprawny operator: %1").arg(c.option));
    SqlCondition out;
    // A child field becomes a sub-select: the literal "%1" passed to arg() survives, and the inner
    // condition is placed there. Parent IndMiejscowosc with table Miejscowosci gives
    // "T.IndMiejscowosc IN (SELECT Id FROM Miejscowosci WHERE <inner>)".
    if (c.hasParent && c.prefix.isEmpty()) {
        if (c.parentField.isEmpty() || c.table.isEmpty())
            fail(QStringLiteral("Brak pola nadrzędnego"));
        out = plainSql(c, c.field, today)
                  .wrapped(QStringLiteral("%1%2 IN (SELECT Id FROM %3 WHERE %4)")
                               .arg(c.parentPrefix, c.parentField, c.table, QStringLiteral("%1")));
    } else {
        out = plainSql(c, c.prefix + c.field, today);
    }
    if (c.negated && !out.isEmpty())
        out = out.wrapped(QStringLiteral("NOT (%1)"));
    return out;
}

// Empty groups, such as the trailing "add" group, are skipped. Each condition is parenthesized,
// conditions are ANDed inside a group, and groups are ORed. Two groups give "( (a) AND (b) )\r OR
// ( (c) )\r". With no conditions the result is empty.
SqlCondition whereOf(const Criteria& criteria, const QDate& today)
{
    SqlCondition out;
    bool first = true;
    for (const Group& g : criteria.groups) {
        if (g.conditions.isEmpty())
            continue;
        SqlCondition group(QStringLiteral("( "));
        for (int i = 0; i < g.conditions.size(); ++i) {
            if (i > 0)
                group.append(QStringLiteral(" AND "));
            group.append(conditionSql(g.conditions.at(i), today).wrapped(QStringLiteral("(%1)")));
        }
        group.append(QStringLiteral(" )\r"));
        if (!first)
            out.append(QStringLiteral(" OR "));
        out.append(group);
        first = false;
    }
    return out;
}

// Builds the HTML sentence shown for one condition. Every user value is escaped and underlined,
// and a negated condition is prefixed with "nieprawda, że".
QString description(const Condition& c)
{
    const QString label =
        bold(c.hasParent ? QStringLiteral("%1.%2").arg(c.parentFieldLabel, c.fieldLabel) : c.fieldLabel);
    const QString unset = QStringLiteral("%1 ma nieustaloną wartość").arg(label);
    const auto v = [&](int i) { return under(value(c, i)); };
    const int o = c.option;
    // Options 0-3 give the phrases, and any other option gives the unset sentence. `unit` follows
    // each bound, as " zł" does for currency.
    auto comparing = [&](const QString& a, const QString& b, const QString& unit) {
        switch (o) {
        case 0: return QStringLiteral("%1 to %2%3").arg(label, a, unit);
        case 1: return QStringLiteral("%1 ma wartość większą niż %2%3").arg(label, a, unit);
        case 2: return QStringLiteral("%1 ma wartość mniejszą niż %2%3").arg(label, a, unit);
        case 3:
            return unit.isEmpty() ? QStringLiteral("%1 jest w przedziale od %2 do %3 ").arg(label, a, b)
                                  : QStringLiteral("%1 jest w przedziale od %2%4 do %3%4").arg(label, a, b, unit);
        default: return unset;
        }
    };
    QString text;
    switch (c.kind) {
    case Kind::Boolean:
        text = o == 2 ? unset
                      : QStringLiteral("%1 to %2")
                            .arg(label, under(o == 0 ? QStringLiteral(" prawda ") : QStringLiteral(" fałsz ")));
        break;
    case Kind::String:
    case Kind::Memo: {
        static const char* const forms[] = {"%1 to %2", "%1 zawiera tekst %2", "%1 zaczyna się od %2",
                                            "%1 kończy się na %2"};
        text = o >= 0 && o < 4 ? QString::fromUtf8(forms[o]).arg(label, v(0)) : unset;
        break;
    }
    case Kind::DictionaryLookUp:
    // Shows values[1], the displayed name, while the SQL binds the id from values[0].
    case Kind::SetLookUp: text = o == 0 ? QStringLiteral("%1 to %2").arg(label, v(1)) : unset; break;
    case Kind::TableReference: text = o == 0 ? QStringLiteral("%1 ma ustaloną wartość").arg(label) : unset; break;
    case Kind::Integer:
    case Kind::Float:
    case Kind::Time: text = comparing(v(0), v(1), {}); break;
    case Kind::Currency: text = comparing(v(0), v(1), QStringLiteral(" zł")); break;
    case Kind::Timestamp:
        text = comparing(under(value(c, 0) + QLatin1Char(' ') + value(c, 1)),
                         under(value(c, 2) + QLatin1Char(' ') + value(c, 3)), {});
        break;
    case Kind::ExtDate:
        // Option 0 shows the day-month-year parts padded with blanks. The other options show the
        // stored eight-character values through PartialDate::toShown.
        if (o == 0)
            text = QStringLiteral("%1 to %2").arg(label, under(dayMonthYear(c)));
        else
            text = comparing(under(PartialDate::toShown(value(c, 0))), under(PartialDate::toShown(value(c, 1))), {});
        break;
    case Kind::Date:
        if (o == 0)
            text = QStringLiteral("%1 to %2").arg(label, under(dayMonthYear(c)));
        else if (o == 4)
            text = QStringLiteral("%1 nie starsza niż %2 dni").arg(label, v(0));
        else if (o == 5)
            text = unset;
        else
            text = comparing(v(0), v(1), {});
        break;
    case Kind::Unknown: text = QStringLiteral("Unknown type!"); break;
    }
    return c.negated ? QStringLiteral("nieprawda, że %1").arg(text) : text;
}

// The styles repeat what the tables carry inline. Fragment links encode an action letter with ids:
// N for the name, E<condition>G<group> to edit, D…G… to delete and A<group> to add.
QString pageHtml(const Criteria& criteria)
{
    QString html;
    html +=
        QStringLiteral("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1250\">"
                       "<title>Warunki filtracji</title><style type=\"text/css\">"
                       "body { font-family: Tahoma, Arial; font-size: 11px; }"
                       ".level0 { border-left: 1px solid; padding-left: 10px; }"
                       ".level1 { background-color: #FFFFCC; border: 1px solid #FFCC66; padding: 5px; }"
                       ".level2 { background-color: #D0D0D0; border: 1px solid #7E7E7E; padding: 5px; }"
                       "a { color: #0000FF; border: 1px solid #FFFFCC; text-decoration: none; }"
                       "a:hover { color: #0066FF; background-color: #FFFFFF; border: 1px solid #C0C0C0; }"
                       "a.add_btn { color: #808080; }"
                       "a.add_btn:hover { color: #FFFFFF; background-color: #808080; }"
                       "a.remove_btn { color: #FF0000; }"
                       "a.remove_btn:hover { color: #FFFFFF; background-color: #FF0000; border: 1px solid #800000; }"
                       "</style></head><body>");
    // Boxes are tables so that the program's own browser draws their colours and borders too.
    html += QStringLiteral("<table class=\"level2\" width=\"100%\" bgcolor=\"#D0D0D0\" border=\"1\" cellpadding=\"5\" "
                           "cellspacing=\"0\" style=\"border-color: #7E7E7E; border-style: solid;\"><tr><td>"
                           "<a href=\"#N\">Nazwa kryterium: <b>%1</b></a></td></tr></table>")
                .arg(esc(criteria.name));
    html += QStringLiteral("<div class=\"level0\">");
    for (int gi = 0; gi < criteria.groups.size(); ++gi) {
        const Group& g = criteria.groups.at(gi);
        // The first group opens with " Jeżeli " and each later one with " lub ", matching the OR
        // between groups.
        html += QStringLiteral("<p>%1</p>").arg(gi == 0 ? QStringLiteral(" Jeżeli ") : QStringLiteral(" lub "));
        html +=
            QStringLiteral("<table class=\"level1\" width=\"100%\" bgcolor=\"#FFFFCC\" border=\"1\" cellpadding=\"5\" "
                           "cellspacing=\"0\" style=\"border-color: #FFCC66; border-style: solid;\"><tr><td>");
        for (int ci = 0; ci < g.conditions.size(); ++ci) {
            const Condition& c = g.conditions.at(ci);
            html += QStringLiteral("<p>%1<a href=\"#E%2G%3\">%4</a>&nbsp;<a class=\"remove_btn\" href=\"#D%2G%3\" "
                                   "style=\"color: #FF0000;\">Usuń</a></p>")
                        .arg(ci > 0 ? QStringLiteral(" i ") : QString())
                        .arg(c.id)
                        .arg(g.id)
                        .arg(description(c));
        }
        // Every group, including the trailing empty one, ends with an "add" link bound to its id.
        html += QStringLiteral(
                    "<p>%1<a class=\"add_btn\" href=\"#A%2\" style=\"color: #808080;\">Dodaj nowe kryterium</a></p>")
                    .arg(g.conditions.isEmpty() ? QString() : QStringLiteral(" i "))
                    .arg(g.id);
        html += QStringLiteral("</td></tr></table>");
    }
    html += QStringLiteral("</div></body></html>");
    return html;
}

// ---- numbers and dates ------------------------------------------------------------------------

std::optional<double> parseDecimal(const QString& text)
{
    QString t = text.trimmed();
    t.remove(QLatin1Char(' '));
    t.remove(QChar(0x00A0));
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double d = QLocale::c().toDouble(t, &ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}

// Polish locale without grouping and with 15 significant digits, so 1234.5 gives "1234,5".
QString formatDecimal(double v)
{
    QLocale pl(QLocale::Polish);
    pl.setNumberOptions(QLocale::OmitGroupSeparator);
    return pl.toString(v, 'g', 15);
}

QString formatInteger(qint64 v)
{
    return QString::number(v);
}

QString formatDate(const QDate& date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

QString formatTime(const QTime& time)
{
    return time.toString(QStringLiteral("HH:mm:ss"));
}

// Tries the formats in order and returns the first valid date. "yyyy-MM-dd" comes first, so text
// made by formatDate reads back unchanged.
QDate parseDate(const QString& text)
{
    const QString t = text.trimmed();
    for (const char* f :
         {"yyyy-MM-dd", "dd.MM.yyyy", "d.M.yyyy", "dd-MM-yyyy", "dd/MM/yyyy", "yyyy.MM.dd", "yyyy/MM/dd"}) {
        const QDate d = QDate::fromString(t, QString::fromLatin1(f));
        if (d.isValid())
            return d;
    }
    return {};
}

// Accepts hours with one or two digits, with or without seconds, and seconds with milliseconds.
QTime parseTime(const QString& text)
{
    const QString t = text.trimmed();
    for (const char* f : {"H:mm:ss", "HH:mm:ss", "H:mm", "HH:mm", "H:mm:ss.zzz"}) {
        const QTime v = QTime::fromString(t, QString::fromLatin1(f));
        if (v.isValid())
            return v;
    }
    return {};
}

// ---- the document -----------------------------------------------------------------------------

QString Criteria::defaultName(const QDateTime& now)
{
    return QStringLiteral("Kryterium %1").arg(now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

// Starts with one empty group, id 1, whose first condition will get id 1. topGroupId 2 is the id
// the next group will take.
Criteria Criteria::create(const QString& table, const QString& prefix, const QDateTime& now)
{
    Criteria c;
    c.table = table;
    c.prefix = prefix.isEmpty() ? QStringLiteral("T.") : prefix;
    c.name = defaultName(now);
    c.topGroupId = 2;
    c.groups << Group{1, 1, {}};
    return c;
}

// Writes filter/script/group/query/value. The parent attributes appear only for conditions that
// have a parent, and fromXml reads them back only in that case.
QByteArray Criteria::toXml() const
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("filter"));
    w.writeStartElement(QStringLiteral("script"));
    w.writeAttribute(QStringLiteral("table"), table);
    w.writeAttribute(QStringLiteral("prefix"), prefix);
    w.writeAttribute(QStringLiteral("name"), name);
    w.writeAttribute(QStringLiteral("topGroupId"), QString::number(topGroupId));
    for (const Group& g : groups) {
        w.writeStartElement(QStringLiteral("group"));
        w.writeAttribute(QStringLiteral("id"), QString::number(g.id));
        w.writeAttribute(QStringLiteral("topQueryId"), QString::number(g.topQueryId));
        for (const Condition& c : g.conditions) {
            w.writeStartElement(QStringLiteral("query"));
            w.writeAttribute(QStringLiteral("id"), QString::number(c.id));
            w.writeAttribute(QStringLiteral("table"), c.table);
            w.writeAttribute(QStringLiteral("prefix"), c.prefix);
            w.writeAttribute(QStringLiteral("field"), c.field);
            w.writeAttribute(QStringLiteral("fieldLabel"), c.fieldLabel);
            w.writeAttribute(QStringLiteral("option"), QString::number(c.option));
            w.writeAttribute(QStringLiteral("type"), kindName(c.kind));
            w.writeAttribute(QStringLiteral("negated"), yesNo(c.negated));
            w.writeAttribute(QStringLiteral("hasParent"), yesNo(c.hasParent));
            if (c.hasParent) {
                w.writeAttribute(QStringLiteral("parentPrefix"), c.parentPrefix);
                w.writeAttribute(QStringLiteral("parentField"), c.parentField);
                w.writeAttribute(QStringLiteral("parentFieldLabel"), c.parentFieldLabel);
            }
            for (const QString& v : c.values)
                w.writeTextElement(QStringLiteral("value"), v);
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

// The root must be "filter". Only the first script is read, groups are read directly under it,
// queries inside a group and values inside a query. Other elements are skipped with their content.
// A non-numeric id or option, or an unknown type, rejects the whole document. `group` and
// `condition` point into lists that grow only after the pointer has been cleared by its end tag,
// so they never point at moved storage.
std::optional<Criteria> Criteria::fromXml(const QByteArray& xml)
{
    QXmlStreamReader r(xml);
    Criteria c;
    bool inFilter = false;
    bool haveScript = false;
    int scriptDepth = 0; // only the first script counts
    Group* group = nullptr;
    Condition* condition = nullptr;
    auto number = [](const QString& text, bool* ok) { return text.trimmed().toInt(ok); };
    bool ok = true;
    while (!r.atEnd()) {
        const auto token = r.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QString name = r.name().toString();
            const QXmlStreamAttributes a = r.attributes();
            if (!inFilter) {
                if (name != QLatin1String("filter"))
                    return std::nullopt;
                inFilter = true;
            } else if (name == QLatin1String("script") && !haveScript && scriptDepth == 0) {
                haveScript = true;
                scriptDepth = 1;
                c.table = a.value(QStringLiteral("table")).toString();
                c.prefix = a.value(QStringLiteral("prefix")).toString();
                c.name = a.value(QStringLiteral("name")).toString();
                c.topGroupId = number(a.value(QStringLiteral("topGroupId")).toString(), &ok);
                if (!ok)
                    return std::nullopt;
            } else if (scriptDepth == 1 && name == QLatin1String("group") && !group) {
                Group g;
                g.id = number(a.value(QStringLiteral("id")).toString(), &ok);
                if (!ok)
                    return std::nullopt;
                g.topQueryId = number(a.value(QStringLiteral("topQueryId")).toString(), &ok);
                if (!ok)
                    return std::nullopt;
                c.groups << g;
                group = &c.groups.last();
            } else if (group && !condition && name == QLatin1String("query")) {
                Condition q;
                q.id = number(a.value(QStringLiteral("id")).toString(), &ok);
                if (!ok)
                    return std::nullopt;
                q.table = a.value(QStringLiteral("table")).toString();
                q.prefix = a.value(QStringLiteral("prefix")).toString();
                q.field = a.value(QStringLiteral("field")).toString();
                q.fieldLabel = a.value(QStringLiteral("fieldLabel")).toString();
                q.option = number(a.value(QStringLiteral("option")).toString(), &ok);
                if (!ok)
                    return std::nullopt;
                const std::optional<Kind> kind = kindOfName(a.value(QStringLiteral("type")).toString());
                if (!kind)
                    return std::nullopt;
                q.kind = *kind;
                q.negated = a.value(QStringLiteral("negated")) == QLatin1String("true");
                q.hasParent = a.value(QStringLiteral("hasParent")) == QLatin1String("true");
                if (q.hasParent) {
                    q.parentPrefix = a.value(QStringLiteral("parentPrefix")).toString();
                    q.parentField = a.value(QStringLiteral("parentField")).toString();
                    q.parentFieldLabel = a.value(QStringLiteral("parentFieldLabel")).toString();
                }
                group->conditions << q;
                condition = &group->conditions.last();
            } else if (condition && name == QLatin1String("value")) {
                // IncludeChildElements keeps the text of any nested markup, so a value with stray
                // tags is still read.
                condition->values << r.readElementText(QXmlStreamReader::IncludeChildElements);
            } else if (haveScript && scriptDepth >= 1) {
                // The depth is raised and lowered around the skip, so after it the script state is
                // unchanged.
                ++scriptDepth; // something unknown inside the script: skipped
                r.skipCurrentElement();
                --scriptDepth;
            } else {
                r.skipCurrentElement();
            }
        } else if (token == QXmlStreamReader::EndElement) {
            const QString name = r.name().toString();
            if (name == QLatin1String("query"))
                condition = nullptr;
            else if (name == QLatin1String("group"))
                group = nullptr;
            else if (name == QLatin1String("script") && scriptDepth == 1)
                scriptDepth = 2; // later scripts are ignored
        }
    }
    if (r.hasError() || !haveScript)
        return std::nullopt;
    return c;
}

// True when any group holds a condition. The trailing empty group alone gives false.
bool Criteria::hasConditions() const
{
    return std::any_of(groups.cbegin(), groups.cend(), [](const Group& g) { return !g.conditions.isEmpty(); });
}

Group* Criteria::group(int id)
{
    for (Group& g : groups)
        if (g.id == id)
            return &g;
    return nullptr;
}

const Group* Criteria::group(int id) const
{
    // Reuses the non-const search. The const_cast only removes the const that this overload added.
    return const_cast<Criteria*>(this)->group(id);
}

Condition* Criteria::condition(int groupId, int id)
{
    Group* g = group(groupId);
    if (!g)
        return nullptr;
    for (Condition& c : g->conditions)
        if (c.id == id)
            return &c;
    return nullptr;
}

// The id comes from the group's own counter. Adding to the last group when it was empty appends a
// new empty group, so one "add" link always remains. After create(), the first condition gets id 1
// and group 2 appears. A missing group gives 0.
int Criteria::addCondition(int groupId, Condition condition)
{
    Group* g = group(groupId);
    if (!g)
        return 0;
    condition.id = g->topQueryId++;
    g->conditions << condition;
    const int id = condition.id;
    if (g->conditions.size() == 1 && groups.last().id == groupId)
        groups << Group{topGroupId++, 1, {}};
    return id;
}

// The replacement keeps the old id, whatever id it carried.
bool Criteria::replaceCondition(int groupId, int id, Condition condition)
{
    Condition* c = this->condition(groupId, id);
    if (!c)
        return false;
    condition.id = id;
    *c = condition;
    return true;
}

// A group emptied by the removal is dropped unless it is the only group. The trailing group is
// never matched here, because it holds no conditions.
bool Criteria::removeCondition(int groupId, int id)
{
    for (int gi = 0; gi < groups.size(); ++gi) {
        Group& g = groups[gi];
        if (g.id != groupId)
            continue;
        for (int ci = 0; ci < g.conditions.size(); ++ci) {
            if (g.conditions.at(ci).id != id)
                continue;
            g.conditions.removeAt(ci);
            if (g.conditions.isEmpty() && groups.size() > 1)
                groups.removeAt(gi);
            return true;
        }
    }
    return false;
}

// Checks a loaded document against the current tree and applies it all or not at all: changes go
// to a copy that replaces *this only at the end. Every condition must name a field of the tree
// with the same kind and a valid option, and its SQL must build without error. The group and
// condition counters are raised above the highest ids found: groups 1 and 4 with topGroupId 2 give
// topGroupId 5.
bool Criteria::adoptChecked(const Criteria& other, const FieldTree& tree, const QDate& today)
{
    if (other.table != tree.table() && other.table.compare(tree.table(), Qt::CaseInsensitive) != 0)
        return false;
    if (!other.prefix.isEmpty() && other.prefix != QLatin1String("T."))
        return false;
    Criteria checked = other;
    checked.table = tree.table();
    checked.prefix = tree.prefix();
    int topGroup = 0;
    QList<int> groupIds;
    for (Group& g : checked.groups) {
        if (g.id < 1 || groupIds.contains(g.id))
            return false;
        groupIds << g.id;
        topGroup = std::max(topGroup, g.id);
        int topQuery = 0;
        QList<int> ids;
        for (Condition& c : g.conditions) {
            if (c.id < 1 || ids.contains(c.id))
                return false;
            ids << c.id;
            topQuery = std::max(topQuery, c.id);
            int node = -1;
            if (c.hasParent) {
                const int parent = tree.find(c.parentField);
                // The parent must be an expandable top-level field with a matching prefix. The
                // child must have no prefix, and its table must be the parent's list source.
                if (parent < 0 || !tree.node(parent).expandable || c.parentPrefix != tree.node(parent).prefix)
                    return false;
                node = tree.find(c.field, c.parentField);
                if (node < 0 || !c.prefix.isEmpty() ||
                    c.table.compare(tree.node(parent).listSource, Qt::CaseInsensitive) != 0)
                    return false;
            } else {
                node = tree.find(c.field);
                if (node < 0 || c.prefix != tree.node(node).prefix ||
                    c.table.compare(tree.table(), Qt::CaseInsensitive) != 0)
                    return false;
            }
            const FieldInfo& info = tree.node(node);
            if (info.kind != c.kind || info.kind == Kind::Unknown || c.option < 0 || c.option >= operatorCount(c.kind))
                return false;
            // Names as the tree spells them; labels and values stay the document's.
            Condition canonical = Condition::from(tree, node, c.result(), c.id);
            canonical.fieldLabel = c.fieldLabel;
            if (canonical.hasParent)
                canonical.parentFieldLabel = c.parentFieldLabel;
            try {
                if (conditionSql(canonical, today).isEmpty())
                    return false;
            } catch (const FilterError&) {
                return false;
            }
            c = canonical;
        }
        g.topQueryId = std::max(g.topQueryId, topQuery + 1);
    }
    checked.topGroupId = std::max(checked.topGroupId, topGroup + 1);
    // The trailing empty group that carries the "add" link.
    if (checked.groups.isEmpty() || !checked.groups.last().conditions.isEmpty())
        checked.groups << Group{checked.topGroupId++, 1, {}};
    *this = checked;
    return true;
}

// ---- history ----------------------------------------------------------------------------------

History::History(const QString& folder, const QString& table)
    : m_folder(folder)
    , m_table(table)
{
}

// Table OSOBY with digit 3 gives "FilterOSOBY3.xml" in the folder.
QString History::fileName(int digit) const
{
    return QDir(m_folder).filePath(QStringLiteral("Filter%1%2.xml").arg(m_table).arg(digit));
}

// Reads digits 1 to 9 in order. A file that is missing, does not parse, or names another table
// (compared with case) is left out. The entries therefore run from newest (lowest digit) to oldest
// (highest digit).
const QList<History::Entry>& History::load()
{
    m_entries.clear();
    for (int digit = 1; digit <= 9; ++digit) {
        const QString path = fileName(digit);
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const std::optional<Criteria> c = Criteria::fromXml(f.readAll());
        if (!c || c->table != m_table)
            continue;
        m_entries << Entry{path, digit, c->name};
    }
    return m_entries;
}

// With nine saved filters, the loop deletes digit 9, the rest move from 8 to 9 down to 1 to 2, and
// the new filter becomes 1. A rename that fails leaves that entry at its old digit.
bool History::keep(const Criteria& criteria)
{
    load();
    // The oldest go first so that nine at most remain after the new one, and no digit passes 9.
    while (!m_entries.isEmpty() && (m_entries.size() >= 9 || m_entries.last().digit >= 9)) {
        QFile::remove(m_entries.last().path);
        m_entries.removeLast();
    }
    // Each remaining file moves one digit up, the highest first, so that none is overwritten.
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        const QString target = fileName(it->digit + 1);
        if (QFile::rename(it->path, target)) {
            it->path = target;
            ++it->digit;
        }
    }
    // QSaveFile writes to a temporary file and replaces file 1 only on commit, so a failed write
    // leaves the old file untouched.
    QSaveFile f(fileName(1));
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(criteria.toXml());
    if (!f.commit())
        return false;
    load();
    return true;
}

// `index` refers to the entries of the last load. The file is parsed again, renamed and rewritten,
// and the name in memory changes only after the commit succeeds.
bool History::rename(int index, const QString& name)
{
    if (index < 0 || index >= m_entries.size())
        return false;
    Entry& e = m_entries[index];
    QFile in(e.path);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    std::optional<Criteria> c = Criteria::fromXml(in.readAll());
    in.close();
    if (!c)
        return false;
    c->name = name;
    QSaveFile out(e.path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(c->toXml());
    if (!out.commit())
        return false;
    e.name = name;
    return true;
}

// Removes only the files listed by the last load.
void History::clear()
{
    for (const Entry& e : m_entries)
        QFile::remove(e.path);
    m_entries.clear();
}

} // namespace valdrin::data::filter
