#pragma once
#include "shell/panel.h"

class QTextBrowser;

namespace valdrin::shell {

class TMain;

// The start panel "Valdrin - Zapraszamy": the start page "Panel M/welcome.htm" of the program
// folder in a browser that runs no scripts. Its links run the window's actions
// ("ExecuteAction#<action>"), end the program ("ProgramExit"), move between local pages, and send
// web and e-mail addresses to the desktop.
class TWellcome : public TPanel {
    Q_OBJECT
public:
    static inline const QString Caption = QStringLiteral("Valdrin - Zapraszamy");

    explicit TWellcome(TMain& window, QWidget* parent = nullptr);

    bool isStartPanel() const override { return true; }
    // Loads the start page again (when shown, and after the information page was downloaded).
    void FormShow() override;

    QTextBrowser* browser() const { return m_browser; }
    // The page's link handling (what a click runs).
    void WebBrowserAnchorClicked(const QUrl& url);

private:
    TMain& m_window;
    QTextBrowser* m_browser;
};

} // namespace valdrin::shell
