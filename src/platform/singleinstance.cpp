/*
 * Lets one copy of the program per user listen on a local socket so that later copies can hand it
 * a command. start() takes a QLockFile in a private runtime folder, removes any socket a dead copy
 * left behind and listens; writeLockFile() then publishes the socket name. send() reads that name,
 * checks it against serverNameFor() and writes one encoded line, expecting "OK" or "ERR" back. The
 * server answers each connection once, sharing the "answered" property with an idle timer, and
 * emits a valid command as commandReceived through a queued call.
 */
#include "platform/singleinstance.h"
#include "platform/paths.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QRegularExpression>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace valdrin {
namespace {

// Longest line the server waits for before refusing; it also caps the answer that send() collects.
constexpr qsizetype kMaxLine = 64;
const QByteArray kOk = "OK\n";
const QByteArray kRefused = "ERR\n";

bool plainDecimal(const QByteArray& text, qint64* value)
{
    // Accepts canonical decimals only, of at most 18 digits so the value fits in qint64: "007",
    // "+1", "-0" and " 5" are refused.
    static const QRegularExpression digits(QStringLiteral("^(0|-?[1-9][0-9]{0,17})$"));
    if (!digits.match(QString::fromLatin1(text)).hasMatch())
        return false;
    bool ok = false;
    *value = text.toLongLong(&ok);
    return ok;
}

QString userName()
{
    QString name;
    if (const passwd* pw = ::getpwuid(::geteuid()))
        name = QString::fromLocal8Bit(pw->pw_name);
    // Anything outside letters, digits, dot, underscore and dash becomes "_", so "a b" gives
    // "a_b"; a failed lookup falls back to "uid" plus the numeric id.
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
    return name.isEmpty() ? QStringLiteral("uid%1").arg(::geteuid()) : name;
}

QString withSlash(const QString& dir)
{
    return dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
}

// A real folder (not a link) of this user that nobody else may enter.
bool isPrivateFolder(const QString& path, QString* why)
{
    struct stat st {};
    // lstat() is used so that a link is refused rather than followed.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        *why = QStringLiteral("brak folderu");
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        *why = QStringLiteral("to nie jest folder");
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        *why = QStringLiteral("folder należy do innego użytkownika");
        return false;
    }
    // 077 covers every group and other permission bit.
    if ((st.st_mode & 077) != 0) {
        *why = QStringLiteral("folder jest dostępny dla innych użytkowników");
        return false;
    }
    return true;
}

} // namespace

bool InstanceCommand::isValid() const
{
    // Codes 1 to 9 need a positive parameter, StartPanel and Wake need exactly 0, and RunAction
    // needs a value that fits a non-negative int; any other code is invalid.
    if (code >= 1 && code <= 9)
        return parameter > 0;
    switch (code) {
    case StartPanel:
    case Wake: return parameter == 0;
    case RunAction: return parameter >= 0 && parameter <= std::numeric_limits<int>::max();
    default: return false;
    }
}

QByteArray InstanceCommand::encode() const
{
    // Code 3 with parameter 12 gives "3 12\n", which decode() accepts once the newline is chopped.
    return QByteArray::number(code) + ' ' + QByteArray::number(parameter) + '\n';
}

std::optional<InstanceCommand> InstanceCommand::decode(const QByteArray& line)
{
    const QList<QByteArray> parts = line.split(' ');
    qint64 code = 0;
    InstanceCommand c;
    // Exactly one space is allowed, since "3  12" splits into three parts. The code is
    // range-checked as a qint64 before the cast, so it cannot wrap.
    if (parts.size() != 2 || !plainDecimal(parts[0], &code) || !plainDecimal(parts[1], &c.parameter) ||
        code < std::numeric_limits<int>::min() || code > std::numeric_limits<int>::max())
        return std::nullopt;
    c.code = static_cast<int>(code);
    if (!c.isValid())
        return std::nullopt;
    return c;
}

SingleInstance::SingleInstance(const QString& name, QObject* parent)
    : QObject(parent)
    , m_name(name)
{
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close(); // removes the socket file
}

QString SingleInstance::defaultName()
{
    return QStringLiteral("Valdrin-instance-") + userName();
}

QString SingleInstance::runtimeFolder(QString* error)
{
    QString why;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // XDG_RUNTIME_DIR is used only when it is absolute and private; otherwise a folder under the
    // cache location is used.
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && isPrivateFolder(runtime, &why))
        return withSlash(runtime);
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QLatin1Char('/') +
                        QLatin1String(Paths::ProductName) + QStringLiteral("/run");
    QDir().mkpath(QFileInfo(dir).path());
    const QByteArray native = QFile::encodeName(dir);
    // The last folder is made with mkdir() and mode 0700 rather than mkpath(), so it is never
    // created with wider rights; an existing folder is checked below.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(dir, QString::fromLocal8Bit(std::strerror(errno)));
        return {};
    }
    // A folder of ours made under a permissive umask or opened up later is closed again; anything
    // else is refused.
    struct stat st {};
    if (::lstat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
        (st.st_mode & 077) != 0)
        ::chmod(native.constData(), 0700);
    // Whatever is there now, made here or found, must be a real folder of this user that is closed
    // to others.
    if (!isPrivateFolder(dir, &why)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(dir, why);
        return {};
    }
    return withSlash(dir);
}

QString SingleInstance::serverNameFor(const QString& name)
{
    const QString folder = runtimeFolder();
    return folder.isEmpty() ? QString() : folder + name;
}

