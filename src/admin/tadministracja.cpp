/*
 * Runs the administration panel: archive, restore, repair and shadow tasks on the database,
 * editing of users and their rights, and an SQL console with history, script files and table
 * export. Long archive tasks run between startWork and endWork and feed each service line through
 * serviceLine, which batches the output and tells the service whether to go on; m_cancel and
 * termination signals stop them. User editing is a mode set by setEditing: while m_editing holds,
 * the user list, the tabs and closing are locked until BtnZapiszClick or BtnAnulujZmianyClick ends
 * it. The console runs single statements through runStatement and whole files through runScript,
 * which closes every active dataset and commits the shared transactions before the run and
 * restarts them afterwards. m_working, set by both kinds of long work, makes FormCloseQuery refuse
 * to close.
 */
#include "admin/tadministracja.h"

#include "admin/archive.h"
#include "admin/resultmodel.h"
#include "ui_tadministracja.h"

#include "access/firstusers.h"
#include "access/permissions.h"
#include "access/users.h"
#include "dataset/dataset.h"
#include "fb/error.h"
#include "fb/services.h"
#include "fb/sqlscript.h"
#include "fb/statement.h"
#include "fb/transaction.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/savename.h"
#include "platform/programlog.h"
#include "platform/settings.h"
#include "platform/terminationsignals.h"
#include "register/lookupservice.h"
#include "register/tdane.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QDir>
#include <QFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>

