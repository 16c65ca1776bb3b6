/*
 * Runs the first-configuration wizard over a stacked widget of four pages, and moves forward only
 * when the current page's check passes. The database page opens the chosen database, or creates
 * it, and reads its signature and user count. The users page needs a matching administrator
 * password, and the last page's finish() writes the results. The flag m_usersPage, set by
 * checkDatabase, decides whether the users page is visited both going forward and going back.
 * Database work uses short-lived attachments of the wizard's own. reconnectDataModule and
 * chooseFile are replaceable callables: the constructor sets their defaults, and
 * runConfigurationWizard may swap the first before exec.
 */
#include "shell/tkreatorustawien.h"
#include "ui_tkreatorustawien.h"

#include "access/firstusers.h"
#include "schema/schemacreate.h"
#include "fb/attachment.h"
#include "fb/error.h"
#include "fb/transaction.h"
#include "platform/errortext.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/programlog.h"
#include "platform/settings.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

namespace valdrin::shell {

namespace {

// Line breaks are written as CRLF pairs so that shown() can turn them into plain newlines before
// the labels display them.
const QString kInstruction = QStringLiteral(
    "Ten kreator dokona wstępnej konfiguracji programu i stanowiska pracy. \r\nAby przejść do kolejnego etapu należy "
    "nacisnąć przycisk „Dalej”. Aby przerwać \r\ndziałanie kreatora i zakończyć program należy nacisnąć przycisk „Anuluj”.");
const QString kServerWarning = QStringLiteral(
    "UWAGA! \r\nNa komputerze musi być zainstalowany i uruchomiony serwer SQL Firebird \r\nlub InterBase. W przeciwnym "
    "wypadku program odmówi współpracy.");
const QString kCriticalText = QStringLiteral(
    "Wystąpił krytyczny błąd podczas próby połączenia z bazą danych. \rUpewnij się, że serwer bazy danych jest włączony "
    "i zdążył się uruchomić.\rKomunikat błędu:\r%1\r\rOK - parametry połączenia zostaną zachowane i użyte przy "
    "następnym uruchomieniu programu.\rAnuluj - parametry połączenia zostaną usunięte, a przy następnym uruchomieniu "
    "programu ponownie zostanie wyświetlony kreator konfiguracji.\rW obu przypadkach program zostanie zamknięty.");

// Replaces only CRLF pairs with newlines; a lone carriage return, as used in kCriticalText, is
// left unchanged.
QString shown(const QString& text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return t;
}

// A database name without a host: a file on this computer.
bool isLocalName(const QString& name)
{
    // Only the first colon counts. For example, "C:\db\x.fdb" has its colon at 1 (a drive letter)
    // and is local; "host:/data/x.fdb" has its colon at 4 and is remote; "x.fdb" has no colon and
    // is local.
    const qsizetype colon = name.indexOf(QLatin1Char(':'));
    return colon < 0 || colon == 1;
}

// Only these five fields are copied into the form the attachment and schema calls take.
fb::ConnectionParams toFb(const ConnectionParameters& p)
{
    fb::ConnectionParams c;
    c.database = p.database;
    c.user = p.userName;
    c.password = p.password;
    c.role = p.roleName;
    c.charset = p.charSet;
    return c;
}

// Scoped override cursor: the destructor restores it on every exit path, including the exceptions
// caught in checkDatabase and finish.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

TKreatorUstawien::TKreatorUstawien(WorkstationSettings& settings, QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::TKreatorUstawien)
    , m_settings(settings)
{
    ui->setupUi(this);
    ui->Instrukcja->setText(shown(kInstruction));
    ui->Uwaga->setText(shown(kServerWarning));
    QFont title = ui->Tytul->font();
    title.setBold(true);
    // The title uses 1.5 times the designed point size; for example, 8 pt becomes 12 pt.
    title.setPointSizeF(title.pointSizeF() * 1.5);
    ui->Tytul->setFont(title);

    // The wizard's own connection starts from the workstation's defaults (settings with the
    // program's usual values), never from constants of its own.
    const ConnectionParameters defaults = DatabaseInf::defaults(m_settings);
    ui->EdUzytkownik->setText(defaults.userName);
    ui->EdHaslo->setText(defaults.password);

    // The default only opens a connection with the written parameters and closes it at once, so it
    // proves that they work; any exception reaches the catch in finish().
    reconnectDataModule = [](const ConnectionParameters& p) { fb::Attachment::attach(toFb(p))->detach(); };
    chooseFile = [this](const QString& title, const QString& filter) {
        // Starts in the current directory; a cancelled dialogue returns an empty string, which
        // both browse handlers treat as "do nothing".
        return QFileDialog::getOpenFileName(this, title, QStringLiteral("."), filter);
    };

    connect(ui->BtnDalej, &QPushButton::clicked, this, &TKreatorUstawien::BtnDalejClick);
    connect(ui->BtnWstecz, &QPushButton::clicked, this, &TKreatorUstawien::BtnWsteczClick);
    connect(ui->BtnAnuluj, &QPushButton::clicked, this, &TKreatorUstawien::BtnAnulujClick);
    connect(ui->BtnOpcjeZaawansowane, &QPushButton::clicked, this, &TKreatorUstawien::BtnOpcjeZaawansowaneClick);
    connect(ui->BtnPrzegladaj, &QPushButton::clicked, this, &TKreatorUstawien::BtnPrzegladajClick);
    connect(ui->BtnWczytajParametry, &QPushButton::clicked, this, &TKreatorUstawien::BtnWczytajParametryClick);
    connect(ui->EdHasloAdministratora, &QLineEdit::textChanged, this, &TKreatorUstawien::EdHasloChange);
    connect(ui->EdHasloPowtornie, &QLineEdit::textChanged, this, &TKreatorUstawien::EdHasloChange);

    // Starting on the welcome page also hides the Back button through showPage.
    showPage(PagePowitanie);
}

TKreatorUstawien::~TKreatorUstawien()
{
    delete ui;
}

TKreatorUstawien::Page TKreatorUstawien::page() const
{
    // The cast relies on the stacked widget's pages being in the same order as the Page
    // enumerators.
    return Page(ui->Strony->currentIndex());
}

QString TKreatorUstawien::target() const
{
    const QString location = ui->EdLokalizacja->text().trimmed();
    // The text is trimmed first, so a field holding only spaces also selects the default database
    // file in the program directory.
    return location.isEmpty() ? Paths::programFile(QString::fromLatin1(Paths::DefaultDatabaseFile)) : location;
}

ConnectionParameters TKreatorUstawien::connectionParameters() const
{
    // Starts from the workstation defaults so that role and character set come from the settings;
    // only user, password and database are taken from the form.
    ConnectionParameters p = DatabaseInf::defaults(m_settings);
    p.userName = ui->EdUzytkownik->text().trimmed();
    p.password = ui->EdHaslo->text();
    p.database = target();
    return p;
}

void TKreatorUstawien::showPage(Page page)
{
    ui->Strony->setCurrentIndex(page);
    ui->BtnWstecz->setVisible(page != PagePowitanie);
    // On the last page the Next button reads "Zakończ", and its click runs finish().
    ui->BtnDalej->setText(page == PageKoniec ? QStringLiteral("Zakończ") : QStringLiteral("Dalej >>"));
}

void TKreatorUstawien::showAdvanced(bool on)
{
    // The stored state lets BtnOpcjeZaawansowaneClick toggle the panel without reading widget
    // visibility.
    m_advanced = on;
    ui->PanelZaawansowany->setVisible(on);
    ui->BtnOpcjeZaawansowane->setText(on ? QStringLiteral("Ukryj opcje zaawansowane")
                                         : QStringLiteral("Pokaż opcje zaawansowane"));
}

void TKreatorUstawien::BtnOpcjeZaawansowaneClick()
{
    showAdvanced(!m_advanced);
}

void TKreatorUstawien::BtnPrzegladajClick()
{
    const QString file = chooseFile(QStringLiteral("Przeglądaj w poszukiwaniu bazy danych"),
                                    QStringLiteral("Pliki bazy danych (*.gdb *.fdb)"));
    if (file.isEmpty())
        return;
    // Only an existing regular file is accepted; otherwise an error is shown and the location
    // field keeps its old text.
    if (!QFileInfo(file).isFile()) {
        Msg::error(QStringLiteral("Plik %1 nie istnieje.").arg(QDir::toNativeSeparators(file)));
        return;
    }
    ui->EdLokalizacja->setText(QDir::toNativeSeparators(file));
}

void TKreatorUstawien::BtnWczytajParametryClick()
{
    const QString file = chooseFile(QStringLiteral("Przeglądaj w poszukiwaniu plików z parametrami"),
                                    QStringLiteral("Pliki parametrów (*.inf)"));
    if (file.isEmpty())
        return;
    QString error;
    // On failure the reader fills error, which is shown as is. On success the three fields are
    // overwritten, and the advanced panel opens so the loaded location can be seen.
    const std::optional<ConnectionParameters> p = DatabaseInf::read(file, m_settings, &error);
    if (!p) {
        Msg::error(error);
        return;
    }
    ui->EdUzytkownik->setText(p->userName);
    ui->EdHaslo->setText(p->password);
    ui->EdLokalizacja->setText(p->database);
    showAdvanced(true);
}

void TKreatorUstawien::EdHasloChange()
{
    // Re-evaluated on every text change of either field: the warning stays visible while the two
    // entries differ.
    ui->OstrzezenieHasla->setVisible(ui->EdHasloAdministratora->text() != ui->EdHasloPowtornie->text());
}

void TKreatorUstawien::BtnAnulujClick()
{
    reject();
}

void TKreatorUstawien::BtnWsteczClick()
{
    switch (page()) {
    case PageBaza: showPage(PagePowitanie); break;
    case PageUzytkownicy: showPage(PageBaza); break;
    // Goes back to the users page only if checkDatabase found it was needed, so going back mirrors
    // the path taken forward.
    case PageKoniec: showPage(m_usersPage ? PageUzytkownicy : PageBaza); break;
    case PagePowitanie: break;
    }
}

void TKreatorUstawien::BtnDalejClick()
{
    switch (page()) {
    case PagePowitanie: showPage(PageBaza); break;
    case PageBaza:
        // checkDatabase may create the database and sets m_usersPage, which picks the next page.
        if (checkDatabase())
            showPage(m_usersPage ? PageUzytkownicy : PageKoniec);
        break;
    case PageUzytkownicy:
        if (checkPasswords())
            showPage(PageKoniec);
        break;
    case PageKoniec:
        // finish() may itself call reject() when the reconnect fails; m_completed is set only
        // here, so completed() stays false in that case.
        if (finish()) {
            m_completed = true;
            accept();
        }
        break;
    }
}

bool TKreatorUstawien::checkDatabase()
{
    const ConnectionParameters p = connectionParameters();
    // An empty location field means the default file, which is created without asking.
    const bool defaultFile = ui->EdLokalizacja->text().trimmed().isEmpty();
    // Asks only for a local name that does not exist and was typed by the user; declining keeps
    // the wizard on this page.
    if (isLocalName(p.database) && !QFileInfo::exists(p.database) && !defaultFile &&
        !Msg::confirm(QStringLiteral("Plik bazy danych %1 nie istnieje.\rCzy utworzyć nową bazę danych w tym miejscu?")
                          .arg(QDir::toNativeSeparators(p.database)))) {
        return false;
    }

    WaitCursor wait;
    std::unique_ptr<fb::Attachment> db;
    try {
        // The same test decides between creating and attaching: a missing local file is created
        // from the schema, and any remote name is attached.
        if (isLocalName(p.database) && !QFileInfo::exists(p.database)) {
            ProgramLog::add(QStringLiteral("Tworzenie nowej bazy danych %1").arg(p.database));
            db = schema::createDatabase(toFb(p));
        } else {
            db = fb::Attachment::attach(toFb(p));
        }
        bool ok = false;
        {
            fb::Transaction tr(*db);
            switch (data::firstusers::checkSignature(*db, tr)) {
            case data::firstusers::Signature::OtherProgram: Msg::error(WrongProgramText); break;
            case data::firstusers::Signature::OtherVersion: Msg::error(WrongVersionText); break;
            case data::firstusers::Signature::Valdrin:
                // The users page is needed only when the database has no users yet, for example a
                // freshly created one.
                m_usersPage = data::firstusers::userCount(*db, tr) < 1;
                ok = true;
                break;
            }
        }
        db->detach();
        return ok;
    } catch (const std::exception& e) {
        // Detaching on error is best-effort: a second exception is swallowed so that the original
        // error is the one reported.
        if (db) {
            try {
                db->detach();
            } catch (const std::exception&) {
            }
        }
        Msg::error(ConnectionErrorText + QStringLiteral("\r") + errorText(e));
        return false;
    }
}

bool TKreatorUstawien::checkPasswords()
{
    const QString password = ui->EdHasloAdministratora->text();
    // A password made only of whitespace and a mismatch get the same message; the stored password
    // itself is not trimmed.
    if (password.trimmed().isEmpty() || password != ui->EdHasloPowtornie->text()) {
        Msg::error(PasswordRequiredText);
        return false;
    }
    return true;
}

const QStringList& TKreatorUstawien::commonFilePatterns()
{
    // Function-local static, built once and shared by every caller.
    static const QStringList patterns{QStringLiteral("*.ini"), QStringLiteral("*.xml"), QStringLiteral("*.grid")};
    return patterns;
}

void TKreatorUstawien::clearCommonFiles(const QString& folder)
{
    // An empty path is skipped because QDir with an empty path would mean the current directory.
    if (folder.isEmpty())
        return;
    QDir dir(folder);
    // Plain files only: no folders, no links (whatever they point at stays), nothing hidden.
    const QFileInfoList files = dir.entryInfoList(commonFilePatterns(), QDir::Files | QDir::NoSymLinks);
    for (const QFileInfo& f : files) {
        ProgramLog::add(QStringLiteral("Usunięcie pliku %1").arg(f.absoluteFilePath()));
        // Each removal is logged before it is attempted; a failed removal is ignored and the loop
        // goes on.
        QFile::remove(f.absoluteFilePath());
    }
}

bool TKreatorUstawien::finish()
{
    // 1. the workstation's stored defaults, filters, blocked fields and layouts start afresh
    clearCommonFiles(Paths::commonDir());

    // 2. the connection file
    const ConnectionParameters p = connectionParameters();
    // The connection file is written before the reconnect because the data module is meant to pick
    // up the new file.
    const QString inf = DatabaseInf::defaultPath();
    QString error;
    if (!DatabaseInf::write(inf, p, m_settings, &error)) {
        Msg::error(error);
        return false;
    }

    // 3.
    m_settings.writeFlag(QStringLiteral("TutorialVisible"), ui->CbSamouczek->isChecked());

    // 4. the data module works with the new file from now on
    try {
        WaitCursor wait;
        // On failure the user chooses: Cancel removes the new connection file so the wizard
        // appears at the next start, while OK keeps it. Either way the dialog is rejected and
        // finish() returns false.
        reconnectDataModule(p);
    } catch (const std::exception& e) {
        if (Msg::ask(kCriticalText.arg(errorText(e)), Msg::Ok | Msg::Cancel, Msg::Kind::Error) == Msg::Cancel)
            QFile::remove(inf);
        reject();
        return false;
    }

    // 5. the first users of an empty database
    if (m_usersPage) {
        // All five name fields are passed in order, empty ones included.
        QStringList names;
        for (QLineEdit* e :
             {ui->EdUzytkownik1, ui->EdUzytkownik2, ui->EdUzytkownik3, ui->EdUzytkownik4, ui->EdUzytkownik5})
            names << e->text();
        try {
            WaitCursor wait;
            // A fresh attachment with the written parameters, separate from the data module's own
            // connection.
            std::unique_ptr<fb::Attachment> db = fb::Attachment::attach(toFb(p));
            data::firstusers::createFirstUsers(*db, ui->EdHasloAdministratora->text(), names);
            db->detach();
        } catch (const std::exception& e) {
            // Without users nobody could log in: the wizard has to run again.
            QFile::remove(inf);
            Msg::error(QStringLiteral("Nie udało się utworzyć użytkowników programu.\r") + errorText(e));
            return false;
        }
    }

    // 6.
    m_settings.write(QStringLiteral("DisableInfoPanel"), ui->CbAktualizacje->isChecked() ? 0 : 1);
    // A failed save is only logged: the connection file and the users already exist, so the wizard
    // still completes.
    if (!m_settings.save())
        ProgramLog::add(
            QStringLiteral("Nie można zapisać ustawień stanowiska w pliku %1").arg(m_settings.files().user));
    return true;
}

bool runConfigurationWizard(QWidget* parent, std::function<void(const ConnectionParameters&)> reconnect)
{
    // exec() blocks until the dialog closes; the wizard lives on the stack, so completed() is read
    // before it is destroyed.
    TKreatorUstawien wizard(WorkstationSettings::instance(), parent);
    // An empty callable keeps the constructor's default, which only opens and closes a connection.
    if (reconnect)
        wizard.reconnectDataModule = std::move(reconnect);
    wizard.exec();
    return wizard.completed();
}

} // namespace valdrin::shell
