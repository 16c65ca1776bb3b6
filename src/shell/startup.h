#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>

class QMainWindow;

namespace valdrin {
class SingleInstance;
class WorkstationSettings;
namespace data {
class Permissions;
class UserStore;
} // namespace data
namespace fb {
class Attachment;
}
} // namespace valdrin

namespace valdrin::shell {

class TLogo;

namespace StartupText {
QString connectionFailed(const QString& error);
QString anotherCopyRuns();
inline const QString wrongPassword = QStringLiteral("Niepoprawne hasło");
inline const QString choosePassword =
    QStringLiteral("Twoje konto nie ma jeszcze hasła. Ustal teraz własne hasło logowania "
                   "(pole „Stare hasło:” pozostaw puste).");
inline const QString passwordNotChosen =
    QStringLiteral("Hasło nie zostało ustalone. Bez własnego hasła nie można korzystać z programu.");
inline const QString backupRunning =
    QStringLiteral("System tworzy kopię bezpieczeństwa struktury kartotek. Proszę czekać.");
inline const QString backupFailed = QStringLiteral("Nieudana operacja utworzenia kopii bezpieczeństwa kartotek.");
} // namespace StartupText

// Whether this process may run, decided before any form exists.
enum class InstanceDecision {
    RunFirst,  // this copy owns the single-instance server
    RunSecond, // another copy runs but did not answer, and the user chose to run anyway (owns nothing)
    Exit,      // the running copy was woken up, or the user chose to end: exit at once with code 0
};
// Wakes a running copy through `lockFilePath` or asks the user (warning box with Yes, No, Cancel; only
// "Nie" runs a second copy). A file `developmentMarker` that exists skips the box (a second copy runs).
InstanceDecision decideInstance(SingleInstance& instance, const QString& lockFilePath,
                                const QString& developmentMarker);

// Raised by a session that has reported its failure itself (its box was shown): the program ends
// without a further box.
class StartupAborted : public std::runtime_error {
public:
    // `cause`: what went wrong underneath the box (the engine's text), for the log and the console.
    explicit StartupAborted(QString cause = {})
        : std::runtime_error("start-up aborted")
        , m_cause(std::move(cause))
    {
    }
    QString cause() const { return m_cause; }

private:
    QString m_cause;
};

// The database session as the start-up sequence drives it.
class StartupSession {
public:
    virtual ~StartupSession() = default;
    virtual void disconnect() = 0;
    // Connects; with `checkMode` the database is verified and its schema upgraded. Throws on failure.
    virtual void connect(bool checkMode) = 0;
    virtual bool isConnected() const = 0;
    virtual QString databaseName() const = 0;
    // The open connection (users and permissions are read through it).
    virtual fb::Attachment& attachment() = 0;
    // The accepted user, stamped into the audit columns of what is written.
    virtual void setCurrentUser(int id) = 0;
};

// What the sequence hands to the main window and to later parts; each may be left empty.
struct StartupHooks {
    // The configuration wizard, modal; true when it was completed (database.inf written).
    std::function<bool(QWidget* parent)> configurationWizard;
    // The modal login; nothing when no user was accepted, else the user's Id. Default: the splash form.
    std::function<std::optional<int>()> login;
    std::function<void()> loadStartPanel;
    // The user's permissions are applied: commands that need a login may run from now on.
    std::function<void()> userLoggedIn;
    std::function<void()> showTutorialPage;
    std::function<void(const QString& text)> setUserStatus; // first panel of the status bar
    std::function<void()> runTutorial;
    std::function<void()> registerWithUpdater;
    std::function<void()> applyColourScheme;
    std::function<void()> startInfoPageDownload;
    std::function<void()> enableInitialisationTimer;
    std::function<void(bool visible)> showOldChanceryBook;
    // True while the main window shows a panel (the splash's auto-close timer asks).
    std::function<bool()> panelShown;
};

// The start-up sequence the main window runs once when it is first shown.
class StartupSequence : public QObject {
    Q_OBJECT
public:
    enum class Result {
        Completed,  // the program runs
        Terminated, // a connection failed: the program ends
        Closed,     // wizard not completed or login refused: the main window closes
    };

    StartupSequence(QMainWindow* mainWindow, TLogo* logo, StartupSession& session, data::Permissions& permissions,
                    WorkstationSettings& settings, SingleInstance* instance, QObject* parent = nullptr);
    ~StartupSequence() override;

    StartupHooks& hooks() { return m_hooks; }
    // Where database.inf and working.lck live (default: the program directory).
    void setProgramDir(const QString& dir) { m_programDir = dir; }

    Result run();
    int currentUser() const { return m_user; }
    // Steps as they ran ("connect", "wizard", "login", ...): the order tests rely on.
    const QStringList& trace() const { return m_trace; }
    // The users of the session's connection (valid after the login step).
    data::UserStore* users() const { return m_users.get(); }

private:
    bool connectPlain(); // false after the failure box
    void step(const QString& name);

    QPointer<QMainWindow> m_main;
    QPointer<TLogo> m_logo;
    StartupSession& m_session;
    data::Permissions& m_permissions;
    WorkstationSettings& m_settings;
    SingleInstance* m_instance;
    StartupHooks m_hooks;
    QString m_programDir;
    std::unique_ptr<data::UserStore> m_users;
    int m_user = -1;
    QStringList m_trace;
};

// Closing the program: disconnect, remove working.lck when it names this copy, empty the temporary folder.
void shutdown(StartupSession* session, SingleInstance* instance, const QString& lockFilePath);

} // namespace valdrin::shell
