#pragma once
#include <QString>

#include <memory>

namespace Firebird {
class IAttachment;
}

namespace valdrin::fb {

namespace detail {
struct AttachmentCore;
}

// What identifies a connection. `database` is a local file path (opened by the embedded
// engine) or "host[/port]:path" (a Firebird server).
struct ConnectionParams {
    QString database;
    QString user = QStringLiteral("SYSDBA");
    QString password;
    QString role;
    QString charset = QStringLiteral("WIN1250");
};

// One connection to a database (SQL dialect 3). Not copyable; detaches when destroyed.
// Transactions and statements made on it stay safe to destroy after it is gone.
class Attachment {
public:
    static std::unique_ptr<Attachment> attach(const ConnectionParams& params);
    // Creates the database file and returns the connection to it.
    static std::unique_ptr<Attachment> createDatabase(const ConnectionParams& params, int pageSize = 8192,
                                                      const QString& defaultCharset = QStringLiteral("WIN1250"));
    ~Attachment();
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;

    // Rolls back this connection's active transactions, then detaches. A connection that is
    // already lost is released without an error.
    void detach();
    // Deletes the database (all transactions are rolled back first).
    void dropDatabase();
    bool isConnected() const;
    const ConnectionParams& params() const;
    // Firebird's number of the connection character set.
    int charsetId() const;

    // True when the name denotes a file on this computer: no ":" or ":" as the second
    // character (a drive letter), and the file exists.
    static bool isLocalDatabase(const QString& name);

    Firebird::IAttachment* handle() const;
    const std::shared_ptr<detail::AttachmentCore>& core() const { return m_core; }

private:
    explicit Attachment(std::shared_ptr<detail::AttachmentCore> core);
    std::shared_ptr<detail::AttachmentCore> m_core;
};

} // namespace valdrin::fb
