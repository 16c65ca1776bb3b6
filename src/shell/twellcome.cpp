/*
 * Implements the start panel as a frameless text browser that fills the panel and does not follow
 * links itself. FormShow loads the welcome page from the program folder when that file exists. A
 * clicked link is resolved against the current page and classified. It then closes the window,
 * runs a matching action from the event loop, shows a local page, or hands a file, web or e-mail
 * address to the desktop through the window's openExternal.
 */
#include "shell/twellcome.h"

#include "platform/messages.h"
#include "shell/tmain.h"
#include "shell/webpages.h"

#include <QDir>
#include <QFileInfo>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace valdrin::shell {

namespace {

// Decides by extension alone, ignoring case: "Info.HTML" is a page, "info.txt" is not.
bool isPage(const QString& file)
{
    const QString suffix = QFileInfo(file).suffix().toLower();
    return suffix == u"htm" || suffix == u"html";
}

} // namespace

TWellcome::TWellcome(TMain& window, QWidget* parent)
    : TPanel(parent)
    , m_window(window)
    , m_browser(new QTextBrowser(this))
{
    setObjectName(QStringLiteral("TWellcome"));
    setCaption(Caption);
    m_browser->setObjectName(QStringLiteral("WebBrowser"));
    // Without this the browser would navigate by itself, and WebBrowserAnchorClicked could not
    // handle the exit and action links.
    m_browser->setOpenLinks(false);
    m_browser->setFrameShape(QFrame::NoFrame);
    m_browser->setContextMenuPolicy(Qt::NoContextMenu); // the page's own menu never appears
    QPalette p = m_browser->palette();
    p.setColor(QPalette::Base, Qt::white);
    m_browser->setPalette(p);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser);
    connect(m_browser, &QTextBrowser::anchorClicked, this, &TWellcome::WebBrowserAnchorClicked);
}

void TWellcome::FormShow()
{
    const QString page = QDir(m_window.services().programDir()).filePath(QStringLiteral("Panel M/welcome.htm"));
    if (!QFileInfo::exists(page))
        return;
    // A page changed on disk (the information page) is read again, not taken from the cache.
    m_browser->clearHistory();
    m_browser->setSource(QUrl());
    m_browser->setSource(QUrl::fromLocalFile(page));
}

void TWellcome::WebBrowserAnchorClicked(const QUrl& link)
{
    // A relative link such as "faq.htm" on ".../Panel M/welcome.htm" becomes ".../Panel
    // M/faq.htm".
    const QUrl url = m_browser->source().resolved(link);
    QString dir = QDir(m_window.services().programDir()).absolutePath();
    // classifyStartLink always gets the folder with a trailing slash.
    if (!dir.endsWith(u'/'))
        dir += u'/';
    const web::StartLink what = web::classifyStartLink(url, dir);
    if (what.kind == web::StartLink::ExitProgram) {
        m_window.close();
        return;
    }
    if (what.kind == web::StartLink::RunAction) {
        for (QAction* a : m_window.actionList()) {
            // The match ignores case, but the action is run under its real name: a link to
            // "actpomoc" runs "ActPomoc".
            if (a->objectName().compare(what.action, Qt::CaseInsensitive) == 0) {
                m_window.runActionDeferred(a->objectName());
                return;
            }
        }
        Msg::error(QStringLiteral("Akcja %1 nie istnieje.").arg(what.action));
        return;
    }
    if (url.isLocalFile()) {
        const QString file = url.toLocalFile();
        if (!QFileInfo::exists(file)) {
            Msg::warning(QStringLiteral("Nie można odnaleźć pliku: %1").arg(QDir::toNativeSeparators(file)));
            return;
        }
        // Only pages stay in the panel; other existing files, such as documents, go to the
        // desktop's handler.
        if (isPage(file))
            m_browser->setSource(url);
        else
            m_window.openExternal(url, QStringLiteral("plik"));
        return;
    }
    // The label names what is being opened in the messages shown when the desktop has no handler.
    m_window.openExternal(url, url.scheme() == u"mailto" ? QStringLiteral("wiadomość e-mail")
                                                         : QStringLiteral("stronę internetową"));
}

} // namespace valdrin::shell
