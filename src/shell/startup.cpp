/*
 * Drives the program's start-up and shutdown: deciding whether this copy may run, then a fixed
 * sequence, then closing down. StartupSequence::run goes through connect, login, verification,
 * permissions, the lock file, the backup and the start panel, in that order. It calls the session,
 * the splash form and the optional hooks, logging each step and recording its name in a trace; a
 * hook left empty is skipped. The result says whether the program runs, ends after a failed
 * connection, or closes after an incomplete wizard or refused login. Connection failures are shown
 * in a box here, except when the session throws StartupAborted after showing its own.
 */
#include "shell/startup.h"

#include "access/permissions.h"
#include "access/users.h"
#include "fb/attachment.h"
#include "platform/autobackup.h"
#include "platform/clock.h"
#include "platform/errortext.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/programlog.h"
#include "platform/terminationsignals.h"
#include "platform/settings.h"
#include "platform/singleinstance.h"
#include "shell/application.h"
#include "shell/tlogo.h"
#include "shell/tpassword.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>

namespace valdrin::shell {

// The Yes/No/Cancel text of connectPlain; the verifying step keeps only the part before the
// question.
QString StartupText::connectionFailed(const QString& error)
{
    return QStringLiteral(
               "Wystąpił krytyczny błąd podczas próby połączenia z bazą danych. \nUpewnij się, że serwer bazy "
               "danych jest włączony i zdążył się uruchomić.\nKomunikat błędu:\n%1\n\nCzy ponowić próbę "
               "połączenia następnym razem?\n\n"
               "„Tak” – przy następnym uruchomieniu program ponowi próbę połączenia z tą samą bazą danych.\n"
               "„Nie” – przy następnym uruchomieniu program pozwoli wskazać bazę danych od nowa (kreator "
               "konfiguracji).\n"
               "„Anuluj” – program zakończy działanie bez żadnych zmian.")
        .arg(error);
}

QString StartupText::anotherCopyRuns()
{
    return QStringLiteral(
        "Inna kopia programu jest już uruchomiona, ale nie odpowiada lub nie można jej odnaleźć. Jeżeli "
        "program zakończył działanie w wyniku błędu należy ponownie uruchomić komputer.\nPrzycisk „Tak” "
        "spowoduje zakończenie programu. Przycisk „Nie” uruchomi drugą kopię programu, co nie jest "
        "zalecane.\n\nCzy zakończyć teraz program?");
}

InstanceDecision decideInstance(SingleInstance& instance, const QString& lockFilePath, const QString& developmentMarker)
{
    QString error;
    // Only AnotherRuns goes on to hand over or ask; First and Failed decide at once.
    switch (instance.start(&error)) {
    case SingleInstance::StartResult::First: return InstanceDecision::RunFirst;
    case SingleInstance::StartResult::Failed:
        // Nobody else holds the lock, but this copy cannot serve others: it runs without owning anything.
        ProgramLog::add(QStringLiteral("Pojedyncza kopia programu: ") + error);
        return InstanceDecision::RunSecond;
    case SingleInstance::StartResult::AnotherRuns: break;
    }
    // Asks the running copy to wake through the lock file; if it was reached, this copy exits.
    const auto sent = SingleInstance::send(lockFilePath, {InstanceCommand::Wake, 0}, instance.name());
    if (sent == SingleInstance::SendResult::Sent) {
        ProgramLog::add(QStringLiteral("Przekazano sterowanie uruchomionej kopii programu"));
        return InstanceDecision::Exit;
    }
    // An existing development marker runs a second copy without asking; an empty path never skips
    // the box.
    if (!developmentMarker.isEmpty() && QFileInfo::exists(developmentMarker))
        return InstanceDecision::RunSecond;
    const Msg::Button answer =
        Msg::ask(StartupText::anotherCopyRuns(), Msg::Yes | Msg::No | Msg::Cancel, Msg::Kind::Warning, Msg::Yes);
    // The default button is Yes; only No runs a second copy, while Yes and Cancel both exit.
    return answer == Msg::No ? InstanceDecision::RunSecond : InstanceDecision::Exit;
}

// m_main and m_logo are guarded pointers, so a form destroyed during the sequence reads as null
// and is skipped.
StartupSequence::StartupSequence(QMainWindow* mainWindow, TLogo* logo, StartupSession& session,
                                 data::Permissions& permissions, WorkstationSettings& settings,
                                 SingleInstance* instance, QObject* parent)
    : QObject(parent)
    , m_main(mainWindow)
    , m_logo(logo)
    , m_session(session)
    , m_permissions(permissions)
    , m_settings(settings)
    , m_instance(instance)
    , m_programDir(Paths::programDir())
{
}

StartupSequence::~StartupSequence() = default;

void StartupSequence::step(const QString& name)
{
    m_trace << name;
    ProgramLog::add(QStringLiteral("Uruchamianie: ") + name);
}

// Disconnects first, so each attempt starts without an open connection.
bool StartupSequence::connectPlain()
{
    try {
        m_session.disconnect();
        m_session.connect(false);
        return true;
    } catch (const StartupAborted&) {
        return false;
    } catch (const std::exception& e) {
        const QString text = errorText(e);
        ProgramLog::add(QStringLiteral("Błąd połączenia z bazą danych: ") + text);
        const Msg::Button answer =
            Msg::ask(StartupText::connectionFailed(text), Msg::Yes | Msg::No | Msg::Cancel, Msg::Kind::Error, Msg::Yes);
        // Only No removes database.inf; Yes and Cancel leave it, so the next start connects to the
        // same database.
        if (answer == Msg::No) {
            // The next start shows the configuration wizard.
            QFile::remove(m_programDir + QLatin1String(Paths::DatabaseInfFileName));
            m_trace << QStringLiteral("database.inf removed");
        }
        return false;
    }
}

StartupSequence::Result StartupSequence::run()
{
    const QString infPath = m_programDir + QLatin1String(Paths::DatabaseInfFileName);

    // 1-3: a connection that works, made by the wizard when there is none yet.
    if (QFileInfo::exists(infPath)) {
        // With database.inf present the plain connection is tried once as a test and closed again;
        // a failure ends the program.
        step(QStringLiteral("connect"));
        if (!connectPlain())
            return Result::Terminated;
        m_session.disconnect();
    } else {
        // Without database.inf the window is sized to the screen less 10 pixels on each side and
        // the wizard runs; an empty wizard hook counts as not completed.
        step(QStringLiteral("wizard"));
        if (m_main) {
            if (const QScreen* screen = m_main->screen() ? m_main->screen() : QGuiApplication::primaryScreen())
                m_main->setGeometry(screen->availableGeometry().adjusted(10, 10, -10, -10));
        }
        const bool completed = m_hooks.configurationWizard && m_hooks.configurationWizard(m_main);
        if (!completed)
            return Result::Closed;
    }
    // Both paths connect again here, so a connection is open for the login.
    step(QStringLiteral("connect"));
    if (!connectPlain())
        return Result::Terminated;

    // 4: the login.
    step(QStringLiteral("login"));
    // The store asks the session for its attachment each time it needs one, so it follows the
    // reconnects made below.
    m_users = std::make_unique<data::UserStore>([this]() -> fb::Attachment& { return m_session.attachment(); });
    std::optional<int> user;
    // A login hook takes precedence over the splash form; with neither, no user is accepted and
    // the start closes.
    if (m_hooks.login) {
        user = m_hooks.login();
    } else if (m_logo) {
        m_logo->hide();
        m_logo->prepareLogin(*m_users, m_settings);
        if (m_logo->login())
            user = m_logo->userId();
    }
    if (!user) {
        // A login ended by the system's request to stop is no wrong password.
        if (TerminationSignals::arrived() != 0)
            return Result::Terminated;
        // Any other login ending without a user is reported as a wrong password.
        Msg::information(StartupText::wrongPassword);
        return Result::Closed;
    }
    // A user without a password (new or reset) chooses one before anything else: without it the
    // start ends here.
    if (*user > 0 && m_users->mustChoosePassword(*user)) {
        // Only a positive user id is checked for a required password.
        step(QStringLiteral("first password"));
        Msg::information(StartupText::choosePassword);
        // A password dialog that reports success but leaves the password still required is treated
        // as not chosen.
        if (!TPassword::changePassword(*m_users, *user, m_main) || m_users->mustChoosePassword(*user)) {
            ProgramLog::add(QStringLiteral("Hasło nie zostało ustalone; koniec pracy programu"));
            Msg::information(StartupText::passwordNotChosen);
            return Result::Closed;
        }
    }

    // 5: the splash again while the database is verified.
    m_user = *user;
    m_session.setCurrentUser(m_user);
    if (m_logo) {
        m_logo->show();
        m_logo->raise();
        m_logo->repaint();
        // The splash later closes itself, asking panelShown whether the window shows a panel yet.
        m_logo->startAutoClose(m_hooks.panelShown);
    }

    // 6: the verifying connection (signature, version, schema upgrade).
    step(QStringLiteral("verify"));
    try {
        // The verifying reconnect replaces the plain one; unlike connectPlain it offers no retry
        // and ends the program on any failure.
        m_session.disconnect();
        m_session.connect(true);
    } catch (const StartupAborted&) {
        return Result::Terminated;
    } catch (const std::exception& e) {
        const QString text = errorText(e);
        ProgramLog::add(QStringLiteral("Błąd połączenia z bazą danych: ") + text);
        // section keeps only the error text and advice before the retry question, since no retry
        // is offered here.
        Msg::error(StartupText::connectionFailed(text).section(QStringLiteral("\n\nCzy ponowić"), 0, 0));
        return Result::Terminated;
    }

    // 7: the user's permissions.
    step(QStringLiteral("permissions"));
    m_users->applyPermissions(m_permissions, m_user);
    if (m_hooks.userLoggedIn)
        m_hooks.userLoggedIn();

    // 8: the hand-over file, first copy only.
    if (m_instance && m_instance->isFirst()) {
        // Only the copy that owns the single-instance server writes the hand-over file; a failed
        // write is logged and start-up goes on.
        step(QStringLiteral("working.lck"));
        if (!m_instance->writeLockFile(m_programDir + QLatin1String(Paths::LockFileName)))
            ProgramLog::add(QStringLiteral("Nie można zapisać pliku ") + QLatin1String(Paths::LockFileName));
    }

    // 9: the weekly backup of a local database.
    if (fb::Attachment::isLocalDatabase(m_session.databaseName()) &&
        AutomaticBackup::isDue(m_settings, Clock::today()) && AutomaticBackup::isAvailable()) {
        step(QStringLiteral("backup"));
        // The grant object lives to the end of this block, around the backup run.
        data::TemporaryGrant grant(m_permissions, {data::Flag::NarzedziaAdministracyjne});
        if (m_logo)
            m_logo->setInfo(StartupText::backupRunning);
        bool ok = false;
        try {
            // An exception counts as a failure: it is logged and then reported with the same box
            // as a false result.
            ok = AutomaticBackup::run();
        } catch (const std::exception& e) {
            ProgramLog::add(QStringLiteral("Kopia bezpieczeństwa: ") + errorText(e));
        }
        if (m_logo)
            m_logo->setInfo(QString());
        if (!ok)
            Msg::error(StartupText::backupFailed);
    }

    // 10: the start panel.
    step(QStringLiteral("start panel"));
    if (m_hooks.loadStartPanel)
        m_hooks.loadStartPanel();
    if (m_hooks.showTutorialPage)
        m_hooks.showTutorialPage();
    // The splash is closed here if it is still visible once the start panel has loaded.
    if (m_logo && m_logo->isVisible())
        m_logo->close();
    if (m_hooks.setUserStatus)
        m_hooks.setUserStatus(QStringLiteral(" ") + m_permissions.userName());

    // 11: the rest of the window's set-up.
    step(QStringLiteral("finish"));
    if (m_settings.readFlag(QStringLiteral("TutorialVisible")) && m_hooks.runTutorial)
        m_hooks.runTutorial();
    if (m_hooks.registerWithUpdater)
        m_hooks.registerWithUpdater();
    if (m_hooks.applyColourScheme)
        m_hooks.applyColourScheme();
    if (m_hooks.startInfoPageDownload)
        m_hooks.startInfoPageDownload();
    if (m_hooks.enableInitialisationTimer)
        m_hooks.enableInitialisationTimer();
    if (m_hooks.showOldChanceryBook)
        m_hooks.showOldChanceryBook(m_settings.readFlag(QStringLiteral("ShowOldKK")));
    return Result::Completed;
}

// Each part runs even if an earlier one failed: a disconnect error is only logged.
void shutdown(StartupSession* session, SingleInstance* instance, const QString& lockFilePath)
{
    if (session) {
        try {
            session->disconnect();
        } catch (const std::exception& e) {
            ProgramLog::add(QStringLiteral("Rozłączenie: ") + errorText(e));
        }
    }
    if (instance)
        instance->removeLockFile(lockFilePath);
    Paths::emptyTempDir();
}

} // namespace valdrin::shell
