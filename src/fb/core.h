#pragma once
// Shared state behind Attachment, Transaction and Statement: whichever object goes first,
// the others can still tell whether their Firebird handles are alive.
#include "fb/attachment.h"
#include "fb/transaction.h"

#include <firebird/Interface.h>

#include <memory>
#include <vector>

namespace valdrin::fb::detail {

struct TransactionCore;

struct AttachmentCore {
    Firebird::IAttachment* handle = nullptr;
    ConnectionParams params;
    int charsetId = 0; // connection character set (lc_ctype)
    std::vector<std::weak_ptr<TransactionCore>> transactions;

    bool connected() const { return handle != nullptr; }
    void checkConnected() const;
    QByteArray encode(const QString& text) const; // in the connection's character set
    QString decode(const QByteArray& bytes) const;
};

struct TransactionCore {
    std::shared_ptr<AttachmentCore> attachment;
    Firebird::ITransaction* handle = nullptr;
    TransactionOptions options;
    quint64 generation = 0; // grows at every hard commit or rollback: cursors of earlier ones are gone

    bool active() const { return handle != nullptr && attachment->connected(); }
    void checkActive() const;
    void dropHandle(); // forget the handle after the attachment went away
};

} // namespace valdrin::fb::detail
