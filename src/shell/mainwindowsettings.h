#pragma once
#include "platform/settings.h"

#include <QObject>

#include <optional>

namespace valdrin::data {
class AppSettings;
}

namespace valdrin::shell {

class TMain;

// Ties the settings facade to the main window for the window's life: the shell's setting reads
// and the options command go through the facade; the window opens at its stored placement with the
// editor font on its toolbars; after the options window the font and the old chancery book's
// action are refreshed; when the window closes its placement is kept, and when it goes away the
// workstation list and the placement are saved.
class MainWindowSettings : public QObject {
    Q_OBJECT
public:
    MainWindowSettings(TMain& window, data::AppSettings& settings);
    ~MainWindowSettings() override; // saves

    void restorePlacement();
    void applyEditorFont();
    // The options window, then the refreshes that follow it.
    void showOptions();
    WindowPlacement currentPlacement() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TMain& m_window;
    data::AppSettings& m_settings;
    std::optional<WindowPlacement> m_placement;
};

} // namespace valdrin::shell
