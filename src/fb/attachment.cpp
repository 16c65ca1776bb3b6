/*
 * Opens, creates, ends and drops Firebird connections, keeping each one's state in a shared
 * AttachmentCore that its transactions also hold. attach() and createDatabase() check the
 * parameters through newCore(), fill a parameter block with fillDpb(), then call the provider
 * inside EngineCall and guarded() before wrapping the core. detach() and dropDatabase() first end
 * the core's live transactions, clearing their handles and raising their generation so those
 * objects see they are dead. The destructor detaches and, if that throws, releases the handle
 * itself.
 */
#include "fb/attachment.h"

#include "fb/charset.h"
#include "fb/core.h"
#include "fb/detail.h"

#include <ibase.h>

#include <QFileInfo>

namespace valdrin::fb {

using namespace detail;

namespace detail {

void AttachmentCore::checkConnected() const
{
    // A null handle means the connection was never made, was detached or its database was dropped.
    if (!handle)
        throw Error(QStringLiteral("Brak połączenia z bazą danych %1").arg(params.database));
}

QByteArray AttachmentCore::encode(const QString& text) const
{
    // The connection set serves as both target and fallback, so a NONE connection (id 0) finds no
    // iconv name and passes bytes through as Latin-1.
    return charset::encode(text, charsetId, charsetId);
}

QString AttachmentCore::decode(const QByteArray& bytes) const
{
    return charset::decode(bytes, charsetId, charsetId);
}

} // namespace detail

namespace {

// Parameters common to attaching and creating. File names and the strings of the block are
// UTF-8, so paths with Polish letters work whatever the connection character set is.
void fillDpb(Xpb& dpb, const ConnectionParams& params)
{
    dpb.tag(isc_dpb_utf8_filename);
    // An empty user, password or role is left out of the block rather than sent as an empty
    // string.
    if (!params.user.isEmpty())
        dpb.string(isc_dpb_user_name, params.user.toUtf8());
    if (!params.password.isEmpty())
        dpb.string(isc_dpb_password, params.password.toUtf8());
    if (!params.role.isEmpty())
        dpb.string(isc_dpb_sql_role_name, params.role.toUtf8());
    dpb.string(isc_dpb_lc_ctype, params.charset.toUtf8());
    dpb.integer(isc_dpb_sql_dialect, 3);
}

std::shared_ptr<AttachmentCore> newCore(const ConnectionParams& params)
{
    if (params.database.trimmed().isEmpty())
        throw Error(QStringLiteral("Nie podano nazwy bazy danych"));
    auto core = std::make_shared<AttachmentCore>();
    core->params = params;
    // idOf() trims and upper-cases the name, so "win1250" gives 51. An unknown name gives -1 and
    // is rejected before any engine call.
    core->charsetId = charset::idOf(params.charset);
    if (core->charsetId < 0)
        throw Error(QStringLiteral("Nieznany zestaw znaków połączenia: %1").arg(params.charset));
    return core;
}

// Ends the connection's transactions before it goes away; their objects learn it through
// their handle being cleared.
void endTransactions(AttachmentCore& core)
{
    for (auto& weak : core.transactions) {
        // Expired weak pointers are skipped. If the rollback throws, the interface is only
        // released, so the handle is still cleared and the loop goes on.
        if (auto tr = weak.lock(); tr && tr->handle) {
            Status st;
            try {
                tr->handle->rollback(st.get());
            } catch (const Firebird::FbException&) {
                tr->handle->release();
            }
            tr->handle = nullptr;
            // Cursors opened under the old generation are then treated as gone.
            ++tr->generation;
        }
    }
    // Clears expired entries too, so the list never grows past the connection's life.
    core.transactions.clear();
}

} // namespace

Attachment::Attachment(std::shared_ptr<AttachmentCore> core)
    : m_core(std::move(core))
{
}

Attachment::~Attachment()
{
    try {
        // A destructor must not throw: on any failure the handle is released and cleared instead.
        detach();
    } catch (...) {
        if (m_core->handle)
            m_core->handle->release();
        m_core->handle = nullptr;
    }
}

std::unique_ptr<Attachment> Attachment::attach(const ConnectionParams& params)
{
    auto core = newCore(params);
    Xpb dpb(Firebird::IXpbBuilder::DPB);
    fillDpb(dpb, params);
    Status st;
    // Held for the whole attach, because this call may be the one that starts the engine.
    EngineCall call;
    // On failure guarded() throws Error and the new core is dropped, so no Attachment exists
    // without a handle.
    core->handle = guarded([&] {
        return provider()->attachDatabase(st.get(), params.database.toUtf8().constData(), dpb.length(), dpb.buffer());
    });
    return std::unique_ptr<Attachment>(new Attachment(std::move(core)));
}

std::unique_ptr<Attachment> Attachment::createDatabase(const ConnectionParams& params, int pageSize,
                                                       const QString& defaultCharset)
{
    auto core = newCore(params);
    // The database character set is checked before the file is created.
    if (charset::idOf(defaultCharset) < 0)
        throw Error(QStringLiteral("Nieznany zestaw znaków bazy danych: %1").arg(defaultCharset));
    Xpb dpb(Firebird::IXpbBuilder::DPB);
    fillDpb(dpb, params);
    dpb.integer(isc_dpb_page_size, pageSize);
    dpb.string(isc_dpb_set_db_charset, defaultCharset.toUtf8());
    Status st;
    EngineCall call;
    core->handle = guarded([&] {
        return provider()->createDatabase(st.get(), params.database.toUtf8().constData(), dpb.length(), dpb.buffer());
    });
    return std::unique_ptr<Attachment>(new Attachment(std::move(core)));
}

void Attachment::detach()
{
    // Returns at once when already detached or dropped, so a second call is harmless.
    if (!m_core->handle)
        return;
    endTransactions(*m_core);
    Status st;
    try {
        m_core->handle->detach(st.get());
    } catch (const Firebird::FbException& e) {
        Error error = toError(e.getStatus());
        // Only a lost connection is swallowed. Other errors propagate with the handle still set.
        if (!error.connectionLost())
            throw error;
        m_core->handle->release(); // nothing left to detach from
    }
    m_core->handle = nullptr;
}

void Attachment::dropDatabase()
{
    // Unlike detach(), this throws when there is no connection.
    m_core->checkConnected();
    endTransactions(*m_core);
    Status st;
    guarded([&] { m_core->handle->dropDatabase(st.get()); });
    // Reached only after a successful drop. On failure guarded() has already thrown and the handle
    // stays.
    m_core->handle = nullptr;
}

bool Attachment::isConnected() const
{
    return m_core->connected();
}

const ConnectionParams& Attachment::params() const
{
    return m_core->params;
}

int Attachment::charsetId() const
{
    return m_core->charsetId;
}

Firebird::IAttachment* Attachment::handle() const
{
    return m_core->handle;
}

bool Attachment::isLocalDatabase(const QString& name)
{
    const int colon = name.indexOf(QLatin1Char(':'));
    // "C:/a.fdb" (colon at 1) goes on to the file check, while "srv:/a.fdb" (colon at 3) and ":x"
    // (colon at 0) are not local.
    if (colon >= 0 && colon != 1)
        return false;
    return QFileInfo(name).isFile();
}

} // namespace valdrin::fb
