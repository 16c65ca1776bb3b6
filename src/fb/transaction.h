#pragma once
#include <memory>

namespace Firebird {
class ITransaction;
}

namespace valdrin::fb {

class Attachment;
namespace detail {
struct TransactionCore;
}

// Every transaction is read committed, record version, no wait: a row locked by another
// transaction fails at once (Error::lockConflict()) instead of waiting.
struct TransactionOptions {
    bool readOnly = false;
};

class Transaction {
public:
    explicit Transaction(Attachment& attachment, TransactionOptions options = {});
    // Rolls back when still active; never throws.
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void start(); // fails when already active
    void commit();
    void rollback();
    void commitRetaining(); // keeps the transaction (and its open cursors) usable
    void rollbackRetaining();
    bool isActive() const;
    // Starts the transaction when it is not active.
    void ensureStarted();

    const TransactionOptions& options() const;
    Firebird::ITransaction* handle() const;
    const std::shared_ptr<detail::TransactionCore>& core() const { return m_core; }

private:
    std::shared_ptr<detail::TransactionCore> m_core;
};

} // namespace valdrin::fb
