#pragma once
#include <QDialog>

namespace Ui {
class TPassword;
}

namespace valdrin::data {
class UserStore;
}

namespace valdrin::shell {

// "Zmiana hasła": the logged-in user changes his own password.
class TPassword : public QDialog {
    Q_OBJECT
public:
    static inline const QString EmptyPasswordText = QStringLiteral("Hasło nie może być puste.");

    TPassword(data::UserStore& users, int userId, QWidget* parent = nullptr);
    ~TPassword() override;

    // The command `ActZmianaHasla`: does nothing for the service user (Id 0) or a user who is gone.
    // True when a new password was stored.
    static bool changePassword(data::UserStore& users, int userId, QWidget* parent = nullptr);

    bool oldPasswordWrongShown() const;
    bool newPasswordsDifferShown() const;

public slots:
    void EditStareHasloExit();
    void EditNoweHasloChange();
    void BtnOKClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool checkOld();
    bool checkNew();

    Ui::TPassword* ui;
    data::UserStore& m_users;
    int m_userId;
};

} // namespace valdrin::shell
