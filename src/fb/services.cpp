/*
 * Drives the Firebird service manager for backup, restore, repair, statistics, property changes
 * and version queries. Each action builds an SPB_START block and hands it to Private::run. run
 * attaches to service_mgr (on the host of the connection's database, if it has one), starts the
 * action, queries its output lines until the service reports no more, and detaches. Private also
 * strips the host prefix from database paths and lists limbo transactions with its own query loop.
 * Answers are parsed as tag bytes followed by little-endian lengths and numbers.
 */
#include "fb/services.h"

#include "fb/detail.h"
#include "fb/error.h"

#include <ibase.h>

#include <QStringDecoder>

#include <optional>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace valdrin::fb {

using namespace detail;

namespace {

// Answers are limited to a 16-bit length: a larger buffer only ever reports "truncated".
constexpr std::size_t QueryBufferSize = 32000;

QString decodeLine(const QByteArray& bytes)
{
    // Stateless UTF-8 decoding. On any invalid byte sequence the line is read as Latin-1 instead,
    // which maps every byte to one character.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

unsigned readLength(const unsigned char*& p)
{
    // Two-byte little-endian length: bytes 0x10 0x01 give 0x0110, which is 272. The pointer moves
    // past both bytes.
    const unsigned n = static_cast<unsigned>(p[0]) | (static_cast<unsigned>(p[1]) << 8);
    p += 2;
    return n;
}

qint64 readNumber(const unsigned char*& p, int size)
{
    qint64 v = 0;
    // The bytes are little-endian, so the loop starts from the last one: size 4 with bytes 01 02
    // 00 00 gives 0x0201, which is 513.
    for (int i = size - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    p += size;
    return v;
}

// The embedded engine runs the restore in this process, and at the end of an archive cut short it
// asks on standard input for the next volume: a job whose input stays open would wait for ever.
// While a local restore runs, its input is the empty device.
class NoConsoleInput {
public:
    explicit NoConsoleInput(bool active)
    {
        if (!active)
            return;
        const int empty = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (empty < 0)
            return;
        // This duplicate of the current input is restored by the destructor. It is -1 when no
        // duplicate could be made, which is taken to mean that no input was open, so the
        // destructor then closes the empty device instead.
        m_saved = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
        // When the swap fails nothing has changed, so the saved copy is dropped and -2 makes the
        // destructor do nothing.
        if (::dup2(empty, STDIN_FILENO) < 0) {
            if (m_saved >= 0)
                ::close(m_saved);
            m_saved = -2;
        }
        ::close(empty);
    }
    ~NoConsoleInput()
    {
        if (m_saved >= 0) {
            ::dup2(m_saved, STDIN_FILENO);
            ::close(m_saved);
        } else if (m_saved == -1) {
            ::close(STDIN_FILENO); // there was none before
        }
    }
    NoConsoleInput(const NoConsoleInput&) = delete;
    NoConsoleInput& operator=(const NoConsoleInput&) = delete;

private:
    int m_saved = -2; // -2: nothing changed; -1: no input before
};

} // namespace

struct ServiceManager::Private {
    ConnectionParams connection;
    QString host;

    // Path as the service sees it: without our "host:" prefix.
    QString path(const QString& database) const
    {
        const QString h = hostOf(database);
        // With a host, the host and the colon after it are dropped: if hostOf gives "srv", then
        // "srv:/data/a.fdb" becomes "/data/a.fdb".
        return h.isEmpty() ? database : database.mid(h.size() + 1);
    }

    Firebird::IService* attach()
    {
        Xpb spb(Firebird::IXpbBuilder::SPB_ATTACH);
        spb.tag(isc_spb_utf8_filename); // paths and names below are UTF-8
        if (!connection.user.isEmpty())
            spb.string(isc_spb_user_name, connection.user.toUtf8());
        if (!connection.password.isEmpty())
            spb.string(isc_spb_password, connection.password.toUtf8());
        const QByteArray name =
            (host.isEmpty() ? QStringLiteral("service_mgr") : host + QStringLiteral(":service_mgr")).toUtf8();
        Status st;
        EngineCall call;
        return guarded(
            [&] { return provider()->attachServiceManager(st.get(), name.constData(), spb.length(), spb.buffer()); });
    }

    static void detach(Firebird::IService* service)
    {
        Status st;
        // A failed detach leaves the interface held, so it is released here, and the failure is
        // swallowed so that cleanup does not throw.
        try {
            service->detach(st.get());
        } catch (const Firebird::FbException&) {
            service->release();
        }
    }

    // Starts the action and passes its output lines on until it ends. False: stopped.
    bool run(Xpb& start, const ServiceOutput& output)
    {
        Firebird::IService* service = attach();
        bool completed = true;
        try {
            Status st;
            guarded([&] { service->start(st.get(), start.length(), start.buffer()); });
            const unsigned char items[] = {isc_info_svc_line};
            std::vector<unsigned char> buffer(QueryBufferSize);
            std::optional<Error> failure;
            int failures = 0;
            for (bool more = true; more && completed;) {
                // The engine can hand over the action's failure before the action has written its
                // last lines (validation: the error counts below its summary), and in the same
                // answer as some of them: after a failure the output is read to its end, then the
                // failure raised.
                buffer[0] = isc_info_end;
                // Because the buffer opens with isc_info_end, passLines reads nothing when a
                // failed query wrote no answer, instead of re-reading the lines of the previous
                // answer.
                try {
                    guarded([&] {
                        service->query(st.get(), 0, nullptr, sizeof items, items, static_cast<unsigned>(buffer.size()),
                                       buffer.data());
                    });
                } catch (const Error& e) {
                    passLines(buffer, output, completed, more);
                    if (!failure)
                        failure = e;
                    // After 17 failed queries the loop stops waiting for output, and the first
                    // failure is thrown.
                    if (++failures > 16)
                        break;
                    // Forcing more keeps reading after a failure even when that answer held no
                    // line. Only a successful query with no further output, a stop asked for by
                    // output, or the failure cap ends the loop.
                    more = true;
                    continue;
                }
                passLines(buffer, output, completed, more);
            }
            if (failure)
                throw *failure;
        } catch (...) {
            detach(service);
            throw;
        }
        // Detaching while the service still runs tells it to stop.
        detach(service);
        // The result is false when output returned false for some line; the detach above has then
        // stopped the action.
        return completed;
    }

    // Passes the output lines of one query answer on; more: the action may have more to say.
    static void passLines(const std::vector<unsigned char>& buffer, const ServiceOutput& output, bool& completed,
                          bool& more)
    {
        // more stays false unless a non-empty line or a not-yet-done marker appears, so an answer
        // holding only isc_info_end or empty lines ends the run loop.
        more = false;
        const unsigned char* p = buffer.data();
        const unsigned char* end = p + buffer.size();
        while (p < end && *p != isc_info_end) {
            const unsigned char tag = *p++;
            if (tag == isc_info_svc_line) {
                const unsigned n = readLength(p);
                if (n > 0) {
                    more = true;
                    const QString line = decodeLine(QByteArray(reinterpret_cast<const char*>(p), static_cast<int>(n)));
                    // A false return from output asks to stop. The remaining lines of this answer
                    // are still passed on, and run leaves its loop afterwards.
                    if (output && !output(line))
                        completed = false;
                }
                p += n;
            } else if (tag == isc_info_truncated || tag == isc_info_svc_timeout || tag == isc_info_data_not_ready) {
                more = true;
            } else {
                // An unknown tag cannot be skipped without knowing its length, so parsing of this
                // answer stops here.
                break;
            }
        }
    }

    QList<qint64> limboTransactions(const QString& database)
    {
        Xpb start(Firebird::IXpbBuilder::SPB_START);
        start.tag(isc_action_svc_repair);
        start.string(isc_spb_dbname, path(database).toUtf8());
        start.integer(isc_spb_options, isc_spb_rpr_list_limbo_trans);
        Firebird::IService* service = attach();
        QList<qint64> ids;
        try {
            Status st;
            guarded([&] { service->start(st.get(), start.length(), start.buffer()); });
            const unsigned char items[] = {isc_info_svc_limbo_trans};
            std::vector<unsigned char> buffer(QueryBufferSize);
            for (bool more = true; more;) {
                guarded([&] {
                    service->query(st.get(), 0, nullptr, sizeof items, items, static_cast<unsigned>(buffer.size()),
                                   buffer.data());
                });
                more = false;
                const unsigned char* p = buffer.data();
                if (*p != isc_info_svc_limbo_trans)
                    break;
                ++p;
                // Each answer holds one limbo block: the tag, a two-byte length, then the items. A
                // zero length means the list is complete.
                const unsigned total = readLength(p);
                const unsigned char* end = p + total;
                more = total > 0;
                while (p < end) {
                    // Only the ids under single or multi transaction tags are collected. Other
                    // items are skipped by their fixed width or by their two-byte length, and an
                    // unknown item ends this block.
                    switch (*p++) {
                    case isc_spb_single_tra_id:
                    case isc_spb_multi_tra_id: ids.append(readNumber(p, 4)); break;
                    case isc_spb_single_tra_id_64:
                    case isc_spb_multi_tra_id_64: ids.append(readNumber(p, 8)); break;
                    case isc_spb_tra_id: p += 4; break;
                    case isc_spb_tra_id_64: p += 8; break;
                    case isc_spb_tra_state:
                    case isc_spb_tra_advise: p += 1; break;
                    case isc_spb_tra_host_site:
                    case isc_spb_tra_remote_site:
                    case isc_spb_tra_db_path: p += readLength(p); break;
                    default: p = end; break;
                    }
                }
            }
        } catch (...) {
            detach(service);
            throw;
        }
        detach(service);
        return ids;
    }
};

ServiceManager::ServiceManager(const ConnectionParams& connection)
    : d(new Private)
{
    d->connection = connection;
    // The host is taken once from the connection's database for serviceName and every attach. Each
    // call's database path has its own host prefix stripped separately.
    d->host = hostOf(connection.database);
}

ServiceManager::~ServiceManager() = default;

QString ServiceManager::serviceName() const
{
    return d->host.isEmpty() ? QStringLiteral("service_mgr") : d->host + QStringLiteral(":service_mgr");
}

bool ServiceManager::backup(const QString& database, const QString& backupFile, const BackupOptions& options,
                            const ServiceOutput& output)
{
    Xpb start(Firebird::IXpbBuilder::SPB_START);
    start.tag(isc_action_svc_backup);
    start.string(isc_spb_dbname, d->path(database).toUtf8());
    start.string(isc_spb_bkp_file, backupFile.toUtf8());
    int flags = 0;
    if (options.ignoreLimbo)
        flags |= isc_spb_bkp_ignore_limbo;
    if (options.ignoreChecksums)
        flags |= isc_spb_bkp_ignore_checksums;
    if (options.noGarbageCollection)
        flags |= isc_spb_bkp_no_garbage_collect;
    if (options.metadataOnly)
        flags |= isc_spb_bkp_metadata_only;
    start.integer(isc_spb_options, flags);
    if (options.verbose)
        start.tag(isc_spb_verbose);
    return d->run(start, output);
}

bool ServiceManager::restore(const QString& backupFile, const QString& database, const RestoreOptions& options,
                             const ServiceOutput& output)
{
    Xpb start(Firebird::IXpbBuilder::SPB_START);
    start.tag(isc_action_svc_restore);
    start.string(isc_spb_bkp_file, backupFile.toUtf8());
    start.string(isc_spb_dbname, d->path(database).toUtf8());
    // Without replace, the restore creates the database; with it, an existing file at that path is
    // overwritten.
    int flags = options.replace ? isc_spb_res_replace : isc_spb_res_create;
    if (options.useAllSpace)
        flags |= isc_spb_res_use_all_space;
    start.integer(isc_spb_options, flags);
    if (options.pageSize > 0)
        start.integer(isc_spb_res_page_size, options.pageSize);
    if (options.verbose)
        start.tag(isc_spb_verbose);
    // Only a local restore runs in this process's engine, so only then is standard input swapped,
    // and it stays swapped for the whole run.
    const NoConsoleInput noInput(d->host.isEmpty());
    return d->run(start, output);
}

RepairResult ServiceManager::repair(const QString& database, const RepairOptions& options, const ServiceOutput& output)
{
    RepairResult result;
    // The engine refuses some switches together (mend with validate, check without validate,
    // sweep or the limbo list with either): the work runs as compatible passes, validation
    // first so that its report shows the database as it was found.
    int validation = 0;
    if (options.validate || options.full || options.checkDatabase)
        validation |= isc_spb_rpr_validate_db;
    if (options.full)
        validation |= isc_spb_rpr_full;
    if (options.checkDatabase)
        validation |= isc_spb_rpr_check_db;
    int mend = options.mend ? isc_spb_rpr_mend_db : 0;
    const int extras = (options.ignoreChecksums ? isc_spb_rpr_ignore_checksum : 0) |
                       (options.killShadows ? isc_spb_rpr_kill_shadows : 0);
    // The checksum and shadow switches go with the mend pass when there is one, otherwise with
    // validation. Example: validate, mend, sweep and ignoreChecksums give three passes:
    // validate_db, then mend_db|ignore_checksum, then sweep_db.
    if (mend)
        mend |= extras;
    else if (validation)
        validation |= extras;
    std::vector<int> passes;
    if (validation)
        passes.push_back(validation);
    if (mend)
        passes.push_back(mend);
    // killShadows with neither validation nor mend still runs, as a pass of its own;
    // ignoreChecksums on its own is dropped.
    if (!validation && !mend && extras & isc_spb_rpr_kill_shadows)
        passes.push_back(isc_spb_rpr_kill_shadows);
    if (options.sweep)
        passes.push_back(isc_spb_rpr_sweep_db);
    for (int flags : passes) {
        Xpb start(Firebird::IXpbBuilder::SPB_START);
        start.tag(isc_action_svc_repair);
        start.string(isc_spb_dbname, d->path(database).toUtf8());
        start.integer(isc_spb_options, flags);
        // A stopped pass ends the repair at once: later passes and the limbo list are skipped, and
        // completed is false.
        if (!d->run(start, output)) {
            result.completed = false;
            return result;
        }
    }
    if (options.listLimbo)
        result.limboTransactions = d->limboTransactions(database);
    return result;
}

bool ServiceManager::statistics(const QString& database, const StatisticsOptions& options, const ServiceOutput& output)
{
    Xpb start(Firebird::IXpbBuilder::SPB_START);
    start.tag(isc_action_svc_db_stats);
    start.string(isc_spb_dbname, d->path(database).toUtf8());
    int flags = 0;
    // The header pages exclude the other page switches, so headerOnly ignores the rest of the
    // options.
    if (options.headerOnly) {
        flags = isc_spb_sts_hdr_pages;
    } else {
        if (options.dataPages)
            flags |= isc_spb_sts_data_pages;
        if (options.indexPages)
            flags |= isc_spb_sts_idx_pages;
        if (options.systemRelations)
            flags |= isc_spb_sts_sys_relations;
        if (options.recordVersions)
            flags |= isc_spb_sts_record_versions;
    }
    start.integer(isc_spb_options, flags);
    return d->run(start, output);
}

void ServiceManager::commitLimbo(const QString& database, const QList<qint64>& transactions)
{
    if (transactions.isEmpty())
        return;
    Xpb start(Firebird::IXpbBuilder::SPB_START);
    start.tag(isc_action_svc_repair);
    start.string(isc_spb_dbname, d->path(database).toUtf8());
    // Each id becomes a separate commit item within one repair action.
    for (const qint64 id : transactions)
        start.integer(isc_spb_rpr_commit_trans, static_cast<int>(id));
    d->run(start, {});
}

void ServiceManager::activateShadow(const QString& database)
{
    Xpb start(Firebird::IXpbBuilder::SPB_START);
    start.tag(isc_action_svc_properties);
    start.string(isc_spb_dbname, d->path(database).toUtf8());
    start.integer(isc_spb_options, isc_spb_prp_activate);
    d->run(start, {});
}

void ServiceManager::setReadOnly(const QString& database, bool readOnly)
{
    Xpb start(Firebird::IXpbBuilder::SPB_START);
    start.tag(isc_action_svc_properties);
    start.string(isc_spb_dbname, d->path(database).toUtf8());
    const char mode = static_cast<char>(readOnly ? isc_spb_prp_am_readonly : isc_spb_prp_am_readwrite);
    // The access mode is sent as a one-byte item, not as an integer.
    start.bytes(isc_spb_prp_access_mode, QByteArray(1, mode));
    d->run(start, {});
}

void ServiceManager::setForcedWrites(const QString& database, bool on)
{
    Xpb start(Firebird::IXpbBuilder::SPB_START);
    start.tag(isc_action_svc_properties);
    start.string(isc_spb_dbname, d->path(database).toUtf8());
    const char mode = static_cast<char>(on ? isc_spb_prp_wm_sync : isc_spb_prp_wm_async);
    start.bytes(isc_spb_prp_write_mode, QByteArray(1, mode));
    d->run(start, {});
}

QString ServiceManager::serverVersion()
{
    Firebird::IService* service = d->attach();
    QString version;
    try {
        const unsigned char items[] = {isc_info_svc_server_version};
        // The buffer is zeroed so that an answer without the version tag yields an empty string.
        unsigned char buffer[1024] = {};
        Status st;
        guarded([&] { service->query(st.get(), 0, nullptr, sizeof items, items, sizeof buffer, buffer); });
        const unsigned char* p = buffer;
        if (*p++ == isc_info_svc_server_version) {
            const unsigned n = readLength(p);
            version = QString::fromLatin1(reinterpret_cast<const char*>(p), static_cast<int>(n));
        }
    } catch (...) {
        Private::detach(service);
        throw;
    }
    Private::detach(service);
    return version;
}

} // namespace valdrin::fb
