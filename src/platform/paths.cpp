/*
 * Computes the program's folders on each call from the environment, the executable's location and
 * the workstation settings, creating them when missing, and confines outside file names to a
 * folder. tempDir keeps one PrivateTempFolder in a function-local static and recreates it while it
 * is missing or invalid. That folder's name carries the process id, so removeStale can tell
 * leftovers of ended processes by kill with signal 0 and by the owner lstat reports.
 * prepareWorkingDirectories runs these steps at start-up and reports failures through Msg.
 */
#include "platform/paths.h"
#include "platform/messages.h"
#include "platform/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace valdrin {
namespace {

QString withSlash(const QString& dir)
{
    return dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
}

QString executableDir()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Without a QCoreApplication the /proc/self/exe link is resolved and its last component
    // dropped; an unresolvable link gives an empty string.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
}

QString ensureSubdir(const QString& name)
{
    const QString dir = Paths::programDir() + name;
    QDir().mkpath(dir);
    return withSlash(dir);
}

QString tempPrefix()
{
    return QString::fromLatin1(Paths::ProductName) + QLatin1Char('-');
}

bool processAlive(qint64 pid)
{
    // The range check comes before the narrowing cast; 0 and negative values would make kill
    // address process groups instead of one process.
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return false;
    // Signal 0 only tests existence; EPERM (a process of another user) counts as alive, and only
    // ESRCH means the process is gone.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

void emptyFolder(const QString& path)
{
    QDir dir(path);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& fi : entries) {
        // Links to folders are removed as links, not followed, so nothing outside the folder is
        // emptied.
        if (fi.isDir() && !fi.isSymLink())
            QDir(fi.absoluteFilePath()).removeRecursively();
        else
            QFile::remove(fi.absoluteFilePath());
    }
}

} // namespace

QString Paths::programDir()
{
    QString dir = qEnvironmentVariable("VALDRIN_HOME");
    if (dir.isEmpty()) {
        const QString exe = executableDir();
        // A copy unpacked in a writable folder keeps its files beside the executable; an installed
        // read-only copy uses the data folder.
        if (!exe.isEmpty() && QFileInfo(exe).isWritable())
            dir = exe;
        else
            dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1Char('/') +
                  QLatin1String(ProductName);
    }
    QDir().mkpath(dir);
    return withSlash(QDir(dir).absolutePath());
}

QString Paths::editorsDir()
{
    return ensureSubdir(QStringLiteral("Edytory"));
}

QString Paths::printFormsDir()
{
    return ensureSubdir(QStringLiteral("Formularze wydruków"));
}

QString Paths::commonDir(QString* error)
{
    QString dir = WorkstationSettings::instance().rootValue(QStringLiteral("CommonDir")).trimmed();
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1Char('/') +
              QLatin1String(ProductName);
    dir = QDir(dir).absolutePath();
    // Compared both after resolving links and as cleaned text; e.g. CommonDir set to the program
    // directory yields "<program>/Common".
    const QString program = QFileInfo(programDir()).canonicalFilePath();
    if (QFileInfo(dir).canonicalFilePath() == program || QDir::cleanPath(dir) == QDir::cleanPath(program))
        dir += QStringLiteral("/Common");
    // The isDir test catches a path that exists as a plain file, where mkpath alone may not fail.
    if (!QDir().mkpath(dir) || !QFileInfo(dir).isDir()) {
        if (error)
            *error = dir;
        return {};
    }
    return withSlash(dir);
}

namespace {
std::unique_ptr<PrivateTempFolder>& processTemp()
{
    static std::unique_ptr<PrivateTempFolder> folder;
    return folder;
}
} // namespace

QString Paths::tempDir(QString* error)
{
    auto& folder = processTemp();
    // Recreated when an earlier attempt failed, so each later call retries.
    if (!folder || !folder->isValid())
        folder = std::make_unique<PrivateTempFolder>(PrivateTempFolder::defaultBase());
    if (!folder->isValid()) {
        if (error)
            *error = folder->errorString();
        return {};
    }
    return folder->path();
}

void Paths::emptyTempDir()
{
    if (auto& folder = processTemp(); folder && folder->isValid())
        folder->empty();
}

