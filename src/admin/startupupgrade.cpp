#include "admin/startupupgrade.h"

#include "admin/archive.h"
#include "admin/tprzenoszenie.h"
#include "fb/error.h"
#include "fb/statement.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "platform/programlog.h"
#include "register/tdane.h"
#include "schema/copier.h"
#include "schema/schema.h"
#include "schema/schemaupgrade.h"
#include "shell/commandqueue.h"
#include "shell/startup.h"
#include "shell/tlogo.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>

#include <memory>

namespace valdrin::admin {

namespace {

shell::TLogo* splash()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return nullptr; // the command line has no windows
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* logo = qobject_cast<shell::TLogo*>(w); logo && logo->isVisible())
            return logo;
    return nullptr;
}

void setSplash(const QString& text)
{
    if (shell::TLogo* logo = splash()) {
        logo->setInfo(text);
        logo->repaint();
    }
    QCoreApplication::processEvents();
}

// "3.0.11" -> 30: the first three characters without dots.
int engineNumber(data::TDane& dane)
{
    QString version;
    try {
        version = fb::scalar(dane.database(), dane.lkpTransaction(),
                             QStringLiteral("select rdb$get_context('SYSTEM', 'ENGINE_VERSION') from rdb$database"))
                      .toString();
    } catch (const fb::Error&) {
    }
    return (version + QStringLiteral("000")).left(3).remove(QLatin1Char('.')).toInt();
}

// The version whose step rebuilds the database file.
constexpr int kRebuiltVersion = 8;

void rebuildStep(data::TDane& dane, int from)
{
    const fb::ConnectionParams params = dane.database().params();
    if (!schema::DatabaseCopier::canRebuild(params.database)) {
        ProgramLog::add(UpgradeText::serverNotRebuilt.arg(params.database).arg(from + 1));
        schema::SchemaUpgrade(dane.database()).runStep(from);
        return;
    }

    schema::DatabaseCopier copier(params, from + 1);
    // The step itself runs on the copy that is read, so that the old file stays as it was until the
    // new one has proved itself.
    copier.prepare = [from](fb::Attachment& source) { schema::SchemaUpgrade(source).runStep(from); };
    std::unique_ptr<TPrzenoszenie> window;
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        window = std::make_unique<TPrzenoszenie>();
        window->show();
    }
    copier.progress = [&window](int count, int total, const QString& table) {
        if (window)
            return window->step(count, total, table);
        QCoreApplication::processEvents();
        return true;
    };
    copier.progress(0, 1, QString());

    dane.releaseFile();
    try {
        copier.run();
    } catch (const schema::DatabaseCopier::CannotCarry& e) {
        // A table of the installation's own making (an extra column, say) does not fit the new
        // file. Refusing would stop every start here for good: the step is made in place instead,
        // as on a server, and the columns the schema does not know stay after the known ones.
        window.reset();
        dane.reattach();
        ProgramLog::add(UpgradeText::rebuildInPlace.arg(e.message()).arg(from + 1));
        schema::SchemaUpgrade(dane.database()).runStep(from);
        return;
    } catch (...) {
        window.reset();
        dane.reattach();
        throw;
    }
    window.reset();
    try {
        dane.reattach();
    } catch (const fb::Error&) {
        // The new file does not open: the old one comes back, and the step counts as failed.
        copier.undo();
        dane.reattach();
        throw;
    }
    copier.finish();
    if (!copier.leftBehind().isEmpty()) {
        QStringList tables;
        for (const schema::LeftTable& t : copier.leftBehind())
            tables << UpgradeText::leftBehindTable.arg(t.name).arg(t.rows);
        QString text = UpgradeText::leftBehind.arg(tables.join(QLatin1Char('\r')));
        if (!copier.oldFile().isEmpty())
            text += UpgradeText::oldKept.arg(copier.oldFile());
        Msg::information(text);
    }
}

// The pre-upgrade archive's name: the version and the minute, and a number after them when an
// archive of that minute exists already (a second try within the minute must not replace the first).
QString archiveFile(const Archive& archive, int version)
{
    const QDateTime now = Clock::now();
    if (!archive.isLocal())
        // The server's folder cannot be looked into: the seconds keep two names apart.
        return archive.onServer(UpgradeText::archiveName.arg(version)
                                    .arg(now.toString(QStringLiteral("yyyy-MM-dd HHmmss")))
                                    .replace(QLatin1Char(' '), QLatin1Char('_')));
    const QString stamp = now.toString(QStringLiteral("yyyy-MM-dd HHmm"));
    QString file = Archive::folder() + QLatin1Char('/') + UpgradeText::archiveName.arg(version).arg(stamp);
    for (int n = 2; QFileInfo::exists(file); ++n)
        file = Archive::folder() + QLatin1Char('/') +
               UpgradeText::archiveName.arg(version).arg(stamp + QStringLiteral(" %1").arg(n));
    return file;
}

