#pragma once
#include <QUrl>
#include <QWidget>

#include <functional>

namespace Ui {
class THelpWindow;
}

namespace valdrin::shell {

// The program's own help window: the help pages (local HTML) in a browser that runs no scripts.
// Links between pages stay in the window; a link to the web or to e-mail goes to the desktop's
// handler, and when there is none the user is told so and offered the address to copy.
class THelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit THelpWindow(QWidget* parent = nullptr);
    ~THelpWindow() override;

    // The one help window of the program, created on first use; shows `page` and comes to the front.
    static THelpWindow* showPage(const QString& page, QWidget* parent = nullptr);
    // The window when it exists (tests).
    static THelpWindow* instance();

    // How links to the web and to e-mail leave the program (the desktop's handler); none: they are
    // refused with the offer to copy them.
    using LinkOpener = std::function<bool(const QUrl&)>;
    void setLinkOpener(LinkOpener opener) { m_opener = std::move(opener); }

    void setPage(const QString& page);
    QUrl currentPage() const;
    QString pageText() const;

public slots:
    void BtnSpisTresciClick();
    void PrzegladarkaAnchorClicked(const QUrl& url);

private:
    Ui::THelpWindow* ui;
    QUrl m_contents;
    LinkOpener m_opener;
};

// Opens `url` through `open` (the desktop's handler). When none takes it, says so and offers to
// copy `text` (the address itself when empty) to the clipboard: a command never ends in silence.
// `what` names the thing for the message ("stronę internetową", "wiadomość e-mail"). True when opened.
bool openExternal(const THelpWindow::LinkOpener& open, const QUrl& url, const QString& what, const QString& text = {});

} // namespace valdrin::shell
