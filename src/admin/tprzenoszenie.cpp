/*
 * Implements the rebuild progress window: step updates the bar and the table label, then runs
 * pending events so the window repaints and a click on Anuluj can arrive between tables. Close
 * requests and Escape are swallowed, so Anuluj is the only way to end the work early.
 */
#include "admin/tprzenoszenie.h"

#include "ui_tprzenoszenie.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>

namespace valdrin::admin {

TPrzenoszenie::TPrzenoszenie(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , ui(std::make_unique<Ui::TPrzenoszenie>())
{
    ui->setupUi(this);
    connect(ui->BtnAnuluj, &QPushButton::clicked, this, &TPrzenoszenie::BtnAnulujClick);
}

TPrzenoszenie::~TPrzenoszenie() = default;

bool TPrzenoszenie::step(int count, int total, const QString& table)
{
    ui->ProgressBar1->setMaximum(total);
    ui->ProgressBar1->setValue(count);
    ui->LabelTabela->setText(table);
    // Without this the window would stay frozen during the rebuild and the cancel click would
    // never be handled.
    QCoreApplication::processEvents();
    return !m_cancelled;
}

void TPrzenoszenie::BtnAnulujClick()
{
    m_cancelled = true;
    // The flag stays set for the dialog's lifetime; disabling the button stops a second click.
    ui->BtnAnuluj->setEnabled(false);
}

void TPrzenoszenie::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Centred on the screen, whatever window is behind it.
    if (QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TPrzenoszenie::closeEvent(QCloseEvent* event)
{
    event->ignore();
}

void TPrzenoszenie::keyPressEvent(QKeyEvent* event)
{
    // Escape would close the dialog under the running work.
    if (event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace valdrin::admin
