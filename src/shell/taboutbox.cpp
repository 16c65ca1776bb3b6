/*
 * Shows the about box with the product name, version, memory and operating system. It also holds a
 * hidden program log, which appears when a three-character code is typed while the OK button has
 * focus. An event filter on the OK button passes each letter or digit, upper-cased, to BtnOKKey.
 * BtnOKKey keeps the keys in a three-position rolling buffer and compares it with AccessCode.
 */
#include "shell/taboutbox.h"
#include "ui_taboutbox.h"

#include "platform/programlog.h"
#include "shell/errorreport.h"
#include "shell/webpages.h"

#include <QKeyEvent>

namespace valdrin::shell {

TAboutBox::TAboutBox(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::TAboutBox)
{
    ui->setupUi(this);
    setWindowTitle(Caption);
    ui->Ikona->setPixmap(windowIcon().pixmap(48, 48));
    ui->Produkt->setText(QCoreApplication::applicationName());
    const QString memory = ErrorReport::memory();
    // An empty reading is shown as three question marks.
    ui->Pamiec->setText(memory.isEmpty() ? QStringLiteral("???") : memory);
    const QString system = ErrorReport::operatingSystem();
    ui->System->setText(system.isEmpty() ? QStringLiteral("???") : system);
    ui->Wersja->setText(web::aboutVersion(QCoreApplication::applicationVersion()));
    ui->Dziennik->hide();
    ui->Dziennik->setFocusPolicy(Qt::NoFocus);
    ui->BtnOK->installEventFilter(this);
    connect(ui->BtnOK, &QPushButton::clicked, this, &QDialog::accept);
    adjustSize();
    // The width stays fixed to the first layout until the log is shown.
    setFixedWidth(width());
}

TAboutBox::~TAboutBox()
{
    delete ui;
}

bool TAboutBox::logShown() const
{
    return ui->Dziennik->isVisible();
}

bool TAboutBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->BtnOK && event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent*>(event)->text();
        // Only the first character counts, and only when it is a letter or digit.
        if (!text.isEmpty() && text.at(0).isLetterOrNumber())
            BtnOKKey(text.left(1).toUpper());
    }
    // The key still reaches the button; the filter only watches.
    return QDialog::eventFilter(watched, event);
}

void TAboutBox::BtnOKKey(const QString& key)
{
    // Three positions that cycle; the code's first letter always starts over.
    if (key == AccessCode.left(1))
        m_position = 0;
    // Typing the code's first letter restarts at position 0, so stray keys before the code do not
    // shift it.
    m_typed[m_position] = key.at(0);
    // Positions wrap after the third, so later keys overwrite from the start.
    m_position = (m_position + 1) % 3;
    if (m_typed == AccessCode)
        showLog();
}

void TAboutBox::showLog()
{
    ui->Dziennik->setPlainText(ProgramLog::text());
    // The dialog grows only the first time; later matches just reload the log text.
    if (!m_grown) {
        m_grown = true;
        const int extra = ui->Dziennik->sizeHint().height();
        ui->Dziennik->show();
        // The fixed width is released and the current width kept as the minimum, so the grown box
        // can widen but not narrow.
        setFixedWidth(QWIDGETSIZE_MAX);
        setMinimumWidth(width());
        // Height grows by the log's size hint plus a ninth of it; e.g. a 180-pixel hint adds 200
        // pixels.
        resize(width(), height() + extra + extra / 9);
        ui->Dziennik->setFocusPolicy(Qt::StrongFocus);
    }
    ui->Dziennik->setFocus();
}

} // namespace valdrin::shell
