#pragma once
#include "fb/attachment.h"

#include <QList>
#include <QString>

#include <functional>

namespace valdrin::fb {

// Receives a running service's output line by line; returning false asks the service to stop.
using ServiceOutput = std::function<bool(const QString& line)>;

struct BackupOptions {
    bool verbose = true;
    bool ignoreLimbo = true; // back up past transactions in limbo
    bool ignoreChecksums = false;
    bool noGarbageCollection = false;
    bool metadataOnly = false;
};

struct RestoreOptions {
    bool verbose = true;
    bool replace = false;     // overwrite an existing database (else it must not exist)
    bool useAllSpace = false; // fill pages completely
    int pageSize = 0;         // 0: the backup's page size
};

struct RepairOptions {
    bool validate = true; // check the structures
    bool full = false;    // also every record and blob
    bool mend = false;    // mark damaged structures so that the rest stays usable
    bool ignoreChecksums = false;
    bool sweep = false;
    bool killShadows = false;   // drop unavailable shadow files
    bool checkDatabase = false; // validate without repairing
    bool listLimbo = false;     // report transactions in limbo
};

struct RepairResult {
    bool completed = true;           // false when the output handler stopped it
    QList<qint64> limboTransactions; // when listLimbo was asked
};

struct StatisticsOptions {
    bool headerOnly = false;
    bool dataPages = true;
    bool indexPages = true;
    bool systemRelations = false;
    bool recordVersions = false;
};

// The Firebird service manager: of the embedded engine for a local database name, of the
// server "host[/port]" for a name of the form "host[/port]:path". User and password come from
// the connection parameters. Database arguments may be given with or without the "host:"
// prefix; files named for backups live where the service runs (on the server for a server).
//
// The long runs return false when the output handler stopped them, true when they finished;
// failures throw fb::Error with the service's message.
class ServiceManager {
public:
    explicit ServiceManager(const ConnectionParams& connection);
    ~ServiceManager();
    ServiceManager(const ServiceManager&) = delete;
    ServiceManager& operator=(const ServiceManager&) = delete;

    // "service_mgr" or "host[/port]:service_mgr".
    QString serviceName() const;

    bool backup(const QString& database, const QString& backupFile, const BackupOptions& options = {},
                const ServiceOutput& output = {});
    bool restore(const QString& backupFile, const QString& database, const RestoreOptions& options = {},
                 const ServiceOutput& output = {});
    RepairResult repair(const QString& database, const RepairOptions& options, const ServiceOutput& output = {});
    bool statistics(const QString& database, const StatisticsOptions& options, const ServiceOutput& output);

    // Commits the two-phase transactions left in limbo.
    void commitLimbo(const QString& database, const QList<qint64>& transactions);
    // Turns the database's shadow into the database (after the main file was lost).
    void activateShadow(const QString& database);
    void setReadOnly(const QString& database, bool readOnly);
    // With forced writes every page reaches the disk before the engine goes on; a file built in one
    // go (a rebuild, like a restore) is written without them and gets them back once complete.
    void setForcedWrites(const QString& database, bool on);
    QString serverVersion();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace valdrin::fb
