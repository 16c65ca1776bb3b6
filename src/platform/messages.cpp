/*
 * Routes every box through one replaceable presenter held in a function-local static: show logs
 * the box, then calls the presenter, or answers by itself when none is installed. The small
 * helpers only fill in a Box. ScriptedMessages installs a recording presenter for its lifetime and
 * restores the previous one when destroyed, so nested instances must end in reverse order of
 * creation.
 */
#include "platform/messages.h"
#include "platform/programlog.h"

#include <QStringList>

namespace valdrin {
namespace Msg {
namespace {

Presenter& current()
{
    static Presenter p;
    return p;
}

const char* kindName(Kind k)
{
    switch (k) {
    case Kind::Information: return "Informacja";
    case Kind::Warning: return "Ostrzeżenie";
    case Kind::Error: return "Błąd";
    case Kind::Question: return "Pytanie";
    }
    return "";
}

Button firstButton(Buttons b)
{
    // Bits are tried from Ok (0x1) up to NoToAll (0x100) in enum order; e.g. Yes | No (0xC) gives
    // Yes, the lower bit. No buttons at all gives Ok.
    for (int bit = 1; bit <= NoToAll; bit <<= 1)
        if (b & bit)
            return static_cast<Button>(bit);
    return Ok;
}

} // namespace

void setPresenter(Presenter p)
{
    current() = std::move(p);
}
Presenter presenter()
{
    return current();
}

Button show(const Box& box)
{
    // Box texts break lines with "\n"; the log shows line breaks as " | ", which it makes of "\r".
    QString text = box.text;
    // "\r\n" is replaced first so a CRLF becomes one "\r", not two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\r")).replace(QLatin1Char('\n'), QLatin1Char('\r'));
    ProgramLog::add(QStringLiteral("Komunikat (%1): %2").arg(QString::fromUtf8(kindName(box.kind)), text));
    if (!current()) {
        // No user interface (command-line runs): take the default, or the first offered button.
        return box.defaultButton != NoButton ? box.defaultButton : firstButton(box.buttons);
    }
    return current()(box);
}

void information(const QString& text)
{
    show({Kind::Information, text, {}, Ok, Ok});
}
void warning(const QString& text)
{
    show({Kind::Warning, text, {}, Ok, Ok});
}
void error(const QString& text)
{
    show({Kind::Error, text, {}, Ok, Ok});
}
bool confirm(const QString& text)
{
    return show({Kind::Question, text, {}, Yes | No, Yes}) == Yes;
}
Button ask(const QString& text, Buttons buttons, Kind kind, Button defaultButton)
{
    return show({kind, text, {}, buttons, defaultButton});
}

} // namespace Msg

ScriptedMessages::ScriptedMessages()
    : m_previous(Msg::presenter())
{
    // The lambda captures this, so the object must stay alive while its presenter is installed;
    // the destructor puts back the one saved in m_previous.
    Msg::setPresenter([this](const Msg::Box& box) {
        m_shown.append(box);
        if (!m_answers.isEmpty())
            return m_answers.takeFirst();
        return m_default;
    });
}

ScriptedMessages::~ScriptedMessages()
{
    Msg::setPresenter(m_previous);
}

QStringList ScriptedMessages::texts() const
{
    QStringList out;
    for (const auto& b : m_shown)
        out << b.text;
    return out;
}

} // namespace valdrin
