#pragma once
#include <QList>
#include <QString>

#include <stdexcept>

namespace valdrin::fb {

// Every failure of the Firebird layer. Carries the server's formatted message (all lines of
// the status vector), its SQL code and the list of GDS codes (empty for errors raised by
// this layer itself, e.g. a bad parameter index).
class Error : public std::runtime_error {
public:
    explicit Error(const QString& message, int sqlCode = 0, QList<qint64> gdsCodes = {}, QString sqlState = {});

    QString message() const { return m_message; }
    int sqlCode() const { return m_sqlCode; }
    const QList<qint64>& gdsCodes() const { return m_gdsCodes; }
    // First GDS code (0 when none): the one that names the failure.
    qint64 gdsCode() const { return m_gdsCodes.isEmpty() ? 0 : m_gdsCodes.first(); }
    bool hasGdsCode(qint64 code) const { return m_gdsCodes.contains(code); }
    QString sqlState() const { return m_sqlState; }

    // The connection to the database is gone (network failure, server or database shutdown):
    // the caller has to reconnect.
    bool connectionLost() const;
    // Another transaction holds the row (no-wait update conflict or deadlock).
    bool lockConflict() const;
    // A primary or unique key already holds the value.
    bool keyViolation() const;
    // The statement was stopped on request (InterruptibleCalls::cancel).
    bool cancelled() const;
    // The user of the connection lacks a privilege ("no permission for ... access to ...").
    bool accessDenied() const;
    // The server did not accept the user name and password.
    bool loginRejected() const;
    // The file's on-disk structure is one this engine does not open (made by another server version).
    bool wrongOds() const;

private:
    QString m_message;
    int m_sqlCode;
    QList<qint64> m_gdsCodes;
    QString m_sqlState;
};

} // namespace valdrin::fb
