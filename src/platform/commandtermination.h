#pragma once
#include <QString>

namespace valdrin {

// SIGTERM, SIGINT and SIGHUP for the command-line modes, which run no event loop: the signal is
// noted for the work to poll (a service's output handler stops the service), and when the work has
// not wound itself up within a few seconds (a call that blocks inside the engine), the files
// registered as partial output are removed and the process ends. Either way it ends with
// 128 + signal. Installed before the first call into the database engine, so that the engine's own
// handlers do not take the signals.
namespace CommandTermination {

void install();
// The signal that asked the run to end; 0 while none did.
int signal();
inline bool requested()
{
    return signal() != 0;
}
// 128 + signal when a signal arrived, else `code`.
int exitCode(int code);

// Files to remove when the run is ended before it could clean up itself.
void addPartial(const QString& path);
void removePartial(const QString& path);

// Keeps `path` registered for its scope.
class PartialFile {
public:
    explicit PartialFile(QString path);
    ~PartialFile();
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;

private:
    QString m_path;
};

} // namespace CommandTermination

} // namespace valdrin
