#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;
class QLockFile;

namespace valdrin {

// A command for the running copy. Only these are carried:
//   1–9  open a record of that type, parameter = its Id (> 0)
//   100  return to the start panel (parameter 0)
//   101  run the main window's action with that index (parameter >= 0)
//   102  wake up: bring the main window to the front (parameter 0)
struct InstanceCommand {
    enum : int { StartPanel = 100, RunAction = 101, Wake = 102 };
    int code = 0;
    qint64 parameter = 0;

    bool isValid() const;
    // One text line "<code> <parameter>\n" in plain decimal.
    QByteArray encode() const;
    // The line without its "\n"; nothing for anything but a valid command.
    static std::optional<InstanceCommand> decode(const QByteArray& line);
    bool operator==(const InstanceCommand&) const = default;
};

// One running copy per user and machine. The first copy holds a lock file and a local socket server
// (owner-only) in the user's private runtime folder; after login it writes the socket's name into `working.lck`
// in the program directory. A later copy reads that file, hands its command over and exits.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class StartResult {
        First,       // this copy holds the lock and listens
        AnotherRuns, // another copy of this user holds the lock
        Failed,      // neither: the lock or the server could not be set up (see error)
    };
    enum class SendResult {
        Sent,            // the running copy accepted the command
        NoLockFile,      // `working.lck` is missing (the running copy is not logged in yet) or unreadable
        InvalidLockFile, // empty, or it does not name this user's running copy
        NotResponding,   // nobody listens under that name, or no answer came
        Refused,         // the command is not one of the accepted ones
    };

    // `name` identifies the program and the user; tests give their own.
    explicit SingleInstance(const QString& name = defaultName(), QObject* parent = nullptr);
    ~SingleInstance() override;

    static QString defaultName(); // "Valdrin-instance-" + the user's login name
    // The folder of this user's lock and socket: XDG_RUNTIME_DIR when it is a private folder of this
    // user, else "Valdrin/run" in the user's cache folder, created with mode 0700. A folder that is
    // not a real folder owned by this user and closed to everyone else (one another user created
    // first, a link) is refused: empty, with the reason in `error`. With a trailing "/".
    static QString runtimeFolder(QString* error = nullptr);
    // The socket's full name for `name` (what `working.lck` holds), in the runtime folder; empty
    // when there is no such folder.
    static QString serverNameFor(const QString& name);

    StartResult start(QString* error = nullptr);
    // A connection that has not sent its line within this time is closed (a client that connects
    // and stays silent must not hold a connection open for ever). Default 3 seconds.
    void setIdleTimeout(int ms) { m_idleTimeoutMs = ms; }
    int idleTimeout() const { return m_idleTimeoutMs; }
    bool isFirst() const;
    QString name() const { return m_name; }
    QString serverName() const;

    // Writes this copy's server name as the only line of the file (first copy only).
    bool writeLockFile(const QString& path) const;
    // Removes the file only when its first line names this copy. True when removed.
    bool removeLockFile(const QString& path) const;

    // The later copy's side: reads `lockFilePath`, connects and hands the command over, waiting at most
    // `timeoutMs` for the answer.
    static SendResult send(const QString& lockFilePath, const InstanceCommand& command,
                           const QString& name = defaultName(), int timeoutMs = 5000);

signals:
    // Emitted on this object's thread, after the sender got its answer (the command is queued, like a
    // posted message), so handlers run on the user-interface thread.
    void commandReceived(int command, qint64 parameter);

private:
    void onNewConnection();
    void onReadyRead(QLocalSocket* socket);

    QString m_name;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
    int m_idleTimeoutMs = 3000;
};

} // namespace valdrin
