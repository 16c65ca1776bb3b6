#pragma once
#include "fb/attachment.h"
#include "fb/error.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace valdrin::schema {

// A table of the old database that the new one does not hold, with its rows then.
struct LeftTable {
    QString name;
    qint64 rows = 0;
};

// Rebuilds a local database file as a new database built from the schema code, with every row of
// every catalogued table and every generator's value carried over, and puts it in place of the old
// file. Nothing touches the old file until the new one holds the same rows, generators and Setup
// rows: the work happens on a copy of it and in a new file beside it, in the database's own folder.
// Nobody may be attached to the database while run() works (the caller checks and lets go of its
// own connection first).
class DatabaseCopier {
public:
    // `params` name the database; `version` is the schema version the new database is built at.
    DatabaseCopier(fb::ConnectionParams params, int version);
    ~DatabaseCopier();
    DatabaseCopier(const DatabaseCopier&) = delete;
    DatabaseCopier& operator=(const DatabaseCopier&) = delete;

    // Before each table (1-based count of the total) and now and then within a long one; false
    // cancels the rebuild (nothing is changed then).
    std::function<bool(int count, int total, const QString& table)> progress;
    // Runs on the copy of the old database before its rows are read (the step that brings it to
    // `version` in place).
    std::function<void(fb::Attachment& source)> prepare;

    // A file of this computer: a server's database is never rebuilt (its file is not ours to swap).
    static bool canRebuild(const QString& database);
    // Connections to the database other than `own` (the server's own ones not counted).
    static int otherAttachments(fb::Attachment& own);

    // Builds, copies, verifies and swaps the files. On a failure (fb::Error, CannotCarry when a
    // table cannot be carried) or a cancel (Cancelled) the old file is as it was and the files made
    // on the way are gone.
    void run();
    // The caller has opened the new file: the old one goes, unless a table left behind held rows
    // (it is kept then, under oldFile()).
    void finish();
    // The new file did not open: the old one comes back under its name.
    void undo();

    const QList<LeftTable>& leftBehind() const { return m_left; }
    // Procedures, triggers and views of the old database the new one does not have (logged).
    const QStringList& objectsLeftBehind() const { return m_objectsLeft; }
    // Where the old file is kept; empty when it is gone.
    QString oldFile() const { return m_kept; }
    // The tables copied (catalogue included).
    int tablesCopied() const { return m_copied; }

    struct Cancelled {};
    // The new database cannot hold a table of the old one as it stands (a column of the
    // installation's own, a value the new column refuses, rows that did not all arrive). The old
    // file is as it was; the step can still be made in place.
    class CannotCarry : public fb::Error {
    public:
        using fb::Error::Error;
    };

private:
    struct Table {
        QString name;            // as the engine names it
        qint64 expectedRows = 0; // in the new database once copied
        bool merged = false;     // a catalogue table: the old rows join the template's
    };
    void copyAll(fb::Attachment& source, fb::Attachment& target);
    void verify(fb::Attachment& source, fb::Attachment& target);
    void logObjectsLeft(fb::Attachment& source, fb::Attachment& target);
    void removeWorkFiles();
    bool step(int count, int total, const QString& table);

    fb::ConnectionParams m_params;
    int m_version;
    QString m_live;
    QString m_work;  // the copy of the old file that is read (and brought to the version)
    QString m_fresh; // the new database
    QString m_aside; // the old file once the new one is in place
    QString m_kept;
    QList<LeftTable> m_left;
    QStringList m_objectsLeft;
    QList<Table> m_tables;
    int m_copied = 0;
};

} // namespace valdrin::schema
