#include "shell/commands.h"

#include "platform/messages.h"
#include "shell/shellhooks.h"

#include <stdexcept>

namespace valdrin::shell {

bool Right::grantedTo(const data::Permissions& p, bool loggedIn) const
{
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
    case Kind::Module: return p.modulePermission(module, operation);
    }
    return false;
}

void CommandRegistry::add(Command command)
{
    if (command.action.isEmpty() || !command.run)
        throw std::logic_error("command without action name or work");
    if (m_commands.contains(command.action))
        throw std::logic_error("command registered twice: " + command.action.toStdString());
    const QString name = command.action;
    m_commands.insert(name, std::move(command));
}

const Command* CommandRegistry::find(const QString& action) const
{
    const auto it = m_commands.constFind(action);
    return it == m_commands.cend() ? nullptr : &*it;
}

bool CommandRegistry::granted(const Right& right) const
{
    if (right.kind != Right::Kind::Module || right.module != Right::CurrentModule)
        return right.grantedTo(m_permissions, m_loggedIn);
    Right now = right;
    now.module = m_currentModule ? m_currentModule() : 0;
    return now.grantedTo(m_permissions, m_loggedIn);
}

bool CommandRegistry::mayRun(const QString& action) const
{
    const Command* c = find(action);
    return c && granted(c->right) && (!c->enabled || c->enabled());
}

bool CommandRegistry::run(const QString& action) const
{
    const Command* c = find(action);
    if (!c) {
        Msg::information(NotAvailableText);
        return false;
    }
    if (!granted(c->right)) {
        const bool adminText = c->right.kind == Right::Kind::Administrator && m_loggedIn;
        Msg::error(adminText ? data::AccessText::adminRequired : data::AccessText::denied);
        return false;
    }
    c->run();
    return true;
}

} // namespace valdrin::shell
