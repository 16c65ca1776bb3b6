#pragma once
#include "access/permissions.h"
#include "fb/attachment.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace valdrin::fb {
class Statement;
}
namespace valdrin::data::sql {
struct Statement;
}

namespace valdrin::data {

// One entry of the login list.
struct LoginUser {
    int id = 0;
    QString name; // Uzytkownicy.Nazwa
    bool operator==(const LoginUser&) const = default;
};

enum class LoginCheck {
    Rejected,
    Accepted,
    AcceptedSetPassword, // a user who has no password yet: must choose one before anything else
};

// Program users and their rights as kept in Uzytkownicy and Uprawnienia. Every call runs in a short
// transaction of its own on the given connection (read committed, no wait), so it never disturbs the
// data module's transactions. Statements are logged before they run; passwords never reach the log.
class UserStore {
public:
    explicit UserStore(fb::Attachment& database);
    // The connection is asked for at every call (a session that reconnects hands out a new one).
    explicit UserStore(std::function<fb::Attachment&()> database);

    // Users offered at login: every user not blocked, ordered by Nazwa.
    QList<LoginUser> loginList();
    bool exists(int id);
    // Nazwa of the user; "Użytkownik serwisowy" for Id 0; empty for an unknown Id.
    QString fullName(int id);

    // Whether `typed` is the user's password. A password still stored in clear text (older
    // databases) or under outdated hash limits is replaced by a fresh hash of it at once, unless it
    // was changed meanwhile. A user without any password yet (NULL: new or reset) or with an empty
    // one gets in with an empty text only to choose one.
    LoginCheck checkLogin(int id, const QString& typed);
    // Whether the user has still to choose a password (none stored, or an empty one).
    bool mustChoosePassword(int id);
    // The same comparison without rewriting anything (the old-password check of the password dialogue).
    bool passwordMatches(int id, const QString& typed);
    // Stores a salted hash of `password`. False for an unknown user; an empty password is refused
    // (std::invalid_argument): no account may be used without a password.
    bool setPassword(int id, const QString& password);
    // "Must choose a password at the next login" (NULL). False for an unknown user.
    bool clearPassword(int id);
    // Why a run without a window (password from VALDRIN_PASSWORD) may not go on as this user: no
    // password given, or the user has none of his own yet. Empty when the password is to be checked.
    QString commandLineRefusal(int id, const QString& password);
    static inline const QString NoPasswordGivenText =
        QStringLiteral("Nie podano hasła: zmienna środowiskowa VALDRIN_PASSWORD jest pusta lub nie istnieje.");
    static inline const QString PasswordNotChosenText =
        QStringLiteral("Użytkownik nie ma jeszcze własnego hasła. Należy je ustalić, logując się w programie.");

    // The user's flag columns (column name -> "T"/"F"); nothing when there is no such user.
    std::optional<QHash<QString, QString>> permissionRow(int id);
    // Uprawnienia rows of the user: module number -> Stan.
    ModuleStates moduleStates(int userId);

    // After the verifying connection: the user's flags into `permissions`, and the module rows read
    // afresh through this store at every check. The store must outlive `permissions`' use of it.
    void applyPermissions(Permissions& permissions, int userId);

    // Test hook: runs between reading a password and replacing it by its hash.
    void setBeforeHashUpdate(std::function<void()> hook);

private:
    std::optional<QString> storedPassword(int id);
    // Logs and runs a read in its own short read-only transaction, handing each row to `row`.
    void readRows(const sql::Statement& s, const std::function<void(fb::Statement&)>& row);
    std::function<fb::Attachment&()> m_database;
    std::function<void()> m_beforeHashUpdate;
};

} // namespace valdrin::data
