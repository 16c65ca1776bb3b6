#include "fb/embedded.h"

#include <ibase.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace valdrin::fb {

namespace {

const char* const StampName = ".valdrin-root";

// Size and modification time of the files that are copied (not linked) into the private root:
// a change of any of them (a Firebird update) asks for a new root.
QByteArray systemSignature(const QString& system)
{
    QByteArray text = "valdrin-firebird-root 1\n";
    for (const char* name : {"firebird.conf", "intl/libfbintl.so", "intl/fbintl.conf", "plugins/libEngine12.so"}) {
        const QFileInfo fi(system + QLatin1Char('/') + QLatin1String(name));
        text += QByteArray(name) + ' ' + QByteArray::number(fi.size()) + ' ' +
                QByteArray::number(fi.lastModified().toMSecsSinceEpoch()) + '\n';
    }
    return text;
}

bool copyResolved(const QString& from, const QString& to)
{
    const QString real = QFileInfo(from).canonicalFilePath();
    return !real.isEmpty() && QFile::copy(real, to);
}

// firebird.conf of the system with our server mode; an active ServerMode line is disabled.
bool writeConfig(const QString& system, const QString& target)
{
    QFile in(QFileInfo(system + QStringLiteral("/firebird.conf")).canonicalFilePath());
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QByteArray out;
    for (const QByteArray& line : in.readAll().split('\n')) {
        if (line.trimmed().toLower().startsWith("servermode"))
            out += "# " + line + '\n';
        else
            out += line + '\n';
    }
    out += "\n# Several programs of this user open the same database files.\nServerMode = SuperClassic\n";
    QFile file(target);
    return file.open(QIODevice::WriteOnly) && file.write(out) == out.size();
}

bool buildRoot(const QString& system, const QString& dir, const QByteArray& signature)
{
    if (!writeConfig(system, dir + QStringLiteral("/firebird.conf")))
        return false;
    // The character-set module must be a real file next to its configuration: through links
    // the engine does not find the character sets.
    if (!QDir(dir).mkdir(QStringLiteral("intl")) ||
        !copyResolved(system + QStringLiteral("/intl/libfbintl.so"), dir + QStringLiteral("/intl/libfbintl.so")) ||
        !copyResolved(system + QStringLiteral("/intl/fbintl.conf"), dir + QStringLiteral("/intl/fbintl.conf")))
        return false;
    const QFileInfoList entries = QDir(system).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (name == QLatin1String("firebird.conf") || name == QLatin1String("intl"))
            continue;
        if (!QFile::link(entry.absoluteFilePath(), dir + QLatin1Char('/') + name))
            return false;
    }
    QFile stamp(dir + QLatin1Char('/') + QLatin1String(StampName));
    return stamp.open(QIODevice::WriteOnly) && stamp.write(signature) == signature.size();
}

bool rootComplete(const QString& dir, const QByteArray& signature)
{
    QFile stamp(dir + QLatin1Char('/') + QLatin1String(StampName));
    return stamp.open(QIODevice::ReadOnly) && stamp.readAll() == signature;
}

} // namespace

QString ensureEmbeddedRoot(const QString& base, const QString& system)
{
    if (system.isEmpty() || !QDir().mkpath(base))
        return {};
    QFile::setPermissions(base, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray signature = systemSignature(system);
    const QString root =
        base + QStringLiteral("/root-") +
        QString::fromLatin1(QCryptographicHash::hash(signature, QCryptographicHash::Sha1).toHex().left(12));
    if (rootComplete(root, signature))
        return root;
    // Built aside and renamed into place, so a process starting at the same moment sees either
    // no root or a complete one; the loser of the race drops its copy.
    QTemporaryDir temp(base + QStringLiteral("/building-XXXXXX"));
    if (!temp.isValid() || !buildRoot(system, temp.path(), signature))
        return {};
    if (QDir(root).exists() && !rootComplete(root, signature))
        QDir(root).removeRecursively(); // an incomplete leftover of an older version
    if (QDir().rename(temp.path(), root))
        temp.setAutoRemove(false);
    return rootComplete(root, signature) ? root : QString();
}

QString systemFirebirdRoot()
{
    for (const char* dir : {"/usr/lib/x86_64-linux-gnu/firebird/3.0", "/usr/lib/aarch64-linux-gnu/firebird/3.0",
                            "/usr/lib/firebird/3.0", "/opt/firebird"}) {
        const QString path = QString::fromLatin1(dir);
        if (QFileInfo::exists(path + QStringLiteral("/firebird.conf")) &&
            QFileInfo::exists(path + QStringLiteral("/intl/libfbintl.so")))
            return path;
    }
    return {};
}

QString prepareEmbeddedEngine(const QString& baseDir)
{
    static std::mutex mutex;
    static bool done = false;
    static QString root;
    std::lock_guard lock(mutex);
    if (done)
        return root;
    done = true;
    if (qEnvironmentVariableIsSet("FIREBIRD")) {
        root = qEnvironmentVariable("FIREBIRD");
        return root;
    }
    const QString base = baseDir.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                                                 QStringLiteral("/Valdrin/firebird")
                                           : QDir(baseDir).absolutePath();
    root = ensureEmbeddedRoot(base, systemFirebirdRoot());
    if (root.isEmpty())
        return root;
    // One lock folder for every root ever built here: programs started before and after a
    // Firebird update must still see each other's locks.
    const QString lockDir = base + QStringLiteral("/lock");
    QDir().mkpath(lockDir);
    QFile::setPermissions(lockDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ::setenv("FIREBIRD", QFile::encodeName(root).constData(), 1);
    ::setenv("FIREBIRD_LOCK", QFile::encodeName(lockDir).constData(), 1);
    return root;
}

void shutdownEngine(int timeoutMs)
{
    fb_shutdown(unsigned(std::max(timeoutMs, 0)), fb_shutrsn_app_stopped);
}

} // namespace valdrin::fb
