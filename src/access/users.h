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
    AcceptedSetPassword, // a user who has no password yet: in, and asked to choose one at once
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
    // was changed meanwhile. A user without any password yet (NULL, as the configuration wizard
    // makes them) gets in with an empty text and must then choose one.
    LoginCheck checkLogin(int id, const QString& typed);
    // The same comparison without rewriting anything (the old-password check of the password dialogue).
    bool passwordMatches(int id, const QString& typed);
    // Stores a salted hash of `password` (an empty password is allowed). False for an unknown user.
    bool setPassword(int id, const QString& password);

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
