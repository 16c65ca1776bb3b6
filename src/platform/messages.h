#pragma once
#include <QList>
#include <QString>
#include <functional>

namespace valdrin {

// Every question, warning and error box of the program goes through here.
// The GUI installs a QMessageBox-backed presenter; tests install one that answers from a queue
// and records what was shown. Each box is written to the program log as well.
namespace Msg {

enum class Kind { Information, Warning, Error, Question };

enum Button {
    NoButton = 0,
    Ok = 0x1,
    Cancel = 0x2,
    Yes = 0x4,
    No = 0x8,
    Abort = 0x10,
    Retry = 0x20,
    Ignore = 0x40,
    YesToAll = 0x80,
    NoToAll = 0x100,
};
using Buttons = int;

struct Box {
    Kind kind = Kind::Information;
    QString text;
    QString title;
    Buttons buttons = Ok;
    Button defaultButton = NoButton;
};

// Shows a box and returns the button the user pressed.
using Presenter = std::function<Button(const Box&)>;

void setPresenter(Presenter presenter);
Presenter presenter();

Button show(const Box& box);
void information(const QString& text);
void warning(const QString& text);
void error(const QString& text);
bool confirm(const QString& text); // Yes / No, true for Yes
Button ask(const QString& text, Buttons buttons, Kind kind = Kind::Question, Button defaultButton = NoButton);

} // namespace Msg

// A presenter for tests: answers from a queue (default answer when it runs dry) and keeps every box shown.
class ScriptedMessages {
public:
    ScriptedMessages();
    ~ScriptedMessages();
    void queue(Msg::Button answer) { m_answers.append(answer); }
    void setDefaultAnswer(Msg::Button answer) { m_default = answer; }
    const QList<Msg::Box>& shown() const { return m_shown; }
    QStringList texts() const;
    void clear()
    {
        m_shown.clear();
        m_answers.clear();
    }

private:
    Msg::Presenter m_previous;
    QList<Msg::Button> m_answers;
    QList<Msg::Box> m_shown;
    Msg::Button m_default = Msg::Ok;
};

} // namespace valdrin