namespace valdrin::admin {

namespace {

// Each name serves twice: as the column of Uzytkownicy holding a T/F flag and, prefixed with "Cb",
// as the object name of the checkbox that shows it. loadUser and BtnZapiszClick both walk this
// list, so a new flag needs both a column and a matching checkbox.
const char* const kFlagColumns[] = {"Administrator",
                                    "Eksport",
                                    "Koperty",
                                    "Raporty",
                                    "Ustawienia",
                                    "Slowniki",
                                    "KartotekaDaneOsobowe",
                                    "KartotekaPozostale",
                                    "Powolanie",
                                    "Edukacja",
                                    "PracaUbezpieczenia",
                                    "PracaPozostale"};
// Placeholder stored in the ShadowFile setting and shown in EdShadow when no shadow is recorded;
// setShadowButtons treats it the same as an empty value.
const QString kNoShadow = QStringLiteral("(brak danych)");

// Formats a duration as minutes:seconds.milliseconds, with seconds padded to two digits and
// milliseconds to three; for example 75250 ms gives 1 minute, 75 % 60 = 15 seconds and 250 ms, so
// "1:15.250". Minutes are not wrapped into hours.
QString elapsedText(qint64 ms)
{
    return QStringLiteral("%1:%2.%3")
        .arg(ms / 60000)
        .arg((ms / 1000) % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

// Builds one HTML fragment for the rich-text message pane: the text is escaped first so SQL or
// server text shows literally, carriage returns become line breaks, then bold wraps the text and
// the colour span wraps the whole.
QString line(const QString& text, const QString& colour = QString(), bool bold = false)
{
    QString html = text.toHtmlEscaped().replace(QLatin1Char('\r'), QStringLiteral("<br>"));
    if (bold)
        html = QStringLiteral("<b>%1</b>").arg(html);
    if (!colour.isEmpty())
        html = QStringLiteral("<span style=\"color:%1\">%2</span>").arg(colour, html);
    return html;
}

// Filter shared by the save, open and export dialogs of the console.
const QString kSqlFilter = QStringLiteral("Pliki SQL (*.sql)");

} // namespace

// The position of each name is its bit in a module's Stan value: index 0 is bit value 1, index 2
// is bit value 4, and so on. loadUser decodes and BtnZapiszClick encodes with this order, so
// reordering or inserting names changes the meaning of stored rights.
const QStringList& TAdministracja::rightNames()
{
    static const QStringList names = {QStringLiteral("Przeglądanie"), QStringLiteral("Edycja"),
                                      QStringLiteral("Dodawanie"),    QStringLiteral("Usuwanie"),
                                      QStringLiteral("Drukowanie"),   QStringLiteral("Publikowanie"),
                                      QStringLiteral("Adnotacje")};
    return names;
}

// Starts with the progress bars and stop buttons of both archive and console work hidden;
// startWork and setConsoleBusy show them only while work runs.
TAdministracja::TAdministracja(data::TDane& dane, WorkstationSettings& settings, data::Permissions& permissions,
                               QWidget* parent)
    : shell::TPanel(parent)
    , ui(std::make_unique<Ui::TAdministracja>())
    , m_dane(dane)
    , m_settings(settings)
    , m_permissions(permissions)
{
    ui->setupUi(this);
    setCaption(QStringLiteral("Narzędzia administracyjne"));
    setHelpKeyword(QStringLiteral("ModNarzedzia"));
    ui->Postep->setVisible(false);
    ui->BtnPrzerwij->setVisible(false);
    m_results = new ResultModel(this);
    ui->SiatkaWynikow->setModel(m_results);
    ui->PostepSql->setVisible(false);
    ui->BtnPrzerwijSql->setVisible(false);

    connect(ui->BtnArchiwizuj, &QPushButton::clicked, this, &TAdministracja::BtnArchiwizujClick);
    connect(ui->BtnPrzywroc, &QPushButton::clicked, this, &TAdministracja::BtnPrzywrocClick);
    connect(ui->BtnPrzywrocKopie, &QPushButton::clicked, this, &TAdministracja::BtnPrzywrocKopieClick);
    connect(ui->BtnNapraw, &QPushButton::clicked, this, &TAdministracja::BtnNaprawClick);
    connect(ui->BtnShadowUtworz, &QPushButton::clicked, this, &TAdministracja::BtnShadowUtworzClick);
    connect(ui->BtnShadowUsun, &QPushButton::clicked, this, &TAdministracja::BtnShadowUsunClick);
    connect(ui->BtnShadowAktywuj, &QPushButton::clicked, this, &TAdministracja::BtnShadowAktywujClick);
    // Only raises a flag; serviceLine reads it on its next call and returns false, which is how
    // the archive service is asked to stop.
    connect(ui->BtnPrzerwij, &QPushButton::clicked, this, [this] { m_cancel = true; });
    connect(ui->BtnDodaj, &QPushButton::clicked, this, &TAdministracja::BtnDodajClick);
    connect(ui->BtnEdytuj, &QPushButton::clicked, this, &TAdministracja::BtnEdytujClick);
    connect(ui->BtnUsun, &QPushButton::clicked, this, &TAdministracja::BtnUsunClick);
    connect(ui->BtnZapisz, &QPushButton::clicked, this, &TAdministracja::BtnZapiszClick);
    connect(ui->BtnAnulujZmiany, &QPushButton::clicked, this, &TAdministracja::BtnAnulujZmianyClick);
    connect(ui->BtnResetujHaslo, &QPushButton::clicked, this, &TAdministracja::BtnResetujHasloClick);
    connect(ui->BtnWykonaj, &QPushButton::clicked, this, &TAdministracja::BtnWykonajClick);
    connect(ui->BtnWyczysc, &QPushButton::clicked, this, &TAdministracja::BtnWyczyscClick);
    connect(ui->BtnWstecz, &QPushButton::clicked, this, &TAdministracja::BtnWsteczClick);
    connect(ui->BtnDalej, &QPushButton::clicked, this, &TAdministracja::BtnDalejClick);
    connect(ui->BtnZapiszSql, &QPushButton::clicked, this, &TAdministracja::BtnZapiszSqlClick);
    connect(ui->BtnOtworz, &QPushButton::clicked, this, &TAdministracja::BtnOtworzClick);
    connect(ui->BtnEksportuj, &QPushButton::clicked, this, &TAdministracja::BtnEksportujClick);
    // Read by the progress callback in runScript, which returns false to the runner once this is
    // set.
    connect(ui->BtnPrzerwijSql, &QPushButton::clicked, this, [this] { m_cancelScript = true; });
    // The console's file buttons pick files through this member rather than calling QFileDialog
    // themselves; save selects the save dialog, otherwise the open dialog is used.
    chooseFile = [this](const QString& title, const QString& filter, const QString& proposed, bool save) {
        return save ? QFileDialog::getSaveFileName(this, title, proposed, filter)
                    : QFileDialog::getOpenFileName(this, title, proposed, filter);
    };

    // The list's actions call the same slots as the buttons, so the checks in BtnEdytujClick and
    // BtnUsunClick apply to both.
    auto addAction = [this](const QString& text, void (TAdministracja::*slot)()) {
        auto* a = new QAction(text, ui->ListaUzytkownikow);
        connect(a, &QAction::triggered, this, slot);
        ui->ListaUzytkownikow->addAction(a);
    };
    addAction(QStringLiteral("&Dodaj"), &TAdministracja::BtnDodajClick);
    addAction(QStringLiteral("&Usuń"), &TAdministracja::BtnUsunClick);
    addAction(QStringLiteral("&Edytuj"), &TAdministracja::BtnEdytujClick);
    connect(ui->ListaUzytkownikow, &QListWidget::itemDoubleClicked, this, [this] { BtnEdytujClick(); });
    // The guard keeps a row change during editing from overwriting the edited values with a reload
    // from the database.
    connect(ui->ListaUzytkownikow, &QListWidget::currentRowChanged, this, [this] {
        if (!m_editing)
            loadUser(selectedUserId());
    });
    // Lets the keyboard start editing; see eventFilter.
    ui->ListaUzytkownikow->installEventFilter(this);
    // A check toggled outside edit mode is undone by reloading the stored rights of m_editedUser;
    // top-level module items are ignored because only their children carry check boxes.
    connect(ui->DrzewoUprawnien, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) {
        // Only the rights of a user being edited change.
        if (!m_editing && item->parent())
            loadUser(m_editedUser);
    });
    connect(ui->Strony, &QTabWidget::currentChanged, this, [this](int index) {
        // Tabs are locked while editing: the change is reverted to m_previousTab, and since that
        // revert fires this slot again with the same index, it passes the guard and only records
        // the index.
        if (m_editing && index != m_previousTab) {
            ui->Strony->setCurrentIndex(m_previousTab);
            Msg::information(AdminText::saveOrCancel.arg(ui->BtnZapisz->text(), ui->BtnAnulujZmiany->text()));
            return;
        }
        m_previousTab = index;
        // The program log is read again each time its tab is shown, so it includes entries added
        // since the last visit.
        if (ui->Strony->widget(index) == ui->TabDziennik)
            ui->MemoDziennik->setPlainText(ProgramLog::text());
    });
}

// Defined here, where Ui::TAdministracja is a complete type, because ui is a unique_ptr to it.
TAdministracja::~TAdministracja() = default;

// Runs each time the panel is shown: the archive and user tabs are visible only to administrators,
// who alone get the user list loaded, while others land on the console. m_previousTab is taken
// after the tab choice so the tab lock starts from the tab actually shown.
void TAdministracja::FormShow()
{
    ui->Strony->setCurrentIndex(0);
    const bool admin = m_permissions.isAdministrator();
    ui->Strony->setTabVisible(ui->Strony->indexOf(ui->TabArchiwizacja), admin);
    ui->Strony->setTabVisible(ui->Strony->indexOf(ui->TabUzytkownicy), admin);
    if (!admin)
        ui->Strony->setCurrentWidget(ui->TabKonsola);
    m_previousTab = ui->Strony->currentIndex();
    Archive::folder();
    showLastBackup();
    fillSafetyBackups();
    // Restore, repair and the shadow tasks need a local database; on a remote connection only
    // backup stays available.
    const bool local = Archive(m_dane, m_settings).isLocal();
    ui->BtnPrzywroc->setEnabled(local);
    ui->BtnPrzywrocKopie->setEnabled(local);
    ui->BtnNapraw->setEnabled(local);
    setShadowButtons();
    // The console starts empty and its history is dropped; addHistory with an empty string only
    // refreshes the history buttons, here leaving both disabled because the index is -1.
    BtnWyczyscClick();
    m_history.clear();
    m_historyIndex = -1;
    addHistory(QString());
    if (admin)
        loadUsers();
}

// Drops any result rows while the panel is hidden.
void TAdministracja::FormHide()
{
    m_results->clear();
}

// Closing is refused while archive or console work runs, and while a user is edited, with a note
// naming the two buttons that end editing.
bool TAdministracja::FormCloseQuery(QObject*)
{
    if (m_working)
        return false;
    if (m_editing) {
        Msg::information(AdminText::saveOrCancel.arg(ui->BtnZapisz->text(), ui->BtnAnulujZmiany->text()));
        return false;
    }
    return true;
}

// ---- archive -----------------------------------------------------------------------------------

void TAdministracja::showLastBackup()
{
    // A blank or missing LastBackup value shows the no-data text; endWork refreshes this label
    // after each task.
    const QString last = m_settings.read(QStringLiteral("LastBackup")).toString();
    ui->LblOstatnia->setText(AdminText::lastBackup + (last.isEmpty() ? AdminText::noData : last));
}

// Lists safety backups numbered 1 to 5 that exist as files, each labelled with its modification
// time, and keeps the full path in UserRole for BtnPrzywrocKopieClick. Missing numbers are
// skipped, so the list can have gaps or be empty.
void TAdministracja::fillSafetyBackups()
{
    ui->ListaKopii->clear();
    for (int n = 1; n <= 5; ++n) {
        const QFileInfo f(Archive::safetyBackup(n));
        if (!f.exists())
            continue;
        auto* item = new QListWidgetItem(
            QStringLiteral("%1 (%2)").arg(f.fileName(), f.lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
        item->setData(Qt::UserRole, f.absoluteFilePath());
        ui->ListaKopii->addItem(item);
    }
}

// The three shadow buttons follow the ShadowFile setting: create only when nothing is recorded,
// drop and activate only when a file is recorded, and all three only for a local database.
void TAdministracja::setShadowButtons()
{
    const QString shadow = m_settings.read(QStringLiteral("ShadowFile"), kNoShadow).toString();
    const bool recorded = !shadow.isEmpty() && shadow != kNoShadow;
    const bool local = Archive(m_dane, m_settings).isLocal();
    ui->EdShadow->setText(recorded ? shadow : kNoShadow);
    ui->BtnShadowUtworz->setEnabled(local && !recorded);
    ui->BtnShadowUsun->setEnabled(local && recorded);
    ui->BtnShadowAktywuj->setEnabled(local && recorded);
}

// Must be paired with endWork: it sets the override cursor that endWork restores and disables the
// archive, copy and shadow groups. m_lineClock is invalidated so the first service line is drawn
// at once.
void TAdministracja::startWork()
{
    m_pendingLines.clear();
    m_lineClock.invalidate();
    m_working = true;
    m_cancel = false;
    ui->MemoWynik->clear();
    ui->GrArchiwum->setEnabled(false);
    ui->GrKopie->setEnabled(false);
    ui->GrShadow->setEnabled(false);
    ui->Postep->setVisible(true);
    ui->BtnPrzerwij->setVisible(true);
    QApplication::setOverrideCursor(Qt::BusyCursor);
}

// Flushes lines still held by serviceLine before hiding the progress, so the output is complete
// when the caller appends its own result; it then re-reads the last-backup text and the
// safety-backup list, which the task may have changed.
void TAdministracja::endWork()
{
    flushServiceLines();
    m_lineClock.invalidate();
    QApplication::restoreOverrideCursor();
    ui->Postep->setVisible(false);
    ui->BtnPrzerwij->setVisible(false);
    ui->StatusLinia->clear();
    ui->GrArchiwum->setEnabled(true);
    ui->GrKopie->setEnabled(true);
    ui->GrShadow->setEnabled(true);
    m_working = false;
    showLastBackup();
    fillSafetyBackups();
}

// Callback handed to Archive for each line the service reports. The line is stored and, when no
// flush has happened yet or at least 100 ms have passed, all stored lines are drawn and pending
// events processed so the stop button can be pressed. The return value tells the service whether
// to continue.
bool TAdministracja::serviceLine(const QString& line)
{
    // Drawing every line and spinning the event loop for each made the work many times slower than
    // the service itself: the screen and the "Przerwij" button are served ten times a second.
    m_pendingLines << line;
    if (!m_lineClock.isValid() || m_lineClock.elapsed() >= 100) {
        flushServiceLines();
        QCoreApplication::processEvents();
        m_lineClock.restart();
    }
    // The system's request to end stops the work as "Przerwij" does.
    return !m_cancel && TerminationSignals::arrived() == 0;
}

void TAdministracja::flushServiceLines()
{
    if (m_pendingLines.isEmpty())
        return;
    // The status line shows only the newest line, cut to 120 characters, while the memo gets the
    // whole batch in one append.
    ui->StatusLinia->setText(m_pendingLines.constLast().left(120));
    ui->MemoWynik->appendPlainText(m_pendingLines.join(QLatin1Char('\n')));
    m_pendingLines.clear();
}

// Local backups ask for a .gbk file through a save dialog; remote ones keep the name proposed for
// the server folder and only ask for confirmation, where both No and Cancel abort.
void TAdministracja::BtnArchiwizujClick()
{
    Archive archive(m_dane, m_settings);
    const bool local = archive.isLocal();
    QString file = Archive::proposedArchiveName(local, archive.serverFolder());
    if (local) {
        file = withDefaultSuffix(QFileDialog::getSaveFileName(this, QStringLiteral("Zapisz archiwum"), file,
                                                              QStringLiteral("Pliki archiwum (GBK) (*.gbk)")),
                                 QStringLiteral(".gbk"));
        if (file.isEmpty())
            return;
    } else if (Msg::ask(AdminText::confirmRemoteBackup, Msg::Yes | Msg::No | Msg::Cancel, Msg::Kind::Warning) !=
               Msg::Yes) {
        return;
    }
    startWork();
    try {
        // A false result means serviceLine asked to stop; on success the pending lines are flushed
        // first so the saved message follows the service output.
        if (!archive.backup(file, [this](const QString& l) { return serviceLine(l); })) {
            ui->MemoWynik->appendPlainText(ArchiveText::cancelled);
        } else {
            flushServiceLines();
            ui->MemoWynik->appendPlainText(local ? ArchiveText::saved.arg(file) : ArchiveText::savedOnServer.arg(file));
        }
    } catch (const fb::Error& e) {
        ui->MemoWynik->appendPlainText(e.message());
        endWork();
        Msg::error(e.message());
        return;
    }
    endWork();
}

// Shared by both restore buttons; an empty problem string means success. endWork comes first so
// the output is flushed and the controls re-enabled before the result is reported.
void TAdministracja::restoreFrom(const QString& file)
{
    startWork();
    const QString problem =
        Archive(m_dane, m_settings).restore(file, [this](const QString& l) { return serviceLine(l); });
    endWork();
    if (problem.isEmpty()) {
        ui->MemoWynik->appendPlainText(ArchiveText::restored.arg(file));
        Msg::information(ArchiveText::restored.arg(file));
    } else {
        ui->MemoWynik->appendPlainText(problem);
        Msg::error(problem);
    }
}

// Restoring from a chosen archive file is offered only for a local database, and runs only after a
// file is chosen and the overwrite is confirmed.
void TAdministracja::BtnPrzywrocClick()
{
    if (!Archive(m_dane, m_settings).isLocal()) {
        Msg::information(ArchiveText::restoreOnlyLocal);
        return;
    }
    const QString file =
        QFileDialog::getOpenFileName(this, QStringLiteral("Otwórz archiwum"), Archive::folder(),
                                     QStringLiteral("Pliki archiwum (GBK) (*.gbk);;Wszystkie pliki (*)"));
    if (file.isEmpty())
        return;
    if (Msg::ask(AdminText::confirmRestore, Msg::Yes | Msg::No, Msg::Kind::Warning) != Msg::Yes)
        return;
    restoreFrom(file);
}

// Restores the safety backup selected in ListaKopii from the path kept in its UserRole; with no
// selection nothing happens.
void TAdministracja::BtnPrzywrocKopieClick()
{
    QListWidgetItem* item = ui->ListaKopii->currentItem();
    if (!item)
        return;
    if (Msg::ask(AdminText::confirmRestore, Msg::Yes | Msg::No, Msg::Kind::Warning) != Msg::Yes)
        return;
    restoreFrom(item->data(Qt::UserRole).toString());
}

// When the report says done, the number of errors found is always printed, the number left only
// when something was found, and an error box appears only when errors remain, with the report's
// message if it has one.
void TAdministracja::BtnNaprawClick()
{
    if (Msg::ask(AdminText::confirmRepair, Msg::Yes | Msg::No, Msg::Kind::Warning) != Msg::Yes)
        return;
    startWork();
    const Archive::RepairReport report =
        Archive(m_dane, m_settings).repair([this](const QString& l) { return serviceLine(l); });
    endWork();
    if (!report.message.isEmpty())
        ui->MemoWynik->appendPlainText(report.message);
    if (!report.done) {
        // Refused or stopped: nothing was counted, so no count is shown.
        Msg::error(report.message);
        return;
    }
    ui->MemoWynik->appendPlainText(AdminText::errors.arg(report.found));
    if (report.found > 0)
        ui->MemoWynik->appendPlainText(AdminText::errorsLeft.arg(report.errors));
    if (report.errors > 0)
        Msg::error(report.message.isEmpty() ? AdminText::errorsLeft.arg(report.errors) : report.message);
}

// For example /data/copy.shd passes, while a relative path, a name with a quote, or
// /data/../copy.shd and /data/, which cleanPath changes, are refused.
bool TAdministracja::isPlainShadowName(const QString& file)
{
    // The name goes into the statement as a literal (DDL takes no parameters): only a plain,
    // canonical absolute path with no quote or control character is accepted.
    static const QRegularExpression plain(QStringLiteral("^/[^'\"\\x00-\\x1f\\x7f]+$"));
    return plain.match(file).hasMatch() && QDir::cleanPath(file) == file;
}

// Proposes a dated .shd name next to the database file; a name without suffix gets .shd before the
// check, and only names passing isPlainShadowName reach CREATE SHADOW, which is logged and run in
// its own transaction. The setting is written only after the commit succeeds.
void TAdministracja::BtnShadowUtworzClick()
{
    const QString proposed =
        QFileInfo(m_dane.connectionParams().database).absolutePath() + QLatin1Char('/') +
        QStringLiteral("Shadow (%1).shd").arg(Clock::today().toString(QStringLiteral("yyyy-MM-dd")));
    QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Zapisz shadow"), proposed,
                                                QStringLiteral("Pliki shadow (*.shd)"));
    if (file.isEmpty())
        return;
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".shd");
    if (!isPlainShadowName(file)) {
        Msg::error(AdminText::badShadowName.arg(file));
        return;
    }
    try {
        fb::Transaction tr(m_dane.database());
        tr.start();
        const QString sql = QStringLiteral("CREATE SHADOW 1 AUTO '%1'").arg(file);
        ProgramLog::add(sql);
        fb::executeImmediate(m_dane.database(), tr, sql);
        tr.commit();
    } catch (const fb::Error& e) {
        Msg::error(e.message());
        return;
    }
    Archive::protectLike(file, m_dane.connectionParams().database);
    m_settings.write(QStringLiteral("ShadowFile"), file);
    m_settings.save();
    setShadowButtons();
}

// Drops shadow number 1, the number CREATE SHADOW uses here, and resets the setting to the
// placeholder only after the commit succeeds.
void TAdministracja::BtnShadowUsunClick()
{
    if (Msg::ask(AdminText::confirmDropShadow, Msg::Yes | Msg::No, Msg::Kind::Warning) != Msg::Yes)
        return;
    try {
        fb::Transaction tr(m_dane.database());
        tr.start();
        ProgramLog::add(QStringLiteral("DROP SHADOW 1"));
        fb::executeImmediate(m_dane.database(), tr, QStringLiteral("DROP SHADOW 1"));
        tr.commit();
    } catch (const fb::Error& e) {
        Msg::error(e.message());
        return;
    }
    m_settings.write(QStringLiteral("ShadowFile"), kNoShadow);
    m_settings.save();
    setShadowButtons();
}

void TAdministracja::BtnShadowAktywujClick()
{
    if (Msg::ask(AdminText::confirmActivateShadow, Msg::Yes | Msg::No, Msg::Kind::Warning) != Msg::Yes)
        return;
    // The path comes from the setting; with nothing recorded the placeholder itself would be
    // passed, though setShadowButtons keeps the button disabled then.
    const QString shadow = m_settings.read(QStringLiteral("ShadowFile"), kNoShadow).toString();
    Archive archive(m_dane, m_settings);
    const QString problem = archive.activateShadow(shadow);
    if (!problem.isEmpty())
        Msg::error(problem);
    else
        Msg::information(ArchiveText::shadowActivated.arg(shadow));
    // The record goes only once the engine no longer lists a shadow of the database.
    bool listed = true;
    // listed starts true, so when the check fails the record is kept and the error only logged.
    try {
        listed = archive.shadowListed();
    } catch (const fb::Error& e) {
        ProgramLog::add(e.message());
    }
    if (!listed) {
        m_settings.write(QStringLiteral("ShadowFile"), kNoShadow);
        m_settings.save();
    }
    setShadowButtons();
}

// ---- users -------------------------------------------------------------------------------------

void TAdministracja::loadUsers(int selectId)
{
    // Signals are blocked while the list is rebuilt so currentRowChanged does not load each user
    // in turn; the single loadUser at the end covers the final selection.
    const QSignalBlocker block(ui->ListaUzytkownikow);
    ui->ListaUzytkownikow->clear();
    try {
        fb::Transaction tr(m_dane.database());
        tr.start();
        fb::Statement st(m_dane.database(), tr,
                         QStringLiteral("SELECT Id, Login, Nazwa FROM Uzytkownicy ORDER BY Nazwa"));
        st.open();
        while (st.fetch()) {
            // A blank Nazwa falls back to the login as the label. UserRole holds the id and
            // UserRole + 1 the login, which BtnUsunClick shows in its question.
            auto* item = new QListWidgetItem(st.value(2).toString().trimmed().isEmpty() ? st.value(1).toString()
                                                                                        : st.value(2).toString());
            item->setData(Qt::UserRole, st.value(0).toInt());
            item->setData(Qt::UserRole + 1, st.value(1).toString());
            ui->ListaUzytkownikow->addItem(item);
            if (st.value(0).toInt() == selectId)
                ui->ListaUzytkownikow->setCurrentItem(item);
        }
        st.close();
        tr.commit();
    } catch (const fb::Error& e) {
        ProgramLog::add(e.message());
    }
    // When no row matched selectId the first row is selected; an empty list leaves selectedUserId
    // at -1, which clears the form.
    if (!ui->ListaUzytkownikow->currentItem() && ui->ListaUzytkownikow->count() > 0)
        ui->ListaUzytkownikow->setCurrentRow(0);
    loadUser(selectedUserId());
}

// Returns -1 when no row is selected; callers treat this as no user.
int TAdministracja::selectedUserId() const
{
    const QListWidgetItem* item = ui->ListaUzytkownikow->currentItem();
    return item ? item->data(Qt::UserRole).toInt() : -1;
}

void TAdministracja::loadUser(int id)
{
    // m_editedUser is set before anything else, even to -1, so save and password reset act on
    // whatever was loaded last. The form is cleared first, and the tree's signals are blocked so
    // building it does not trigger the itemChanged revert.
    m_editedUser = id;
    const QSignalBlocker block(ui->DrzewoUprawnien);
    ui->DrzewoUprawnien->clear();
    ui->EdNazwa->clear();
    for (const char* column : kFlagColumns)
        if (auto* cb = findChild<QCheckBox*>(QStringLiteral("Cb") + QLatin1String(column)))
            cb->setChecked(false);
    if (id < 0)
        return;
    try {
        fb::Transaction tr(m_dane.database());
        tr.start();
        {
            fb::Statement st(m_dane.database(), tr, QStringLiteral("SELECT * FROM Uzytkownicy WHERE Id = ?"));
            st.setParams({id});
            st.open();
            if (st.fetch()) {
                ui->EdNazwa->setText(st.value(QStringLiteral("NAZWA")).toString());
                // A flag counts as set only when its column holds exactly "T"; any other value or
                // NULL leaves the box unchecked. Field names are looked up in upper case.
                for (const char* column : kFlagColumns)
                    if (auto* cb = findChild<QCheckBox*>(QStringLiteral("Cb") + QLatin1String(column)))
                        cb->setChecked(st.value(QString::fromLatin1(column).toUpper()).toString() ==
                                       QLatin1String("T"));
            }
        }
        fb::Statement st(
            m_dane.database(), tr,
            QStringLiteral("SELECT U.IndModul, M.Nazwa, U.Stan FROM Uprawnienia U JOIN Moduly M ON M.Id = U.IndModul "
                           "WHERE U.IndUzytkownik = ? ORDER BY U.IndModul"));
        st.setParams({id});
        st.open();
        while (st.fetch()) {
            // Each module row becomes a top-level item with the module id in UserRole and the
            // stored Stan in UserRole + 1, which BtnZapiszClick compares to skip unchanged
            // modules. Each right becomes a checkable child whose bit is its position; for example
            // Stan 5 (binary 101) checks the first and third names, Przeglądanie and Dodawanie.
            auto* node = new QTreeWidgetItem(ui->DrzewoUprawnien, {st.value(1).toString()});
            node->setData(0, Qt::UserRole, st.value(0).toInt());
            node->setData(0, Qt::UserRole + 1, st.value(2).toInt());
            const int state = st.value(2).toInt();
            for (int bit = 0; bit < rightNames().size(); ++bit) {
                auto* child = new QTreeWidgetItem(node, {rightNames().at(bit)});
                child->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
                child->setCheckState(0, (state & (1 << bit)) ? Qt::Checked : Qt::Unchecked);
            }
        }
        st.close();
        tr.commit();
    } catch (const fb::Error& e) {
        ProgramLog::add(e.message());
    }
}

// Editing enables the rights panel, hides add, edit and delete and locks the user list; the tab
// lock and the close refusal read m_editing.
void TAdministracja::setEditing(bool on)
{
    m_editing = on;
    ui->PanelUprawnien->setEnabled(on);
    ui->BtnEdytuj->setVisible(!on);
    ui->BtnDodaj->setVisible(!on);
    ui->BtnUsun->setVisible(!on);
    ui->ListaUzytkownikow->setEnabled(!on);
}

// Return, Enter and Space on the user list start editing the selected user and are consumed; other
// keys go on to the panel's default handling.
bool TAdministracja::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->ListaUzytkownikow && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            BtnEdytujClick();
            return true;
        }
    }
    return shell::TPanel::eventFilter(watched, event);
}

