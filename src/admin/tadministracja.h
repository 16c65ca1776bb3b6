/*
 * Declares the administration panel, a shell panel whose button handlers cover an archive page
 * with shadow files, a users page, and a SQL console with a statement history. The panel works
 * through references to the data module, the workstation settings and the permissions object, and
 * owns only its generated form. AdminText gathers the Polish messages the panel shows; the ones
 * with %1 to %3 are filled in with QString::arg. Output of a service is queued in m_pendingLines
 * and shown in batches rather than one line at a time. The console's file dialogs go through the
 * replaceable chooseFile callback, so tests can answer them without a window.
 */
#pragma once
#include "shell/panel.h"

#include <QElapsedTimer>
#include <QStringList>

#include <functional>
#include <memory>

class QTreeWidgetItem;

namespace Ui {
class TAdministracja;
}
namespace valdrin {
class WorkstationSettings;
}
namespace valdrin::data {
class TDane;
class Permissions;
} // namespace valdrin::data
namespace valdrin::fb {
struct ScriptStatement;
struct ScriptEvent;
} // namespace valdrin::fb

namespace valdrin::admin {

class ResultModel;

namespace AdminText {
inline const QString lastBackup = QStringLiteral("Data ostatniej archiwizacji: ");
inline const QString noData = QStringLiteral("(brak danych)");
inline const QString confirmRestore =
    QStringLiteral("Przywrócenie danych spowoduje usunięcie wszystkich informacji i powrót do "
                   "stanu zachowanego w archiwum. Czy na pewno przywrócić dane?");
inline const QString confirmRemoteBackup =
    QStringLiteral("Czy utworzyć archiwum danych na komputerze pełniącym rolę serwera?");
inline const QString confirmRepair = QStringLiteral("Naprawić bazę danych?");
inline const QString errors = QStringLiteral("Błędy: %1");
inline const QString errorsLeft = QStringLiteral("Błędy po naprawie: %1");
inline const QString confirmDropShadow = QStringLiteral("Czy usunąć plik \"shadow\"?");
inline const QString confirmActivateShadow = QStringLiteral("Czy aktywować plik \"shadow\"?");
inline const QString badShadowName = QStringLiteral("Nieprawidłowa nazwa pliku \"shadow\": %1");
inline const QString cannotEditSelf = QStringLiteral("Nie można zmienić uprawnień zalogowanego użytkownika");
inline const QString cannotDeleteSelf = QStringLiteral("Nie usunąć zalogowanego użytkownika");
inline const QString newUserTitle = QStringLiteral("Nowy użytkownik");
inline const QString newUserPrompt =
    QStringLiteral("Podaj login nowego użytkownika (bez polskich liter, odstępów i innych nietypowych znaków)");
inline const QString loginInUse = QStringLiteral("Podany login jest już w użyciu. Proszę podać inny login.");
inline const QString badLogin =
    QStringLiteral("Nieprawidłowy znak. Login może składać się tylko ze znaków: A..Z, a..z oraz "
                   "znaku podkreślenia \"_\".");
// Uses "\r" as its line break; %1 takes the login and %2 the user's name.
inline const QString confirmDelete = QStringLiteral("Usunąć użytkownika?\r\rLogin: %1\rNazwa: %2\r");
inline const QString confirmReset = QStringLiteral("Wyczyścić hasło tego użytkownika?");
// %1 and %2 take the captions of the save and discard buttons named in the sentence.
inline const QString saveOrCancel =
    QStringLiteral("Zapisz lub odrzuć zmiany dotyczące użytkownika.\rKliknij %1, aby zachować "
                   "zmiany, lub %2, aby zrezygnować.");
inline const QString nonSelectRemote =
    QStringLiteral("Z powodów bezpieczeństwa polecenia inne niż SELECT mogą zostać wykonane "
                   "tylko na komputerze, na którym działa serwer SQL.");
inline const QString confirmStatement =
    QStringLiteral("Wykonanie tego zapytania SQL może doprowadzić do utraty informacji\rlub "
                   "nieodwracalnego uszkodzenia bazy danych.\rCzy na pewno kontynuować?");
inline const QString statementDone = QStringLiteral("Zapytanie SQL zostało wykonane pomyślnie.");
inline const QString elapsed = QStringLiteral("Czas wykonania: %1");
inline const QString rowCount = QStringLiteral("Rekordów: %1");
inline const QString serverError = QStringLiteral("Serwer InterBase/Firebird zgłosił błąd: ");
inline const QString otherError = QStringLiteral("Wystąpił błąd wykonania lub zatwierdzania polecenia SQL: ");
inline const QString serverErrorCode = QStringLiteral("Kod błędu serwera SQL: %1");
inline const QString sqlCode = QStringLiteral("Kod SQL: %1");
inline const QString badExport = QStringLiteral("Niepoprawne zapytanie SQL. Eksportować można tylko wyniki zapytań w "
                                                "stylu\rSELECT * FROM TABELA");
inline const QString fileLoaded = QStringLiteral("Plik zawierający historię zapytań SQL został załadowany.");
inline const QString confirmRun = QStringLiteral("Czy wykonać instrukcje SQL?");
inline const QString pending = QStringLiteral("Liczba instrukcji SQL oczekujących na wykonanie: %1");
inline const QString statementOk = QStringLiteral("Ok. Wykonanie polecenia SQL powiodło się. ");
inline const QString statementText = QStringLiteral("Polecenie SQL: %1");
inline const QString doneWithErrors = QStringLiteral("Gotowe, ale wystąpiły błędy. Liczba błędów: %1.");
inline const QString doneAll = QStringLiteral("Gotowe. Wszystkie polecenia zostały poprawnie wykonane.");
// %1 is the block number, %2 and %3 the first and last statement numbers within it.
inline const QString blockRolledBack =
    QStringLiteral("Blok %1 (polecenia %2–%3) wycofany w całości: tabela pozostała bez zmian.");
inline const QString runCancelled = QStringLiteral("Przerwano wykonywanie instrukcji SQL.");
inline const QString unsavedCards =
    QStringLiteral("Zmiany w zbiorze danych %1 nie zostały zapisane w bazie danych. Zapisz lub odrzuć je przed "
                   "wykonaniem instrukcji SQL.");
// %1 is the table, %2 the number of records written and %3 the path of the file.
inline const QString exported = QStringLiteral("Skrypt tabeli %1 (rekordów: %2) zapisano w pliku: %3");
inline const QString fileError = QStringLiteral("Nie można zapisać pliku \"%1\": %2");
inline const QString readError = QStringLiteral("Nie można odczytać pliku \"%1\": %2");
} // namespace AdminText

// The module 51 panel, "Narzędzia administracyjne": archive, users, SQL console and the program log.
class TAdministracja : public shell::TPanel {
    Q_OBJECT
public:
    // The three objects are held as references, so each must outlive the panel.
    TAdministracja(data::TDane& dane, WorkstationSettings& settings, data::Permissions& permissions,
                   QWidget* parent = nullptr);
    ~TAdministracja() override;

