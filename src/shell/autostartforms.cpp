/*
 * Runs the one-time installation of print-form packages found in the Autostart folder under the
 * program's forms directory. scheduleAutostartForms starts a one-second timer only once.
 * installAutostartForms gathers the packages, checks rights and package support, and asks the user
 * only when the register already has forms. installForms opens the print-forms module, optionally
 * writes a backup package and installs each package in turn. Two flags limit both the scheduling
 * and the run to once per TMain, and errors are logged instead of being passed on.
 */
#include "shell/tmain.h"

#include "platform/clock.h"
#include "platform/errortext.h"
#include "platform/messages.h"
#include "platform/programlog.h"
#include "shell/commandqueue.h"
#include "shell/panel.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QTimer>

// Print forms shipped with the installation ("Formularze wydruków/Autostart/*.cva") are installed
// once after the start-up, with the user's consent.

namespace valdrin::shell {

using data::Flag;

namespace {

const QString FormsDirName = QStringLiteral("Formularze wydruków");
const QString NewFormsQuestion = QStringLiteral(
    "Dostępne są nowe i zaktualizowane formularze wydruków pism i dokumentów. Czy zainstalować je teraz?");
const QString BackupAlert = QStringLiteral("Trwa tworzenie kopii zapasowej starych formularzy w pliku:\n%1");
const QString BackupFailedQuestion = QStringLiteral(
    "Nie udało się wykonać kopii zapasowej i wprzyszłości nie będzie możliwości przywrócenia starych formularzy. "
    "Czy mimo to kontynuować instalację?");
const QString InstallAlert = QStringLiteral("Instalowanie nowych formularzy wydruków. Proszę czekać...");
const QString AutostartLog = QStringLiteral("Automatyczna instalacja formularzy wydruków: %1");

} // namespace

void TMain::scheduleAutostartForms()
{
    if (m_autostartScheduled)
        return;
    m_autostartScheduled = true;
    // The timer runs the installation from the event loop one second after this returns.
    QTimer::singleShot(1000, this, &TMain::installAutostartForms);
}

void TMain::installAutostartForms()
{
    if (m_autostartDone)
        return;
    // The flag is set before any check, so a skipped or failed run is not tried again.
    m_autostartDone = true;

    const QString formsDir = QDir(m_services.programDir()).filePath(FormsDirName);
    QStringList packages;
    QSet<QString> seen;
    // Only readable *.cva files are taken, sorted by name, which also sets the order of
    // installation.
    const QFileInfoList found = QDir(QDir(formsDir).filePath(QStringLiteral("Autostart")))
                                    .entryInfoList({QStringLiteral("*.cva")}, QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo& f : found) {
        const QString canonical = f.canonicalFilePath();
        // Canonical paths drop links that lead to a file already seen; a file whose canonical path
        // is empty is skipped.
        if (!canonical.isEmpty() && !seen.contains(canonical)) {
            seen.insert(canonical);
            packages << f.absoluteFilePath();
        }
    }
    if (packages.isEmpty())
        return;

    // Only a user who may move forms in and out of the register installs them.
    if (!m_permissions.has(Flag::Eksport) && !m_permissions.isAdministrator()) {
        ProgramLog::add(AutostartLog.arg(QStringLiteral("pominięta, użytkownik nie ma uprawnień do eksportu danych")));
        return;
    }
    // Nothing is asked when the forms could not be installed anyway.
    if (!m_packages.install || !m_packages.exportAll) {
        ProgramLog::add(AutostartLog.arg(QStringLiteral("pominięta, brak obsługi pakietów formularzy")));
        return;
    }

    // An unknown count is taken as a register with forms: they are backed up before anything changes.
    qint64 forms = -1;
    try {
        forms = m_services.tableRowCount(QStringLiteral("Raporty"));
    } catch (const std::exception& e) {
        ProgramLog::add(AutostartLog.arg(errorText(e)));
    }
    // Only a count of exactly 0 skips both the question and the backup, so a register without
    // forms gets them without being asked.
    const bool hadForms = forms != 0;
    // Any answer but Yes, Cancel or closing the box included, drops the installation; the done
    // flag keeps it from being offered again.
    if (hadForms &&
        Msg::ask(NewFormsQuestion, Msg::Yes | Msg::No | Msg::Cancel, Msg::Kind::Question, Msg::Yes) != Msg::Yes)
        return;

    // The user's own rights apply throughout: nothing is raised while questions wait. Commands of
    // other copies wait until the installation is over.
    {
        // The mark ends with the braces, before the alert is hidden and the start panel runs, so
        // waiting commands may run from then on.
        ModalWork busy;
        try {
            installForms(formsDir, packages, hadForms);
        } catch (const std::exception& e) {
            ProgramLog::add(AutostartLog.arg(errorText(e)));
        }
    }
    hideAlert();
    try {
        // The start panel is opened whatever the installation's outcome.
        ActPanelStartowyExecute();
    } catch (const std::exception& e) {
        ProgramLog::add(AutostartLog.arg(errorText(e)));
    }
}

void TMain::installForms(const QString& formsDir, const QStringList& packages, bool backUp)
{
    // The installation has its own right (checked above): the print-forms module is its workplace.
    openModule(21, false);
    QPointer<TPanel> panel = m_panel;
    // The module number is checked after the call to make sure module 21 is the one now open. The
    // QPointer turns null if the panel is destroyed.
    if (m_module != 21 || !panel) {
        ProgramLog::add(AutostartLog.arg(QStringLiteral("nie można otworzyć modułu formularzy wydruków")));
        return;
    }
    if (panel->isLoading()) {
        QEventLoop loop;
        connect(panel, &TPanel::loadingFinished, &loop, &QEventLoop::quit);
        connect(panel, &QObject::destroyed, &loop, &QEventLoop::quit);
        // isLoading is checked again after connecting, so a load that finished in between does not
        // leave the loop waiting; destroying the panel also ends the wait.
        if (panel->isLoading())
            loop.exec();
    }
    // The panel may be gone after the local event loop; then nothing is installed.
    if (!panel)
        return;

    if (backUp) {
        // The time stamp uses '-' in place of ':' so it can be part of a file name, giving one
        // backup file per second.
        const QString backup = QDir(formsDir).filePath(
            QStringLiteral("Kopia formularzy (%1)%2")
                .arg(Clock::now().toString(QStringLiteral("yyyy-MM-dd hh-mm-ss")), QStringLiteral(".cva")));
        showAlert(BackupAlert.arg(QDir::toNativeSeparators(backup)));
        bool written = false;
        try {
            // The backup counts only when exportAll reports success and the file really exists.
            written = m_packages.exportAll(backup) && QFileInfo(backup).isFile();
        } catch (const std::exception& e) {
            ProgramLog::add(AutostartLog.arg(errorText(e)));
        }
        if (!written) {
            ProgramLog::add(AutostartLog.arg(QStringLiteral("nie udało się zapisać kopii zapasowej %1").arg(backup)));
            // The default answer is No, so continuing without a backup needs an explicit Yes.
            if (Msg::ask(BackupFailedQuestion, Msg::Yes | Msg::No, Msg::Kind::Question, Msg::No) != Msg::Yes)
                return;
        }
    }

    for (const QString& package : packages) {
        showAlert(InstallAlert);
        bool installed = false;
        try {
            // Each package is tried even after an earlier one failed, and each outcome is logged
            // on its own.
            installed = m_packages.install(package);
        } catch (const std::exception& e) {
            ProgramLog::add(AutostartLog.arg(errorText(e)));
        }
        ProgramLog::add(AutostartLog.arg(installed ? QStringLiteral("zainstalowano %1").arg(package)
                                                   : QStringLiteral("nie udało się zainstalować %1").arg(package)));
    }
}

} // namespace valdrin::shell