// With no user selected the button adds one instead. Users cannot edit their own account, and the
// form is reloaded from the database before edit mode starts.
void TAdministracja::BtnEdytujClick()
{
    const int id = selectedUserId();
    if (id < 0) {
        BtnDodajClick();
        return;
    }
    if (id == m_dane.currentUser()) {
        Msg::error(AdminText::cannotEditSelf);
        return;
    }
    loadUser(id);
    setEditing(true);
}

// Accepts only ASCII letters and underscores, so digits, spaces and diacritics are refused; an
// empty login returns false without a message. The count ignores case, so abc and ABC are the same
// login.
bool TAdministracja::addUser(const QString& login)
{
    if (login.isEmpty())
        return false;
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z_]+$"));
    if (!allowed.match(login).hasMatch()) {
        Msg::error(AdminText::badLogin);
        return false;
    }
    int id = -1;
    try {
        fb::Transaction tr(m_dane.database());
        tr.start();
        const QString count = QStringLiteral("SELECT COUNT(*) FROM Uzytkownicy WHERE UPPER(Login) = UPPER(?)");
        ProgramLog::add(count);
        // The count and the inserts share one transaction; on a match it is rolled back explicitly
        // before returning.
        if (fb::scalar(m_dane.database(), tr, count, {login}).toInt() > 0) {
            tr.rollback();
            Msg::error(AdminText::loginInUse);
            return false;
        }
        // Each id comes from its generator inside the transaction; Login and Nazwa both start as
        // the login.
        id = static_cast<int>(fb::nextValue(m_dane.database(), tr, QStringLiteral("GEN_UZYTKOWNICY")));
        // No password (NULL): the user chooses one at the first login.
        const QString insert =
            QStringLiteral("INSERT INTO Uzytkownicy (Id, Login, Nazwa, Haslo) VALUES (?, ?, ?, NULL)");
        ProgramLog::add(insert);
        fb::Statement ins(m_dane.database(), tr, insert);
        ins.setParams({id, login, login});
        ins.execute();
        // Modules are read fully into a list, with rights from initialModuleRights keyed by the
        // trimmed Tabela, before the insert statement is prepared, so the select is closed by the
        // end of its block.
        QList<QPair<int, int>> modules; // module, rights
        {
            fb::Statement st(m_dane.database(), tr, QStringLiteral("SELECT Id, Tabela FROM Moduly ORDER BY Id"));
            st.open();
            while (st.fetch())
                modules << qMakePair(st.value(0).toInt(),
                                     data::firstusers::initialModuleRights(st.value(1).toString().trimmed()));
        }
        const QString right =
            QStringLiteral("INSERT INTO Uprawnienia (Id, IndUzytkownik, IndModul, Stan) VALUES (?, ?, ?, ?)");
        ProgramLog::add(right);
        fb::Statement rights(m_dane.database(), tr, right);
        // Every module gets a rights row with its own generated id; the prepared statement is
        // reused with new parameters.
        for (const auto& [module, stan] : std::as_const(modules)) {
            rights.setParams(
                {fb::nextValue(m_dane.database(), tr, QStringLiteral("GEN_UPRAWNIENIA")), id, module, stan});
            rights.execute();
        }
        tr.commit();
    } catch (const fb::Error& e) {
        Msg::error(e.message());
        return false;
    }
    // After the commit the list is reloaded with the new user selected and the user opens in edit
    // mode at once, so name and rights can be set immediately.
    loadUsers(id);
    loadUser(id);
    setEditing(true);
    return true;
}

