#pragma once
#include <QList>
#include <QString>

#include <functional>

class QByteArray;
class QIODevice;
class QVariant;

namespace valdrin::fb {

class Attachment;
class Statement;
struct ColumnInfo;

// One statement of a statement file, as the console keeps it in its history (a closing ";"
// stays in the text). `block` names the table of the "# BEGIN"/"# END" block the statement
// belongs to; statements of one block run in one transaction.
struct ScriptStatement {
    QString text;
    QString block;
    int blockNumber = 0; // 1, 2, ... for each block of the file; 0 outside blocks
};

namespace SqlScript {

// The statements of a statement file. Lines are gathered into the current statement; a line
// ending with ";" closes it, an empty line only adds a line break, a gathered text beginning
// with "#" is a comment ("# BEGIN t" and "# END t" mark a table block; the "DELETE FROM t;"
// just before "# BEGIN t" belongs to the block). Text inside quotes or comments is kept as it
// stands: a value may hold line breaks, ";" and "#".
QList<ScriptStatement> read(const QString& text);
// The same from a file, read piece by piece (UTF-8, else Windows-1250 as decode() decides).
QList<ScriptStatement> readFile(QIODevice& in, qint64 pieceSize = 1 << 20);
// File contents as text: UTF-8 when the bytes are valid UTF-8, else Windows-1250 (files
// written on the Windows desktops of older installations).
QString decode(const QByteArray& bytes);
// The text handed to the server: trimmed, without the closing ";".
QString executable(const QString& statement);
// Returns rows: begins with SELECT or WITH.
bool isSelect(const QString& statement);
// The table of "SELECT * FROM table" (up to 50 characters after FROM, no space, a plain
// identifier), else an empty string.
QString exportedTable(const QString& statement);
// A value as the table script writes it: NULL, or quoted with apostrophes doubled (dates
// "yyyy-mm-dd", times "hh:mm:ss", numbers with "."; binary blobs as x'hex').
QString literal(const QVariant& value, const ColumnInfo& column);
// The statement's first 100 characters on one line, "..." when longer.
QString preview(const QString& statement);

// Writes the table script of every row of `table` (read in a read-only transaction) to `out`
// in UTF-8. `progress` gets the rows written so far and cancels with false (then an exception).
// Returns the rows written.
qint64 writeTable(Attachment& db, const QString& table, QIODevice& out,
                  const std::function<bool(qint64)>& progress = {});
// The same into a file readable by its owner only (0600), replaced whole or not at all.
qint64 writeTableFile(Attachment& db, const QString& table, const QString& path,
                      const std::function<bool(qint64)>& progress = {});
// Writes text into a file readable by its owner only (0600), replaced whole or not at all.
// Throws std::runtime_error with the reason on failure.
void writePrivateFile(const QString& path, const QByteArray& bytes);

} // namespace SqlScript

// What happened to one statement of a run.
struct ScriptEvent {
    enum Kind {
        Done,           // ran and is committed
        Failed,         // the server or the layer refused it
        BlockRolledBack // a block failed: statements first..last are not in the database
    };
    Kind kind = Done;
    int number = 0; // 1-based place in the script (0 for a single run)
    QString text;
    qint64 rows = -1; // rows a SELECT returned, -1 for other statements
    // Failed
    bool serverError = false; // reported by Firebird (codes below), else by the program
    qint64 gdsCode = 0;
    int sqlCode = 0;
    QString message;
    // BlockRolledBack
    QString block;
    int first = 0;
    int last = 0;
};

// Runs statements in order, each in its own transaction, a table block in one transaction
// that is rolled back whole when one of its statements fails. SELECTs run in a read-only
// transaction, so a procedure called from one cannot write. An error never stops the run.
class ScriptRunner {
public:
    explicit ScriptRunner(Attachment& db);

    // Reads a SELECT's cursor (default: fetches and counts the rows). Returns the row count.
    std::function<qint64(Statement&)> readRows;
    // Every outcome, in order of the statements.
    std::function<void(const ScriptEvent&)> report;
    // Called before each statement with the count done and the total; false stops the run
    // (an unfinished block is rolled back).
    std::function<bool(int done, int total)> progress;

    // Returns the number of failed statements.
    int run(const QList<ScriptStatement>& script);
    // One statement as a single run; the event is also returned.
    ScriptEvent runOne(const QString& statement, int number = 0);
    bool cancelled() const { return m_cancelled; }

private:
    Attachment& m_db;
    bool m_cancelled = false;
};

} // namespace valdrin::fb
