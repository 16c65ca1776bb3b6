/*
 * Implements the password-change dialog. The static entry point refuses Ids of 0 or below and
 * users that no longer exist, then runs the dialog modally. The old password is checked when its
 * field loses focus and again on OK. The two new-password fields are compared on every keystroke.
 * OK stores the password only when both checks pass and the new one is not empty, then logs the
 * change and closes the dialog. Exceptions go to handleException instead of leaving the slots.
 */
#include "shell/tpassword.h"
#include "ui_tpassword.h"

#include "access/users.h"
#include "platform/messages.h"
#include "platform/programlog.h"
#include "shell/application.h"

#include <QEvent>

namespace valdrin::shell {

// The flags ask for a title bar without the default window buttons.
TPassword::TPassword(data::UserStore& users, int userId, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , ui(new Ui::TPassword)
    , m_users(users)
    , m_userId(userId)
{
    ui->setupUi(this);
    // The warnings keep their column while hidden, so showing one never narrows the fields.
    for (QLabel* warning : {ui->LabelBledneHaslo, ui->LabelRozneHasla}) {
        QSizePolicy policy = warning->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        warning->setSizePolicy(policy);
        warning->hide();
    }
    // QLineEdit has no focus-out signal, so eventFilter turns FocusOut on this field into
    // EditStareHasloExit.
    ui->EditStareHaslo->installEventFilter(this);
    connect(ui->EditNoweHaslo, &QLineEdit::textChanged, this, &TPassword::EditNoweHasloChange);
    connect(ui->EditPonownieHaslo, &QLineEdit::textChanged, this, &TPassword::EditNoweHasloChange);
    connect(ui->BtnOK, &QPushButton::clicked, this, &TPassword::BtnOKClick);
    connect(ui->BtnAnuluj, &QPushButton::clicked, this, &QDialog::reject);
    // adjustSize runs first so rect() has the final size before the dialog is centred on the
    // parent's frame.
    if (parent) {
        adjustSize();
        move(parent->frameGeometry().center() - rect().center());
    }
}

TPassword::~TPassword()
{
    delete ui;
}

bool TPassword::changePassword(data::UserStore& users, int userId, QWidget* parent)
{
    if (userId <= 0)
        return false;
    try {
        if (!users.exists(userId))
            return false;
        TPassword dialog(users, userId, parent);
        // The result is Accepted only through accept() in BtnOKClick, which runs after the store
        // took the new password.
        return dialog.exec() == QDialog::Accepted;
    } catch (const std::exception& e) {
        handleException(e);
        return false;
    }
}

bool TPassword::oldPasswordWrongShown() const
{
    return !ui->LabelBledneHaslo->isHidden();
}

bool TPassword::newPasswordsDifferShown() const
{
    return !ui->LabelRozneHasla->isHidden();
}

bool TPassword::checkOld()
{
    const bool ok = m_users.passwordMatches(m_userId, ui->EditStareHaslo->text());
    ui->LabelBledneHaslo->setVisible(!ok);
    return ok;
}

bool TPassword::checkNew()
{
    const bool same = ui->EditNoweHaslo->text() == ui->EditPonownieHaslo->text();
    ui->LabelRozneHasla->setVisible(!same);
    return same;
}

void TPassword::EditStareHasloExit()
{
    try {
        checkOld();
    } catch (const std::exception& e) {
        handleException(e);
    }
}

void TPassword::EditNoweHasloChange()
{
    checkNew();
}

void TPassword::BtnOKClick()
{
    try {
        // Both checks run before the test, so both warnings are updated by one click.
        const bool oldOk = checkOld();
        const bool newOk = checkNew();
        if (!oldOk || !newOk)
            return;
        if (ui->EditNoweHaslo->text().isEmpty()) {
            // No account may be used without a password.
            Msg::error(EmptyPasswordText);
            return;
        }
        // When the store refuses the password, the dialog stays open and nothing is logged.
        if (!m_users.setPassword(m_userId, ui->EditNoweHaslo->text()))
            return;
        ProgramLog::add(QStringLiteral("Zmieniono hasło użytkownika %1").arg(m_userId));
        accept();
    } catch (const std::exception& e) {
        handleException(e);
    }
}

bool TPassword::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->EditStareHaslo && event->type() == QEvent::FocusOut)
        EditStareHasloExit();
    // The event is passed on, not consumed, so the field still handles its focus change.
    return QDialog::eventFilter(watched, event);
}

} // namespace valdrin::shell
