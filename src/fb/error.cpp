/*
 * Turns Firebird status codes into the Error exception and its predicates. userErrorText picks a
 * fixed Polish text for a few groups of GDS codes. The constructor puts that text into what(), or
 * the server message when there is no such text, while message() keeps the server text. The
 * predicates test the stored GDS list; connectionLost also searches the message.
 */
#include "fb/error.h"
#include "fb/usertext.h"

#include <firebird/Interface.h>

#include <algorithm>

namespace valdrin::fb {

QString userErrorText(const QList<qint64>& gdsCodes)
{
    auto any = [&](std::initializer_list<qint64> codes) {
        return std::any_of(codes.begin(), codes.end(), [&](qint64 c) { return gdsCodes.contains(c); });
    };
    // Groups are tried in this order and the first match wins, so a list holding both isc_deadlock
    // and isc_foreign_key gets the lock text. isc_lock_timeout maps to the lock text here,
    // although lockConflict() does not test it.
    if (any({isc_update_conflict, isc_lock_conflict, isc_deadlock, isc_lock_timeout}))
        return LockConflictText;
    if (any({isc_foreign_key}))
        return ForeignKeyText;
    if (any({isc_unique_key_violation, isc_no_dup}))
        return DuplicateText;
    if (any({isc_string_truncation}))
        return TruncationText;
    return {};
}

Error::Error(const QString& message, int sqlCode, QList<qint64> gdsCodes, QString sqlState)
    // what() is what the user reads: the Polish text where there is one, else the server's.
    : std::runtime_error((userErrorText(gdsCodes).isEmpty() ? message : userErrorText(gdsCodes)).toStdString())
    , m_message(message)
    , m_sqlCode(sqlCode)
    , m_gdsCodes(std::move(gdsCodes))
    , m_sqlState(std::move(sqlState))
{
}

bool Error::connectionLost() const
{
    static const qint64 lost[] = {
        isc_network_error, isc_net_read_err, isc_net_write_err, isc_lost_db_connection,  isc_conn_lost,
        isc_shutdown,      isc_shutinprog,   isc_att_shutdown,  isc_net_server_shutdown,
    };
    // The text test catches a lost connection that is reported without one of the listed codes.
    if (m_message.contains(QLatin1String("connection lost to database"), Qt::CaseInsensitive))
        return true;
    return std::any_of(std::begin(lost), std::end(lost), [this](qint64 code) { return m_gdsCodes.contains(code); });
}

bool Error::lockConflict() const
{
    return hasGdsCode(isc_update_conflict) || hasGdsCode(isc_lock_conflict) || hasGdsCode(isc_deadlock);
}

bool Error::cancelled() const
{
    return hasGdsCode(isc_cancelled);
}

bool Error::accessDenied() const
{
    return hasGdsCode(isc_no_priv);
}

bool Error::loginRejected() const
{
    return hasGdsCode(isc_login);
}

bool Error::wrongOds() const
{
    return hasGdsCode(isc_wrong_ods);
}

bool Error::keyViolation() const
{
    return hasGdsCode(isc_unique_key_violation) || hasGdsCode(isc_no_dup);
}

} // namespace valdrin::fb
