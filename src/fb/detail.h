#pragma once
// Internal plumbing of the Firebird layer; not for use outside src/fb.
#include "fb/error.h"

#include <firebird/Interface.h>

#include <QByteArray>
#include <QString>

namespace valdrin::fb::detail {

Firebird::IMaster* master(); // prepares the embedded engine on first use
Firebird::IUtil* util();
Firebird::IProvider* provider();

// A status for one call sequence; throws Firebird::FbException on failure.
class Status {
public:
    Status();
    ~Status();
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;
    Firebird::ThrowStatusWrapper* get() { return &m_wrapper; }

private:
    Firebird::IStatus* m_status;
    Firebird::ThrowStatusWrapper m_wrapper;
};

Error toError(const Firebird::IStatus* status);

// Wraps every call that may start the engine in this process (attaching or creating a database,
// attaching the service manager). On its first start the engine installs handlers for SIGINT and
// SIGTERM that run its own shutdown on a thread of its own, which nothing joins: a program that
// ends through its own closing steps on those signals would then race that thread into process
// exit (static destructors freeing what the thread still uses). So when the program already had
// handlers of its own, they are put back after the engine's start, and before the start the engine
// is told to refuse a shutdown for a signal should its handler run (a signal arriving during the
// start): the request is passed to the program's own handler (TerminationSignals) instead. The
// program then shuts the engine down itself (shutdownEngine()).
class EngineCall {
public:
    EngineCall();
    ~EngineCall();
    EngineCall(const EngineCall&) = delete;
    EngineCall& operator=(const EngineCall&) = delete;

private:
    bool m_watching = false;
};

// Runs f, turning Firebird's exceptions into fb::Error.
template <typename F> decltype(auto) guarded(F&& f)
{
    try {
        return f();
    } catch (const Firebird::FbException& e) {
        throw toError(e.getStatus());
    }
}

// Parameter-block builder owning its IXpbBuilder.
class Xpb {
public:
    explicit Xpb(unsigned kind);
    ~Xpb();
    Xpb(const Xpb&) = delete;
    Xpb& operator=(const Xpb&) = delete;
    void tag(unsigned char t);
    void integer(unsigned char t, int value);
    void string(unsigned char t, const QByteArray& value);
    void bytes(unsigned char t, const QByteArray& value);
    unsigned length();
    const unsigned char* buffer();

private:
    Status m_status;
    Firebird::IXpbBuilder* m_builder;
};

// "host[/port]:path" → host part ("" for a local name).
QString hostOf(const QString& databaseName);

} // namespace valdrin::fb::detail
