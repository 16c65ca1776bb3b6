/*
 * Backs up, restores, validates and repairs the register's database through the engine's service
 * manager, and activates a shadow file. Archive takes its connection from TDane: the live
 * session's parameters when connected, else the stored ones. It takes its folders and last-backup
 * record from WorkstationSettings, and a finished backup ends in record(). Restore and repair
 * first refuse a remote database or one with other attachments, then disconnect the session and
 * reconnect it when done. A restore is built in a sibling file, checked by checkRestored against
 * the schema, and only then swapped in for the live file.
 */
#include "admin/archive.h"

#include "fb/error.h"
#include "fb/statement.h"
#include "fb/transaction.h"
#include "platform/autobackup.h"
#include "platform/commandtermination.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/programlog.h"
#include "platform/settings.h"
#include "register/tdane.h"
#include "schema/schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>
#include <unistd.h>

namespace valdrin::admin {

namespace {

// Suffix of the name a local backup is written under; the file takes its final name only after the
// run finished, so a cut-off run never leaves a file under the archive's name.
const QString kTemporarySuffix = QStringLiteral(".part");

// Lines of a restore that mean the copy is not whole even when the service itself ends without
// an error (an archive cut near its end still restores "successfully").
bool isRestoreProblem(const QString& line)
{
    // Built once and reused for every line; any line containing one of these fragments rejects the
    // restored copy in checkRestored before the file is even attached.
    static const QRegularExpression problem(
        QStringLiteral("error|incomplete|cannot|can't|failed|deactivat|violat|not online|unexpected end|corrupt"),
        QRegularExpression::CaseInsensitiveOption);
    return problem.match(line).hasMatch();
}

// No row or a null value (invalid QVariant) counts as active, as does 0; only a non-zero
// RDB$INDEX_INACTIVE marks the index inactive.
bool isActive(const QVariant& inactive)
{
    return !inactive.isValid() || inactive.toInt() == 0;
}

// Checks a freshly restored database against the schema at the given version and returns the first
// problem in Polish, or an empty string. The order is: shutdown mode, any inactive user index, any
// key constraint without an index, then for each schema table its presence, primary key and NOT
// NULL columns, then the schema indexes of that version. Last comes a COUNT(*) of every user
// table, appended to counts as "NAME: n"; the count also proves the rows can be read.
QString structureProblem(fb::Attachment& att, fb::Transaction& tr, int version, QStringList& counts)
{
    // MON$SHUTDOWN_MODE is 0 only for a database in normal operation.
    if (fb::scalar(att, tr, QStringLiteral("SELECT MON$SHUTDOWN_MODE FROM MON$DATABASE")).toInt() != 0)
        return QStringLiteral("baza danych nie jest w trybie normalnej pracy (pozostała zamknięta do konserwacji)");
    // Every index of the database must be active: one the restore could not build is left inactive.
    const QVariant inactive =
        fb::scalar(att, tr,
                   QStringLiteral("SELECT FIRST 1 TRIM(RDB$INDEX_NAME) FROM RDB$INDICES "
                                  "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$INDEX_INACTIVE = 1"));
    // FIRST 1 returns no row when every user index is active, and that gives an invalid QVariant.
    if (inactive.isValid())
        return QStringLiteral("indeks %1 jest nieaktywny").arg(inactive.toString());
    // Primary keys, unique keys and foreign keys rest on an index of their own.
    const QVariant noIndex =
        fb::scalar(att, tr,
                   QStringLiteral("SELECT FIRST 1 TRIM(c.RDB$CONSTRAINT_NAME) FROM "
                                  "RDB$RELATION_CONSTRAINTS c LEFT JOIN RDB$INDICES i ON "
                                  "i.RDB$INDEX_NAME = c.RDB$INDEX_NAME WHERE c.RDB$CONSTRAINT_TYPE "
                                  "IN ('PRIMARY KEY', 'UNIQUE', 'FOREIGN KEY') AND i.RDB$INDEX_NAME "
                                  "IS NULL"));
    if (noIndex.isValid())
        return QStringLiteral("ograniczenie %1 nie ma indeksu").arg(noIndex.toString());

    // Tables added after the version read from Setup are skipped, and atVersion gives each table's
    // shape at that version, so an older restored database is checked only for what it should
    // contain.
    for (const schema::TableDef& full : schema::tables()) {
        if (full.since > version)
            continue;
        const schema::TableDef t = full.atVersion(version);
        // The system tables store unquoted names in upper case, so schema names are upper-cased
        // before they are compared.
        const QString table = t.name.toUpper();
        if (!fb::scalar(att, tr, QStringLiteral("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = ?"), {table})
                 .isValid())
            return QStringLiteral("brak tabeli %1").arg(t.name);
        if (!t.primaryKey.isEmpty()) {
            const QVariant pk = fb::scalar(att, tr,
                                           QStringLiteral("SELECT i.RDB$INDEX_INACTIVE FROM RDB$RELATION_CONSTRAINTS c "
                                                          "JOIN RDB$INDICES i ON i.RDB$INDEX_NAME = c.RDB$INDEX_NAME "
                                                          "WHERE c.RDB$RELATION_NAME = ? AND c.RDB$CONSTRAINT_TYPE = "
                                                          "'PRIMARY KEY'"),
                                           {table});
            // The count is read separately because a table with no primary key yields no row for
            // pk, and isActive would accept that as active.
            const QVariant present = fb::scalar(att, tr,
                                                QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS WHERE "
                                                               "RDB$RELATION_NAME = ? AND RDB$CONSTRAINT_TYPE = "
                                                               "'PRIMARY KEY'"),
                                                {table});
            if (present.toInt() == 0 || !isActive(pk))
                return QStringLiteral("brak klucza głównego tabeli %1").arg(t.name);
        }
        for (const schema::ColumnDef& c : t.columns) {
            if (!c.notNull)
                continue;
            // NOT NULL can sit on the column or on its domain, so the sum is 0 only when neither
            // carries it; no row at all (invalid QVariant) means the column itself is missing.
            const QVariant flag = fb::scalar(
                att, tr,
                QStringLiteral("SELECT COALESCE(rf.RDB$NULL_FLAG, 0) + COALESCE(f.RDB$NULL_FLAG, 0) FROM "
                               "RDB$RELATION_FIELDS rf LEFT JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = "
                               "rf.RDB$FIELD_SOURCE WHERE rf.RDB$RELATION_NAME = ? AND rf.RDB$FIELD_NAME = ?"),
                {table, c.name.toUpper()});
            if (!flag.isValid())
                return QStringLiteral("brak kolumny %1.%2").arg(t.name, c.name);
            if (flag.toInt() == 0)
                return QStringLiteral("brak ograniczenia NOT NULL kolumny %1.%2").arg(t.name, c.name);
        }
    }
    for (const schema::IndexDef& index : schema::indexes()) {
        // An index applies from since up to until - 1, and until 0 means it was never dropped; for
        // example, since 3 and until 5 is checked at versions 3 and 4 only.
        if (index.since > version || (index.until != 0 && index.until <= version))
            continue;
        if (!fb::scalar(att, tr, QStringLiteral("SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = ?"),
                        {index.name.toUpper()})
                 .isValid())
            return QStringLiteral("brak indeksu %1").arg(index.name);
    }
    // The rows of every table can be read.
    QStringList tables;
    {
        // Views are excluded by RDB$VIEW_BLR IS NULL; all names are gathered and the statement
        // closed before any table is counted.
        fb::Statement st(att, tr,
                         QStringLiteral("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE "
                                        "COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$VIEW_BLR IS NULL ORDER BY 1"));
        st.open();
        while (st.fetch())
            tables << st.value(0).toString();
        st.close();
    }
    for (const QString& table : tables) {
        // Names are used as quoted identifiers with inner double quotes doubled, so A"B becomes
        // "A""B" and mixed-case names keep their case.
        const QString quoted = QString(table).replace(QLatin1Char('"'), QLatin1String("\"\""));
        const qint64 rows = fb::scalar(att, tr, QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(quoted)).toLongLong();
        counts << QStringLiteral("%1: %2").arg(table).arg(rows);
    }
    return {};
}

// The signature of this program and a schema version it knows; 0 when either is missing.
int ourVersion(fb::Attachment& att, fb::Transaction& tr)
{
    // Each matching row with Id 1 to 3 adds one to found. Row 3 counts only as a whole number from
    // 1 to currentVersion, so a version newer than this program knows also yields 0.
    fb::Statement st(att, tr, QStringLiteral("SELECT Id, Wartosc FROM Setup WHERE Id IN (1, 2, 3)"));
    st.open();
    int found = 0;
    int version = 0;
    while (st.fetch()) {
        const int id = st.value(0).toInt();
        const QString value = st.value(1).toString().trimmed();
        bool number = false;
        const int v = value.toInt(&number);
        if ((id == 1 && value == schema::productName()) || (id == 2 && value == schema::productGeneration()))
            ++found;
        else if (id == 3 && number && v >= 1 && v <= schema::currentVersion()) {
            ++found;
            version = v;
        }
    }
    st.close();
    return found == 3 ? version : 0;
}

// The header page of a database file: page type 1, a page size the engine uses, the ODS flag.
bool looksLikeDatabase(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // The 20 bytes cover every field tested: byte 0 is the page type, bytes 16–17 the page size
    // and bytes 18–19 the word holding the flag.
    const QByteArray head = f.read(20);
    if (head.size() < 20)
        return false;
    // Reads a little-endian 16-bit value; bytes 0x00 0x10 at offset 16 give 4096.
    const auto word = [&head](int at) {
        return quint16(quint8(head.at(at)) | (quint16(quint8(head.at(at + 1))) << 8));
    };
    const quint16 pageSize = word(16);
    // pageSize & (pageSize - 1) is 0 only for powers of two: 4096 & 4095 is 0, but 3000 & 2999 is
    // not.
    const bool knownSize = pageSize >= 1024 && pageSize <= 32768 && (pageSize & (pageSize - 1)) == 0;
    return quint8(head.at(0)) == 1 && knownSize && (word(18) & 0x8000) != 0;
}

// The canonical form of a path that may not exist yet: its folder resolved, the name kept.
QString canonical(const QString& path)
{
    // An existing path is resolved fully, links included. Otherwise only its folder is resolved
    // and the name appended, and the absolute folder is used when that folder does not exist
    // either.
    const QFileInfo info(path);
    if (info.exists())
        return info.canonicalFilePath();
    const QString dir = QFileInfo(info.absolutePath()).canonicalFilePath();
    return (dir.isEmpty() ? info.absolutePath() : dir) + QLatin1Char('/') + info.fileName();
}

// The same file under another name (a hard link or a second mount) counts as the same file.
bool sameFile(const QString& a, const QString& b)
{
    // The stat comparison needs both files to exist, so a target not yet created can match only
    // through its canonical name.
    if (canonical(a) == canonical(b))
        return true;
    struct stat sa = {};
    struct stat sb = {};
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// What a failed backup means, in the user's words.
QString backupCause(const QString& engine)
{
    // Groups are tested in this order on the lower-cased text and the first match wins; a message
    // containing both "access" and "connection" is reported as a write-permission problem.
    const QString l = engine.toLower();
    if (l.contains(QLatin1String("permission denied")) || l.contains(QLatin1String("access")))
        return QStringLiteral("brak prawa zapisu do pliku lub folderu archiwum");
    if (l.contains(QLatin1String("no such file")) || l.contains(QLatin1String("cannot open backup")) ||
        l.contains(QLatin1String("could not open")) || l.contains(QLatin1String("cannot open")))
        return QStringLiteral("nie można utworzyć pliku archiwum (folder nie istnieje lub jest niedostępny)");
    if (l.contains(QLatin1String("no space")) || l.contains(QLatin1String("disk full")))
        return QStringLiteral("brak miejsca na dysku");
    if (l.contains(QLatin1String("user name and password")) || l.contains(QLatin1String("login")) ||
        l.contains(QLatin1String("no permission")))
        return QStringLiteral("serwer bazy danych odmówił uprawnień do archiwizacji");
    if (l.contains(QLatin1String("unavailable database")) || l.contains(QLatin1String("connection")))
        return QStringLiteral("brak połączenia z serwerem bazy danych");
    return QStringLiteral("błąd serwera bazy danych (szczegóły w dzienniku programu)");
}

bool replaceFile(const QString& from, const QString& to)
{
    // The target is removed first because QFile::rename does not overwrite an existing file; if
    // the removal fails, the source stays where it is and false is returned.
    if (QFileInfo::exists(to) && !QFile::remove(to))
        return false;
    return QFile::rename(from, to);
}

} // namespace

// The mode is the database's owner and group read/write bits plus owner read/write; a database of
// 0640 gives 0640 and one of 0400 gives 0600. Execute bits and the bits for others are never
// granted.
void Archive::protectLike(const QString& file, const QString& database)
{
    // No wider than the database: its read and write bits for owner and group and its group; owner
    // only when the database cannot be looked at.
    struct stat db = {};
    mode_t mode = S_IRUSR | S_IWUSR;
    const bool known = ::stat(QFile::encodeName(database).constData(), &db) == 0;
    if (known)
        mode = (db.st_mode & (S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP)) | S_IRUSR | S_IWUSR;
    const QByteArray name = QFile::encodeName(file);
    // When the database's group differs from the process's effective group, the file is handed to
    // it; if chown fails, the file keeps the process's group, so the group bits are dropped.
    if (known && db.st_gid != ::getegid() && ::chown(name.constData(), uid_t(-1), db.st_gid) != 0)
        mode &= ~mode_t(S_IRGRP | S_IWGRP); // not the database's group: owner only
    // A chmod failure is only logged; the caller goes on as if it had succeeded.
    if (::chmod(name.constData(), mode) != 0)
        ProgramLog::add(QStringLiteral("Nie można ustawić uprawnień pliku %1").arg(file));
}

// Returns an empty string when the restored file passes, otherwise the reason. The service lines
// are scanned first and the first matching line is returned trimmed; only then is the file
// attached and checked. On success the per-table row counts are logged, and engine errors during
// the check are logged and returned as the reason.
QString Archive::checkRestored(const fb::ConnectionParams& restored, const QStringList& serviceLines)
{
    for (const QString& line : serviceLines)
        if (isRestoreProblem(line))
            return line.trimmed();
    try {
        auto att = fb::Attachment::attach(restored);
        QString problem;
        QStringList counts;
        {
            fb::Transaction tr(*att);
            tr.start();
            // Version 0 means Setup lacks this program's signature, so the structure check is
            // skipped.
            const int version = ourVersion(*att, tr);
            problem = version == 0 ? QStringLiteral("to nie jest baza danych programu")
                                   : structureProblem(*att, tr, version, counts);
            tr.commit();
        }
        att->detach();
        if (problem.isEmpty())
            ProgramLog::add(QStringLiteral("Przywrócona baza danych, liczba wierszy: ") +
                            counts.join(QStringLiteral(", ")));
        return problem;
    } catch (const fb::Error& e) {
        ProgramLog::add(e.message());
        return e.message();
    }
}

Archive::Archive(data::TDane& dane, WorkstationSettings& settings)
    : m_dane(dane)
    , m_settings(settings)
{
}

// Returns the archive folder under the program folder, creating it owner-only (0700) when missing;
// an existing folder only loses the bits for others, while its owner and group bits stay as they
// are.
QString Archive::folder()
{
    const QString dir = Paths::programDir() + QStringLiteral("Archiwum");
    if (!QFileInfo(dir).isDir()) {
        QDir().mkpath(dir);
        ::chmod(QFile::encodeName(dir).constData(), S_IRWXU);
    } else if (QFileInfo(dir).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ExeOther)) {
        // Archives hold the whole register: nobody outside the owner and the group looks in.
        QFile(dir).setPermissions(QFileInfo(dir).permissions() &
                                  ~(QFile::ReadOther | QFile::WriteOther | QFile::ExeOther));
    }
    return dir;
}

