#include "fb/interrupt.h"

#include "fb/attachment.h"
#include "fb/detail.h"

#include <QEventLoop>
#include <QPointer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <vector>
#include <thread>
#include <utility>

namespace valdrin::fb {

namespace {
thread_local InterruptibleCalls* t_current = nullptr;
thread_local bool t_waiting = false;

// A call that does not return within this time lets the caller's events run while it waits.
constexpr auto QuickCall = std::chrono::milliseconds(20);
// Statement calls come in quick succession (a row, the next card): both threads watch for the other
// this long before they sleep, which spares the wake-up that would cost more than most calls.
constexpr auto Watch = std::chrono::microseconds(200);

// Yields until `flag` is set or the watch is over.
void watchFor(const std::atomic<bool>& flag)
{
    const auto until = std::chrono::steady_clock::now() + Watch;
    while (!flag.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
}

Error cancelledError()
{
    return Error(QStringLiteral("Operacja została przerwana na żądanie użytkownika."), -901, {isc_cancelled});
}
} // namespace

struct InterruptibleCalls::Private {
    Attachment& attachment;
    std::vector<Attachment*> others;
    std::mutex mutex;
    std::condition_variable wake; // the helper: a call to make, or the end
    std::condition_variable done; // the caller: the call returned
    std::function<void()> call;
    std::exception_ptr error;
    bool pending = false;
    bool finished = false;
    // Hints for the watches before sleeping; the fields above under the mutex decide.
    std::atomic<bool> pendingHint{false};
    std::atomic<bool> finishedHint{false};
    bool running = false;
    bool stop = false;
    bool cancelled = false;
    bool serverCancelled = false;
    QPointer<QEventLoop> loop;
    std::thread helper;

    explicit Private(Attachment& a)
        : attachment(a)
    {
        helper = std::thread([this] { work(); });
    }

    void work()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            if (!pending && !stop) {
                lock.unlock();
                watchFor(pendingHint);
                lock.lock();
            }
            wake.wait(lock, [this] { return pending || stop; });
            if (stop)
                return;
            pending = false;
            pendingHint.store(false, std::memory_order_relaxed);
            running = true;
            std::function<void()> f = std::move(call);
            lock.unlock();
            std::exception_ptr failure;
            try {
                f();
            } catch (...) {
                failure = std::current_exception();
            }
            lock.lock();
            running = false;
            error = failure;
            finished = true;
            finishedHint.store(true, std::memory_order_release);
            if (loop)
                QMetaObject::invokeMethod(loop.data(), &QEventLoop::quit, Qt::QueuedConnection);
            done.notify_all();
        }
    }
};

InterruptibleCalls::InterruptibleCalls(Attachment& attachment)
    : d(std::make_unique<Private>(attachment))
{
    t_current = this;
}

InterruptibleCalls::~InterruptibleCalls()
{
    {
        std::lock_guard lock(d->mutex);
        d->stop = true;
    }
    d->wake.notify_all();
    d->helper.join();
    if (d->serverCancelled) {
        // A cancel that reached the server just after its call had returned would stop the next
        // statement of the connection: switching cancelling off and on again drops it.
        std::vector<Attachment*> all = d->others;
        all.push_back(&d->attachment);
        for (Attachment* a : all) {
            if (!a->isConnected())
                continue;
            try {
                detail::Status st;
                detail::guarded([&] {
                    a->handle()->cancelOperation(st.get(), fb_cancel_disable);
                    a->handle()->cancelOperation(st.get(), fb_cancel_enable);
                });
            } catch (const Error&) {
            }
        }
    }
    if (t_current == this)
        t_current = nullptr;
}

void InterruptibleCalls::alsoCancel(Attachment& attachment)
{
    std::lock_guard lock(d->mutex);
    if (&attachment != &d->attachment && std::find(d->others.begin(), d->others.end(), &attachment) == d->others.end())
        d->others.push_back(&attachment);
}

void InterruptibleCalls::cancel()
{
    std::lock_guard lock(d->mutex);
    d->cancelled = true;
    if (!d->running)
        return;
    std::vector<Attachment*> all = d->others;
    all.push_back(&d->attachment);
    for (Attachment* a : all) {
        if (!a->isConnected())
            continue;
        d->serverCancelled = true;
        try {
            detail::Status st;
            detail::guarded([&] { a->handle()->cancelOperation(st.get(), fb_cancel_raise); });
        } catch (const Error&) {
            // Nothing left to stop.
        }
    }
}

bool InterruptibleCalls::isCancelled() const
{
    std::lock_guard lock(d->mutex);
    return d->cancelled;
}

InterruptibleCalls* InterruptibleCalls::current()
{
    return t_current;
}

void InterruptibleCalls::run(const std::function<void()>& call)
{
    InterruptibleCalls* scope = t_current;
    if (!scope || t_waiting) {
        call();
        return;
    }
    Private& p = *scope->d;
    std::unique_lock lock(p.mutex);
    if (p.cancelled)
        throw cancelledError();
    p.call = call;
    p.pending = true;
    p.finished = false;
    p.finishedHint.store(false, std::memory_order_relaxed);
    p.pendingHint.store(true, std::memory_order_release);
    p.error = nullptr;
    p.wake.notify_one();
    lock.unlock();
    watchFor(p.finishedHint);
    lock.lock();
    if (!p.done.wait_for(lock, QuickCall, [&p] { return p.finished; })) {
        QEventLoop loop;
        p.loop = &loop;
        lock.unlock();
        t_waiting = true;
        loop.exec();
        t_waiting = false;
        lock.lock();
        p.loop = nullptr;
        p.done.wait(lock, [&p] { return p.finished; });
    }
    std::exception_ptr failure = std::exchange(p.error, nullptr);
    const bool cancelled = p.cancelled;
    lock.unlock();
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const Error& e) {
            if (cancelled || e.hasGdsCode(isc_cancelled))
                throw cancelledError();
            throw;
        }
    }
}

} // namespace valdrin::fb
