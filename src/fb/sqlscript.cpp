/*
 * Splits SQL script text into statements, writes a table's rows out as such a script, and runs
 * scripts against an attachment. Reader takes text in pieces and tracks quotes and comments, so
 * only a semicolon in code ends a statement. Lines "# BEGIN name" and "# END" group the statements
 * between them into a numbered block. writeTable emits exactly that form: DELETE FROM, BEGIN, one
 * INSERT per row, an optional SET GENERATOR and END. ScriptRunner::run runs each unblocked
 * statement in a transaction of its own and each block in one shared transaction, all or nothing,
 * with the block's INSERTs prepared once per form.
 */
#include "fb/sqlscript.h"

#include "fb/attachment.h"
#include "fb/error.h"
#include "fb/statement.h"
#include "fb/transaction.h"
#include "platform/codec1250.h"

#include <QDateTime>
#include <QIODevice>
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>
#include <map>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>

namespace valdrin::fb {

namespace SqlScript {

namespace {

// Skips blanks and comments at the start of a statement.
qsizetype codeStart(const QString& s)
{
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n) {
        if (s.at(i).isSpace()) {
            ++i;
        } else if (s.at(i) == QLatin1Char('-') && i + 1 < n && s.at(i + 1) == QLatin1Char('-')) {
            while (i < n && s.at(i) != QLatin1Char('\n') && s.at(i) != QLatin1Char('\r'))
                ++i;
        } else if (s.at(i) == QLatin1Char('/') && i + 1 < n && s.at(i + 1) == QLatin1Char('*')) {
            const qsizetype end = s.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else {
            break;
        }
    }
    return i;
}

// Wraps the text in apostrophes and doubles each apostrophe inside, so O'Hara becomes 'O''Hara'.
QString quoted(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('\'');
    for (const QChar c : text) {
        out += c;
        if (c == QLatin1Char('\''))
            out += c;
    }
    out += QLatin1Char('\'');
    return out;
}

// Falls back to the alias when the column has no name. A name of only upper-case letters, digits,
// _ and $ that starts with a letter stays bare. Anything else is double-quoted with inner quotes
// doubled, so Total becomes "Total" and keeps its case.
QString columnName(const ColumnInfo& column)
{
    const QString name = column.name.isEmpty() ? column.alias : column.name;
    static const QRegularExpression plain(QStringLiteral("^[A-Z][A-Z0-9_$]*$"));
    if (plain.match(name).hasMatch())
        return name;
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// Milliseconds appear only when nonzero: 12:30:00.000 gives "12:30:00", while 12:30:00.250 gives
// "12:30:00.250".
QString timeText(const QTime& t)
{
    return t.toString(t.msec() ? QStringLiteral("hh:mm:ss.zzz") : QStringLiteral("hh:mm:ss"));
}

} // namespace

namespace {

// Gathers lines into statements as text arrives; a line may span pieces, as may a quoted value.
class Reader {
public:
    // Appends the piece to the held-back text and scans it. With last set, everything left becomes
    // statements and the reader is reset for a new text.
    void feed(QStringView piece, bool last);
    // Hands over the gathered statements by move; call it after the piece marked last.
    QList<ScriptStatement> take() { return std::move(m_out); }

private:
    // Quote and Identifier keep line breaks and semicolons inside ' and " from ending anything.
    // HashComment covers a line whose first non-blank character is # while no statement is under
    // way.
    enum State { Plain, Quote, Identifier, LineComment, BlockComment, HashComment };

    // Each statement is stored trimmed, with the block it was read in. Empty text never becomes a
    // statement.
    void push()
    {
        const QString t = m_current.trimmed();
        m_current.clear();
        if (!t.isEmpty())
            m_out.append({t, m_block, m_blockNumber});
    }
    void endLine(const QString& line, bool codeEnds);

