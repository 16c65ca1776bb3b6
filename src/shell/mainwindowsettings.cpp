/*
 * Keeps the main window's placement and editor font in step with the workstation settings. The
 * constructor registers the options command, watches the window and restores its geometry and
 * toolbar font. When the window closes, eventFilter records its placement, and the destructor
 * saves the settings with that placement if there is one.
 */
#include "shell/mainwindowsettings.h"

#include "settings/appsettings.h"
#include "platform/programlog.h"
#include "shell/panel.h"
#include "shell/tconfiguration.h"
#include "shell/tmain.h"

#include <QEvent>
#include <QScreen>
#include <QToolBar>

namespace valdrin::shell {

MainWindowSettings::MainWindowSettings(TMain& window, data::AppSettings& settings)
    : QObject(&window)
    , m_window(window)
    , m_settings(settings)
{
    // The options command needs the Ustawienia flag and has no extra enabling.
    window.commands().add(
        {QStringLiteral("ActOpcje"), Right::of(data::Flag::Ustawienia), [this] { showOptions(); }, {}});
    window.installEventFilter(this);
    restorePlacement();
    applyEditorFont();
}

MainWindowSettings::~MainWindowSettings()
{
    // A placement is saved only if a Close event was seen. Otherwise the settings are saved
    // without changing it. A failure is logged, not shown to the user.
    const bool saved = m_placement ? m_settings.save(*m_placement) : m_settings.save();
    if (!saved)
        ProgramLog::add(QStringLiteral("Nie można zapisać ustawień stanowiska w pliku %1")
                            .arg(m_settings.workstation().files().user));
}

void MainWindowSettings::restorePlacement()
{
    const std::optional<WindowPlacement> p = m_settings.workstation().placement();
    if (!p)
        return;
    QScreen* screen = m_window.screen();
    // The saved rectangle is fitted into the available area of the current screen. With no screen
    // the rectangle is fitted into an empty one.
    m_window.setGeometry(WindowPlacement::fitted(p->geometry, screen ? screen->availableGeometry() : QRect()));
    if (p->maximized)
        m_window.setWindowState(m_window.windowState() | Qt::WindowMaximized);
}

void MainWindowSettings::applyEditorFont()
{
    const QFont font = m_settings.editorFont();
    // Only the toolbars that exist now get the font, so a toolbar added later keeps its own font
    // until the next call.
    for (QToolBar* bar : m_window.findChildren<QToolBar*>())
        bar->setFont(font);
}

void MainWindowSettings::showOptions()
{
    showConfiguration(m_settings, &m_window);
    applyEditorFont();
    m_window.refreshSettings(); // the old chancery book follows "ShowOldKK"
}

WindowPlacement MainWindowSettings::currentPlacement() const
{
    WindowPlacement p;
    // The normal geometry keeps the restored size of a maximized window. The frame geometry is
    // used only while the normal one is invalid.
    p.geometry = m_window.normalGeometry().isValid() ? m_window.normalGeometry() : m_window.geometry();
    p.maximized = m_window.isMaximized();
    return p;
}

bool MainWindowSettings::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_window && event->type() == QEvent::Close)
        m_placement = currentPlacement();
    // The Close event is only observed, never consumed, so the window still handles its own
    // closing.
    return QObject::eventFilter(watched, event);
}

} // namespace valdrin::shell
