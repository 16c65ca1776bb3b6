#pragma once
#include <QObject>
#include <QPointer>

class QNetworkAccessManager;
class QNetworkReply;

namespace valdrin::shell {

class TMain;

// The information page of the start panel (news, update notices), fetched once per start in the
// background from the maker's server into "Panel M/info.htm" of the program folder. A failed
// download changes nothing and says nothing; a completed one shows the start panel again when it
// is the panel on screen. Off when the setting "DisableInfoPanel" is "1".
class InfoPageDownload : public QObject {
    Q_OBJECT
public:
    // Larger answers are not a page of ours: nothing is written.
    static constexpr qint64 MaxBytes = 2 * 1024 * 1024;

    explicit InfoPageDownload(TMain& window, QObject* parent = nullptr);
    ~InfoPageDownload() override;

    // Starts the download (at most once); false when it is switched off or already ran.
    bool start();
    QString targetFile() const;

signals:
    // ok: the page was written.
    void finished(bool ok);

private:
    void done();

    TMain& m_window;
    QNetworkAccessManager* m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
    bool m_started = false;
};

} // namespace valdrin::shell
