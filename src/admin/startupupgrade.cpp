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
#include "shell/startup.h"
#include "shell/tlogo.h"

#include <QApplication>
#include <QCoreApplication>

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

struct OthersAttached {
    int count = 0;
};

void rebuildStep(data::TDane& dane, int from)
{
    const fb::ConnectionParams params = dane.database().params();
    if (!schema::DatabaseCopier::canRebuild(params.database)) {
        ProgramLog::add(UpgradeText::serverNotRebuilt.arg(params.database).arg(from + 1));
        schema::SchemaUpgrade(dane.database()).runStep(from);
        return;
    }
    if (const int others = schema::DatabaseCopier::otherAttachments(dane.database()); others > 0)
        throw OthersAttached{others};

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
        const QString file = archive.isLocal()
                                 ? Archive::folder() + QLatin1Char('/') + name
                                 : archive.onServer(QString(name).replace(QLatin1Char(' '), QLatin1Char('_')));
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
    int reached = version;
    try {
        for (; reached < schema::currentVersion(); ++reached) {
            setSplash(UpgradeText::stage.arg(reached - version + 1).arg(schema::currentVersion() - version));
            if (reached + 1 == kRebuiltVersion)
                rebuildStep(dane, reached);
            else
                schema::SchemaUpgrade(dane.database()).runStep(reached);
        }
    } catch (const OthersAttached& others) {
        setSplash(QString());
        Msg::error(ArchiveText::otherUsers.arg(others.count));
        throw shell::StartupAborted();
    } catch (const schema::DatabaseCopier::Cancelled&) {
        setSplash(QString());
        Msg::error(UpgradeText::rebuildCancelled);
        throw shell::StartupAborted();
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