    QList<ScriptStatement> m_out;
    QString m_current; // the statement gathered so far
    // Name taken from the last "# BEGIN" line; cleared by "# END".
    QString m_block;
    // 0 outside any block; the runner treats consecutive statements with the same nonzero number
    // as one block.
    int m_blockNumber = 0;
    // Counts blocks seen, so two blocks for the same table still get different numbers.
    int m_blocks = 0;
    State m_state = Plain;
    QString m_text;       // the unfinished line and what follows it
    qsizetype m_next = 0; // the first character of m_text not looked at yet
    bool m_blank = true;  // nothing but blanks on the line so far
};

// A whole line (line breaks inside quotes and comments included).
void Reader::endLine(const QString& line, bool codeEnds)
{
    // BEGIN takes the first non-blank word after it as the block name; END must be a whole word.
    static const QRegularExpression beginRe(QStringLiteral("^#\\s*BEGIN\\s+(\\S+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression endRe(QStringLiteral("^#\\s*END\\b"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression deleteRe(QStringLiteral("^DELETE\\s+FROM\\s+(\\S+)$"),
                                             QRegularExpression::CaseInsensitiveOption);
    // A blank line adds a line break only inside a statement, so blank lines between statements
    // leave no trace.
    if (line.trimmed().isEmpty()) {
        if (!m_current.isEmpty())
            m_current += QLatin1Char('\n');
        return;
    }
    if (m_current.isEmpty()) {
        m_current = line;
    } else {
        m_current += QLatin1Char('\n');
        m_current += line;
    }
    // codeEnds is false when the line ended inside a comment. Then "x -- end;" does not close the
    // statement, since its ";" is comment text.
    if (codeEnds && line.trimmed().endsWith(QLatin1Char(';'))) {
        push();
        return;
    }
    // Only text beginning with # reaches the marker checks. Such lines are dropped below and never
    // become statements.
    const QString gathered = m_current.trimmed();
    if (!gathered.startsWith(QLatin1Char('#')))
        return;
    // A comment line; the block markers among them group a table's statements.
    if (const auto m = beginRe.match(gathered); m.hasMatch()) {
        m_block = m.captured(1);
        m_blockNumber = ++m_blocks;
        // A DELETE FROM the same table just before BEGIN, if not already in a block, joins the
        // block. So "DELETE FROM T;\n# BEGIN T" clears and refills T in one transaction, and a
        // failure rolls back both.
        if (!m_out.isEmpty() && m_out.last().blockNumber == 0) {
            const auto d = deleteRe.match(executable(m_out.last().text));
            if (d.hasMatch() && d.captured(1).compare(m_block, Qt::CaseInsensitive) == 0) {
                m_out.last().block = m_block;
                m_out.last().blockNumber = m_blockNumber;
            }
        }
    } else if (endRe.match(gathered).hasMatch()) {
        // Statements after END run one by one again.
        m_block.clear();
        m_blockNumber = 0;
    }
    // The comment line is discarded whether or not it was a marker.
    m_current.clear();
}

void Reader::feed(QStringView piece, bool last)
{
    // m_text starts with the line left unfinished by the previous piece, already scanned up to
    // m_next.
    m_text += piece;
    const QString& text = m_text;
    const qsizetype n = text.size();
    // The last character waits for the next piece: it may begin "\r\n", "--", "/*" or "*/".
    const qsizetype end = last ? n : n - 1;
    qsizetype lineStart = 0;
    // Ends the line at i, swallows the "\n" of a "\r\n" pair so it does not make an empty second
    // line, and resets the state. Quote and BlockComment never call it, so their line breaks stay
    // inside the line.
    auto lineBreakAt = [&](qsizetype& i, bool codeEnds) {
        endLine(text.mid(lineStart, i - lineStart), codeEnds);
        if (text.at(i) == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        lineStart = i + 1;
        m_blank = true;
        m_state = Plain;
    };
    // The state carries over between pieces, so a quote opened in one piece still counts as open
    // in the next.
    qsizetype i = m_next;
    for (; i < end; ++i) {
        const QChar c = text.at(i);
        const bool lineBreak = c == QLatin1Char('\n') || c == QLatin1Char('\r');
        switch (m_state) {
        case Plain:
            if (lineBreak) {
                lineBreakAt(i, true);
                continue;
            }
            if (c == QLatin1Char('\''))
                m_state = Quote;
            else if (c == QLatin1Char('"'))
                m_state = Identifier;
            else if (c == QLatin1Char('-') && i + 1 < n && text.at(i + 1) == QLatin1Char('-'))
                m_state = LineComment;
            else if (c == QLatin1Char('/') && i + 1 < n && text.at(i + 1) == QLatin1Char('*')) {
                m_state = BlockComment;
                ++i;
            } else if (c == QLatin1Char('#') && m_blank && m_current.trimmed().isEmpty())
                m_state = HashComment; // nothing on this line is code, apostrophes included
            if (!c.isSpace())
                m_blank = false;
            break;
        case Quote:
        case Identifier:
            m_blank = false;
            if (c == (m_state == Quote ? QLatin1Char('\'') : QLatin1Char('"')))
                m_state = Plain; // a doubled quote re-enters at the next character
            break;
        case LineComment:
        case HashComment:
            if (lineBreak)
                lineBreakAt(i, false); // a ";" in a comment closes nothing
            break;
        case BlockComment:
            // Skips the "/" along with the "*" so the scan resumes after the closing pair.
            if (c == QLatin1Char('*') && i + 1 < n && text.at(i + 1) == QLatin1Char('/')) {
                ++i;
                m_state = Plain;
            }
            break;
        }
    }
    if (last) {
        // The final line counts as ending in code only if no quote or comment is still open.
        if (lineStart < n)
            endLine(text.mid(lineStart), m_state == Plain);
        // A last statement without ";" is still kept, so "SELECT 1" alone yields one statement.
        if (!m_current.trimmed().startsWith(QLatin1Char('#')))
            push();
        m_text.clear();
        m_next = 0;
        return;
    }
    // Keep the unfinished line for the next piece.
    m_next = i - lineStart;
    m_text.remove(0, lineStart);
}

} // namespace

// The whole text is one last piece.
QList<ScriptStatement> read(const QString& text)
{
    Reader reader;
    reader.feed(text, true);
    return reader.take();
}

QList<ScriptStatement> readFile(QIODevice& in, qint64 piece)
{
    // Remembered so the device can be rewound if the bytes turn out not to be UTF-8.
    const qint64 start = in.pos();
    {
        Reader reader;
        // A stateful decoder, so a multi-byte character split between two pieces decodes once both
        // are in.
        QStringDecoder utf8(QStringDecoder::Utf8);
        for (;;) {
            const QByteArray bytes = in.read(piece);
            // A short read marks the end, and so does atEnd when the size is an exact multiple of
            // piece.
            const bool last = bytes.size() < piece || in.atEnd();
            const QString text = utf8.decode(bytes);
            // At the first invalid byte, the statements gathered so far are dropped with this
            // reader and the whole file is read again.
            if (utf8.hasError())
                break;
            reader.feed(text, last);
            if (last)
                return reader.take();
        }
    }
    // Not UTF-8: a file of a Windows desktop, in its code page.
    if (!in.seek(start))
        throw std::runtime_error(in.errorString().toStdString());
    // The second pass converts each piece with fromWin1250 and never fails on content.
    Reader reader;
    for (;;) {
        const QByteArray bytes = in.read(piece);
        const bool last = bytes.size() < piece || in.atEnd();
        reader.feed(fromWin1250(bytes), last);
        if (last)
            return reader.take();
    }
}

QString decode(const QByteArray& bytes)
{
    QByteArray data = bytes;
    // A UTF-8 byte order mark is removed before decoding, including when the fallback is used.
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    // Stateless because the whole text is converted in one call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(data);
    if (!utf8.hasError())
        return text;
    return fromWin1250(data);
}

QString executable(const QString& statement)
{
    // Strips every trailing semicolon and the blanks between them: "SELECT 1 ; ;" becomes "SELECT
    // 1".
    QString t = statement.trimmed();
    while (t.endsWith(QLatin1Char(';'))) {
        t.chop(1);
        t = t.trimmed();
    }
    return t;
}

bool isSelect(const QString& statement)
{
    // Leading comments are skipped first. \b keeps "SELECTED" from matching, and WITH covers
    // queries that begin with a common table expression.
    static const QRegularExpression re(QStringLiteral("^(SELECT|WITH)\\b"), QRegularExpression::CaseInsensitiveOption);
    const QString code = statement.mid(codeStart(statement));
    return re.match(code).hasMatch();
}

QString exportedTable(const QString& statement)
{
    const QString t = executable(statement);
    // Only the exact form "SELECT * FROM name" in any letter case counts. A WHERE clause or a
    // column list yields an empty result.
    if (!t.toUpper().startsWith(QLatin1String("SELECT * FROM ")))
        return {};
    // 14 is the length of "SELECT * FROM ".
    const QString table = t.mid(14).trimmed();
    // The whole rest is the name: a longer text is not cut down to some other table's name.
    if (table.size() > 50 || !isValidIdentifier(table))
        return {};
    return table;
}

QString literal(const QVariant& value, const ColumnInfo& column)
{
    // An invalid and a null variant both give the bare keyword NULL.
    if (!value.isValid() || value.isNull())
        return QStringLiteral("NULL");
    // Bytes become x'..' hex whatever the column type; splitInsert reads this form back as bytes.
    if (value.typeId() == QMetaType::QByteArray)
        return QStringLiteral("x'") + QString::fromLatin1(value.toByteArray().toHex()) + QLatin1Char('\'');
    switch (column.type) {
    case ColumnType::SmallInt:
    case ColumnType::Integer:
    // Numbers are written as quoted text for the server to convert, so 42 becomes '42'.
    case ColumnType::BigInt: return quoted(QString::number(value.toLongLong()));
    case ColumnType::Numeric:
        // Fixed notation with as many decimals as the negative scale: scale -2 and 3.5 give
        // '3.50'.
        if (value.typeId() == QMetaType::Double)
            return quoted(QString::number(value.toDouble(), 'f', -column.scale));
        return quoted(value.toString());
    case ColumnType::Float:
    // The shortest text that reads back as the same double.
    case ColumnType::Double: return quoted(QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest));
    case ColumnType::Date: return quoted(value.toDate().toString(QStringLiteral("yyyy-MM-dd")));
    case ColumnType::Time: return quoted(timeText(value.toTime()));
    case ColumnType::Timestamp: {
        const QDateTime dt = value.toDateTime();
        return quoted(dt.date().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + timeText(dt.time()));
    }
    case ColumnType::Boolean: return quoted(value.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
    default: break;
    }
    return quoted(value.toString());
}

QString preview(const QString& statement)
{
    QString t = statement;
    t.replace(QLatin1String("\r\n"), QLatin1String(" "));
    t.replace(QLatin1Char('\r'), QLatin1Char(' '));
    t.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return t.size() > 100 ? t.left(100) + QStringLiteral("...") : t;
}

qint64 writeTable(Attachment& db, const QString& table, QIODevice& out, const std::function<bool(qint64)>& progress)
{
    // The name is pasted into SQL below, so it is checked first.
    if (!isValidIdentifier(table))
        throw Error(QStringLiteral("Nieprawidłowa nazwa tabeli: %1").arg(table));
    TransactionOptions options;
    options.readOnly = true;
    Transaction tr(db, options);
    tr.start();
    // The script sets the generator GEN_<TABLE> only if it exists here; the lookup is upper-case
    // and bound as a parameter.
    const bool generator =
        scalar(db, tr, QStringLiteral("SELECT COUNT(*) FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = ?"),
               {QString(QStringLiteral("GEN_") + table).toUpper()})
            .toInt() > 0;
    Statement st(db, tr, QStringLiteral("SELECT * FROM ") + table);
    st.open();
    QStringList names;
    // A column named ID in any case drives the generator value; -1 means no such column.
    int idColumn = -1;
    for (int c = 0; c < st.columnCount(); ++c) {
        names << columnName(st.column(c));
        if (st.column(c).name.compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0)
            idColumn = c;
    }
    // The column list is built once and reused for each row.
    const QString head = QStringLiteral("INSERT INTO %1 (%2) VALUES (").arg(table, names.join(QStringLiteral(", ")));

    QByteArray buffer;
    // Writes once 65536 (1 << 16) bytes have gathered, or with all set whenever anything is
    // pending. A short write throws.
    auto flush = [&](bool all) {
        if (buffer.size() < (all ? 1 : 1 << 16))
            return;
        if (out.write(buffer) != buffer.size())
            throw std::runtime_error(out.errorString().toStdString());
        buffer.clear();
    };
    // Matches the form Reader turns into one block: the DELETE precedes BEGIN and joins the block.
    buffer += QStringLiteral("DELETE FROM %1;\n# BEGIN %1\n").arg(table).toUtf8();
    qint64 rows = 0;
    qint64 highest = 0;
    QString line;
    while (st.fetch()) {
        line = head;
        for (int c = 0; c < st.columnCount(); ++c) {
            if (c)
                line += QStringLiteral(", ");
            line += literal(st.value(c), st.column(c));
        }
        line += QStringLiteral(");\n");
        buffer += line.toUtf8();
        // Only positive IDs raise highest, so a table with only zero or negative IDs gets no SET
        // GENERATOR.
        if (idColumn >= 0 && !st.isNull(idColumn))
            highest = std::max(highest, st.value(idColumn).toLongLong());
        ++rows;
        flush(false);
        // Asked every 1000 rows; false aborts with an exception before END is written.
        if (progress && rows % 1000 == 0 && !progress(rows))
            throw std::runtime_error("Przerwano eksport.");
    }
    // A generator the database does not have would make the whole block fail on reading back.
    if (highest > 0 && generator)
        buffer += QStringLiteral("SET GENERATOR GEN_%1 TO %2;\n").arg(table).arg(highest).toUtf8();
    buffer += QStringLiteral("# END %1\n").arg(table).toUtf8();
    flush(true);
    tr.commit();
    return rows;
}

void writePrivateFile(const QString& path, const QByteArray& bytes)
{
    // QSaveFile writes a temporary file and replaces the target only on commit. An exception
    // before commit leaves the target as it was.
    QSaveFile file(path);
    // Owner-only read and write is set on the open handle before any data goes in.
    if (!file.open(QIODevice::WriteOnly) || ::fchmod(file.handle(), S_IRUSR | S_IWUSR) != 0)
        throw std::runtime_error(file.errorString().toStdString());
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error(file.errorString().toStdString());
}

qint64 writeTableFile(Attachment& db, const QString& table, const QString& path,
                      const std::function<bool(qint64)>& progress)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || ::fchmod(file.handle(), S_IRUSR | S_IWUSR) != 0)
        throw std::runtime_error(file.errorString().toStdString());
    // An exception from writeTable skips the commit, so a cancelled export leaves no partial file.
    const qint64 rows = writeTable(db, table, file, progress);
    if (!file.commit())
        throw std::runtime_error(file.errorString().toStdString());
    return rows;
}

} // namespace SqlScript

// ---- runner ------------------------------------------------------------------------------------

namespace {

qint64 countRows(Statement& st)
{
    qint64 rows = 0;
    while (st.fetch())
        ++rows;
    return rows;
}

// A SELECT in a read-only transaction of its own: a procedure it calls cannot write.
qint64 runReadOnly(Attachment& db, const QString& sql, const std::function<qint64(Statement&)>& readRows)
{
    TransactionOptions options;
    options.readOnly = true;
    Transaction tr(db, options);
    tr.start();
    Statement st(db, tr, sql);
    st.open();
    // readRows, when set, consumes the rows and returns their count; otherwise rows are only
    // counted.
    const qint64 rows = readRows ? readRows(st) : countRows(st);
    st.close();
    tr.commit();
    return rows;
}

// "INSERT INTO t (columns) VALUES (literals)" as the same statement with parameter markers and
// the literals as values (text, NULL, x'..' bytes; numbers as their text, which the server
// converts as it converts the literal). False for anything else, which then runs as written.
bool splitInsert(const QString& sql, QString* marked, QVariantList* values)
{
    // The table name may not contain blanks or "(". The column list may not contain parentheses or
    // quotes, so quoted names containing them fall back to plain execution.
    static const QRegularExpression head(
        QStringLiteral("^INSERT\\s+INTO\\s+[^\\s(]+\\s*\\([^()'\"]*\\)\\s*VALUES\\s*\\("),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = head.match(sql);
    if (!m.hasMatch())
        return false;
    const qsizetype n = sql.size();
    qsizetype i = m.capturedEnd();
    auto skipBlanks = [&] {
        while (i < n && sql.at(i).isSpace())
            ++i;
    };
    values->clear();
    for (;;) {
        skipBlanks();
        if (i >= n)
            return false;
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'')) {
            QString v(QLatin1String("")); // '' is an empty text, never NULL
            // Text is gathered between doubled apostrophes: 'It''s' yields It's.
            qsizetype from = ++i;
            for (;;) {
                const qsizetype q = sql.indexOf(QLatin1Char('\''), i);
                if (q < 0)
                    return false;
                v += QStringView(sql).mid(from, q - from);
                if (q + 1 < n && sql.at(q + 1) == QLatin1Char('\'')) {
                    v += QLatin1Char('\'');
                    i = from = q + 2;
                    continue;
                }
                i = q + 1;
                break;
            }
            *values << v;
        } else if ((c == QLatin1Char('x') || c == QLatin1Char('X')) && i + 1 < n &&
                   sql.at(i + 1) == QLatin1Char('\'')) {
            // The hex must have an even number of digits; 'x' followed by anything else is not a
            // literal.
            const qsizetype q = sql.indexOf(QLatin1Char('\''), i + 2);
            if (q < 0)
                return false;
            const QString hex = sql.mid(i + 2, q - i - 2);
            static const QRegularExpression hexRe(QStringLiteral("^([0-9A-Fa-f]{2})*$"));
            if (!hexRe.match(hex).hasMatch())
                return false;
            *values << QByteArray::fromHex(hex.toLatin1());
            i = q + 1;
        } else if (QStringView(sql).mid(i, 4).compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0 &&
                   (i + 4 >= n || !(sql.at(i + 4).isLetterOrNumber() || sql.at(i + 4) == QLatin1Char('_')))) {
            *values << QVariant();
            // NULL counts only as a whole word, so NULLX falls through to the other checks and is
            // rejected.
            i += 4;
        } else if (c.isDigit() || c == QLatin1Char('-') || c == QLatin1Char('.')) {
            // A number is kept as its raw text, for example -1.5E+3, and the server converts it.
            const qsizetype from = i;
            while (i < n &&
                   (sql.at(i).isDigit() || sql.at(i) == QLatin1Char('.') || sql.at(i) == QLatin1Char('-') ||
                    sql.at(i) == QLatin1Char('e') || sql.at(i) == QLatin1Char('E') || sql.at(i) == QLatin1Char('+')))
                ++i;
            *values << sql.mid(from, i - from);
        } else {
            // Any other value, such as a function call or an expression, leaves the statement to
            // run as written.
            return false;
        }
        skipBlanks();
        if (i >= n)
            return false;
        if (sql.at(i) == QLatin1Char(',')) {
            ++i;
            continue;
        }
        if (sql.at(i) != QLatin1Char(')'))
            return false;
        ++i;
        break;
    }
    skipBlanks();
    // Anything after the closing parenthesis, a RETURNING clause for instance, also means running
    // as written.
    if (i != n)
        return false;
    // The head is kept character for character, so rows written alike share one prepared form. For
    // example, "INSERT INTO T (A, B) VALUES ('x', NULL)" gives "INSERT INTO T (A, B) VALUES (?,
    // ?)".
    QString text = sql.left(m.capturedEnd());
    for (qsizetype k = 0; k < values->size(); ++k)
        text += k ? QStringLiteral(", ?") : QStringLiteral("?");
    *marked = text + QLatin1Char(')');
    return true;
}

// Runs one statement of a block. The rows of a table script differ only in their values: each
// form is prepared once and run with the values bound.
class BlockExecutor {
public:
    BlockExecutor(Attachment& db, Transaction& tr)
        : m_db(db)
        , m_tr(tr)
    {
    }
    // Prepared statements belong to m_tr, so the executor must be destroyed before that
    // transaction ends; run declares it after the transaction for this reason.
    void execute(const QString& sql)
    {
        QString marked;
        QVariantList values;
        if (splitInsert(sql, &marked, &values)) {
            // The first row of each form prepares it; later rows only bind new values.
            auto it = m_prepared.find(marked);
            if (it == m_prepared.end())
                it = m_prepared.emplace(marked, std::make_unique<Statement>(m_db, m_tr, marked)).first;
            Statement& st = *it->second;
            // The form stays cached even when one row's values cannot be bound; that row alone
            // runs as text.
            if (bindsLikeLiterals(st, values)) {
                st.setParams(values);
                st.execute();
                return;
            }
        }
        executeImmediate(m_db, m_tr, sql);
    }

private:
    // Text for a binary target is converted by the server from the statement's character set:
    // only the literal does that the same way.
    static bool bindsLikeLiterals(const Statement& st, const QVariantList& values)
    {
        // Only text values matter; bytes, NULL and other values bind as they are.
        for (int k = 0; k < values.size(); ++k) {
            if (values.at(k).typeId() != QMetaType::QString)
                continue;
            const ColumnInfo& p = st.paramInfo(k);
            if (p.type == ColumnType::Blob ||
                ((p.type == ColumnType::Char || p.type == ColumnType::VarChar) && p.charsetId == 1 /* OCTETS */))
                return false;
        }
        return true;
    }