// The entered login is trimmed; Cancel does nothing, while an empty OK reaches addUser, which
// ignores it.
void TAdministracja::BtnDodajClick()
{
    bool ok = false;
    const QString login = QInputDialog::getText(this, AdminText::newUserTitle, AdminText::newUserPrompt,
                                                QLineEdit::Normal, QString(), &ok)
                              .trimmed();
    if (ok)
        addUser(login);
}

// Deleting needs a selection and is refused for the logged-in user; the question shows both the
// login and the label. The user row and its rights go in one transaction, each statement logged
// with the id written in place of the placeholder. The list is reloaded even after an error.
void TAdministracja::BtnUsunClick()
{
    const int id = selectedUserId();
    if (id < 0)
        return;
    if (id == m_dane.currentUser()) {
        Msg::error(AdminText::cannotDeleteSelf);
        return;
    }
    const QListWidgetItem* item = ui->ListaUzytkownikow->currentItem();
    if (Msg::ask(AdminText::confirmDelete.arg(item->data(Qt::UserRole + 1).toString(), item->text()),
                 Msg::Yes | Msg::No, Msg::Kind::Warning) != Msg::Yes)
        return;
    try {
        fb::Transaction tr(m_dane.database());
        tr.start();
        for (const QString& sql : {QStringLiteral("DELETE FROM Uzytkownicy WHERE Id = ?"),
                                   QStringLiteral("DELETE FROM Uprawnienia WHERE IndUzytkownik = ?")}) {
            ProgramLog::add(QString(sql).replace(QLatin1Char('?'), QString::number(id)));
            fb::Statement st(m_dane.database(), tr, sql);
            st.setParams({id});
            st.execute();
        }
        tr.commit();
    } catch (const fb::Error& e) {
        Msg::error(e.message());
    }
    loadUsers();
}

