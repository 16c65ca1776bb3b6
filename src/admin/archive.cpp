#include "admin/archive.h"

#include "fb/error.h"
#include "fb/statement.h"
#include "fb/transaction.h"
#include "platform/autobackup.h"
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

namespace valdrin::admin {

namespace {

const QString kTemporarySuffix = QStringLiteral(".part");

// The signature and version a restored copy must carry before it may replace the live file.
bool isOurDatabase(const fb::ConnectionParams& params)
{
    try {
        auto att = fb::Attachment::attach(params);
        bool ok = false;
        {
            fb::Transaction tr(*att);
            tr.start();
            fb::Statement st(*att, tr, QStringLiteral("SELECT Id, Wartosc FROM Setup WHERE Id IN (1, 2, 3)"));
            st.open();
            int found = 0;
            while (st.fetch()) {
                const int id = st.value(0).toInt();
                const QString value = st.value(1).toString().trimmed();
                bool number = false;
                const int version = value.toInt(&number);
                if ((id == 1 && value == schema::productName()) || (id == 2 && value == schema::productGeneration()) ||
                    (id == 3 && number && version >= 1 && version <= schema::currentVersion()))
                    ++found;
            }
            ok = found == 3;
            st.close();
            tr.commit();
        }
        att->detach();
        return ok;
    } catch (const fb::Error& e) {
        ProgramLog::add(e.message());
        return false;
    }
}

bool replaceFile(const QString& from, const QString& to)
{
    if (QFileInfo::exists(to) && !QFile::remove(to))
        return false;
    return QFile::rename(from, to);
}

} // namespace

Archive::Archive(data::TDane& dane, WorkstationSettings& settings)
    : m_dane(dane)
    , m_settings(settings)
{
}

QString Archive::folder()
{
    const QString dir = Paths::programDir() + QStringLiteral("Archiwum");
    QDir().mkpath(dir);
    return dir;
}

QString Archive::safetyBackup(int number)
{
    return folder() + QStringLiteral("/Archiwum bezpieczeństwa %1.gbk").arg(number);
}

fb::ConnectionParams Archive::params() const
{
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
    return (colon < 0 || colon == 1) && QFileInfo::exists(name);
}

QString Archive::proposedArchiveName(bool local)
{
    const QString name = QStringLiteral("Archiwum %1 (%2).gbk")
                             .arg(QStringLiteral("VD2"), Clock::now().toString(QStringLiteral("yyyy-MM-dd HHmm")));
    if (local)
        return folder() + QLatin1Char('/') + name;
    // The server writes it in its own folder: a plain name only.
    QString plain = name.toLower();
    plain.replace(QLatin1Char(' '), QLatin1Char('_'));
    plain.remove(QLatin1Char('(')).remove(QLatin1Char(')')).remove(QLatin1Char('-'));
    return plain;
}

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

void Archive::record(const QString& file)
{
    const QDateTime now = Clock::now();
    m_settings.write(QStringLiteral("LastBackup"), now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    m_settings.write(QStringLiteral("AutoArch"), AutomaticBackup::dayNumber(now.date()));
    m_settings.write(QStringLiteral("LastBackupName"), file);
    m_settings.save();
}

bool Archive::backup(const QString& file, const Output& output)
{
    fb::ServiceManager services(params());
    const QString database = databaseName();
    const bool local = fb::Attachment::isLocalDatabase(database);
    const QString target = local ? file + kTemporarySuffix : file;
    if (local)
        QFile::remove(target);
    ProgramLog::add(QStringLiteral("Archiwizacja bazy danych do pliku: ") + file);
    bool finished = false;
    try {
        finished = services.backup(database, target, fb::BackupOptions{}, output);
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
    if (local && !replaceFile(target, file)) {
        QFile::remove(target);
        throw fb::Error(QStringLiteral("Nie można zapisać pliku archiwum: %1").arg(file));
    }
    record(file);
    return true;
}

bool Archive::weeklyBackup(const Output& output)
{
    // Written under a temporary name first: the five archives move only when the new one exists.
    const QString fresh = folder() + QStringLiteral("/Archiwum bezpieczeństwa (nowe).gbk");
    fb::ServiceManager services(params());
    const QString database = databaseName();
    QFile::remove(fresh);
    bool finished = false;
    try {
        finished = services.backup(database, fresh, fb::BackupOptions{}, output);
    } catch (...) {
        QFile::remove(fresh);
        throw;
    }
    if (!finished || !QFileInfo(fresh).isFile() || QFileInfo(fresh).size() == 0) {
        QFile::remove(fresh);
        return false;
    }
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
    m_dane.connect(true);
}

QString Archive::restore(const QString& file, const Output& output)
{
    if (!isLocal())
        return ArchiveText::restoreOnlyLocal;
    if (!QFileInfo(file).isFile())
        return ArchiveText::missingFile.arg(file);
    try {
        if (const int others = otherAttachments(); others > 0)
            return ArchiveText::otherUsers.arg(others);
    } catch (const fb::Error& e) {
        return ArchiveText::restoreFailed.arg(e.message());
    }

    // 1. Into a sibling file of the database, which must open as one of ours.
    const QString live = databaseName();
    const QFileInfo info(live);
    const QString sibling = info.absolutePath() + QLatin1Char('/') + info.completeBaseName() +
                            QStringLiteral(".przywracana.") + info.suffix();
    QFile::remove(sibling);
    fb::ConnectionParams restoredParams = params();
    restoredParams.database = sibling;
    ProgramLog::add(QStringLiteral("Przywracanie archiwum %1 do pliku %2").arg(file, sibling));
    try {
        fb::ServiceManager services(params());
        fb::RestoreOptions options;
        options.useAllSpace = true;
        if (!services.restore(file, sibling, options, output)) {
            QFile::remove(sibling);
            return ArchiveText::cancelled;
        }
    } catch (const fb::Error& e) {
        QFile::remove(sibling);
        return ArchiveText::restoreFailed.arg(e.message());
    }
    if (!isOurDatabase(restoredParams)) {
        QFile::remove(sibling);
        return ArchiveText::badArchive.arg(file);
    }

    // 2. The swap, the live file kept aside until the session is back.
    const QString aside = info.absolutePath() + QLatin1Char('/') + info.completeBaseName() +
                          QStringLiteral(".przed-przywroceniem.") + info.suffix();
    m_dane.disconnect();
    QFile::remove(aside);
    if (!QFile::rename(live, aside)) {
        QFile::remove(sibling);
        reconnect();
        return ArchiveText::restoreFailed.arg(QStringLiteral("Nie można zmienić nazwy pliku %1").arg(live));
    }
    if (!QFile::rename(sibling, live)) {
        QFile::rename(aside, live);
        QFile::remove(sibling);
        reconnect();
        return ArchiveText::restoreFailed.arg(QStringLiteral("Nie można zmienić nazwy pliku %1").arg(sibling));
    }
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
    QFile::remove(aside);
    ProgramLog::add(ArchiveText::restored.arg(file));
    return {};
}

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
    auto countErrors = [&](const QString& line) {
        const QString l = line.toLower();
        if (const QRegularExpressionMatch m = numbered.match(l); m.hasMatch())
            report.errors += m.captured(1).toInt();
        else if (!l.contains(QLatin1String("summary of validation errors")) &&
                 (l.contains(QLatin1String("error")) || l.contains(QLatin1String("corrupt")) ||
                  l.contains(QLatin1String("damaged")) || l.contains(QLatin1String("wrong")) ||
                  l.contains(QLatin1String("checksum"))) &&
                 !l.contains(QLatin1String(": 0")) && !l.contains(QLatin1String(" 0 error")))
            ++report.errors;
        return output ? output(line) : true;
    };
    try {
        fb::ServiceManager services(params());
        fb::RepairOptions check;
        check.validate = true;
        check.full = true;
        check.listLimbo = true;
        fb::RepairResult found = services.repair(databaseName(), check, countErrors);
        report.errors += found.limboTransactions.size();
        if (!found.completed) {
            report.message = ArchiveText::cancelled;
        } else if (report.errors > 0 && mend) {
            fb::RepairOptions fix;
            fix.validate = false;
            fix.mend = true;
            fix.ignoreChecksums = true;
            fix.killShadows = true;
            fix.sweep = true;
            services.repair(databaseName(), fix, output);
            report.done = true;
        } else {
            report.done = true;
        }
    } catch (const fb::Error& e) {
        // The engine reports what validation found as a failure: each of its lines counts.
        const QStringList lines = e.message().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString& line : lines)
            countErrors(line);
        report.errors = std::max(report.errors, 1);
        report.message = e.message();
    }
    try {
        reconnect();
    } catch (const std::exception& e) {
        report.message += QLatin1Char('\r') + QString::fromUtf8(e.what());
    }
    return report;
}

} // namespace valdrin::admin
