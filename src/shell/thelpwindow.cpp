/*
 * Keeps one help window reachable through a guarded static pointer. showPage creates the window on
 * first use, or again after it has been closed and deleted, then loads the page and brings the
 * window to the front. Anchor clicks are resolved against the current page. Local files stay in
 * the browser, and other links go through openExternal with the window's opener, which falls back
 * to a warning and an offer to copy the link.
 */
#include "shell/thelpwindow.h"
#include "ui_thelpwindow.h"

#include "platform/messages.h"
#include "platform/programlog.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QPointer>

namespace valdrin::shell {
namespace {

// The QPointer turns null when the window is deleted on close, so showPage then builds a new one.
QPointer<THelpWindow>& theWindow()
{
    static QPointer<THelpWindow> window;
    return window;
}

} // namespace

bool openExternal(const THelpWindow::LinkOpener& open, const QUrl& url, const QString& what, const QString& text)
{
    // A missing opener or one returning false both lead to the fallback.
    if (open && open(url))
        return true;
    // For mailto links the message shows only the URL path, without the scheme.
    const QString shown = url.scheme() == QLatin1String("mailto") ? url.path() : url.toString();
    ProgramLog::add(QStringLiteral("Brak programu obsługującego odnośnik: %1").arg(url.scheme()));
    const QString copy = text.isEmpty() ? shown : text;
    const QString missing =
        QStringLiteral("Nie znaleziono programu, który otworzy %1%2.")
            .arg(what, shown.isEmpty() ? QString() : QStringLiteral(" (") + shown + QLatin1Char(')'));
    // With nothing to copy, the user gets a plain warning.
    if (copy.isEmpty()) {
        Msg::warning(missing);
        return false;
    }
    const QString question =
        missing + (text.isEmpty()
                       ? QStringLiteral("\r\rCzy skopiować adres do schowka, aby wkleić go w wybranym programie?")
                       : QStringLiteral("\r\rCzy skopiować treść do schowka, aby wkleić ją w wybranym programie?"));
    if (Msg::ask(question, Msg::Yes | Msg::No, Msg::Kind::Warning, Msg::Yes) == Msg::Yes && QApplication::clipboard())
        QApplication::clipboard()->setText(copy);
    // Returns false even when the user copied the text.
    return false;
}

THelpWindow::THelpWindow(QWidget* parent)
    : QWidget(parent, Qt::Window)
    , ui(new Ui::THelpWindow)
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("THelpWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    connect(ui->BtnWstecz, &QPushButton::clicked, ui->Przegladarka, &QTextBrowser::backward);
    connect(ui->BtnDalej, &QPushButton::clicked, ui->Przegladarka, &QTextBrowser::forward);
    connect(ui->Przegladarka, &QTextBrowser::backwardAvailable, ui->BtnWstecz, &QPushButton::setEnabled);
    connect(ui->Przegladarka, &QTextBrowser::forwardAvailable, ui->BtnDalej, &QPushButton::setEnabled);
    connect(ui->BtnSpisTresci, &QPushButton::clicked, this, &THelpWindow::BtnSpisTresciClick);
    connect(ui->BtnZamknij, &QPushButton::clicked, this, &QWidget::close);
    connect(ui->Przegladarka, &QTextBrowser::anchorClicked, this, &THelpWindow::PrzegladarkaAnchorClicked);
    // Both history buttons stay disabled until the browser reports history.
    ui->BtnWstecz->setEnabled(false);
    ui->BtnDalej->setEnabled(false);
}

THelpWindow::~THelpWindow()
{
    delete ui;
}

THelpWindow* THelpWindow::showPage(const QString& page, QWidget* parent)
{
    QPointer<THelpWindow>& window = theWindow();
    if (!window)
        window = new THelpWindow(parent);
    window->setPage(page);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

THelpWindow* THelpWindow::instance()
{
    return theWindow();
}

void THelpWindow::setPage(const QString& page)
{
    const QUrl url = QUrl::fromLocalFile(page);
    // The contents are the index page of the folder the first page came from.
    if (m_contents.isEmpty())
        m_contents = QUrl::fromLocalFile(QFileInfo(page).absolutePath() + QStringLiteral("/index.html"));
    ui->Przegladarka->setSource(url);
    ProgramLog::add(QStringLiteral("Pomoc: %1").arg(QFileInfo(page).fileName()));
}

QUrl THelpWindow::currentPage() const
{
    return ui->Przegladarka->source();
}

QString THelpWindow::pageText() const
{
    return ui->Przegladarka->toPlainText();
}

void THelpWindow::BtnSpisTresciClick()
{
    // The contents button does nothing when index.html is missing.
    if (QFileInfo::exists(m_contents.toLocalFile()))
        ui->Przegladarka->setSource(m_contents);
}

void THelpWindow::PrzegladarkaAnchorClicked(const QUrl& url)
{
    // Resolving against the current source turns relative links into full URLs.
    const QUrl target = ui->Przegladarka->source().resolved(url);
    if (target.isLocalFile()) {
        if (QFileInfo::exists(target.toLocalFile()))
            ui->Przegladarka->setSource(target);
        else
            Msg::warning(QStringLiteral("Nie można odnaleźć pliku pomocy: %1").arg(target.toLocalFile()));
        return;
    }
    if (target.scheme() == QLatin1String("mailto"))
        openExternal(m_opener, target, QStringLiteral("wiadomość e-mail"));
    else
        openExternal(m_opener, target, QStringLiteral("stronę internetową"));
}

} // namespace valdrin::shell
