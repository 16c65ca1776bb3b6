#pragma once
#include "access/permissions.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

namespace valdrin::shell {

inline const QString NotAvailableText = QStringLiteral("Funkcja niedostępna w tej wersji programu.");

// What a command needs of the user. The registry checks it before the command runs, so a feature
// never has to remember its own check (and cannot forget it).
struct Right {
    enum class Kind {
        Anyone,              // also before the login (help, about, ending the program)
        LoggedIn,            // any user after the login
        Flag,                // one of the user's flags
        Administrator,       // the administrator flag
        AdministrationTools, // administrator, or a grant of the administration tools
        Module,              // an operation on a module's permission row (or the module shown now)
    };
    Kind kind = Kind::LoggedIn;
    data::Flag flag = data::Flag::Administrator;
    int module = 0;
    data::Operation operation = data::Operation::Open;

    static Right anyone() { return {Kind::Anyone}; }
    static Right loggedIn() { return {Kind::LoggedIn}; }
    static Right of(data::Flag f) { return {Kind::Flag, f}; }
    static Right administrator() { return {Kind::Administrator}; }
    static Right administrationTools() { return {Kind::AdministrationTools}; }
    static Right forModule(int m, data::Operation op = data::Operation::Open)
    {
        return {Kind::Module, data::Flag::Administrator, m, op};
    }
    // The module shown in the main window when the command runs (printing, publishing).
    static constexpr int CurrentModule = -1;

    // Whether the user holds this right; `loggedIn` is false until the login has ended,
    // `currentModule` is the module shown now.
    bool grantedTo(const data::Permissions& p, bool loggedIn, int currentModule = 0) const;
};

// A command of the action list, registered once by the feature that owns it.
struct Command {
    QString action;                // name of the action in the action list ("ActSlowniki")
    Right right;                   // checked before `run`
    std::function<void()> run;     // the work; exceptions go to the window's handler
    std::function<bool()> enabled; // optional: enabling beyond the right (e.g. a panel is shown)
};

// The one registry of commands. The main window's action list runs what is registered here; an
// action without a registered command says that the feature is not available.
class CommandRegistry {
public:
    explicit CommandRegistry(const data::Permissions& permissions)
        : m_permissions(permissions)
    {
    }

    // Registers a command; a second registration of the same action is a programming error (throws).
    void add(Command command);
    bool has(const QString& action) const { return m_commands.contains(action); }
    const Command* find(const QString& action) const;
    QStringList actions() const { return m_commands.keys(); }

    // The login has ended (or, false, the user logged out): rights other than `Anyone` apply only after it.
    void setLoggedIn(bool on) { m_loggedIn = on; }
    bool loggedIn() const { return m_loggedIn; }
    // The module shown now, for rights on the current module (the window sets it).
    void setCurrentModule(std::function<int()> current) { m_currentModule = std::move(current); }

    // Whether the command may run now (registered, right held, enabled).
    bool mayRun(const QString& action) const;
    // Runs the command. A right the user lacks shows "Odmowa dostępu. Brak uprawnień." (or the
    // administrator text) and returns false, as does an action with nothing registered ("Funkcja
    // niedostępna w tej wersji programu."). Exceptions of the command pass to the caller.
    bool run(const QString& action) const;

private:
    const data::Permissions& m_permissions;
    QHash<QString, Command> m_commands;
    bool m_loggedIn = false;
    std::function<int()> m_currentModule;
};

} // namespace valdrin::shell
