#pragma once
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

namespace valdrin::data {

// Texts of the refusals; the window and the editors show them as they stand.
namespace AccessText {
inline const QString denied = QStringLiteral("Odmowa dostępu. Brak uprawnień.");
inline const QString adminRequired = QStringLiteral("Odmowa dostępu. Wymagane uprawnienia administratora.");
inline const QString moveHouseDenied = QStringLiteral(
    "Odmowa dostępu - brak uprawnień.\nDo zmiany domu zakonnego wymagane jest posiadanie uprawnień dodatkowych: "
    "1a) i 4b). Należy skontaktować się z administratorem.");
inline const QString serviceUserName = QStringLiteral("Użytkownik serwisowy");
} // namespace AccessText

// Raised when a module may not be opened; the application's exception handler shows it.
class AccessDenied : public std::runtime_error {
public:
    explicit AccessDenied(const QString& text = AccessText::denied)
        : std::runtime_error(text.toStdString())
    {
    }
};

// Run-time permissions of the logged-in user.
enum class Flag {
    Administrator,
    Eksport,
    Koperty,
    Raporty, // reports
    Wykazy,  // lists: loaded from the same column as Raporty
    Ustawienia,
    Slowniki,
    KartotekaDaneOsobowe,
    KartotekaPozostale,
    Powolanie,
    Edukacja,
    PracaUbezpieczenia,
    PracaPozostale,
    NarzedziaAdministracyjne, // administration tools; equals Administrator unless granted for a while
};
constexpr int FlagCount = int(Flag::NarzedziaAdministracyjne) + 1;

// The twelve flag columns of table Uzytkownicy with the labels the administration tools show.
struct FlagColumn {
    Flag flag;
    const char* column;
    QString label;
};
const QList<FlagColumn>& flagColumns();

// Operations checked against a module's permission row. The numbers are those callers pass;
// each maps to its own bit of Uprawnienia.Stan (publish and print are crossed on purpose).
enum class Operation {
    Open = 0,
    Edit = 1,
    Add = 2,
    Delete = 3,
    Publish = 4,
    Print = 5,
    Annotations = 6,
};
int stanBit(Operation op);

// Names of the Stan bits 0..6 as the administration tools show them.
const QStringList& stanBitNames();

// Uprawnienia rows of one user: module number -> Stan.
using ModuleStates = QHash<int, int>;

class Permissions {
public:
    int userId() const { return m_userId; }
    QString userName() const { return m_userName; }

    // Login result. Id 0 is the service user.
    void setUser(int id, const QString& fullName = {});

    // Applies the user's row of Uzytkownicy (column name -> value, "T" meaning set).
    // Without a row every permission equals whether the user is the service user.
    void apply(const std::optional<QHash<QString, QString>>& userRow);

    // Module rows, read once at the login (and again when the administrator saves rights), so that
    // rights never change half-way through a run.
    void setModuleStates(const ModuleStates& states) { m_states = states; }

    bool has(Flag f) const { return m_flags[int(f)]; }
    void set(Flag f, bool on) { m_flags[int(f)] = on; }
    bool isAdministrator() const { return has(Flag::Administrator); }
    bool mayUseAdministrationTools() const { return has(Flag::Administrator) || has(Flag::NarzedziaAdministracyjne); }
    bool mayMovePersonToOtherHouse() const { return has(Flag::KartotekaDaneOsobowe) && has(Flag::PracaPozostale); }

    bool modulePermission(int module, Operation op) const;
    // Opening a table module: throws AccessDenied when refused.
    void checkModuleOpen(int module) const;

private:
    int m_userId = 0;
    QString m_userName;
    bool m_flags[FlagCount] = {};
    ModuleStates m_states;
};

// Grants flags for the life of the object and restores the previous values afterwards
// (automatic backup, upgrade backup, installing print forms).
class TemporaryGrant {
public:
    TemporaryGrant(Permissions& p, std::initializer_list<Flag> flags);
    ~TemporaryGrant();
    TemporaryGrant(const TemporaryGrant&) = delete;
    TemporaryGrant& operator=(const TemporaryGrant&) = delete;

private:
    Permissions& m_p;
    QList<QPair<Flag, bool>> m_saved;
};

} // namespace valdrin::data
