/*
 * Wraps a Firebird transaction handle in a TransactionCore that is shared with the attachment,
 * which keeps weak references to the cores it has seen. start() builds the parameter block from
 * the options and stores the handle. commit and rollback run through finish(), which needs a
 * connected attachment and a live handle, and which drops the handle before passing on a
 * lost-connection error. Ending a transaction clears the handle and raises the generation count;
 * the retaining forms keep both. The destructor rolls back when it can and otherwise only releases
 * the handle.
 */
#include "fb/transaction.h"

#include "fb/core.h"
#include "fb/detail.h"

#include <ibase.h>

#include <algorithm>

namespace valdrin::fb {

using namespace detail;

namespace detail {

// checkConnected runs first, so its error is raised before the inactive-transaction one.
void TransactionCore::checkActive() const
{
    attachment->checkConnected();
    if (!handle)
        throw Error(QStringLiteral("Transakcja nie jest aktywna"));
}

// Gives the handle up with release() instead of a server call, for when the server cannot be
// reached; the generation still advances, so a value saved earlier no longer matches.
void TransactionCore::dropHandle()
{
    if (handle)
        handle->release();
    handle = nullptr;
    ++generation;
}

} // namespace detail

Transaction::Transaction(Attachment& attachment, TransactionOptions options)
    : m_core(std::make_shared<TransactionCore>())
{
    m_core->attachment = attachment.core();
    m_core->options = options;
    auto& list = m_core->attachment->transactions;
    // Expired entries are pruned each time a transaction is made, so the list does not keep
    // growing with dead cores.
    list.erase(std::remove_if(list.begin(), list.end(), [](const auto& w) { return w.expired(); }), list.end());
    list.push_back(m_core);
}

Transaction::~Transaction()
{
    if (!m_core->handle)
        return;
    if (m_core->attachment->connected()) {
        try {
            Status st;
            m_core->handle->rollback(st.get());
            m_core->handle = nullptr;
            return;
        } catch (...) {
        }
    }
    m_core->dropHandle();
}

void Transaction::start()
{
    m_core->attachment->checkConnected();
    if (m_core->handle)
        throw Error(QStringLiteral("Transakcja jest już aktywna"));
    Xpb tpb(Firebird::IXpbBuilder::TPB);
    tpb.tag(m_core->options.readOnly ? isc_tpb_read : isc_tpb_write);
    tpb.tag(isc_tpb_read_committed);
    tpb.tag(isc_tpb_rec_version);
    tpb.tag(isc_tpb_nowait);
    Status st;
    m_core->handle =
        guarded([&] { return m_core->attachment->handle->startTransaction(st.get(), tpb.length(), tpb.buffer()); });
}

void Transaction::ensureStarted()
{
    if (!isActive())
        start();
}

namespace {

// Ends the transaction; a lost connection ends it as well (the error still reaches the caller).
template <typename F> void finish(TransactionCore& core, F&& call)
{
    core.checkActive();
    Status st;
    try {
        call(st.get());
    } catch (const Firebird::FbException& e) {
        Error error = toError(e.getStatus());
        if (error.connectionLost())
            core.dropHandle();
        throw error;
    }
}

} // namespace

void Transaction::commit()
{
    finish(*m_core, [&](Firebird::ThrowStatusWrapper* st) { m_core->handle->commit(st); });
    // The handle is cleared only after finish() returns; a failed commit that is not a connection
    // loss leaves the transaction active, so it can still be rolled back.
    m_core->handle = nullptr;
    ++m_core->generation;
}

void Transaction::rollback()
{
    finish(*m_core, [&](Firebird::ThrowStatusWrapper* st) { m_core->handle->rollback(st); });
    m_core->handle = nullptr;
    ++m_core->generation;
}

void Transaction::commitRetaining()
{
    finish(*m_core, [&](Firebird::ThrowStatusWrapper* st) { m_core->handle->commitRetaining(st); });
}

void Transaction::rollbackRetaining()
{
    finish(*m_core, [&](Firebird::ThrowStatusWrapper* st) { m_core->handle->rollbackRetaining(st); });
}

bool Transaction::isActive() const
{
    return m_core->active();
}

const TransactionOptions& Transaction::options() const
{
    return m_core->options;
}

Firebird::ITransaction* Transaction::handle() const
{
    return m_core->handle;
}

} // namespace valdrin::fb