    static const QStringList& rightNames(); // the seven rights in bit order
    // A shadow file name that may be spliced into CREATE SHADOW.
    static bool isPlainShadowName(const QString& file);

    void FormShow() override;
    void FormHide() override;
    bool FormCloseQuery(QObject* sender) override;

    // Archive page
    void BtnArchiwizujClick();
    void BtnPrzywrocClick();
    void BtnPrzywrocKopieClick();
    void BtnNaprawClick();
    void BtnShadowUtworzClick();
    void BtnShadowUsunClick();
    void BtnShadowAktywujClick();
    // Users page
    void BtnDodajClick();
    void BtnEdytujClick();
    void BtnUsunClick();
    void BtnZapiszClick();
    void BtnAnulujZmianyClick();
    void BtnResetujHasloClick();
    // Console page
    void BtnWykonajClick();
    void BtnWyczyscClick();
    void BtnWsteczClick();
    void BtnDalejClick();
    void BtnZapiszSqlClick();
    void BtnOtworzClick();
    void BtnEksportujClick();

    // The file dialogs of the console (title, filter, proposed name, save or open); an empty
    // answer cancels. Tests answer them.
    std::function<QString(const QString& title, const QString& filter, const QString& proposed, bool save)> chooseFile;

    bool isEditingUser() const { return m_editing; }
    Ui::TAdministracja* form() const { return ui.get(); }
    // The restore of an archive chosen elsewhere (tests; the button asks for the file).
    void restoreFrom(const QString& file);
    // A new user with `login`, as the add button does after its question.
    bool addUser(const QString& login);
    // Runs one statement as "Wykonaj " does (no questions); returns the rows of a query, -1
    // for other statements and failures.
    qint64 runStatement(const QString& sql);
    // Runs statements as numbered runs, as a statement file is run after "Otwórz ".
    int runScript(const QList<fb::ScriptStatement>& script);
    // Returned by reference, so the list a caller holds changes as later statements are added.
    const QStringList& history() const { return m_history; }

private:
    void showLastBackup();
    void fillSafetyBackups();
    void setShadowButtons();
    void startWork();
    void endWork();
    bool serviceLine(const QString& line);
    void flushServiceLines();
    void loadUsers(int selectId = -1);
    int selectedUserId() const;
    void loadUser(int id);
    void setEditing(bool on);
    void addHistory(const QString& sql);
    // An empty colour and bold set to false are the defaults when a call gives neither.
    void message(const QString& text, const QString& colour = QString(), bool bold = false);
    void failure(const fb::ScriptEvent& event, QStringList* lines);
    void setConsoleBusy(bool busy);
    bool eventFilter(QObject* watched, QEvent* event) override;

    std::unique_ptr<Ui::TAdministracja> ui;
    data::TDane& m_dane;
    WorkstationSettings& m_settings;
    data::Permissions& m_permissions;
    // Starts null; any use must allow for that until a model is assigned.
    ResultModel* m_results = nullptr;
    bool m_working = false;
    // A service talks in thousands of lines: they reach the screen in batches.
    QStringList m_pendingLines;
    QElapsedTimer m_lineClock;
    bool m_cancel = false;
    bool m_cancelScript = false;
    bool m_editing = false;
    // Starts at -1 before any user is opened for editing.
    int m_editedUser = -1;
    // Starts on the first tab (index 0).
    int m_previousTab = 0;
    QStringList m_history;
    // Starts at -1, before any step back or forward through m_history.
    int m_historyIndex = -1;
};

} // namespace valdrin::admin
