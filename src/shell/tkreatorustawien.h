#pragma once
#include "platform/databaseinf.h"

#include <QDialog>
#include <QStringList>

#include <functional>

namespace Ui {
class TKreatorUstawien;
}

namespace valdrin {
class WorkstationSettings;
}

namespace valdrin::shell {

// The configuration wizard "Kreator konfiguracji programu Valdrin": welcome → database → users
// (only for a database without users) → finish. It works with a connection of its own, creates
// the database from the schema when the chosen local file does not exist, writes `database.inf`,
// creates the first users of an empty database and records the first workstation settings.
class TKreatorUstawien : public QDialog {
    Q_OBJECT
public:
    enum Page { PagePowitanie, PageBaza, PageUzytkownicy, PageKoniec };

    static inline const QString ConnectionErrorText = QStringLiteral(
        "Wystąpił błąd połączenia z bazą danych. Należy sprawdzić parametry połączenia oraz fakat, czy serwer jest "
        "uruchomiony. Dokładny sposób postępowania opisany jest w podręczniku uzytkownika.\r");
    static inline const QString WrongProgramText = QStringLiteral(
        "Wskazana baza danych nie należy do programu Valdrin (nazwa programu zapisana w bazie jest inna). Należy "
        "wskazać bazę danych programu Valdrin.");
    static inline const QString WrongVersionText = QStringLiteral(
        "Wskazana baza danych należy do innej wersji programu Valdrin (wersja programu zapisana w bazie jest inna). "
        "Należy wskazać bazę danych tej wersji programu.");
    static inline const QString PasswordRequiredText = QStringLiteral("Należy podać poprawne hasło");
    static inline const QString PasswordsDifferText = QStringLiteral("Hasła nie są identyczne!");

    explicit TKreatorUstawien(WorkstationSettings& settings, QWidget* parent = nullptr);
    ~TKreatorUstawien() override;

    // Set only at the end of a successful "Zakończ".
    bool completed() const { return m_completed; }
    Page page() const;
    // The database the next steps use: the location field, or the default file in the program
    // directory when the field is empty.
    QString target() const;

    // Closing and opening the data module's connection with the new `database.inf` (no checks);
    // throws on failure. By default a connection with the written parameters is opened and closed.
    std::function<void(const ConnectionParameters& parameters)> reconnectDataModule;
    // File dialogues of "Przeglądaj..." and "Wczytaj paramerty dostępu"; tests replace them.
    std::function<QString(const QString& title, const QString& filter)> chooseFile;

    // The common data folder's own files that "Zakończ" removes (their stored defaults, filters,
    // blocked fields and layouts); nothing else there is touched.
    static const QStringList& commonFilePatterns();
    static void clearCommonFiles(const QString& folder);

public slots:
    void BtnDalejClick();
    void BtnWsteczClick();
    void BtnAnulujClick();
    void BtnOpcjeZaawansowaneClick();
    void BtnPrzegladajClick();
    void BtnWczytajParametryClick();
    void EdHasloChange();

private:
    void showPage(Page page);
    bool checkDatabase();
    bool checkPasswords();
    bool finish();
    void showAdvanced(bool on);
    ConnectionParameters connectionParameters() const;

    Ui::TKreatorUstawien* ui;
    WorkstationSettings& m_settings;
    bool m_completed = false;
    bool m_usersPage = false;
    bool m_advanced = false;
};

// Runs the wizard modally with the process-wide workstation settings. True when it completed
// (`database.inf` written, first users created); otherwise the program ends. `reconnect` closes
// and opens the data module's connection without checks (throwing on failure); when empty, the
// new connection is only tried.
bool runConfigurationWizard(QWidget* parent = nullptr, std::function<void(const ConnectionParameters&)> reconnect = {});

} // namespace valdrin::shell