// No step changes the structure while another connection works with it.
void refuseOthers(data::TDane& dane)
{
    int others = 0;
    try {
        others = schema::DatabaseCopier::otherAttachments(dane.database());
    } catch (const fb::Error& e) {
        // Without the monitoring tables nobody can be told apart: the upgrade does not start.
        ProgramLog::add(e.message());
        setSplash(QString());
        Msg::error(UpgradeText::failed.arg(QCoreApplication::applicationVersion()));
        throw shell::StartupAborted(e.message());
    }
    if (others > 0) {
        setSplash(QString());
        const QString text = ArchiveText::otherUsers.arg(others);
        ProgramLog::add(text);
        Msg::error(text);
        throw shell::StartupAborted(text);
    }
}

} // namespace

void upgradeAtStartup(data::TDane& dane, WorkstationSettings& settings)
{
    const int version = schema::SchemaUpgrade::storedVersion(dane.database());
    if (version == schema::currentVersion())
        return;
    // The upgrade lets window messages run (the splash, the rebuild's window): a command handed
    // over by another copy of the program (open a card, run an action) waits until it is over.
    const shell::ModalWork upgrading;
    if (version < 1 || version > schema::currentVersion()) {
        const QString text = UpgradeText::unreadable.arg(version < 0 ? QStringLiteral("?") : QString::number(version));
        Msg::error(text);
        throw shell::StartupAborted(text);
    }

    // Nobody else may be attached while any step runs: checked before the backup, so that a refusal
    // costs no archive, and again right before the first step.
    refuseOthers(dane);

    // 1. The backup, local or on the server; no upgrade runs without it.
    setSplash(UpgradeText::backupRunning);
    {
        Archive archive(dane, settings);
        const QString file = archiveFile(archive, version);
        bool ok = false;
        QString cause;
        try {
            ok = archive.backup(file, [](const QString&) {
                QCoreApplication::processEvents();
                return true;
            });
            if (!ok)
                cause = ArchiveText::cancelled;
        } catch (const fb::Error& e) {
            cause = e.message();
            ProgramLog::add(cause);
        }
        if (!ok) {
            setSplash(QString());
            Msg::error(UpgradeText::backupFailed);
            throw shell::StartupAborted(cause);
        }
    }
    setSplash(QString());

    // 2. The engine.
    if (engineNumber(dane) <= 24) {
        Msg::show(Msg::Box{Msg::Kind::Error, UpgradeText::oldServer, {}, Msg::Ok | Msg::Cancel, Msg::Ok});
        throw shell::StartupAborted(UpgradeText::oldServer);
    }
    Msg::information(UpgradeText::announce.arg(QCoreApplication::applicationVersion()));

    // 3. The steps, on transactions of their own; the session's are ended first so that nothing of
    // theirs holds the tables being changed.
    if (dane.lkpTransaction().isActive())
        dane.lkpTransaction().commit();
    if (dane.transaction().isActive())
        dane.transaction().commit();
    refuseOthers(dane);
    int reached = version;
    try {
        for (; reached < schema::currentVersion(); ++reached) {
            setSplash(UpgradeText::stage.arg(reached - version + 1).arg(schema::currentVersion() - version));
            if (reached + 1 == kRebuiltVersion)
                rebuildStep(dane, reached);
            else
                schema::SchemaUpgrade(dane.database()).runStep(reached);
        }
    } catch (const schema::DatabaseCopier::Cancelled&) {
        setSplash(QString());
        Msg::error(UpgradeText::rebuildCancelled);
        throw shell::StartupAborted(UpgradeText::rebuildCancelled);
    } catch (const fb::Error& e) {
        ProgramLog::add(QStringLiteral("Aktualizacja struktury bazy danych: ") + e.message());
        setSplash(QString());
        QString programVersion = schema::SchemaUpgrade::programVersionOfStep(reached);
        if (programVersion.isEmpty())
            programVersion = QCoreApplication::applicationVersion();
        Msg::error(UpgradeText::failed.arg(programVersion));
        throw shell::StartupAborted(e.message());
    }
    setSplash(QString());
    ProgramLog::add(QStringLiteral("Struktura bazy danych zaktualizowana do wersji %1").arg(reached));
}

} // namespace valdrin::admin
