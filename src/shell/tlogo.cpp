/*
 * Shows a drawn splash picture with a version and an information line during start-up, and the
 * same dialog then serves as the login. prepareLogin fills the user list and shows the login
 * controls; login() runs the dialog modally. BtnOKClick or cancelLogin ends it through
 * finishLogin, which hides the controls and accepts or rejects. The caller reads the results
 * afterwards from isAccepted, userId and mustSetPassword. Whether the login controls are visible
 * decides how Enter and Escape are handled. After start-up, startAutoClose checks once a second
 * until its predicate holds and then closes the splash.
 */
#include "shell/tlogo.h"
#include "platform/messages.h"
#include "ui_tlogo.h"

#include "shell/application.h"
#include "access/permissions.h"
#include "access/users.h"
#include "platform/clock.h"
#include "platform/programlog.h"
#include "access/servicecode.h"
#include "platform/settings.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QTimer>

namespace valdrin::shell {

TLogo::TLogo(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , ui(new Ui::TLogo)
    , m_autoClose(new QTimer(this))
{
    ui->setupUi(this);
    const QPixmap picture = splashPicture();
    ui->LogoImageM->setPixmap(picture);
    ui->LogoImageM->resize(picture.size());
    // Lowered so the labels and controls laid out by the form are drawn above the picture.
    ui->LogoImageM->lower();
    // The form takes the picture's 480×300 size and cannot be resized.
    setFixedSize(picture.size());
    ui->Wersja->setText(versionText());
    ui->BtnPodpowiedz->setToolTip(PasswordHint);
    ui->InfoLabel->clear();

    m_autoClose->setObjectName(QStringLiteral("AutoCloseTimer"));
    // Ticks once a second; each tick asks m_panelShown whether to close.
    m_autoClose->setInterval(1000);
    connect(m_autoClose, &QTimer::timeout, this, &TLogo::AutoCloseTimerTimer);
    connect(ui->BtnOK, &QPushButton::clicked, this, &TLogo::BtnOKClick);
    connect(ui->BtnPodpowiedz, &QPushButton::clicked, this, &TLogo::BtnPodpowiedzClick);
    // Enter and Escape pressed in the user list or the password field are caught by eventFilter.
    ui->Uzytkownik->installEventFilter(this);
    ui->Edit1->installEventFilter(this);
    // The controls stay hidden until prepareLogin, so the form starts as a plain splash.
    showLoginControls(false);

    // Centred in the primary screen's available area; with no screen the position is left
    // unchanged.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TLogo::~TLogo()
{
    delete ui;
}

QString TLogo::versionText()
{
    QString version = QCoreApplication::applicationVersion();
    // Fallback used when the application version was never set; the result is then "Wersja 2.0.0".
    if (version.isEmpty())
        version = QStringLiteral("2.0.0");
    return QStringLiteral("Wersja ") + version;
}

QPixmap TLogo::splashPicture()
{
    QPixmap pm(480, 300);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 300);
    sky.setColorAt(0, QColor(24, 52, 96));
    sky.setColorAt(1, QColor(92, 128, 176));
    p.fillRect(pm.rect(), sky);
    // A simple arch with a cross: the congregation's house.
    p.setPen(QPen(QColor(236, 214, 160), 3));
    p.setBrush(Qt::NoBrush);
    // Angles are in sixteenths of a degree: 180*16 draws the upper half of the 90×120 ellipse. The
    // side lines start at y=84, the ellipse's vertical middle (24+60), so they join the arc's
    // ends.
    p.drawArc(QRect(360, 24, 90, 120), 0, 180 * 16);
    p.drawLine(360, 84, 360, 150);
    p.drawLine(450, 84, 450, 150);
    p.drawLine(405, 48, 405, 110);
    p.drawLine(385, 68, 425, 68);
    QFont title(QStringLiteral("Serif"), 40, QFont::Bold);
    p.setFont(title);
    p.setPen(QColor(250, 246, 236));
    p.drawText(QRect(24, 40, 330, 64), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Valdrin"));
    QFont sub(QStringLiteral("Sans"), 11);
    p.setFont(sub);
    p.setPen(QColor(226, 232, 242));
    p.drawText(QRect(26, 100, 330, 24), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Program dla zgromadzeń męskich"));
    p.setPen(QPen(QColor(236, 214, 160), 1));
    p.drawLine(24, 166, 456, 166);
    p.end();
    return pm;
}

void TLogo::setInfo(const QString& text)
{
    ui->InfoLabel->setText(text);
    // repaint() paints at once rather than waiting for the event loop, so each start-up step's
    // text appears even when no event is processed before the next step.
    ui->InfoLabel->repaint();
}

QString TLogo::info() const
{
    return ui->InfoLabel->text();
}

bool TLogo::loginControlsVisible() const
{
    // Uses isHidden rather than isVisible so the answer reflects the controls' own state even
    // while the dialog itself is hidden, as it is inside login().
    return !ui->Uzytkownik->isHidden();
}

void TLogo::showLoginControls(bool on)
{
    for (QWidget* w : {static_cast<QWidget*>(ui->LabelUzytkownik), static_cast<QWidget*>(ui->Uzytkownik),
                       static_cast<QWidget*>(ui->LabelHaslo), static_cast<QWidget*>(ui->Edit1),
                       static_cast<QWidget*>(ui->BtnOK), static_cast<QWidget*>(ui->BtnPodpowiedz)})
        w->setVisible(on);
}

void TLogo::prepareLogin(data::UserStore& users, WorkstationSettings& settings)
{
    m_users = &users;
    m_settings = &settings;
    // The results are reset so that a repeated login does not report the previous outcome.
    m_accepted = false;
    m_userId = -1;
    m_mustSetPassword = false;
    ui->Uzytkownik->clear();
    ui->Edit1->clear();
    for (const data::LoginUser& u : users.loginList())
        ui->Uzytkownik->addItem(u.name, u.id);
    if (ui->Uzytkownik->count() > 0) {
        int index = 0;
        const int remembered = settings.readInt(QStringLiteral("LastUserIndex"), -1);
        // The remembered index is used only while it is within the current list; otherwise the
        // first user is selected.
        if (remembered >= 0 && remembered < ui->Uzytkownik->count())
            index = remembered;
        ui->Uzytkownik->setCurrentIndex(index);
    }
    showLoginControls(true);
    ui->Edit1->setFocus();
}

bool TLogo::login()
{
    // exec() makes only a window it maps itself modal: the splash shown during start-up is hidden
    // first, or the main window would take commands while the login is open.
    hide();
    // Hiding first lets exec() map the window again with application modality in force.
    setWindowModality(Qt::ApplicationModal);
    // Shown again after the main window: bring it above it (mapping alone keeps the old stacking).
    QTimer::singleShot(0, this, [this] {
        raise();
        activateWindow();
    });
    exec();
    setWindowModality(Qt::NonModal); // the splash shown afterwards blocks nothing
    return m_accepted;
}

void TLogo::BtnOKClick()
{
    const QString typed = ui->Edit1->text();
    // The typed password is taken and the field cleared before the check, so it does not remain on
    // screen whatever the outcome.
    ui->Edit1->clear();
    const int index = ui->Uzytkownik->currentIndex();
    data::LoginCheck check = data::LoginCheck::Rejected;
    try {
        // With no user store or no selected entry, check stays Rejected.
        if (m_users && index >= 0)
            check = m_users->checkLogin(ui->Uzytkownik->itemData(index).toInt(), typed);
    } catch (const std::exception& e) {
        // An exception is reported and leaves check Rejected, so the service-code branch below is
        // still tried.
        handleException(e);
    }
    if (check != data::LoginCheck::Rejected) {
        m_accepted = true;
        m_mustSetPassword = check == data::LoginCheck::AcceptedSetPassword;
        m_userId = ui->Uzytkownik->itemData(index).toInt();
        ProgramLog::add(
            QStringLiteral("Zalogowano użytkownika: %1 (Id %2)").arg(ui->Uzytkownik->itemText(index)).arg(m_userId));
    } else if (m_settings && ServiceCode::matches(typed, Clock::today(), ServiceCode::secret(*m_settings))) {
        m_accepted = true;
        m_userId = 0;
        ProgramLog::add(QStringLiteral("Logowanie kodem serwisowym: %1").arg(data::AccessText::serviceUserName));
    } else {
        ProgramLog::add(QStringLiteral("Logowanie odrzucone"));
    }
    // The selected index is remembered after a service-code login as well.
    if (m_accepted && m_settings && index >= 0)
        m_settings->write(QStringLiteral("LastUserIndex"), index);
    finishLogin();
}

void TLogo::BtnPodpowiedzClick()
{
    Msg::information(PasswordAdvice);
}

void TLogo::cancelLogin()
{
    ui->Edit1->clear();
    finishLogin();
}

void TLogo::finishLogin()
{
    showLoginControls(false);
    if (m_accepted)
        accept();
    else
        reject();
}

void TLogo::startAutoClose(std::function<bool()> panelShown)
{
    m_panelShown = std::move(panelShown);
    m_autoClose->start();
}

void TLogo::AutoCloseTimerTimer()
{
    // Without a predicate the splash closes on the first tick.
    if (m_panelShown && !m_panelShown())
        return;
    m_autoClose->stop();
    close();
}

bool TLogo::eventFilter(QObject* watched, QEvent* event)
{
    // Keys are intercepted only while the login controls are shown; during the splash they pass
    // through.
    if (event->type() == QEvent::KeyPress && loginControlsVisible()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            BtnOKClick();
            // Returning true consumes the key, so the list or edit never sees it.
            return true;
        }
        if (key == Qt::Key_Escape) {
            cancelLogin();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TLogo::keyPressEvent(QKeyEvent* event)
{
    // Escape outside the login must not close the splash during start-up.
    if (event->key() == Qt::Key_Escape && !loginControlsVisible())
        return;
    // Other keys get the dialog's default handling, which includes Escape rejecting the dialog
    // while the login is open.
    QDialog::keyPressEvent(event);
}

} // namespace valdrin::shell