// Saves m_editedUser: one UPDATE sets Nazwa and every flag column to T or F, a flag whose checkbox
// is missing being written as F. Column names come from kFlagColumns and values go as parameters,
// with the id appended last to match WHERE Id = ?.
void TAdministracja::BtnZapiszClick()
{
    const int id = m_editedUser;
    try {
        fb::Transaction tr(m_dane.database());
        tr.start();
        QStringList sets = {QStringLiteral("Nazwa = ?")};
        QVariantList values = {ui->EdNazwa->text().trimmed()};
        for (const char* column : kFlagColumns) {
            const auto* cb = findChild<QCheckBox*>(QStringLiteral("Cb") + QLatin1String(column));
            sets << QLatin1String(column) + QStringLiteral(" = ?");
            values << QString(cb && cb->isChecked() ? QStringLiteral("T") : QStringLiteral("F"));
        }
        values << id;
        const QString update =
            QStringLiteral("UPDATE Uzytkownicy SET %1 WHERE Id = ?").arg(sets.join(QStringLiteral(", ")));
        ProgramLog::add(update);
        fb::Statement st(m_dane.database(), tr, update);
        st.setParams(values);
        st.execute();
        const QString state =
            QStringLiteral("UPDATE Uprawnienia SET Stan = ? WHERE IndUzytkownik = ? AND IndModul = ?");
        fb::Statement rights(m_dane.database(), tr, state);
        // Each module's checked children are summed into a bit mask; for example the first and
        // fourth boxes checked give 1 | 8 = 9. Only modules whose mask differs from the stored
        // Stan are updated.
        for (int i = 0; i < ui->DrzewoUprawnien->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* node = ui->DrzewoUprawnien->topLevelItem(i);
            int sum = 0;
            for (int bit = 0; bit < node->childCount(); ++bit)
                if (node->child(bit)->checkState(0) == Qt::Checked)
                    sum |= 1 << bit;
            if (sum == node->data(0, Qt::UserRole + 1).toInt())
                continue;
            ProgramLog::add(state);
            rights.setParams({sum, id, node->data(0, Qt::UserRole).toInt()});
            rights.execute();
        }
        tr.commit();
    } catch (const fb::Error& e) {
        // Nothing was stored: the user's changes stay on screen, still being edited, to be
        // corrected and saved again or given up with "Anuluj zmiany".
        Msg::error(e.message());
        return;
    }
    // Edit mode ends only after the commit, then the list is reloaded on the same user to show the
    // stored values.
    setEditing(false);
    loadUsers(id);
}

