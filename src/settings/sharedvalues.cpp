/*
 * Reads and writes per-key settings rows of the Wartosci table, and turns fonts into a short text
 * form and back. The private rows() fetches every row of a key and converts the column named by
 * the row's type code into a QVariant. read() then picks one owner by precedence, and exists()
 * matches a single owner. write() maps a value to a type code and column with typeOf(), then runs
 * an update that falls back to an insert. All of them share the transaction in m_tr, which write()
 * commits or rolls back retaining, and log() writes each statement to the program log before it
 * runs.
 */
#include "settings/sharedvalues.h"

#include "register/sqlgen.h"
#include "fb/statement.h"
#include "fb/transaction.h"
#include "platform/programlog.h"

#include <QDateTime>
#include <algorithm>

namespace valdrin::data {

namespace {

// Indexed by the type code stored in IndTypKlucza: valueColumns[3] is the column for code 3, and
// valueKinds gives the logging kind for the same index. Both tables and the codes returned by
// typeOf must stay in step.
const char* const valueColumns[] = {"Wartosc0", "Wartosc1", "Wartosc2", "Wartosc3", "Wartosc4"};
const sql::ValueKind valueKinds[] = {sql::ValueKind::Text, sql::ValueKind::Integer, sql::ValueKind::Float,
                                     sql::ValueKind::Decimal, sql::ValueKind::Timestamp};

// The type code and the value as it is bound; -1 for a kind the store does not take.
int typeOf(const QVariant& value, QVariant* bound)
{
    // Money is checked by meta type before the switch because it is a user type that the id cases
    // cannot name; its amount is bound as a double under code 3.
    if (value.metaType() == QMetaType::fromType<Money>()) {
        *bound = value.value<Money>().amount;
        return 3;
    }
    switch (value.metaType().id()) {
    // Booleans share integer code 1 and are stored as 1 or 0, so a boolean reads back as an int,
    // not a bool.
    case QMetaType::Bool: *bound = value.toBool() ? 1 : 0; return 1;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    // Every integer width is widened to qlonglong for binding; rows() reads this column back
    // through toInt.
    case QMetaType::ULongLong: *bound = value.toLongLong(); return 1;
    case QMetaType::Double:
    case QMetaType::Float: *bound = value.toDouble(); return 2;
    // A date is stored as a timestamp at the start of that day in local time, so it reads back as
    // a QDateTime, not a QDate.
    case QMetaType::QDate: *bound = value.toDate().startOfDay(); return 4;
    case QMetaType::QDateTime: *bound = value.toDateTime(); return 4;
    case QMetaType::QString: *bound = value.toString(); return 0;
    // Any other type, an invalid QVariant included, gives -1 and leaves bound untouched; write()
    // then refuses the value.
    default: return -1;
    }
}

// Builds a statement object only to reuse its log formatting. A parameter without a matching kind
// is logged as text.
void log(const QString& sql, const QVariantList& params, const QList<sql::ValueKind>& kinds)
{
    sql::Statement s;
    s.sql = sql;
    for (int i = 0; i < params.size(); ++i)
        s.params << sql::Value{params[i], kinds.value(i, sql::ValueKind::Text), false};
    ProgramLog::add(s.logText());
}

} // namespace

// ---------------------------------------------------------------------------------------------

FontText FontText::parse(const QString& text)
{
    // An empty text is replaced before parsing, so parse of an empty string equals parse of
    // DefaultText.
    const QString t = text.isEmpty() ? QString::fromLatin1(DefaultText) : text;
    FontText f;
    const qsizetype first = t.indexOf(QLatin1Char(';'));
    // Without any ';' the whole text becomes the name, with size 0 and no styles; "Courier" gives
    // name Courier and size 0.
    if (first < 0) {
        f.name = t;
        return f;
    }
    f.name = t.left(first);
    const qsizetype second = t.indexOf(QLatin1Char(';'), first + 1);
    if (second < 0)
        return f; // without the second separator the size reads as 0
    // The size lies between the two separators. Text that is not a number, or a negative number,
    // becomes 0; "X; 12 ;bi" gives 12 after trimming.
    f.size = qMax(0, t.mid(first + 1, second - first - 1).trimmed().toInt());
    // Style letters after the second ';' are matched in any case, order or repetition, so
    // "X;10;UB" sets bold and underline.
    const QString styles = t.mid(second + 1).toLower();
    f.bold = styles.contains(QLatin1Char('b'));
    f.italic = styles.contains(QLatin1Char('i'));
    f.underline = styles.contains(QLatin1Char('u'));
    f.strikeOut = styles.contains(QLatin1Char('s'));
    return f;
}

FontText FontText::fromFont(const QFont& font)
{
    FontText f;
    f.name = font.family();
    // The point size is taken so that toFont, which sets the point size, gives back the same size.
    f.size = font.pointSize() > 0 ? font.pointSize() : qRound(font.pointSizeF());
    f.bold = font.bold();
    f.italic = font.italic();
    f.underline = font.underline();
    f.strikeOut = font.strikeOut();
    return f;
}

QString FontText::toText() const
{
    QString styles;
    if (bold)
        styles += QLatin1Char('b');
    if (italic)
        styles += QLatin1Char('i');
    if (underline)
        styles += QLatin1Char('u');
    if (strikeOut)
        styles += QLatin1Char('s');
    // Letters are appended in the fixed order b, i, u, s. A font without styles therefore ends in
    // a bare ';', as in "name;10;".
    return name + QLatin1Char(';') + QString::number(size) + QLatin1Char(';') + styles;
}

QFont FontText::toFont() const
{
    QFont font;
    font.setFamily(name);
    // A size of 0 or below leaves QFont's default size, which matches a text whose size could not
    // be read.
    if (size > 0)
        font.setPointSize(size);
    font.setBold(bold);
    font.setItalic(italic);
    font.setUnderline(underline);
    font.setStrikeOut(strikeOut);
    return font;
}

// ---------------------------------------------------------------------------------------------

struct SharedValues::Row {
    // Owner Id of the row (-2, -1 or a user Id), compared by read() and exists().
    int owner = 0;
    // Already converted from the column that the row's type names; invalid for an unknown type.
    QVariant value;
};

SharedValues::SharedValues(fb::Attachment& database, fb::Transaction& transaction, int currentUser)
    : m_db(database)
    , m_tr(transaction)
    , m_user(currentUser)
{
}

// Members are initialised in declaration order, so m_ownTr exists before m_tr binds to it.
// Reordering these fields in the class would bind m_tr to an empty pointer.
SharedValues::SharedValues(fb::Attachment& database, int currentUser)
    : m_db(database)
    , m_ownTr(std::make_unique<fb::Transaction>(database))
    , m_tr(*m_ownTr)
    , m_user(currentUser)
{
}

SharedValues::~SharedValues() = default;

// Maps a scope to the stored owner Id. Nobody has no owner of its own and falls back to -1, but
// write() and exists() deal with Nobody before calling this.
int SharedValues::ownerOf(SharedScope scope, int currentUser)
{
    switch (scope) {
    case SharedScope::CurrentUser: return currentUser;
    case SharedScope::Default: return OwnerDefault;
    case SharedScope::AllUsers: return OwnerAllUsers;
    case SharedScope::Nobody: break;
    }
    return OwnerDefault;
}

QList<SharedValues::Row> SharedValues::rows(const QString& key)
{
    // Every column is selected because the column holding the value is known only per row, from
    // IndTypKlucza.
    const QString text = QStringLiteral("SELECT * FROM Wartosci WHERE Klucz = ?");
    log(text, {key}, {sql::ValueKind::Text});
    // The transaction is started on demand, so a read also works before any write.
    m_tr.ensureStarted();
    fb::Statement st(m_db, m_tr, text);
    st.setParam(0, key);
    st.open();
    QList<Row> out;
    while (st.fetch()) {
        Row r;
        r.owner = st.value(QStringLiteral("IndUzytkownik")).toInt();
        const int type = st.value(QStringLiteral("IndTypKlucza")).toInt();
        // A type code outside 0-4 leaves the value invalid but still keeps the row, so in read()
        // it can hide rows of lower-priority owners.
        if (type >= 0 && type <= 4) {
            QVariant v = st.value(QString::fromLatin1(valueColumns[type]));
            switch (type) {
            // An invalid column value becomes the empty value of its type. Codes 2 and 3 both come
            // back as double, so money is read as a plain double.
            case 0: r.value = v.isValid() ? v.toString() : QString(); break;
            case 1: r.value = v.isValid() ? v.toInt() : 0; break;
            case 2:
            case 3: r.value = v.isValid() ? v.toDouble() : 0.0; break;
            case 4: r.value = v.isValid() ? v.toDateTime() : QDateTime(); break;
            }
        }
        out << r;
    }
    return out;
}

QVariant SharedValues::read(const QString& key, const QVariant& defaultValue)
{
    const QList<Row> found = rows(key);
    // Owners are tried in the order -2, then the current user, then -1. With rows for owners -1
    // and 5 and m_user 5, the owner-5 value is returned.
    for (int owner : {int(OwnerAllUsers), m_user, int(OwnerDefault)}) {
        for (const Row& r : found)
            if (r.owner == owner)
                return r.value;
    }
    return defaultValue;
}

bool SharedValues::exists(const QString& key, SharedScope scope)
{
    const QList<Row> found = rows(key);
    if (scope == SharedScope::Nobody)
        return !found.isEmpty();
    const int owner = ownerOf(scope, m_user);
    return std::any_of(found.begin(), found.end(), [&](const Row& r) { return r.owner == owner; });
}

bool SharedValues::write(const QString& key, SharedScope scope, const QVariant& value)
{
    // For Nobody or an unsupported value nothing is started or written, and false is returned.
    if (scope == SharedScope::Nobody)
        return false;
    QVariant bound;
    const int type = typeOf(value, &bound);
    if (type < 0)
        return false;
    const int owner = ownerOf(scope, m_user);
    // The column name is put into the SQL text, but it is always taken from the fixed valueColumns
    // table; key and value travel as parameters.
    const QString column = QString::fromLatin1(valueColumns[type]);
    const sql::ValueKind kind = valueKinds[type];

    m_tr.ensureStarted();
    try {
        const QString update =
            QStringLiteral("UPDATE Wartosci SET IndTypKlucza = ?, %1 = ? WHERE Klucz = ? AND IndUzytkownik = ?")
                .arg(column);
        // Updating IndTypKlucza together with the value column lets a key change type, say from
        // integer to text. The old column is left as it is but is no longer read.
        const QVariantList updateParams{type, bound, key, owner};
        log(update, updateParams, {sql::ValueKind::Integer, kind, sql::ValueKind::Text, sql::ValueKind::Integer});
        fb::Statement st(m_db, m_tr, update);
        st.setParams(updateParams);
        // execute() gives the affected row count. Zero means there is no row for this key and
        // owner, so one is inserted with a new Id from generator GEN_WARTOSCI.
        if (st.execute() == 0) {
            const qint64 id = fb::nextValue(m_db, m_tr, QStringLiteral("GEN_WARTOSCI"));
            const QString insert =
                QStringLiteral(
                    "INSERT INTO Wartosci (Id, Klucz, IndUzytkownik, IndTypKlucza, %1) VALUES (?, ?, ?, ?, ?)")
                    .arg(column);
            const QVariantList insertParams{id, key, owner, type, bound};
            log(insert, insertParams,
                {sql::ValueKind::Integer, sql::ValueKind::Text, sql::ValueKind::Integer, sql::ValueKind::Integer,
                 kind});
            fb::Statement ins(m_db, m_tr, insert);
            ins.setParams(insertParams);
            ins.execute();
        }
        // Committing retaining makes the write visible to other connections at once and keeps m_tr
        // usable for later calls.
        m_tr.commitRetaining();
    } catch (...) {
        ProgramLog::add(QStringLiteral("ROLLBACK: zapis wartości %1 nie powiódł się").arg(key));
        // A failing rollback is swallowed so that the original exception, not the rollback's, is
        // rethrown.
        try {
            m_tr.rollbackRetaining();
        } catch (...) {
        }
        throw;
    }
    return true;
}

bool SharedValues::writeWhereShared(const QString& key, const QVariant& value)
{
    // Keeps a shared setting shared: if an all-users row exists it is overwritten, otherwise the
    // value becomes the current user's own.
    const SharedScope scope = exists(key, SharedScope::AllUsers) ? SharedScope::AllUsers : SharedScope::CurrentUser;
    return write(key, scope, value);
}

FontText SharedValues::readFontText(const QString& key)
{
    // An empty stored text is also turned into the default inside parse.
    return FontText::parse(read(key, QString::fromLatin1(FontText::DefaultText)).toString());
}

void SharedValues::writeFont(const QString& key, const QFont& font)
{
    writeFontText(key, FontText::fromFont(font));
}

void SharedValues::writeFontText(const QString& key, const FontText& font)
{
    write(key, SharedScope::AllUsers, font.toText());
}

} // namespace valdrin::data
