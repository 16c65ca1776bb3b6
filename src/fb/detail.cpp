#include "fb/detail.h"

#include "fb/charset.h"
#include "fb/embedded.h"
#include "fb/usertext.h"
#include "platform/programlog.h"
#include "platform/terminationsignals.h"

#include <firebird/Interface.h>
#include <ibase.h>

#include <QStringDecoder>

#include <csignal>
#include <iterator>
#include <mutex>

namespace valdrin::fb::detail {

Firebird::IMaster* master()
{
    static Firebird::IMaster* instance = [] {
        prepareEmbeddedEngine();
        return Firebird::fb_get_master_interface();
    }();
    return instance;
}

Firebird::IUtil* util()
{
    return master()->getUtilInterface();
}

Firebird::IProvider* provider()
{
    static Firebird::IProvider* instance = master()->getDispatcher();
    return instance;
}

Status::Status()
    : m_status(master()->getStatus())
    , m_wrapper(m_status)
{
}

Status::~Status()
{
    m_status->dispose();
}

namespace {

constexpr int kEngineSignals[] = {SIGINT, SIGTERM};

struct EngineSignals {
    std::mutex mutex;     // held across the calls until the engine has shown its hand
    bool settled = false; // the engine's start has been seen; its handlers dealt with
    struct sigaction before[std::size(kEngineSignals)] = {};
};

EngineSignals& engineSignals()
{
    static EngineSignals s;
    return s;
}

bool isFunction(const struct sigaction& a)
{
    return (a.sa_flags & SA_SIGINFO) ? a.sa_sigaction != nullptr
                                     : a.sa_handler != SIG_DFL && a.sa_handler != SIG_IGN && a.sa_handler != nullptr;
}

bool sameAction(const struct sigaction& a, const struct sigaction& b)
{
    if ((a.sa_flags & SA_SIGINFO) != (b.sa_flags & SA_SIGINFO))
        return false;
    return (a.sa_flags & SA_SIGINFO) ? a.sa_sigaction == b.sa_sigaction : a.sa_handler == b.sa_handler;
}

// The engine's handler ran for SIGINT or SIGTERM: its shutdown (on a thread nothing joins) is
// refused, and the request goes to the program's own closing steps instead. Runs in the signal
// handler: only the async-signal-safe report.
int refuseShutdownOnSignal(const int reason, const int, void*)
{
    if (reason != fb_shutrsn_signal)
        return 0;
    TerminationSignals::report(SIGTERM);
    return 1;
}

// Registered before the engine can first install its handlers, so that no signal arriving while it
// starts finds the shutdown unrefused.
void refuseSignalShutdown()
{
    static std::once_flag once;
    std::call_once(once, [] { fb_shutdown_callback(nullptr, refuseShutdownOnSignal, fb_shut_confirmation, nullptr); });
}

} // namespace

EngineCall::EngineCall()
{
    EngineSignals& s = engineSignals();
    s.mutex.lock();
    if (s.settled) {
        s.mutex.unlock();
        return;
    }
    m_watching = true; // the lock stays held until the call is over
    bool programHandles = false;
    for (std::size_t i = 0; i < std::size(kEngineSignals); ++i) {
        ::sigaction(kEngineSignals[i], nullptr, &s.before[i]);
        programHandles = programHandles || isFunction(s.before[i]);
    }
    if (programHandles)
        refuseSignalShutdown();
}

EngineCall::~EngineCall()
{
    if (!m_watching)
        return;
    EngineSignals& s = engineSignals();
    for (std::size_t i = 0; i < std::size(kEngineSignals); ++i) {
        struct sigaction now = {};
        ::sigaction(kEngineSignals[i], nullptr, &now);
        if (sameAction(now, s.before[i]))
            continue;
        s.settled = true; // the engine has installed its handler
        if (isFunction(s.before[i]))
            ::sigaction(kEngineSignals[i], &s.before[i], nullptr);
    }
    s.mutex.unlock();
}

namespace {

// The engine's own texts are ASCII; object names and exception texts inside them come in the
// connection's character set or UTF-8.
QString decodeMessage(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return charset::decode(bytes, charset::Win1250, charset::Win1250);
}

} // namespace

Error toError(const Firebird::IStatus* status)
{
    auto* st = const_cast<Firebird::IStatus*>(status);
    char buffer[8192];
    util()->formatStatus(buffer, sizeof buffer, st);
    QString message = decodeMessage(QByteArray(buffer)).trimmed();

    QList<qint64> codes;
    const intptr_t* v = st->getErrors();
    const ISC_STATUS* vector = reinterpret_cast<const ISC_STATUS*>(v);
    for (const intptr_t* p = v; p && *p != isc_arg_end;) {
        const intptr_t kind = *p++;
        if (kind == isc_arg_gds)
            codes.append(static_cast<qint64>(*p));
        if (kind == isc_arg_cstring)
            p += 2;
        else
            p += 1;
    }
    char state[FB_SQLSTATE_SIZE] = {};
    fb_sqlstate(state, vector);
    const int sqlCode = static_cast<int>(isc_sqlcode(vector));
    if (message.isEmpty())
        message = QStringLiteral("Błąd Firebird %1").arg(codes.value(0));
    // The user reads the Polish text; the server's own words go to the log.
    if (!userErrorText(codes).isEmpty())
        ProgramLog::add(QStringLiteral("Serwer bazy danych: ") + message);
    return Error(message, sqlCode, codes, QString::fromLatin1(state));
}

Xpb::Xpb(unsigned kind)
    : m_builder(guarded([&] { return util()->getXpbBuilder(m_status.get(), kind, nullptr, 0); }))
{
}

Xpb::~Xpb()
{
    m_builder->dispose();
}

void Xpb::tag(unsigned char t)
{
    guarded([&] { m_builder->insertTag(m_status.get(), t); });
}

void Xpb::integer(unsigned char t, int value)
{
    guarded([&] { m_builder->insertInt(m_status.get(), t, value); });
}

void Xpb::string(unsigned char t, const QByteArray& value)
{
    guarded([&] { m_builder->insertString(m_status.get(), t, value.constData()); });
}

void Xpb::bytes(unsigned char t, const QByteArray& value)
{
    guarded([&] { m_builder->insertBytes(m_status.get(), t, value.constData(), static_cast<unsigned>(value.size())); });
}

unsigned Xpb::length()
{
    return guarded([&] { return m_builder->getBufferLength(m_status.get()); });
}

const unsigned char* Xpb::buffer()
{
    return guarded([&] { return m_builder->getBuffer(m_status.get()); });
}

QString hostOf(const QString& databaseName)
{
    const int colon = databaseName.indexOf(QLatin1Char(':'));
    if (colon <= 1) // no colon, or a drive letter
        return {};
    return databaseName.left(colon);
}

} // namespace valdrin::fb::detail