std::optional<QString> Paths::resolveInside(const QString& folder, const QString& name)
{
    // An embedded NUL is rejected because file system calls would cut the name at it.
    if (name.trimmed().isEmpty() || name.contains(QChar(0)))
        return std::nullopt;
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty() || !QFileInfo(root).isDir())
        return std::nullopt;

    QString relative = name;
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // cleanPath collapses ".." steps, so "a/../../x" becomes a path above the root and fails the
    // prefix test below; an absolute name passes only if it already lies inside the folder.
    const QString candidate =
        QDir::cleanPath(QDir::isAbsolutePath(relative) ? relative : root + QLatin1Char('/') + relative);

    // Canonicalise the part that exists (following links), then append the part still to be created.
    QString existing = candidate;
    QStringList rest;
    // Walks up to the nearest existing entry or link, even a dangling one; e.g. root "/d" and name
    // "new/sub/f.txt" with only "/d" present give existing "/d" and rest ["new", "sub", "f.txt"].
    while (!QFileInfo::exists(existing) && !QFileInfo(existing).isSymLink()) {
        const int slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0)
            return std::nullopt;
        rest.prepend(existing.mid(slash + 1));
        existing.truncate(slash);
    }
    const QString real = QFileInfo(existing).canonicalFilePath(); // empty for a dangling link
    if (real.isEmpty())
        return std::nullopt;
    const QString result = rest.isEmpty() ? real : real + QLatin1Char('/') + rest.join(QLatin1Char('/'));
    const QString prefix = withSlash(root);
    // The trailing slash keeps "/d2/x" from matching root "/d"; equal length rejects the folder
    // itself.
    if (!result.startsWith(prefix) || result.length() == prefix.length())
        return std::nullopt;
    return result;
}

bool Paths::prepareWorkingDirectories()
{
    bool ok = true;
    QString error;
    if (tempDir(&error).isEmpty()) {
        Msg::error(QStringLiteral(
                       "Nie można utworzyć katalogu tymczasowego: %1. Dalsza praca z programem może być niemożliwa.")
                       .arg(error));
        ok = false;
    } else {
        // Emptied only when the folder was obtained.
        emptyTempDir();
    }
    if (commonDir(&error).isEmpty()) {
        Msg::error(
            QStringLiteral(
                "Nie można utworzyć katalogu z danymi aplikacji: %1. Dalsza praca z programem może być niemożliwa.")
                .arg(error));
        ok = false;
    }
    if (!QFileInfo(editorsDir()).isDir())
        ok = false;
    // Every step runs even after a failure, so all problems of one start are reported together.
    if (!QDir::setCurrent(programDir()))
        ok = false;
    return ok;
}

// ---------------------------------------------------------------------------------------------

struct PrivateTempFolder::Private {
    std::unique_ptr<QTemporaryDir> dir;
    QString error;
};

PrivateTempFolder::PrivateTempFolder(const QString& base)
    : d(std::make_unique<Private>())
{
    if (!QDir().mkpath(base)) {
        d->error = base;
        return;
    }
    removeStale(base);
    // The pid in the name is what removeStale matches; QTemporaryDir replaces XXXXXX with six
    // characters, matched by the six alphanumerics of its pattern.
    d->dir = std::make_unique<QTemporaryDir>(base + QLatin1Char('/') + tempPrefix() + QString::number(::getpid()) +
                                             QStringLiteral("-XXXXXX"));
    if (!d->dir->isValid()) {
        d->error = d->dir->errorString();
        d->dir.reset();
        return;
    }
    // Owner-only access, 0700, set once the folder exists.
    QFile::setPermissions(d->dir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

PrivateTempFolder::~PrivateTempFolder() = default; // QTemporaryDir removes the folder

bool PrivateTempFolder::isValid() const
{
    return d->dir != nullptr;
}

QString PrivateTempFolder::path() const
{
    return d->dir ? withSlash(d->dir->path()) : QString();
}

QString PrivateTempFolder::errorString() const
{
    return d->error;
}

void PrivateTempFolder::empty()
{
    if (d->dir)
        emptyFolder(d->dir->path());
}

QString PrivateTempFolder::defaultBase()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir() && QFileInfo(runtime).isWritable())
        return runtime;
    return QDir::tempPath();
}

void PrivateTempFolder::removeStale(const QString& base)
{
    // The wildcard only pre-filters; the expression also requires the digits and the six-character
    // tail, so other folders starting with the prefix are left alone.
    static const QRegularExpression pattern(QStringLiteral("^%1(\\d{1,10})-[A-Za-z0-9]{6}$").arg(tempPrefix()));
    const uid_t me = ::geteuid();
    QDirIterator it(base, {tempPrefix() + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    while (it.hasNext()) {
        const QString path = it.next();
        const auto match = pattern.match(it.fileName());
        if (!match.hasMatch())
            continue;
        struct stat st {};
        // lstat rather than stat, so a link carrying the name is skipped instead of followed, and
        // only folders owned by the effective user are touched.
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != me)
            continue;
        const qint64 pid = match.captured(1).toLongLong();
        if (pid == ::getpid() || processAlive(pid))
            continue;
        QDir(path).removeRecursively();
    }
}

} // namespace valdrin
