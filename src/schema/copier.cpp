/*
 * Rebuilds a local database file by carrying its data into a freshly created database of the given
 * schema version, then swapping the files. run copies the live file to a work copy, attaches it,
 * creates the new file with the same page size and builds the schema in it. copyAll moves the rows
 * table by table and sets the generators, verify compares counts, generators and Setup, and
 * logObjectsLeft logs what the new database lacks. Only after that does the new file take the old
 * one's name, with the old file kept aside. The members m_tables, m_left, m_objectsLeft and m_kept
 * carry the results from run to finish or undo, one of which is called afterwards.
 */
#include "schema/copier.h"
#include "schema/printaccess.h"

#include "schema/schema.h"
#include "schema/schemacreate.h"
#include "fb/error.h"
#include "fb/rowcopy.h"
#include "fb/services.h"
#include "fb/statement.h"
#include "fb/transaction.h"
#include "platform/programlog.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace valdrin::schema {

namespace {

// Names read from the system tables go into statements quoted, exactly as the engine stores them.
QString quoted(const QString& name)
{
    // Embedded quotes are doubled, e.g. a"b becomes "a""b"; the name keeps its stored case, so an
    // upper-case stored name stays upper-case inside the quotes.
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// fsync of a file or a folder (a folder: its entries, after a rename).
bool syncToDisk(const QString& path)
{
    // A read-only descriptor is enough to fsync here; O_CLOEXEC keeps it out of any child process.
    // Returns false when either the open or the fsync fails.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// completeBaseName drops only the last suffix: /data/baza.fdb with tag nowa gives
// /data/baza.nowa.fdb, and baza.x.fdb gives baza.x.nowa.fdb.
QString sibling(const QFileInfo& info, const QString& tag)
{
    return info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QLatin1Char('.') + tag +
           QLatin1Char('.') + info.suffix();
}

// Runs the query with its parameters and keeps the whole result in memory, one value list per row;
// meant for the small system-table queries here.
QList<QVariantList> rows(fb::Attachment& db, fb::Transaction& tr, const QString& sql, const QVariantList& params = {})
{
    QList<QVariantList> out;
    fb::Statement st(db, tr, sql);
    st.setParams(params);
    st.open();
    while (st.fetch())
        out << st.values();
    return out;
}

// Stored tables of the database (no views, no system or temporary tables), upper-cased name to name.
QHash<QString, QString> storedTables(fb::Attachment& db, fb::Transaction& tr)
{
    QHash<QString, QString> out;
    for (const QVariantList& r :
         rows(db, tr,
              QStringLiteral("SELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
                             "AND RDB$VIEW_BLR IS NULL AND COALESCE(RDB$RELATION_TYPE, 0) = 0 ORDER BY 1"))) {
        // The system tables hold names padded with spaces, hence the trim; the upper-case key lets
        // names be matched between the two databases regardless of case, while the value keeps the
        // exact spelling needed for quoting.
        const QString name = r.at(0).toString().trimmed();
        out.insert(name.toUpper(), name);
    }
    return out;
}

struct Column {
    QString name;
    bool exact = false; // scaled numbers travel as text, so that no digit is lost on the way
};

// Stored columns in position order (computed ones are the engine's to fill).
QList<Column> storedColumns(fb::Attachment& db, fb::Transaction& tr, const QString& table)
{
    QList<Column> out;
    for (const QVariantList& r :
         rows(db, tr,
              QStringLiteral("SELECT RF.RDB$FIELD_NAME, COALESCE(F.RDB$FIELD_SCALE, 0) FROM RDB$RELATION_FIELDS RF "
                             "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                             "WHERE RF.RDB$RELATION_NAME = ? AND F.RDB$COMPUTED_BLR IS NULL "
                             "ORDER BY RF.RDB$FIELD_POSITION"),
              {table}))
        out << Column{r.at(0).toString().trimmed(), r.at(1).toInt() < 0};
    return out;
}

// Same mapping as storedTables, upper-cased name to stored name, for the user's generators only.
QHash<QString, QString> generators(fb::Attachment& db, fb::Transaction& tr)
{
    QHash<QString, QString> out;
    for (const QVariantList& r : rows(db, tr,
                                      QStringLiteral("SELECT RDB$GENERATOR_NAME FROM RDB$GENERATORS "
                                                     "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1"))) {
        const QString name = r.at(0).toString().trimmed();
        out.insert(name.toUpper(), name);
    }
    return out;
}

// With step 0 GEN_ID only reads the current value; a non-zero step moves the generator by that
// amount and returns the new value.
qint64 generatorValue(fb::Attachment& db, fb::Transaction& tr, const QString& generator, qint64 step = 0)
{
    return fb::scalar(db, tr,
                      QStringLiteral("SELECT GEN_ID(%1, %2) FROM RDB$DATABASE").arg(quoted(generator)).arg(step))
        .toLongLong();
}

qint64 rowCount(fb::Attachment& db, fb::Transaction& tr, const QString& table)
{
    return fb::scalar(db, tr, QStringLiteral("SELECT COUNT(*) FROM %1").arg(quoted(table))).toLongLong();
}

// Runs in its own read-only transaction; a zero or missing answer falls back to 8192, so
// createDatabase always gets a positive page size.
int pageSize(fb::Attachment& db)
{
    fb::Transaction tr(db, fb::TransactionOptions{true});
    tr.start();
    const int size = fb::scalar(db, tr, QStringLiteral("SELECT MON$PAGE_SIZE FROM MON$DATABASE")).toInt();
    tr.commit();
    return size > 0 ? size : 8192;
}

// The columns that identify a row of a catalogue table.
QStringList catalogueKey(const QString& table)
{
    // Empty when the table is not a catalogue table in tables(); the key columns are upper-cased
    // so they can be looked up among the quoted column names at the merge step.
    for (const TableDef& t : tables())
        if (t.kind == TableKind::Catalogue && t.name.compare(table, Qt::CaseInsensitive) == 0) {
            QStringList key;
            for (const QString& c : FixedRow{t.name, {}, {}}.keyColumns())
                key << c.toUpper();
            return key;
        }
    return {};
}

} // namespace

// All paths derive from the database path: for /data/baza.fdb the work copy is
// /data/baza.kopia-robocza.fdb, the new file baza.nowa.fdb and the kept old file
// baza.przed-przebudowa.fdb.
DatabaseCopier::DatabaseCopier(fb::ConnectionParams params, int version)
    : m_params(std::move(params))
    , m_version(version)
{
    const QFileInfo info(m_params.database);
    m_live = info.absoluteFilePath();
    m_work = sibling(info, QStringLiteral("kopia-robocza"));
    m_fresh = sibling(info, QStringLiteral("nowa"));
    m_aside = sibling(info, QStringLiteral("przed-przebudowa"));
}

DatabaseCopier::~DatabaseCopier() = default;

// Only a file on this computer can be rebuilt, because run copies and renames the file itself.
bool DatabaseCopier::canRebuild(const QString& database)
{
    return fb::Attachment::isLocalDatabase(database);
}

// Counts the user attachments besides `own`; system attachments are left out by MON$SYSTEM_FLAG.
int DatabaseCopier::otherAttachments(fb::Attachment& own)
{
    fb::Transaction tr(own, fb::TransactionOptions{true});
    tr.start();
    const int others = fb::scalar(own, tr,
                                  QStringLiteral("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> "
                                                 "CURRENT_CONNECTION AND COALESCE(MON$SYSTEM_FLAG, 0) = 0"))
                           .toInt();
    tr.commit();
    return others;
}

// With no progress callback the work always goes on; a false answer from it makes the callers
// throw Cancelled.
bool DatabaseCopier::step(int count, int total, const QString& table)
{
    return !progress || progress(count, total, table);
}

// Removes only the two scratch files; the live file and the kept old file are never touched here.
void DatabaseCopier::removeWorkFiles()
{
    QFile::remove(m_work);
    QFile::remove(m_fresh);
}

void DatabaseCopier::run()
{
    if (!canRebuild(m_live))
        throw fb::Error(QStringLiteral("Baza danych nie jest plikiem tego komputera: %1").arg(m_params.database));
    // Results of an earlier run are cleared so the object can be run again.
    m_left.clear();
    m_objectsLeft.clear();
    m_tables.clear();
    m_copied = 0;
    m_kept.clear();
    // Leftovers of an earlier failed run would otherwise make the copy below fail.
    removeWorkFiles();
    ProgramLog::add(QStringLiteral("Przebudowa bazy danych %1 w pliku %2").arg(m_live, m_fresh));

    fb::ConnectionParams workParams = m_params;
    workParams.database = m_work;
    fb::ConnectionParams freshParams = m_params;
    freshParams.database = m_fresh;
    try {
        // The old file is only read as a whole, once, while nobody is attached.
        if (!QFile::copy(m_live, m_work))
            throw fb::Error(QStringLiteral("Nie można skopiować pliku %1 do %2").arg(m_live, m_work));
        // The work copy is readable and writable by the owner only.
        QFile::setPermissions(m_work, QFile::ReadOwner | QFile::WriteOwner);
        // A scratch file: what the step writes into it need not reach the disk page by page.
        fb::ServiceManager(workParams).setForcedWrites(m_work, false);
        // The prepare callback works on the scratch copy, never on the live file.
        auto source = fb::Attachment::attach(workParams);
        if (prepare)
            prepare(*source);
        // Built without forced writes, as a restore builds its file; they come back at the end.
        fb::Attachment::createDatabase(freshParams, pageSize(*source), QStringLiteral("WIN1250"))->detach();
        fb::ServiceManager(freshParams).setForcedWrites(m_fresh, false);
        auto target = fb::Attachment::attach(freshParams);
        // The schema must exist before copyAll, and verify must pass before logObjectsLeft and the
        // swap; any exception from these steps leaves the live file untouched.
        createSchemaAt(*target, m_version);
        copyAll(*source, *target);
        verify(*source, *target);
        logObjectsLeft(*source, *target);
        source->detach();
        target->detach();
        // Forced writes are restored only after both attachments are gone.
        fb::ServiceManager(freshParams).setForcedWrites(m_fresh, true);
        // Built without forced writes: every page is on the disk before the new file takes the old
        // one's name, or a power cut right after the swap leaves a database with holes.
        if (!syncToDisk(m_fresh))
            throw fb::Error(QStringLiteral("Nie można zapisać na dysku pliku %1").arg(m_fresh));
    } catch (...) {
        // On any failure, cancelling included, both scratch files are deleted and the exception
        // goes on to the caller.
        removeWorkFiles();
        throw;
    }
    QFile::remove(m_work);
    // The new file gets the live file's permissions before it takes its name.
    QFile::setPermissions(m_fresh, QFile::permissions(m_live));

    // The swap: the old file aside under its clear name (never over an older file kept so), the new
    // one under the database's name.
    const QFileInfo info(m_live);
    // An older kept file is never overwritten: if baza.przed-przebudowa.fdb exists the name
    // becomes baza.przed-przebudowa-2.fdb, then -3, and so on.
    for (int n = 2; QFileInfo::exists(m_aside); ++n)
        m_aside = sibling(info, QStringLiteral("przed-przebudowa-%1").arg(n));
    // When this rename fails the live file is still in place under its name.
    if (!QFile::rename(m_live, m_aside)) {
        removeWorkFiles();
        throw fb::Error(QStringLiteral("Nie można zmienić nazwy pliku %1").arg(m_live));
    }
    // When the second rename fails the old file is moved back, so the database name points at the
    // old data again.
    if (!QFile::rename(m_fresh, m_live)) {
        QFile::rename(m_aside, m_live);
        removeWorkFiles();
        throw fb::Error(QStringLiteral("Nie można zmienić nazwy pliku %1").arg(m_fresh));
    }
    syncToDisk(info.absolutePath()); // the renames themselves
    // m_kept is set only when both renames succeeded; finish and undo do nothing while it is
    // empty.
    m_kept = m_aside;
    ProgramLog::add(QStringLiteral("Nowa baza danych na miejscu starej; stara zachowana jako %1").arg(m_aside));
}

// The old file is deleted only when no old table left out of the new database had rows; tables
// left out with zero rows do not keep it.
void DatabaseCopier::finish()
{
    if (m_kept.isEmpty())
        return;
    bool rowsLeft = false;
    for (const LeftTable& t : m_left)
        rowsLeft = rowsLeft || t.rows > 0;
    if (rowsLeft) {
        ProgramLog::add(
            QStringLiteral("Stara baza danych zachowana (tabele, których nowa baza nie zawiera): %1").arg(m_kept));
        return;
    }
    QFile::remove(m_kept);
    m_kept.clear();
}

// Removes the new file and puts the kept one back under the database name; m_kept stays set when
// that rename fails, and the log line is written either way.
void DatabaseCopier::undo()
{
    if (m_kept.isEmpty())
        return;
    QFile::remove(m_live);
    if (QFile::rename(m_kept, m_live))
        m_kept.clear();
    ProgramLog::add(QStringLiteral("Przywrócono starą bazę danych: %1").arg(m_live));
}

void DatabaseCopier::copyAll(fb::Attachment& source, fb::Attachment& target)
{
    // The source is only read, in one read-only transaction for the whole copy; all writes to the
    // target go through one transaction committed step by step.
    fb::Transaction read(source, fb::TransactionOptions{true});
    read.start();
    fb::Transaction write(target);
    write.start();

    const QHash<QString, QString> oldTables = storedTables(source, read);
    const QHash<QString, QString> newTables = storedTables(target, write);

    // The catalogue of the new database names the tables to copy; its own tables follow them.
    QStringList listed;
    for (const QVariantList& r :
         rows(target, write,
              QStringLiteral("SELECT NAZWAOBIEKTU FROM QRN$OBIEKTY WHERE TYPOBIEKTU = 'TABELA' ORDER BY 1")))
        listed << r.at(0).toString().trimmed().toUpper();
    QSet<QString> handled;
    for (const QString& name : listed) {
        // A name listed twice in the catalogue is handled once.
        if (handled.contains(name))
            continue;
        handled.insert(name);
        if (!newTables.contains(name))
            continue;
        if (!oldTables.contains(name)) {
            // Nothing to carry: the new table keeps what the template gave it.
            ProgramLog::add(QStringLiteral("Tabela %1 nie istnieje w starej bazie").arg(newTables.value(name)));
            continue;
        }
        // merged false: the table is emptied and refilled with the old rows only.
        m_tables.append(Table{newTables.value(name), 0, false});
    }
    // Catalogue tables not listed above are merged: the template's rows stay and old rows replace
    // those with the same key.
    for (const TableDef& t : tables())
        if (t.kind == TableKind::Catalogue && oldTables.contains(t.name.toUpper()) &&
            newTables.contains(t.name.toUpper()) && !handled.contains(t.name.toUpper())) {
            handled.insert(t.name.toUpper());
            m_tables.append(Table{newTables.value(t.name.toUpper()), 0, true});
        }
    // The print account belongs to its database: the new one makes its own.
    handled.insert(printaccess::AccountTable.toUpper());
    // Every other old table is reported as left behind, with its row count; the sort gives a
    // stable order, as the hash order is unspecified.
    for (auto it = oldTables.cbegin(); it != oldTables.cend(); ++it)
        if (!handled.contains(it.key()))
            m_left.append(LeftTable{it.value(), rowCount(source, read, it.value())});
    std::sort(m_left.begin(), m_left.end(), [](const LeftTable& a, const LeftTable& b) { return a.name < b.name; });

    // The template's own rows of the copied tables go first, all of them, so that a delete trigger
    // of one table cannot reach rows already copied into another.
    for (const Table& t : m_tables)
        if (!t.merged) {
            const QString sql = QStringLiteral("DELETE FROM %1").arg(quoted(t.name));
            ProgramLog::add(sql);
            fb::executeImmediate(target, write, sql);
        }
    // Indexes other than the keys are built once at the end, as a restore builds them, instead of
    // growing row by row.
    QStringList deferred;
    // Selects the active user indexes that back no constraint; these are deactivated now and
    // reactivated after the copy.
    for (const QVariantList& r :
         rows(target, write,
              QStringLiteral("SELECT I.RDB$INDEX_NAME FROM RDB$INDICES I WHERE COALESCE(I.RDB$SYSTEM_FLAG, 0) = 0 "
                             "AND COALESCE(I.RDB$INDEX_INACTIVE, 0) = 0 AND NOT EXISTS (SELECT 1 FROM "
                             "RDB$RELATION_CONSTRAINTS C WHERE C.RDB$INDEX_NAME = I.RDB$INDEX_NAME) ORDER BY 1")))
        deferred << r.at(0).toString().trimmed();
    for (const QString& index : deferred)
        fb::executeImmediate(target, write, QStringLiteral("ALTER INDEX %1 INACTIVE").arg(quoted(index)));
    // commitRetaining makes the deletes and index changes durable while keeping the same
    // transaction for the copy.
    write.commitRetaining();

    const int total = static_cast<int>(m_tables.size());
    for (int i = 0; i < total; ++i) {
        Table& t = m_tables[i];
        if (!step(i + 1, total, t.name))
            throw Cancelled{};
        // Every old column must exist under the same stored name in the new table; extra new
        // columns are left to their defaults.
        const QList<Column> oldColumns = storedColumns(source, read, t.name);
        QSet<QString> newColumns;
        for (const Column& c : storedColumns(target, write, t.name))
            newColumns.insert(c.name);
        QStringList selected, names, marks;
        for (const Column& c : oldColumns) {
            if (!newColumns.contains(c.name))
                throw CannotCarry(
                    QStringLiteral("Kolumna %1 tabeli %2 starej bazy nie istnieje w nowej bazie").arg(c.name, t.name));
            // The text cast applies only to the merged path; copyRows uses plainSelect and the
            // engine's own conversion.
            selected << (c.exact ? QStringLiteral("CAST(%1 AS VARCHAR(40))").arg(quoted(c.name)) : quoted(c.name));
            names << quoted(c.name);
            marks << QStringLiteral("?");
        }
        // A table with no stored columns is skipped, so its expectedRows stays 0.
        if (names.isEmpty())
            continue;
        const QString select =
            QStringLiteral("SELECT %1 FROM %2").arg(selected.join(QStringLiteral(", ")), quoted(t.name));
        const QString plainSelect =
            QStringLiteral("SELECT %1 FROM %2").arg(names.join(QStringLiteral(", ")), quoted(t.name));
        const QString insert =
            QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(quoted(t.name), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
        ProgramLog::add(QStringLiteral("Przenoszenie tabeli %1").arg(t.name));
        ProgramLog::add(t.merged ? select : plainSelect);
        ProgramLog::add(insert);

        qint64 removed = 0;
        std::unique_ptr<fb::Statement> remove;
        QList<int> keyAt;
        // Key columns the old table lacks are skipped; if none is found there is no delete and old
        // rows are simply added.
        if (t.merged) {
            // A catalogue row of the old database replaces the template's row of the same key.
            QStringList where;
            for (const QString& k : catalogueKey(t.name)) {
                const int at = names.indexOf(quoted(k));
                if (at < 0)
                    continue;
                keyAt << at;
                where << quoted(k) + QStringLiteral(" = ?");
            }
            if (!where.isEmpty()) {
                const QString sql =
                    QStringLiteral("DELETE FROM %1 WHERE %2").arg(quoted(t.name), where.join(QStringLiteral(" AND ")));
                ProgramLog::add(sql);
                remove = std::make_unique<fb::Statement>(target, write, sql);
            }
            // The expected count starts from the template's rows left in the table.
            t.expectedRows = rowCount(target, write, t.name);
        }

        qint64 copied = 0;
        try {
            if (!t.merged) {
                // Rows travel as the engine's messages, in the new table's types.
                copied = fb::copyRows(source, read, plainSelect, target, write, insert, [&](qint64) {
                    if (!step(i + 1, total, t.name))
                        throw Cancelled{};
                });
                t.expectedRows = copied;
                write.commitRetaining();
                ++m_copied;
                continue;
            }
            fb::Statement from(source, read, select);
            fb::Statement to(target, write, insert);
            from.open();
            // For each old row the template row with the same key is deleted first, then the old
            // row is inserted.
            while (from.fetch()) {
                const QVariantList values = from.values();
                if (remove) {
                    QVariantList key;
                    for (int at : keyAt)
                        key << values.at(at);
                    remove->setParams(key);
                    removed += remove->execute();
                }
                to.setParams(values);
                to.execute();
                // Progress is reported every 2000 rows.
                if (++copied % 2000 == 0 && !step(i + 1, total, t.name))
                    throw Cancelled{};
            }
        } catch (const CannotCarry&) {
            throw;
        } catch (const fb::Error& e) {
            // A row the new table refuses (a value too long, a broken constraint): this table cannot
            // be carried as it stands.
            throw CannotCarry(
                QStringLiteral("Wiersze tabeli %1 nie mieszczą się w nowej bazie: %2").arg(t.name, e.message()),
                e.sqlCode(), e.gdsCodes(), e.sqlState());
        }
        // Example: template 10 rows, old table 7 rows of which 3 share a key with template rows,
        // so removed is 3 and expectedRows is 10 + 7 - 3 = 14.
        t.expectedRows += copied - removed;
        write.commitRetaining();
        ++m_copied;
    }

    // Reactivating each deferred index rebuilds it once over all the copied rows.
    for (const QString& index : deferred) {
        const QString sql = QStringLiteral("ALTER INDEX %1 ACTIVE").arg(quoted(index));
        ProgramLog::add(sql);
        fb::executeImmediate(target, write, sql);
    }
    write.commitRetaining();

    // Every generator the two databases share continues where the old one stopped. GEN_ID moves it
    // by the difference: what RESTART WITH leaves as the next value differs between server versions.
    const QHash<QString, QString> oldGenerators = generators(source, read);
    const QHash<QString, QString> newGenerators = generators(target, write);
    for (auto it = oldGenerators.cbegin(); it != oldGenerators.cend(); ++it) {
        if (!newGenerators.contains(it.key())) {
            ProgramLog::add(QStringLiteral("Generator %1 nie istnieje w nowej bazie (wartość %2)")
                                .arg(it.value())
                                .arg(generatorValue(source, read, it.value())));
            continue;
        }
        const QString name = newGenerators.value(it.key());
        const qint64 wanted = generatorValue(source, read, it.value());
        const qint64 current = generatorValue(target, write, name);
        if (wanted != current) {
            // Example: old value 500, new value 20, so GEN_ID moves the generator by 480 and it
            // reads 500.
            ProgramLog::add(QStringLiteral("SELECT GEN_ID(%1, %2) FROM RDB$DATABASE").arg(name).arg(wanted - current));
            generatorValue(target, write, name, wanted - current);
        }
    }
    write.commit();
    read.commit();

    // Tables left behind are logged only after the copy has been committed.
    for (const LeftTable& t : m_left)
        ProgramLog::add(QStringLiteral("Tabela %1 starej bazy nie została przeniesiona do nowej bazy (wierszy: %2)")
                            .arg(t.name)
                            .arg(t.rows));
}

// The installation's own procedures, triggers and views are not part of the new database: each is
// named in the log, so that an administrator can make it again from the old file.
void DatabaseCopier::logObjectsLeft(fb::Attachment& source, fb::Attachment& target)
{
    // A message and a query per kind of object; names are compared exactly as stored, and
    // procedures in packages are not listed.
    struct Kind {
        QString text;
        QString sql;
    };
    const QList<Kind> kinds = {
        {QStringLiteral("Procedura %1 starej bazy nie istnieje w nowej bazie i nie została przeniesiona"),
         QStringLiteral("SELECT RDB$PROCEDURE_NAME FROM RDB$PROCEDURES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
                        "AND RDB$PACKAGE_NAME IS NULL ORDER BY 1")},
        {QStringLiteral("Wyzwalacz %1 starej bazy nie istnieje w nowej bazie i nie został przeniesiony"),
         QStringLiteral("SELECT RDB$TRIGGER_NAME FROM RDB$TRIGGERS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
                        "ORDER BY 1")},
        {QStringLiteral("Widok %1 starej bazy nie istnieje w nowej bazie i nie został przeniesiony"),
         QStringLiteral("SELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
                        "AND RDB$VIEW_BLR IS NOT NULL ORDER BY 1")},
    };
    fb::Transaction read(source, fb::TransactionOptions{true});
    read.start();
    fb::Transaction check(target, fb::TransactionOptions{true});
    check.start();
    for (const Kind& kind : kinds) {
        QSet<QString> present;
        for (const QVariantList& r : rows(target, check, kind.sql))
            present.insert(r.at(0).toString().trimmed());
        for (const QVariantList& r : rows(source, read, kind.sql)) {
            const QString name = r.at(0).toString().trimmed();
            if (!present.contains(name)) {
                m_objectsLeft << name;
                ProgramLog::add(kind.text.arg(name));
            }
        }
    }
    check.commit();
    read.commit();
}

// Each copied table must hold its expectedRows, and a replaced table must also hold exactly the
// old count; merged tables are exempt from that second check because they keep template rows.
void DatabaseCopier::verify(fb::Attachment& source, fb::Attachment& target)
{
    fb::Transaction read(source, fb::TransactionOptions{true});
    read.start();
    fb::Transaction check(target, fb::TransactionOptions{true});
    check.start();
    for (const Table& t : m_tables) {
        const qint64 old = rowCount(source, read, t.name);
        const qint64 now = rowCount(target, check, t.name);
        if (now != t.expectedRows || (!t.merged && now != old))
            throw CannotCarry(
                QStringLiteral("Tabela %1: w starej bazie wierszy %2, w nowej %3").arg(t.name).arg(old).arg(now));
    }
    const QHash<QString, QString> oldGenerators = generators(source, read);
    const QHash<QString, QString> newGenerators = generators(target, check);
    // Only generators both databases share are compared, as copyAll set exactly those.
    for (auto it = oldGenerators.cbegin(); it != oldGenerators.cend(); ++it) {
        if (!newGenerators.contains(it.key()))
            continue;
        const qint64 old = generatorValue(source, read, it.value());
        const qint64 now = generatorValue(target, check, newGenerators.value(it.key()));
        if (old != now)
            throw fb::Error(
                QStringLiteral("Generator %1: w starej bazie %2, w nowej %3").arg(it.value()).arg(old).arg(now));
    }
    const QString setup = QStringLiteral("SELECT Id, Wartosc FROM Setup ORDER BY Id");
    // Setup rows are compared whole, in Id order, as value lists.
    if (rows(source, read, setup) != rows(target, check, setup))
        throw fb::Error(QStringLiteral("Tabela Setup nowej bazy różni się od tabeli starej bazy"));
    check.commit();
    read.commit();
    ProgramLog::add(
        QStringLiteral("Nowa baza danych sprawdzona: tabel %1, wiersze i generatory zgodne").arg(m_tables.size()));
}

} // namespace valdrin::schema
