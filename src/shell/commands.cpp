/*
 * Decides whether the user may run a registered command and runs it only after that check.
 * Right::grantedTo answers the question from the user's permissions, the login state and the
 * module shown now. CommandRegistry keeps one Command per action name and checks it in both mayRun
 * and run, so a feature's work is reached only through the registry's check. When the check fails,
 * run writes a line to the program log and shows an error box.
 */
#include "shell/commands.h"

#include "platform/messages.h"
#include "platform/programlog.h"

#include <stdexcept>

namespace valdrin::shell {

bool Right::grantedTo(const data::Permissions& p, bool loggedIn, int currentModule) const
{
    // Anyone is answered before the login test, so help and ending the program work before the
    // login. Every other kind needs the login first.
    if (kind == Kind::Anyone)
        return true;
    if (!loggedIn)
        return false;
    switch (kind) {
    case Kind::Anyone:
    case Kind::LoggedIn: return true;
    case Kind::Flag: return p.has(flag);
    case Kind::Administrator: return p.isAdministrator();
    case Kind::AdministrationTools: return p.mayUseAdministrationTools();
    case Kind::Module:
        // For forModule(CurrentModule) the module comes from the caller. A currentModule of 0 or
        // less, as when no module is shown, refuses the right without asking the permissions.
        if (module == CurrentModule)
            return currentModule > 0 && p.modulePermission(currentModule, operation);
        return p.modulePermission(module, operation);
    }
    return false;
}

void CommandRegistry::add(Command command)
{
    if (command.action.isEmpty() || !command.run)
        throw std::logic_error("command without action name or work");
    if (m_commands.contains(command.action))
        throw std::logic_error("command registered twice: " + command.action.toStdString());
    // The name is copied before the move, because the command is moved into the hash and its own
    // action text must not be read after that.
    const QString name = command.action;
    m_commands.insert(name, std::move(command));
}

const Command* CommandRegistry::find(const QString& action) const
{
    const auto it = m_commands.constFind(action);
    return it == m_commands.cend() ? nullptr : &*it;
}

bool CommandRegistry::mayRun(const QString& action) const
{
    const Command* c = find(action);
    // Without a setCurrentModule callback the current module counts as 0, so rights on the current
    // module are refused. A command with no enabled function counts as enabled.
    return c && c->right.grantedTo(m_permissions, m_loggedIn, m_currentModule ? m_currentModule() : 0) &&
           (!c->enabled || c->enabled());
}

bool CommandRegistry::run(const QString& action) const
{
    const Command* c = find(action);
    if (!c) {
        Msg::information(NotAvailableText);
        return false;
    }
    if (!c->right.grantedTo(m_permissions, m_loggedIn, m_currentModule ? m_currentModule() : 0)) {
        // The administrator text is chosen only for a logged-in user whose command needs the
        // administrator or the administration tools. Before the login every refusal shows the
        // general text.
        const bool adminText = m_loggedIn && (c->right.kind == Right::Kind::Administrator ||
                                              c->right.kind == Right::Kind::AdministrationTools);
        ProgramLog::add(QStringLiteral("Odmowa wykonania polecenia %1: brak uprawnień.").arg(action));
        Msg::error(adminText ? data::AccessText::adminRequired : data::AccessText::denied);
        return false;
    }
    c->run();
    return true;
}

} // namespace valdrin::shell