// Leaves edit mode and reloads from the database, dropping every unsaved change to the name, flags
// and rights.
void TAdministracja::BtnAnulujZmianyClick()
{
    setEditing(false);
    loadUsers(m_editedUser);
}

// Needs a loaded user, that is m_editedUser not -1, and a confirmation.
void TAdministracja::BtnResetujHasloClick()
{
    if (m_editedUser < 0 || Msg::ask(AdminText::confirmReset, Msg::Yes | Msg::No, Msg::Kind::Warning) != Msg::Yes)
        return;
    // Not an empty password: the user must choose a new one at the next login.
    data::UserStore(m_dane.database()).clearPassword(m_editedUser);
}

// ---- console -----------------------------------------------------------------------------------

void TAdministracja::message(const QString& text, const QString& colour, bool bold)
{
    // Appends one formatted paragraph to the console's message pane.
    ui->MemoKomunikaty->append(line(text, colour, bold));
}

// An empty sql only refreshes the buttons and their tooltips. Text equal to the current entry is
// not added again; otherwise it is inserted after the current position and the index set to the
// last entry. For example with history [a] at index 0, adding b gives [a, b] at index 1, and the
// back tooltip reads "1 z 2" followed by a, the entry it would load.
void TAdministracja::addHistory(const QString& sql)
{
    if (!sql.isEmpty() && !(m_historyIndex >= 0 && m_history.value(m_historyIndex) == sql)) {
        m_history.insert(m_historyIndex + 1, sql);
        m_historyIndex = static_cast<int>(m_history.size()) - 1;
    }
    ui->BtnWstecz->setEnabled(m_historyIndex > 0);
    ui->BtnDalej->setEnabled(m_historyIndex >= 0 && m_historyIndex < m_history.size() - 1);
    const int n = static_cast<int>(m_history.size());
    ui->BtnWstecz->setToolTip(m_historyIndex > 0 ? QStringLiteral("%1 z %2\n").arg(m_historyIndex).arg(n) +
                                                       m_history.value(m_historyIndex - 1)
                                                 : QString());
    ui->BtnDalej->setToolTip(m_historyIndex + 1 < n ? QStringLiteral("%1 z %2\n").arg(m_historyIndex + 2).arg(n) +
                                                          m_history.value(m_historyIndex + 1)
                                                    : QString());
}

