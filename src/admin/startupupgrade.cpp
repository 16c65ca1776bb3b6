#include "admin/startupupgrade.h"

#include "admin/archive.h"
#include "fb/error.h"
#include "fb/statement.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "platform/programlog.h"
#include "register/tdane.h"
#include "schema/schema.h"
#include "schema/schemaupgrade.h"
#include "shell/startup.h"
#include "shell/tlogo.h"

#include <QApplication>
#include <QCoreApplication>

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

} // namespace

void upgradeAtStartup(data::TDane& dane, WorkstationSettings& settings)
{
    const int version = schema::SchemaUpgrade::storedVersion(dane.database());
    if (version == schema::currentVersion())
        return;
    if (version < 1 || version > schema::currentVersion()) {
        Msg::error(UpgradeText::unreadable.arg(version < 0 ? QStringLiteral("?") : QString::number(version)));
        throw shell::StartupAborted();
    }

    // 1. The backup, local or on the server; no upgrade runs without it.
    setSplash(UpgradeText::backupRunning);
    {
        Archive archive(dane, settings);
        const QString name =
            UpgradeText::archiveName.arg(version).arg(Clock::now().toString(QStringLiteral("yyyy-MM-dd HHmm")));
        const QString file = archive.isLocal() ? Archive::folder() + QLatin1Char('/') + name
                                               : QString(name).replace(QLatin1Char(' '), QLatin1Char('_'));
        bool ok = false;
        try {
            ok = archive.backup(file, [](const QString&) {
                QCoreApplication::processEvents();
                return true;
            });
        } catch (const fb::Error& e) {
            ProgramLog::add(e.message());
        }
        if (!ok) {
            setSplash(QString());
            Msg::error(UpgradeText::backupFailed);
            throw shell::StartupAborted();
        }
    }
    setSplash(QString());

    // 2. The engine.
    if (engineNumber(dane) <= 24) {
        Msg::show(Msg::Box{Msg::Kind::Error, UpgradeText::oldServer, {}, Msg::Ok | Msg::Cancel, Msg::Ok});
        throw shell::StartupAborted();
    }
    Msg::information(UpgradeText::announce.arg(QCoreApplication::applicationVersion()));

    // 3. The steps, on transactions of their own; the session's are ended first so that nothing of
    // theirs holds the tables being changed.
    if (dane.lkpTransaction().isActive())
        dane.lkpTransaction().commit();
    if (dane.transaction().isActive())
        dane.transaction().commit();
    schema::SchemaUpgrade upgrade(dane.database());
    upgrade.stepStarted = [](int ordinal, int count) { setSplash(UpgradeText::stage.arg(ordinal).arg(count)); };
    int reached = version;
    try {
        for (; reached < schema::currentVersion(); ++reached) {
            upgrade.stepStarted(reached - version + 1, schema::currentVersion() - version);
            upgrade.runStep(reached);
        }
    } catch (const fb::Error& e) {
        ProgramLog::add(QStringLiteral("Aktualizacja struktury bazy danych: ") + e.message());
        setSplash(QString());
        QString programVersion = schema::SchemaUpgrade::programVersionOfStep(reached);
        if (programVersion.isEmpty())
            programVersion = QCoreApplication::applicationVersion();
        Msg::error(UpgradeText::failed.arg(programVersion));
        throw shell::StartupAborted();
    }
    setSplash(QString());
    ProgramLog::add(QStringLiteral("Struktura bazy danych zaktualizowana do wersji %1").arg(reached));
}

} // namespace valdrin::admin
