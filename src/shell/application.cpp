/*
 * Sends exceptions that escape Qt event handling to one handler, and installs the message-box
 * presenter and Qt's Polish translations. notify wraps every event delivery. A caught exception is
 * logged and shown with Msg::error; when its text mentions a lost database connection, it is also
 * passed to the handler that setConnectionLostHandler stores in a function-local static. The
 * presenter turns a Msg::Box into a QMessageBox and maps the clicked button back through a
 * property that holds its Msg bit.
 */
#include "shell/application.h"
#include "platform/errortext.h"
#include "platform/messages.h"
#include "platform/programlog.h"

#include <QAbstractButton>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

namespace valdrin::shell {
namespace {

std::function<void()>& connectionLost()
{
    // A function-local static is created on first use, so the handler can be set at any time,
    // independent of other static initialisation.
    static std::function<void()> handler;
    return handler;
}

QMessageBox::Icon iconOf(Msg::Kind kind)
{
    switch (kind) {
    case Msg::Kind::Information: return QMessageBox::Information;
    case Msg::Kind::Warning: return QMessageBox::Warning;
    case Msg::Kind::Error: return QMessageBox::Critical;
    case Msg::Kind::Question: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

} // namespace

ValdrinApplication::ValdrinApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

bool ValdrinApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        handleException(e);
    } catch (...) {
        handleUnknownException();
    }
    // Reached only after a caught exception: the event counts as not handled and the event loop
    // carries on.
    return false;
}

void handleException(const std::exception& e, const QString& prefix)
{
    const QString text = errorText(e);
    ProgramLog::add(prefix + text);
    Msg::error(text);
    // The phrase is matched in the lower-cased error text, and an unset handler is skipped.
    if (text.toLower().contains(QLatin1String("connection lost to database")) && connectionLost())
        connectionLost()();
}

void handleUnknownException(const QString& prefix)
{
    const QString text = QStringLiteral("Nieznany błąd programu.");
    ProgramLog::add(prefix + text);
    Msg::error(text);
}

void setConnectionLostHandler(std::function<void()> handler)
{
    connectionLost() = std::move(handler);
}

void installMessageBoxPresenter()
{
    Msg::setPresenter([](const Msg::Box& box) {
        QMessageBox mb(iconOf(box.kind), box.title.isEmpty() ? QApplication::applicationName() : box.title, box.text,
                       QMessageBox::NoButton, QApplication::activeWindow());
        // Tries each single bit from Ok up to NoToAll, so the requested buttons are added in that
        // fixed order.
        for (int bit = Msg::Ok; bit <= Msg::NoToAll; bit <<= 1) {
            if (!(box.buttons & bit))
                continue;
            QMessageBox::StandardButton sb = QMessageBox::NoButton;
            switch (bit) {
            case Msg::Ok: sb = QMessageBox::Ok; break;
            case Msg::Cancel: sb = QMessageBox::Cancel; break;
            case Msg::Yes: sb = QMessageBox::Yes; break;
            case Msg::No: sb = QMessageBox::No; break;
            case Msg::Abort: sb = QMessageBox::Abort; break;
            case Msg::Retry: sb = QMessageBox::Retry; break;
            case Msg::Ignore: sb = QMessageBox::Ignore; break;
            case Msg::YesToAll: sb = QMessageBox::YesToAll; break;
            case Msg::NoToAll: sb = QMessageBox::NoToAll; break;
            }
            QPushButton* b = mb.addButton(sb);
            // The Msg bit is stored on the button so the clicked button maps back without a second
            // switch.
            b->setProperty("valdrinButton", bit);
            if (bit == box.defaultButton)
                mb.setDefaultButton(b);
        }
        mb.exec();
        QAbstractButton* clicked = mb.clickedButton();
        if (!clicked) // closed with Escape or the title bar
            return (box.buttons & Msg::Cancel) ? Msg::Cancel : (box.buttons & Msg::No) ? Msg::No : Msg::Ok;
        return static_cast<Msg::Button>(clicked->property("valdrinButton").toInt());
    });
}

bool installPolishTranslations(QApplication& app)
{
    auto* qt = new QTranslator(&app);
    // The file name is built from qtbase, the "_" separator and the Polish locale, and is looked
    // up in Qt's translations directory.
    if (!qt->load(QLocale(QLocale::Polish), QStringLiteral("qtbase"), QStringLiteral("_"),
                  QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // The translator is deleted when loading fails, so the application gets no empty
        // translator.
        delete qt;
        return false;
    }
    app.installTranslator(qt);
    return true;
}

} // namespace valdrin::shell