    Attachment& m_db;
    Transaction& m_tr;
    // Keyed by the marked statement text, one entry per distinct INSERT form.
    std::map<QString, std::unique_ptr<Statement>> m_prepared;
};

void fail(ScriptEvent& ev, const std::exception& e)
{
    ev.kind = ScriptEvent::Failed;
    // Firebird errors keep their codes; serverError is set only when the error carries GDS codes.
    // Other exceptions give only their message.
    if (const auto* fe = dynamic_cast<const Error*>(&e)) {
        ev.serverError = !fe->gdsCodes().isEmpty();
        ev.gdsCode = fe->gdsCode();
        ev.sqlCode = fe->sqlCode();
        ev.message = fe->message();
    } else {
        ev.message = QString::fromUtf8(e.what());
    }
}

} // namespace

ScriptRunner::ScriptRunner(Attachment& db)
    : m_db(db)
{
}

ScriptEvent ScriptRunner::runOne(const QString& statement, int number)
{
    ScriptEvent ev;
    ev.number = number;
    ev.text = statement;
    const QString sql = SqlScript::executable(statement);
    try {
        // A statement the text check misses is prepared in a writable transaction and asked
        // whether it returns rows.
        bool query = SqlScript::isSelect(sql);
        if (!query) {
            Transaction tr(m_db);
            tr.start();
            Statement st(m_db, tr, sql);
            // Rolled back so that the read-only run below is the only one that touches the data.
            if (st.isSelect()) {
                // Returns rows after all: read below, where nothing can be written.
                query = true;
                tr.rollback();
            } else {
                st.execute();
                tr.commit();
            }
        }
        // Queries run in a read-only transaction of their own and report their row count.
        if (query)
            ev.rows = runReadOnly(m_db, sql, readRows);
    } catch (const std::exception& e) {
        fail(ev, e);
    }
    // report is called for every statement, whether it succeeded or failed.
    if (report)
        report(ev);
    return ev;
}

int ScriptRunner::run(const QList<ScriptStatement>& script)
{
    // Returns the number of failed unblocked statements plus failed blocks. A cancelled block is
    // not counted.
    m_cancelled = false;
    int errors = 0;
    const int total = static_cast<int>(script.size());
    int i = 0;
    while (i < total) {
        // Asked before each unblocked statement and before each block, with the 0-based index;
        // false stops the run.
        if (progress && !progress(i, total)) {
            m_cancelled = true;
            break;
        }
        const ScriptStatement& first = script.at(i);
        // Unblocked statements each commit on their own through runOne.
        if (first.blockNumber == 0) {
            if (runOne(first.text, i + 1).kind == ScriptEvent::Failed)
                ++errors;
            ++i;
            continue;
        }
        int end = i;
        // The block is the run of consecutive statements sharing first's block number.
        while (end < total && script.at(end).blockNumber == first.blockNumber)
            ++end;
        // The block: all of it or nothing.
        QList<ScriptEvent> done;
        ScriptEvent failure;
        bool failed = false;
        try {
            Transaction tr(m_db);
            tr.start();
            // Generators keep what they are set to whatever the transaction does: they are set
            // once everything else of the block has gone in.
            static const QRegularExpression generatorRe(QStringLiteral("^SET\\s+GENERATOR\\b"),
                                                        QRegularExpression::CaseInsensitiveOption);
            // SET GENERATOR statements move to the end of the block, in their original order; all
            // others keep their order.
            QList<int> order;
            QList<int> generators;
            for (int k = i; k < end; ++k)
                (generatorRe.match(SqlScript::executable(script.at(k).text)).hasMatch() ? generators : order) << k;
            order += generators;
            BlockExecutor block(m_db, tr);
            for (const int k : std::as_const(order)) {
                // The block's first statement was already announced above, so progress is asked
                // only for later ones.
                if (k > i && progress && !progress(k, total)) {
                    m_cancelled = true;
                    break;
                }
                ScriptEvent ev;
                ev.number = k + 1;
                ev.text = script.at(k).text;
                const QString sql = SqlScript::executable(ev.text);
                try {
                    // A SELECT in a block runs in its own read-only transaction and does not see
                    // the block's uncommitted changes.
                    if (SqlScript::isSelect(sql)) {
                        ev.rows = runReadOnly(m_db, sql, readRows);
                    } else {
                        block.execute(sql);
                    }
                } catch (const std::exception& e) {
                    fail(ev, e);
                    // The first failure stops the block; the events of statements that had
                    // succeeded are never reported.
                    failure = ev;
                    failed = true;
                    break;
                }
                done << ev;
            }
            // A cancelled block is left uncommitted.
            if (!failed && !m_cancelled) {
                try {
                    tr.commit();
                } catch (const std::exception& e) {
                    // A failed commit is charged to the last statement run, or to an empty event
                    // if none ran.
                    failure = done.isEmpty() ? ScriptEvent{} : done.last();
                    fail(failure, e);
                    failed = true;
                }
            }
        } catch (const std::exception& e) {
            // The transaction could not even start.
            failure.number = i + 1;
            failure.text = first.text;
            fail(failure, e);
            failed = true;
        }
        if (!failed && !m_cancelled) {
            // Restores script order, since generators ran last; events are reported only after the
            // commit succeeded.
            std::sort(done.begin(), done.end(),
                      [](const ScriptEvent& a, const ScriptEvent& b) { return a.number < b.number; });
            if (report)
                for (const ScriptEvent& ev : std::as_const(done))
                    report(ev);
        } else {
            // A cancel reports no failure but still reports the block as rolled back.
            if (failed) {
                ++errors;
                if (report)
                    report(failure);
            }
            ScriptEvent rolledBack;
            rolledBack.kind = ScriptEvent::BlockRolledBack;
            rolledBack.block = first.block;
            // 1-based and inclusive: a block at indices 3 to 7 gives first 4 and last 8.
            rolledBack.first = i + 1;
            rolledBack.last = end;
            if (report)
                report(rolledBack);
        }
        // A cancel inside a block ends the whole run after the rollback report.
        if (m_cancelled)
            break;
        i = end;
    }
    return errors;
}

} // namespace valdrin::fb