// Steps back one entry into the editor when possible, then refreshes the buttons; the loaded text
// is not added to the history again.
void TAdministracja::BtnWsteczClick()
{
    if (m_historyIndex > 0) {
        --m_historyIndex;
        ui->EdZapytanie->setPlainText(m_history.at(m_historyIndex));
    }
    addHistory(QString());
}

// Steps forward one entry; at the last entry only the button refresh happens.
void TAdministracja::BtnDalejClick()
{
    if (m_historyIndex + 1 < m_history.size()) {
        ++m_historyIndex;
        ui->EdZapytanie->setPlainText(m_history.at(m_historyIndex));
    }
    addHistory(QString());
}

// Clears the query, the messages and the result grid; the history is kept.
void TAdministracja::BtnWyczyscClick()
{
    ui->EdZapytanie->clear();
    ui->MemoKomunikaty->clear();
    m_results->clear();
}

// Statements that isSelect accepts run at once; anything else needs a local database and a
// confirmation. The whole text runs as one statement through runStatement.
void TAdministracja::BtnWykonajClick()
{
    const QString sql = ui->EdZapytanie->toPlainText().trimmed();
    if (sql.isEmpty())
        return;
    if (!fb::SqlScript::isSelect(sql)) {
        if (!Archive(m_dane, m_settings).isLocal()) {
            Msg::error(AdminText::nonSelectRemote);
            return;
        }
        if (Msg::ask(AdminText::confirmStatement, Msg::Yes | Msg::No, Msg::Kind::Warning) != Msg::Yes)
            return;
    }
    runStatement(sql);
}

// A server error gives four lines, a red heading, the server error code, the SQL code and the
// message, while any other failure gives one red line. The "n> " prefix appears only when the
// event carries a statement number above zero. With lines given, the HTML is collected for
// runScript's batched output; without, it goes straight to the pane.
void TAdministracja::failure(const fb::ScriptEvent& event, QStringList* lines)
{
    const QString prefix = event.number > 0 ? QStringLiteral("%1> ").arg(event.number) : QString();
    QStringList out;
    if (event.serverError) {
        out << line(prefix + AdminText::serverError, QStringLiteral("red"), true)
            << line(AdminText::serverErrorCode.arg(event.gdsCode)) << line(AdminText::sqlCode.arg(event.sqlCode))
            << line(event.message);
    } else {
        out << line(prefix + AdminText::otherError + event.message, QStringLiteral("red"), true);
    }
    if (lines) {
        *lines += out;
        return;
    }
    for (const QString& html : std::as_const(out))
        ui->MemoKomunikaty->append(html);
}

// Disables the console controls while a script runs and shows its progress and stop button;
// m_working also makes FormCloseQuery refuse closing. The cursor override and its restore pair up
// across the busy and idle calls.
void TAdministracja::setConsoleBusy(bool busy)
{
    for (QWidget* w : {static_cast<QWidget*>(ui->BtnWykonaj), static_cast<QWidget*>(ui->BtnWstecz),
                       static_cast<QWidget*>(ui->BtnDalej), static_cast<QWidget*>(ui->BtnWyczysc),
                       static_cast<QWidget*>(ui->BtnZapiszSql), static_cast<QWidget*>(ui->BtnOtworz),
                       static_cast<QWidget*>(ui->BtnEksportuj), static_cast<QWidget*>(ui->EdZapytanie)})
        w->setEnabled(!busy);
    ui->PostepSql->setVisible(busy);
    ui->BtnPrzerwijSql->setVisible(busy);
    m_working = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else {
        QApplication::restoreOverrideCursor();
        addHistory(QString()); // the history buttons as the history allows
    }
}

// Runs one statement in a fresh ScriptRunner, loading any result rows into m_results. Returns the
// event's row count, or -1 on failure; only a statement that succeeded enters the history. A count
// below zero means no rows to report, and then neither the count nor the results tab is shown.
qint64 TAdministracja::runStatement(const QString& sql)
{
    ui->StronyWynikow->setCurrentWidget(ui->TabKomunikaty);
    m_results->clear();
    QElapsedTimer timer;
    timer.start();
    ProgramLog::add(sql);
    fb::ScriptRunner runner(m_dane.database());
    runner.readRows = [this](fb::Statement& st) { return m_results->load(st); };
    const fb::ScriptEvent event = runner.runOne(sql);
    if (event.kind == fb::ScriptEvent::Failed) {
        failure(event, nullptr);
        return -1;
    }
    message(AdminText::statementDone, QStringLiteral("green"));
    addHistory(sql);
    message(AdminText::elapsed.arg(elapsedText(timer.elapsed())));
    if (event.rows >= 0) {
        message(AdminText::rowCount.arg(event.rows));
        // The results tab appears half a second later, leaving the messages in view briefly; the
        // timer is tied to this panel so it does not fire after the panel is destroyed.
        QTimer::singleShot(500, this, [this] { ui->StronyWynikow->setCurrentWidget(ui->TabWyniki); });
    }
    return event.rows;
}

