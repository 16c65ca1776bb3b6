#pragma once
#include <functional>
#include <memory>

namespace valdrin::fb {

class Attachment;

// Keeps the thread that runs statements responsive while the server works, and lets that work be
// stopped. While an InterruptibleCalls lives on a thread, the calls of that thread that wait for the
// server (running a statement, opening a cursor, fetching a row) are made on a helper thread; a call
// that does not return at once lets the calling thread process its events until it does, so a
// "Cancel" button or a timer is heard. cancel() asks the server to stop the call that runs on the
// attachment (the Firebird cancel operation); that call then throws fb::Error with cancelled() true,
// and so does every later call of the thread until the scope ends. Scopes do not nest.
class InterruptibleCalls {
public:
    explicit InterruptibleCalls(Attachment& attachment);
    ~InterruptibleCalls();
    InterruptibleCalls(const InterruptibleCalls&) = delete;
    InterruptibleCalls& operator=(const InterruptibleCalls&) = delete;

    // Another connection the thread's calls run on, stopped by cancel() as well. It must stay
    // alive while the scope lives.
    void alsoCancel(Attachment& attachment);

    // From the scope's thread (an event handler, a timer) at any time.
    void cancel();
    bool isCancelled() const;

    // The scope open on this thread, or none.
    static InterruptibleCalls* current();

    // For the Firebird layer: runs `call` as described above, or directly without a scope (and for a
    // call made while the thread already waits for one, from an event it processes meanwhile).
    static void run(const std::function<void()>& call);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace valdrin::fb