SingleInstance::StartResult SingleInstance::start(QString* error)
{
    // A second call on an object that is already listening succeeds without locking again.
    if (isFirst())
        return StartResult::First;
    QString folderError;
    if (runtimeFolder(&folderError).isEmpty()) {
        if (error)
            *error = QStringLiteral("Nie można użyć folderu blokady: %1").arg(folderError);
        return StartResult::Failed;
    }
    const QString path = serverNameFor(m_name);
    auto lock = std::make_unique<QLockFile>(path + QStringLiteral(".lock"));
    lock->setStaleLockTime(0); // a live copy keeps its lock however long it runs; a dead one loses it
    if (!lock->tryLock(0)) {
        // LockFailedError means another process holds the lock; any other error is a failure of
        // this copy.
        if (lock->error() == QLockFile::LockFailedError)
            return StartResult::AnotherRuns;
        if (error)
            *error = QStringLiteral("Nie można utworzyć blokady %1.lock").arg(path);
        return StartResult::Failed;
    }
    // Holding the lock, any socket left under that name belongs to a copy that died.
    QLocalServer::removeServer(path);
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path)) {
        if (error)
            *error = QStringLiteral("Nie można nasłuchiwać pod nazwą %1: %2").arg(path, server->errorString());
        // The lock is still local here, so it is released when the function returns.
        delete server;
        return StartResult::Failed;
    }
    connect(server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    // Kept for as long as this object lives; without it, a later copy could take the lock, remove
    // this socket and listen in its place.
    m_lock = std::move(lock);
    m_server = server;
    return StartResult::First;
}

bool SingleInstance::isFirst() const
{
    return m_server && m_server->isListening();
}

QString SingleInstance::serverName() const
{
    return serverNameFor(m_name);
}

bool SingleInstance::writeLockFile(const QString& path) const
{
    if (!isFirst())
        return false;
    // QSaveFile replaces the file in one step, so a reader never sees half a name.
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(serverName().toUtf8() + '\n') >= 0 && file.commit();
}

bool SingleInstance::removeLockFile(const QString& path) const
{
    QFile file(path);
    if (!isFirst() || !file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray first = file.readLine(4096).trimmed();
    file.close();
    // The file is removed only when its first line still names this server, so a file rewritten by
    // another copy stays.
    return first == serverName().toUtf8() && QFile::remove(path);
}

void SingleInstance::onNewConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // The timer belongs to the socket: it goes with it.
        QTimer::singleShot(m_idleTimeoutMs, socket, [socket] {
            if (socket->property("answered").toBool())
                return;
            socket->setProperty("answered", true);
            socket->abort();
            socket->deleteLater();
        });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        // Data that arrived before readyRead was connected could otherwise sit unread until more
        // data comes.
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

void SingleInstance::onReadyRead(QLocalSocket* socket)
{
    if (socket->property("answered").toBool()) {
        // After its one answer, any further data on the connection is read and dropped.
        socket->readAll();
        return;
    }
    if (!socket->canReadLine()) {
        // With no full line yet, a client that has already sent more than kMaxLine bytes is
        // refused, and a shorter one is waited for.
        if (socket->bytesAvailable() > kMaxLine) {
            socket->setProperty("answered", true);
            socket->write(kRefused);
            socket->disconnectFromServer();
        }
        return;
    }
    QByteArray line = socket->readLine(kMaxLine + 1);
    socket->setProperty("answered", true);
    std::optional<InstanceCommand> command;
    // A line cut at the length limit lacks its newline and is refused.
    if (line.endsWith('\n')) {
        line.chop(1);
        command = InstanceCommand::decode(line);
    }
    socket->write(command ? kOk : kRefused);
    socket->disconnectFromServer();
    if (command) {
        const InstanceCommand c = *command;
        // Queued, so receivers run after this handler returns rather than inside the socket's
        // signal.
        QMetaObject::invokeMethod(
            this, [this, c] { emit commandReceived(c.code, c.parameter); }, Qt::QueuedConnection);
    }
}

SingleInstance::SendResult SingleInstance::send(const QString& lockFilePath, const InstanceCommand& command,
                                                const QString& name, int timeoutMs)
{
    if (!command.isValid())
        return SendResult::Refused;
    QFile file(lockFilePath);
    if (!file.open(QIODevice::ReadOnly))
        return SendResult::NoLockFile;
    const QString target = QString::fromUtf8(file.readLine(4096).trimmed());
    const QString expected = serverNameFor(name);
    // Only the socket that serverNameFor(name) gives in this user's runtime folder is contacted.
    if (target.isEmpty() || expected.isEmpty() || target != expected)
        return SendResult::InvalidLockFile;

    QLocalSocket socket;
    socket.connectToServer(target);
    if (!socket.waitForConnected(timeoutMs))
        return SendResult::NotResponding;
    socket.write(command.encode());
    if (!socket.waitForBytesWritten(timeoutMs))
        return SendResult::NotResponding;
    QByteArray answer;
    // Reads until a newline arrives, the answer exceeds kMaxLine bytes, or a wait times out; only
    // an exact "OK\n" or "ERR\n" counts, and anything else gives NotResponding.
    while (!answer.contains('\n') && answer.size() <= kMaxLine) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(timeoutMs))
            break;
        answer += socket.readAll();
    }
    if (answer == kOk)
        return SendResult::Sent;
    if (answer == kRefused)
        return SendResult::Refused;
    return SendResult::NotResponding;
}

} // namespace valdrin
