/*
 * Downloads the start panel's information page once per program run and saves it whole into the
 * program folder. start reads the settings, builds the request and connects the reply, and done
 * runs when the reply ends. done checks the size, writes the page through QSaveFile and redraws
 * the start panel if it is the one on screen. m_reply is a QPointer, and it is cleared in done so
 * that the size watcher and the destructor no longer touch a finished reply.
 */
#include "shell/infopage.h"

#include "platform/programlog.h"
#include "shell/panel.h"
#include "shell/tmain.h"
#include "shell/webpages.h"

#include <QCoreApplication>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>

namespace valdrin::shell {

InfoPageDownload::InfoPageDownload(TMain& window, QObject* parent)
    : QObject(parent)
    , m_window(window)
{
}

InfoPageDownload::~InfoPageDownload()
{
    // A download still running at destruction is aborted, so its signals do not reach a deleted
    // object.
    if (m_reply)
        m_reply->abort();
}

QString InfoPageDownload::targetFile() const
{
    return QDir(m_window.services().programDir()).filePath(QStringLiteral("Panel M/info.htm"));
}

bool InfoPageDownload::start()
{
    if (m_started)
        return false;
    // The flag is set before the setting is read, so a switched-off download also counts as
    // already run.
    m_started = true;
    ShellServices& services = m_window.services();
    if (services.setting(QStringLiteral("DisableInfoPanel"), QString()).toString().trimmed() == u"1")
        return false;
    const QString startPage = services.setting(QStringLiteral("WebStartPage"), web::DefaultStartPage).toString();
    QNetworkRequest request(web::infoPage(startPage, QCoreApplication::applicationVersion()));
    // The transfer gives up after 30 s without data. Redirects are followed only when they do not
    // lower the security of the scheme.
    request.setTransferTimeout(30000);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    m_network = new QNetworkAccessManager(this);
    m_reply = m_network->get(request);
    connect(m_reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64) {
        // The download is aborted as soon as it passes MaxBytes (2097152 bytes), before it is read
        // into memory.
        if (received > MaxBytes && m_reply)
            m_reply->abort();
    });
    connect(m_reply, &QNetworkReply::finished, this, &InfoPageDownload::done);
    return true;
}

void InfoPageDownload::done()
{
    QNetworkReply* reply = m_reply;
    if (!reply)
        return;
    // deleteLater keeps the reply alive until this function ends, so errorString below can still
    // be read.
    reply->deleteLater();
    m_reply = nullptr;
    bool ok = reply->error() == QNetworkReply::NoError;
    const QByteArray page = ok ? reply->readAll() : QByteArray();
    // An empty answer counts as a failure, like one larger than MaxBytes.
    ok = ok && !page.isEmpty() && page.size() <= MaxBytes;
    if (ok) {
        // Written whole or not at all: a broken download never replaces the last good page.
        const QString file = targetFile();
        QDir().mkpath(QFileInfo(file).path());
        QSaveFile out(file);
        ok = out.open(QIODevice::WriteOnly) && out.write(page) == page.size() && out.commit();
    }
    if (!ok)
        ProgramLog::add(QStringLiteral("Strona informacyjna nie została pobrana: %1").arg(reply->errorString()));
    else if (TPanel* panel = m_window.currentPanel(); panel && panel->isStartPanel())
        panel->FormShow();
    emit finished(ok);
}

} // namespace valdrin::shell