QString Archive::safetyBackup(int number)
{
    // Number 1 is the newest weekly copy and 5 the oldest, as rotated by weeklyBackup.
    return folder() + QStringLiteral("/Archiwum bezpieczeństwa %1.gbk").arg(number);
}

fb::ConnectionParams Archive::params() const
{
    // The open session's parameters take precedence over the stored ones, so archive work targets
    // the database actually in use.
    return m_dane.isConnected() ? m_dane.database().params() : m_dane.connectionParams();
}

QString Archive::databaseName() const
{
    return params().database;
}

bool Archive::isLocal() const
{
    const QString name = databaseName();
    const int colon = name.indexOf(QLatin1Char(':'));
    // A name with no colon, or one only at index 1 (a drive letter such as C:), is a path on this
    // machine; it must also exist, so a missing file counts as not local.
    return (colon < 0 || colon == 1) && QFileInfo::exists(name);
}

QString Archive::serverFolder() const
{
    // The default applies both when the setting is unset and when it is blank; a trailing slash is
    // added so that names can be appended directly.
    QString dir = m_settings.read(QStringLiteral("ServerArchiveFolder"), defaultServerFolder()).toString().trimmed();
    if (dir.isEmpty())
        dir = defaultServerFolder();
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

QString Archive::onServer(const QString& name) const
{
    // A bare name would land in the server's working folder (the root for a system service).
    return name.contains(QLatin1Char('/')) ? name : serverFolder() + name;
}

QString Archive::proposedArchiveName(bool local, const QString& serverFolder)
{
    const QString name = QStringLiteral("Archiwum %1 (%2).gbk")
                             .arg(QStringLiteral("VD2"), Clock::now().toString(QStringLiteral("yyyy-MM-dd HHmm")));
    if (local)
        return folder() + QLatin1Char('/') + name;
    // The server writes it in its own folder: a plain name only.
    QString plain = name.toLower();
    // For the server the name is lower-cased, spaces become underscores, and parentheses and
    // hyphens are dropped, so the stamp written as yyyy-MM-dd HHmm ends up as yyyymmdd_hhmm in the
    // file name.
    plain.replace(QLatin1Char(' '), QLatin1Char('_'));
    plain.remove(QLatin1Char('(')).remove(QLatin1Char(')')).remove(QLatin1Char('-'));
    return serverFolder + plain;
}

// Opens a fresh attachment, so it throws fb::Error when the database cannot be reached. With no
// session the excluded id is -1, so only this check's own connection is left out.
int Archive::otherAttachments()
{
    auto att = fb::Attachment::attach(params());
    int others = 0;
    {
        fb::Transaction tr(*att);
        tr.start();
        // This check's own connection and the session's are not counted.
        const int session = m_dane.isConnected()
                                ? fb::scalar(m_dane.database(), m_dane.lkpTransaction(),
                                             QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE"))
                                      .toInt()
                                : -1;
        others = fb::scalar(*att, tr,
                            QStringLiteral(
                                "SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                                "AND MON$ATTACHMENT_ID <> ? AND COALESCE(MON$SYSTEM_FLAG, 0) = 0"),
                            {session})
                     .toInt();
        tr.commit();
    }
    att->detach();
    return others;
}

// Stores the backup time, the day number AutomaticBackup works with and the file name, then saves
// the settings at once.
void Archive::record(const QString& file)
{
    const QDateTime now = Clock::now();
    m_settings.write(QStringLiteral("LastBackup"), now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    m_settings.write(QStringLiteral("AutoArch"), AutomaticBackup::dayNumber(now.date()));
    m_settings.write(QStringLiteral("LastBackupName"), file);
    m_settings.save();
}

// Lists files an archive must never overwrite: the shadow named in the settings, unless it is
// blank or the placeholder text, and, when connected, every file in RDB$FILES. A query failure is
// logged and the list gathered so far is returned.
QStringList Archive::databaseFiles()
{
    QStringList files;
    const QString shadow = m_settings.read(QStringLiteral("ShadowFile")).toString();
    if (!shadow.isEmpty() && shadow != QLatin1String("(brak danych)"))
        files << shadow;
    if (!m_dane.isConnected())
        return files;
    try {
        fb::Transaction tr(m_dane.database());
        tr.start();
        fb::Statement st(m_dane.database(), tr, QStringLiteral("SELECT TRIM(RDB$FILE_NAME) FROM RDB$FILES"));
        st.open();
        while (st.fetch())
            files << st.value(0).toString();
        st.close();
        tr.commit();
    } catch (const fb::Error& e) {
        ProgramLog::add(e.message());
    }
    return files;
}

// Returns a refusal message for an archive target, or empty when it may be written. The checks run
// in order: a database-like suffix; for a remote database, a plain comparison with the server
// path; otherwise the live file, the listed shadow and secondary files, the five safety copies,
// and finally the header of any existing file.
QString Archive::refusedTarget(const QString& file)
{
    const QString database = databaseName();
    const QString host =
        fb::Attachment::isLocalDatabase(database) ? QString() : database.section(QLatin1Char(':'), 0, 0);
    const QString suffix = QFileInfo(file).suffix().toLower();
    static const QStringList databaseSuffixes = {QStringLiteral("fdb"), QStringLiteral("gdb"), QStringLiteral("ib"),
                                                 QStringLiteral("shd")};
    if (databaseSuffixes.contains(suffix))
        return ArchiveText::targetIsDatabaseFile.arg(file);
    if (!host.isEmpty()) {
        // On the server only the names can be compared.
        const QString onServer = QDir::cleanPath(database.mid(host.size() + 1));
        return QDir::cleanPath(file) == onServer ? ArchiveText::targetIsDatabase.arg(file) : QString();
    }
    if (sameFile(file, database))
        return ArchiveText::targetIsDatabase.arg(file);
    for (const QString& other : databaseFiles())
        if (sameFile(file, other))
            return ArchiveText::targetIsShadow.arg(file);
    for (int n = 1; n <= 5; ++n)
        if (sameFile(file, safetyBackup(n)))
            return ArchiveText::targetIsSafetyBackup.arg(file);
    if (QFileInfo(file).isFile() && looksLikeDatabase(file))
        return ArchiveText::targetIsDatabaseFile.arg(file);
    return {};
}

// A refused target is logged and thrown as fb::Error rather than returned; false only means the
// service run did not finish.
bool Archive::backup(const QString& file, const Output& output)
{
    if (const QString refused = refusedTarget(file); !refused.isEmpty()) {
        ProgramLog::add(refused);
        throw fb::Error(refused);
    }
    fb::ServiceManager services(params());
    const QString database = databaseName();
    const bool local = fb::Attachment::isLocalDatabase(database);
    // A local backup goes to file.part and replaces file only after it finished, so an existing
    // archive of that name survives a failed run; on a server the file is written directly under
    // its final name.
    const QString target = local ? file + kTemporarySuffix : file;
    // A leftover .part from an earlier run is cleared first.
    if (local)
        QFile::remove(target);
    CommandTermination::PartialFile partial(target);
    ProgramLog::add(QStringLiteral("Archiwizacja bazy danych do pliku: ") + file);
    bool finished = false;
    try {
        finished = services.backup(database, target, fb::BackupOptions{}, output);
    } catch (const fb::Error& e) {
        if (local)
            QFile::remove(target);
        // The engine's own words go to the log; the user reads what happened in Polish.
        ProgramLog::add(QStringLiteral("Archiwizacja nie powiodła się: ") + e.message());
        // The rethrown error keeps the engine's codes but carries the Polish cause picked by
        // backupCause.
        throw fb::Error(ArchiveText::backupFailedCause.arg(file, backupCause(e.message())), e.sqlCode(), e.gdsCodes(),
                        e.sqlState());
    } catch (...) {
        if (local)
            QFile::remove(target);
        throw;
    }
    if (!finished) {
        if (local)
            QFile::remove(target);
        return false;
    }
    // Permissions are set on the .part file before the rename, so the archive never appears under
    // its final name with wider rights.
    if (local)
        protectLike(target, database);
    if (local && !replaceFile(target, file)) {
        QFile::remove(target);
        throw fb::Error(QStringLiteral("Nie można zapisać pliku archiwum: %1").arg(file));
    }
    record(file);
    return true;
}

// Makes the weekly safety copy and rotates the numbered ones: 5 is deleted, then 4 down to 1 each
// move up by one, and the new file becomes 1. With copies 1 to 3 present, they become 2 to 4. A
// failed, empty or missing result deletes the temporary file and returns false before any copy is
// touched.
bool Archive::weeklyBackup(const Output& output)
{
    // Written under a temporary name first: the five archives move only when the new one exists.
    const QString fresh = folder() + QStringLiteral("/Archiwum bezpieczeństwa (nowe).gbk");
    fb::ServiceManager services(params());
    const QString database = databaseName();
    QFile::remove(fresh);
    CommandTermination::PartialFile partial(fresh);
    bool finished = false;
    try {
        finished = services.backup(database, fresh, fb::BackupOptions{}, output);
    } catch (...) {
        QFile::remove(fresh);
        throw;
    }
    // Besides the service finishing, the copy must exist and be non-empty before older copies are
    // moved.
    if (!finished || !QFileInfo(fresh).isFile() || QFileInfo(fresh).size() == 0) {
        QFile::remove(fresh);
        return false;
    }
    protectLike(fresh, database);
    QFile::remove(safetyBackup(5));
    for (int n = 4; n >= 1; --n)
        if (QFileInfo::exists(safetyBackup(n)))
            QFile::rename(safetyBackup(n), safetyBackup(n + 1));
    if (!QFile::rename(fresh, safetyBackup(1)))
        throw fb::Error(QStringLiteral("Nie można zapisać pliku archiwum: %1").arg(safetyBackup(1)));
    ProgramLog::add(QStringLiteral("Kopia bezpieczeństwa: ") + safetyBackup(1));
    record(safetyBackup(1));
    return true;
}

void Archive::reconnect()
{
    // Reopens the session through TDane::connect(true); any exception it throws reaches the
    // caller.
    m_dane.connect(true);
}

// Returns an empty string on success, else a Polish message. Only a local database with no other
// attachments can be restored, and no failure before the swap touches the live file.
QString Archive::restore(const QString& file, const Output& output)
{
    if (!isLocal())
        return ArchiveText::restoreOnlyLocal;
    if (!QFileInfo::exists(file) || QFileInfo(file).isDir())
        return ArchiveText::missingFile.arg(file);
    try {
        // A failure to attach here is returned as a restore failure before any file is created.
        if (const int others = otherAttachments(); others > 0)
            return ArchiveText::otherUsers.arg(others);
    } catch (const fb::Error& e) {
        return ArchiveText::restoreFailed.arg(e.message());
    }

    // 1. Into a sibling file of the database, which must open as one of ours.
    const QString live = databaseName();
    const QFileInfo info(live);
    // For /data/reg.fdb this gives /data/reg.przywracana.fdb in the same folder, so the later
    // renames stay within one directory.
    const QString sibling = info.absolutePath() + QLatin1Char('/') + info.completeBaseName() +
                            QStringLiteral(".przywracana.") + info.suffix();
    QFile::remove(sibling);
    CommandTermination::PartialFile partial(sibling);
    fb::ConnectionParams restoredParams = params();
    restoredParams.database = sibling;
    ProgramLog::add(QStringLiteral("Przywracanie archiwum %1 do pliku %2").arg(file, sibling));
    QStringList lines;
    // Every service line is kept for checkRestored and still passed to the caller's output;
    // without an output the run simply continues.
    const Output collect = [&lines, &output](const QString& line) {
        lines << line;
        return output ? output(line) : true;
    };
    try {
        fb::ServiceManager services(params());
        fb::RestoreOptions options;
        options.useAllSpace = true;
        if (!services.restore(file, sibling, options, collect)) {
            QFile::remove(sibling);
            return ArchiveText::cancelled;
        }
    } catch (const fb::Error& e) {
        QFile::remove(sibling);
        return ArchiveText::restoreFailed.arg(e.message());
    }
    if (const QString problem = checkRestored(restoredParams, lines); !problem.isEmpty()) {
        QFile::remove(sibling);
        ProgramLog::add(QStringLiteral("Przywrócona kopia odrzucona: ") + problem);
        return ArchiveText::incompleteArchive.arg(file, problem);
    }

    // A termination requested during the check discards the checked copy before anything is
    // swapped.
    if (CommandTermination::requested()) {
        QFile::remove(sibling);
        return ArchiveText::cancelled;
    }

    // The restored copy takes on the live file's permissions before it takes the live file's
    // place.
    protectLike(sibling, live);

    // 2. The swap, the live file kept aside until the session is back.
    const QString aside = info.absolutePath() + QLatin1Char('/') + info.completeBaseName() +
                          QStringLiteral(".przed-przywroceniem.") + info.suffix();
    // The session must be closed before the live file can be renamed.
    m_dane.disconnect();
    QFile::remove(aside);
    // If the live file cannot be moved aside nothing has changed yet, so the sibling is dropped
    // and the session reopened on the old file.
    if (!QFile::rename(live, aside)) {
        QFile::remove(sibling);
        reconnect();
        return ArchiveText::restoreFailed.arg(QStringLiteral("Nie można zmienić nazwy pliku %1").arg(live));
    }
    // If the copy cannot take the live name, the old file is moved back before reconnecting.
    if (!QFile::rename(sibling, live)) {
        QFile::rename(aside, live);
        QFile::remove(sibling);
        reconnect();
        return ArchiveText::restoreFailed.arg(QStringLiteral("Nie można zmienić nazwy pliku %1").arg(sibling));
    }
    // The restored file must also open as the session. If it does not, it is deleted and the kept
    // file renamed back, returning the program to the database it had.
    try {
        reconnect();
    } catch (const std::exception& e) {
        // The restored copy does not serve: the old file comes back.
        m_dane.disconnect();
        QFile::remove(live);
        QFile::rename(aside, live);
        reconnect();
        return ArchiveText::restoreFailed.arg(QString::fromUtf8(e.what()));
    }
    // The old file is deleted only once the session runs on the restored one.
    QFile::remove(aside);
    ProgramLog::add(ArchiveText::restored.arg(file));
    return {};
}

// True when RDB$FILES lists at least one shadow of the connected database, false without a
// session; engine errors are not caught here.
bool Archive::shadowListed()
{
    if (!m_dane.isConnected())
        return false;
    fb::Transaction tr(m_dane.database());
    tr.start();
    const bool listed =
        fb::scalar(m_dane.database(), tr,
                   QStringLiteral("SELECT COUNT(*) FROM RDB$FILES WHERE COALESCE(RDB$SHADOW_NUMBER, 0) > 0"))
            .toInt() > 0;
    tr.commit();
    return listed;
}

// Returns an empty string on success. The session is closed, and the service attaches to the
// shadow file itself, activates it and makes it writable. The session is reopened only if one was
// open, and a reconnect failure is appended after a carriage return to any earlier message.
QString Archive::activateShadow(const QString& shadowFile)
{
    if (!QFileInfo(shadowFile).isFile())
        return ArchiveText::missingFile.arg(shadowFile);
    const fb::ConnectionParams session = params();
    const bool wasConnected = m_dane.isConnected();
    m_dane.disconnect();
    QString problem;
    try {
        // The shadow itself is named: the engine turns that file into a database of its own.
        fb::ConnectionParams shadow = session;
        shadow.database = shadowFile;
        fb::ServiceManager services(shadow);
        services.activateShadow(shadowFile);
        services.setReadOnly(shadowFile, false);
        ProgramLog::add(QStringLiteral("Aktywowano plik shadow: ") + shadowFile);
    } catch (const fb::Error& e) {
        ProgramLog::add(e.message());
        problem = ArchiveText::shadowNotActivated.arg(shadowFile, e.message());
    }
    if (wasConnected) {
        try {
            reconnect();
        } catch (const std::exception& e) {
            problem += QLatin1Char('\r') + QString::fromUtf8(e.what());
        }
    }
    return problem;
}

// Validates the local database and, with mend, first archives it, then repairs it and validates
// again. report.found holds the first count, report.errors the count after the last validation and
// done whether the run completed. It returns without disconnecting when the database is remote,
// others are attached or the pre-repair backup fails or is cut short.
Archive::RepairReport Archive::repair(const Output& output, bool mend)
{
    RepairReport report;
    if (!isLocal()) {
        report.message = ArchiveText::restoreOnlyLocal;
        return report;
    }
    try {
        if (const int others = otherAttachments(); others > 0) {
            report.message = ArchiveText::otherUsers.arg(others);
            return report;
        }
        // The database as it was found is kept first.
        if (mend) {
            const QString before =
                folder() +
                QStringLiteral("/Przed naprawą (%1).gbk").arg(Clock::now().toString(QStringLiteral("yyyy-MM-dd HHmm")));
            // backup returning false stops the repair as cancelled; a thrown error ends it as a
            // failed backup.
            if (!backup(before, output)) {
                report.message = ArchiveText::cancelled;
                return report;
            }
        }
    } catch (const fb::Error& e) {
        report.message = ArchiveText::backupFailed + QLatin1Char('\r') + e.message();
        return report;
    }

    m_dane.disconnect();
    // The engine ends with "Number of … errors : n" lines: their numbers are the count (its
    // "Summary of validation errors" heading is no error of its own). Other lines that name an
    // error count once each.
    static const QRegularExpression numbered(QStringLiteral("number of .*errors\\s*:\\s*(\\d+)"),
                                             QRegularExpression::CaseInsensitiveOption);
    struct Pass {
        bool completed = true;
        int errors = 0;
        QList<qint64> limbo;
        QString failure; // the engine refused or failed the run itself
    };
    // Counts errors in one output line: "Number of record level errors : 3" adds 3, "Checksum
    // error on page" adds 1, and "Index errors: 0" adds nothing because of the ": 0".
    auto countLine = [](const QString& line, int& errors) {
        const QString l = line.toLower();
        if (const QRegularExpressionMatch m = numbered.match(l); m.hasMatch())
            errors += m.captured(1).toInt();
        else if (!l.contains(QLatin1String("summary of validation errors")) &&
                 (l.contains(QLatin1String("error")) || l.contains(QLatin1String("corrupt")) ||
                  l.contains(QLatin1String("damaged")) || l.contains(QLatin1String("wrong")) ||
                  l.contains(QLatin1String("checksum"))) &&
                 !l.contains(QLatin1String(": 0")) && !l.contains(QLatin1String(" 0 error")))
            ++errors;
    };
    fb::ServiceManager services(params());
    auto validate = [&]() {
        Pass pass;
        fb::RepairOptions check;
        check.validate = true;
        check.full = true;
        check.listLimbo = true;
        try {
            const fb::RepairResult found = services.repair(databaseName(), check, [&](const QString& line) {
                countLine(line, pass.errors);
                return output ? output(line) : true;
            });
            pass.completed = found.completed;
            pass.limbo = found.limboTransactions;
        } catch (const fb::Error& e) {
            // The engine reports what validation found as a failure: each of its lines counts.
            const QStringList lines = e.message().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            for (const QString& line : lines)
                countLine(line, pass.errors);
            pass.errors = std::max(pass.errors, 1);
            pass.failure = e.message();
            if (output)
                for (const QString& line : lines)
                    output(line);
        }
        // Every limbo transaction counts as one error, so a database whose only trouble is limbo
        // transactions is still mended.
        pass.errors += int(pass.limbo.size());
        return pass;
    };

    const Pass found = validate();
    report.found = found.errors;
    report.errors = found.errors;
    // An unfinished validation is reported as cancelled and nothing is changed. With errors and
    // mend the database is repaired; without mend an engine failure text becomes the message; any
    // other outcome counts as done.
    if (!found.completed) {
        report.message = ArchiveText::cancelled;
    } else if (found.errors > 0 && mend) {
        try {
            // Transactions in limbo are committed (the global action), then the structures mended.
            if (!found.limbo.isEmpty())
                services.commitLimbo(databaseName(), found.limbo);
            fb::RepairOptions fix;
            fix.validate = false;
            fix.mend = true;
            fix.ignoreChecksums = true;
            fix.killShadows = true;
            fix.sweep = true;
            // A single run mends with checksums ignored, shadows killed and a sweep; if it does
            // not finish, it is reported as cancelled without validating again.
            if (!services.repair(databaseName(), fix, output).completed) {
                report.message = ArchiveText::cancelled;
            } else {
                // What is left is what counts: the database is validated again.
                const Pass after = validate();
                // report.errors is replaced by the count after repair, and when errors remain the
                // message states that number even though done may be true.
                report.errors = after.errors;
                if (!after.completed)
                    report.message = ArchiveText::cancelled;
                else
                    report.done = true;
                if (after.errors > 0)
                    report.message = ArchiveText::repairIncomplete.arg(after.errors);
            }
        } catch (const fb::Error& e) {
            report.message = ArchiveText::repairFailed.arg(e.message());
        }
    } else if (found.errors > 0 && !found.failure.isEmpty() && !mend) {
        report.done = true;
        report.message = found.failure;
    } else {
        report.done = true;
    }
    try {
        // The session is reopened whatever the outcome, and a failure to reconnect is appended to
        // the message after a carriage return.
        reconnect();
    } catch (const std::exception& e) {
        report.message += QLatin1Char('\r') + QString::fromUtf8(e.what());
    }
    return report;
}

} // namespace valdrin::admin
