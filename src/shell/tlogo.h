#pragma once
#include <QDialog>
#include <QPixmap>
#include <functional>

class QTimer;

namespace Ui {
class TLogo;
}

namespace valdrin {
class WorkstationSettings;
namespace data {
class UserStore;
}
} // namespace valdrin

namespace valdrin::shell {

// The splash form, which also carries the login: visible during start-up, modal for the login, closed
// by its auto-close timer once the main window shows a panel.
class TLogo : public QDialog {
    Q_OBJECT
public:
    static inline const QString PasswordHint = QStringLiteral("Wyświetla wskazówkę\r\ndotyczącą hasła.");
    static inline const QString PasswordAdvice = QStringLiteral(
        "Hasło wpisuje się z rozróżnieniem wielkich i małych liter.\r\r"
        "Hasła nadaje administrator programu; każdy użytkownik może zmienić swoje hasło poleceniem "
        "„Zmiana hasła” w menu Narzędzia.\r\rJeżeli nie pamiętasz hasła, zwróć się do administratora programu.");

    explicit TLogo(QWidget* parent = nullptr);
    ~TLogo() override;

    static QString versionText(); // "Wersja 2.0.0"
    // The picture drawn for the splash (the form takes its size).
    static QPixmap splashPicture();

    void setInfo(const QString& text); // the information line
    QString info() const;

    // Fills the list with the users offered at login, selects the remembered one and shows the controls.
    void prepareLogin(data::UserStore& users, WorkstationSettings& settings);
    // Modal login; true when a user was accepted.
    bool login();
    bool isAccepted() const { return m_accepted; }
    int userId() const { return m_userId; }
    // The accepted user has no password yet and must choose one now.
    bool mustSetPassword() const { return m_mustSetPassword; }
    bool loginControlsVisible() const;

    // Starts the auto-close timer; each tick closes the splash once `panelShown` says so.
    void startAutoClose(std::function<bool()> panelShown);

public slots:
    void BtnOKClick();
    void BtnPodpowiedzClick();
    void AutoCloseTimerTimer();
    void cancelLogin();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showLoginControls(bool on);
    void finishLogin();

    Ui::TLogo* ui;
    QTimer* m_autoClose;
    std::function<bool()> m_panelShown;
    data::UserStore* m_users = nullptr;
    WorkstationSettings* m_settings = nullptr;
    bool m_accepted = false;
    int m_userId = -1;
    bool m_mustSetPassword = false;
};

} // namespace valdrin::shell