// Returns the number of failed statements, or -1 when the script is refused; on a remote
// connection a single non-SELECT refuses the whole script before anything runs.
int TAdministracja::runScript(const QList<fb::ScriptStatement>& script)
{
    if (!Archive(m_dane, m_settings).isLocal()) {
        for (const fb::ScriptStatement& s : script)
            if (!fb::SqlScript::isSelect(s.text)) {
                Msg::error(AdminText::nonSelectRemote);
                return -1;
            }
    }
    // Nothing a card still holds may be lost by closing the datasets below.
    if (const data::DataSet* unsaved = m_dane.datasetWithUnwrittenChanges()) {
        Msg::error(AdminText::unsavedCards.arg(unsaved->name()));
        return -1;
    }
    ui->MemoKomunikaty->clear();
    message(AdminText::pending.arg(script.size()));
    message(QString());
    m_results->clear();
    ui->StronyWynikow->setCurrentWidget(ui->TabKomunikaty);
    // The statements may change what any dataset shows, or the tables they hold open.
    for (data::DataSet* ds : m_dane.dataSets())
        if (ds->isActive())
            ds->close();
    try {
        // Pending work in the shared transactions is committed before the script; a failure is
        // reported but the script still runs.
        if (m_dane.transaction().isActive())
            m_dane.transaction().commit();
        if (m_dane.lkpTransaction().isActive())
            m_dane.lkpTransaction().commit();
    } catch (const std::exception& e) {
        message(AdminText::otherError + QString::fromUtf8(e.what()), QStringLiteral("red"), true);
    }

    QElapsedTimer timer;
    timer.start();
    ProgramLog::add(AdminText::pending.arg(script.size()));
    QStringList lines; // shown in batches: one paragraph per batch keeps a long run quick
    auto flush = [this, &lines] {
        if (lines.isEmpty())
            return;
        ui->MemoKomunikaty->append(lines.join(QStringLiteral("<br>")));
        lines.clear();
    };
    // Row count of the last statement reported, used at the end to decide whether to show the
    // results tab.
    qint64 lastRows = -1;
    fb::ScriptRunner runner(m_dane.database());
    runner.readRows = [this](fb::Statement& st) { return m_results->load(st); };
    // Each event adds HTML to lines: a rolled-back block gives one red line with its number and
    // statement range, any other event a status line, a preview of its text and a blank line.
    runner.report = [&](const fb::ScriptEvent& ev) {
        if (ev.kind == fb::ScriptEvent::BlockRolledBack) {
            lines << line(AdminText::blockRolledBack.arg(ev.block).arg(ev.first).arg(ev.last), QStringLiteral("red"),
                          true)
                  << QString();
            return;
        }
        if (ev.kind == fb::ScriptEvent::Done)
            lines << line(QStringLiteral("%1> ").arg(ev.number) + AdminText::statementOk, QStringLiteral("green"),
                          true);
        else
            failure(ev, &lines);
        lines << line(AdminText::statementText.arg(fb::SqlScript::preview(ev.text))) << QString();
        lastRows = ev.rows;
    };
    m_cancelScript = false;
    ui->PostepSql->setRange(0, static_cast<int>(script.size()));
    setConsoleBusy(true);
    // Only when done is a multiple of 100, for example at 100, 200 and 300, are the bar, the pane
    // and the event loop served; the stop flag is read on every call.
    runner.progress = [&](int done, int) {
        if (done % 100 == 0) {
            ui->PostepSql->setValue(done);
            flush();
            QCoreApplication::processEvents();
        }
        return !m_cancelScript;
    };
    const int errors = runner.run(script);
    // The console is released before the final flush, so the remaining lines and the totals are
    // written with the controls already active again.
    setConsoleBusy(false);
    flush();
    if (runner.cancelled())
        message(AdminText::runCancelled, QStringLiteral("red"), true);
    message(AdminText::elapsed.arg(elapsedText(timer.elapsed())));
    // The outcome as the second line, under the count.
    QTextCursor cursor(ui->MemoKomunikaty->document()->firstBlock());
    cursor.movePosition(QTextCursor::EndOfBlock);
    cursor.insertBlock();
    cursor.insertHtml(errors > 0 ? line(AdminText::doneWithErrors.arg(errors), QStringLiteral("red"), true)
                                 : line(AdminText::doneAll, QStringLiteral("green"), true));
    ProgramLog::add(errors > 0 ? AdminText::doneWithErrors.arg(errors) : AdminText::doneAll);

    // Both shared transactions are started again, the lookup reset and the dictionaries reloaded
    // when a loader is set, since the script may have changed their tables; failures are shown in
    // the pane, not passed on.
    try {
        m_dane.lkpTransaction().ensureStarted();
        m_dane.transaction().ensureStarted();
        m_dane.lookup().reset();
        if (m_dane.loadDictionaries)
            m_dane.loadDictionaries(m_dane);
    } catch (const std::exception& e) {
        message(AdminText::otherError + QString::fromUtf8(e.what()), QStringLiteral("red"), true);
    }
    // The grid is brought forward only when the last reported statement returned rows.
    if (lastRows > 0)
        ui->StronyWynikow->setCurrentWidget(ui->TabWyniki);
    return errors;
}

void TAdministracja::BtnZapiszSqlClick()
{
    const QString proposed =
        Paths::programDir() +
        QStringLiteral("Zapytanie %1.sql").arg(Clock::today().toString(QStringLiteral("yyyy-MM-dd")));
    QString file = chooseFile(QStringLiteral("Zapisz zapytania"), kSqlFilter, proposed, true);
    if (file.isEmpty())
        return;
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".sql");
    try {
        fb::SqlScript::writePrivateFile(file, ui->EdZapytanie->toPlainText().toUtf8());
    } catch (const std::exception& e) {
        Msg::error(AdminText::fileError.arg(file, QString::fromUtf8(e.what())));
    }
}

// Reads a statement file with SqlScript::readFile; open and parse errors stop here, before the
// history is touched.
void TAdministracja::BtnOtworzClick()
{
    const QString file = chooseFile(QStringLiteral("Odczytaj zapytania"),
                                    kSqlFilter + QStringLiteral(";;Wszystkie pliki (*)"), Paths::programDir(), false);
    if (file.isEmpty())
        return;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        Msg::error(AdminText::readError.arg(file, in.errorString()));
        return;
    }
    QList<fb::ScriptStatement> script;
    try {
        script = fb::SqlScript::readFile(in);
    } catch (const std::exception& e) {
        Msg::error(AdminText::readError.arg(file, QString::fromUtf8(e.what())));
        return;
    }
    // The file's statements make the history; they run as read, repeats included.
    m_history.clear();
    m_historyIndex = -1;
    for (const fb::ScriptStatement& s : script) {
        m_history << s.text;
        m_historyIndex = static_cast<int>(m_history.size()) - 1;
    }
    addHistory(QString());
    // The editor shows the last statement; for an empty file the index is -1 and value returns an
    // empty text.
    ui->EdZapytanie->setPlainText(m_history.value(m_historyIndex));
    Msg::information(AdminText::fileLoaded);
    // An empty file or a No answer leaves the statements in the history without running them.
    if (script.isEmpty() || Msg::ask(AdminText::confirmRun, Msg::Yes | Msg::No) != Msg::Yes)
        return;
    runScript(script);
}

// Exports only when exportedTable finds a table in the query text. The statement is run first and
// the file written only if it returned at least one row, so a failure or an empty result writes
// nothing.
void TAdministracja::BtnEksportujClick()
{
    const QString sql = ui->EdZapytanie->toPlainText().trimmed();
    const QString table = fb::SqlScript::exportedTable(sql);
    if (table.isEmpty()) {
        Msg::error(AdminText::badExport);
        return;
    }
    const QString proposed =
        Paths::programDir() +
        QStringLiteral("%1 %2.sql").arg(table, Clock::today().toString(QStringLiteral("yyyy-MM-dd")));
    QString file = chooseFile(QStringLiteral("Eksportuj"), kSqlFilter, proposed, true);
    if (file.isEmpty())
        return;
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".sql");
    if (runStatement(sql) <= 0)
        return;
    // The wait cursor is restored on both outcomes before any message, so a modal error box is not
    // shown under it.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        const qint64 rows = fb::SqlScript::writeTableFile(m_dane.database(), table, file);
        QApplication::restoreOverrideCursor();
        message(AdminText::exported.arg(table).arg(rows).arg(file));
    } catch (const std::exception& e) {
        QApplication::restoreOverrideCursor();
        Msg::error(AdminText::fileError.arg(file, QString::fromUtf8(e.what())));
    }
}

} // namespace valdrin::admin
