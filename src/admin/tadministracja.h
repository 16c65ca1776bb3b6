#pragma once
#include "shell/panel.h"

#include <QElapsedTimer>
#include <QStringList>

#include <memory>

class QStandardItemModel;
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

namespace valdrin::admin {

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
inline const QString confirmDelete = QStringLiteral("Usunąć użytkownika?\r\rLogin: %1\rNazwa: %2\r");
inline const QString confirmReset = QStringLiteral("Wyczyścić hasło tego użytkownika?");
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
} // namespace AdminText

// The module 51 panel, "Narzędzia administracyjne": archive, users, SQL console and the program log.
class TAdministracja : public shell::TPanel {
    Q_OBJECT
public:
    TAdministracja(data::TDane& dane, WorkstationSettings& settings, data::Permissions& permissions,
                   QWidget* parent = nullptr);
    ~TAdministracja() override;

    static const QStringList& rightNames(); // the seven rights in bit order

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

    bool isEditingUser() const { return m_editing; }
    Ui::TAdministracja* form() const { return ui.get(); }
    // The restore of an archive chosen elsewhere (tests; the button asks for the file).
    void restoreFrom(const QString& file);
    // A new user with `login`, as the add button does after its question.
    bool addUser(const QString& login);
    void runStatement(const QString& sql);

private:
    void showLastBackup();
    void fillSafetyBackups();
    void setShadowButtons();
    void startWork();
    void endWork();
    bool serviceLine(const QString& line);
    void loadUsers(int selectId = -1);
    int selectedUserId() const;
    void loadUser(int id);
    void setEditing(bool on);
    void addHistory(const QString& sql);
    void message(const QString& text, const QString& colour = QString(), bool bold = false);
    bool eventFilter(QObject* watched, QEvent* event) override;

    std::unique_ptr<Ui::TAdministracja> ui;
    data::TDane& m_dane;
    WorkstationSettings& m_settings;
    data::Permissions& m_permissions;
    QStandardItemModel* m_results = nullptr;
    bool m_working = false;
    bool m_cancel = false;
    bool m_editing = false;
    int m_editedUser = -1;
    int m_previousTab = 0;
    QStringList m_history;
    int m_historyIndex = -1;
};

} // namespace valdrin::admin
