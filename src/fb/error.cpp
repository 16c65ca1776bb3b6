#include "fb/error.h"

#include <firebird/Interface.h>

#include <algorithm>

namespace valdrin::fb {

Error::Error(const QString& message, int sqlCode, QList<qint64> gdsCodes, QString sqlState)
    : std::runtime_error(message.toStdString())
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

bool Error::keyViolation() const
{
    return hasGdsCode(isc_unique_key_violation) || hasGdsCode(isc_no_dup);
}

} // namespace valdrin::fb
