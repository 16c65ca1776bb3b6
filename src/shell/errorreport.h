#pragma once
#include <QString>
#include <QUrl>

namespace valdrin::shell {

// Facts about this computer and program that an error report carries.
struct ErrorReportFacts {
    QString operatingSystem;
    QString memory;
    QString installDir;
    QString dataDir;
    QString disk;
    QString version;
    QString engineVersion;
    QString databaseName;
};

namespace ErrorReport {

inline const QString Unknown = QStringLiteral("???");

// Operating-system line from os-release and uname, e.g. "Linux Debian GNU/Linux 12 (bookworm) (6.1.0 x86_64) ".
QString operatingSystem(const QString& osReleaseFile = QStringLiteral("/etc/os-release"));
// Physical memory in whole megabytes followed by " MB", from /proc/meminfo.
QString memory(const QString& meminfoFile = QStringLiteral("/proc/meminfo"));
// "%.2f z %.2f GB": free and total space of the file system holding `path`.
QString disk(const QString& path);

// Hides passwords and keys in a log text (SQL literals, connection strings, command-line switches).
QString maskSecrets(const QString& text);

QString subject(const QString& product, const QString& version);
QString body(const ErrorReportFacts& facts, const QString& programLog);

// mailto: URL with recipient (may be empty), subject and body percent-encoded.
QUrl mailto(const QString& to, const QString& subject, const QString& body);

} // namespace ErrorReport
} // namespace valdrin::shell
