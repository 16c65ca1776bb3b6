/*
 * Routes the end-of-program signals through a self-pipe. The constructor opens a non-blocking
 * pipe, publishes its write end in a global, installs one handler for all three signals and
 * watches the read end with a socket notifier. The handler only records and writes one byte per
 * signal; readPending drains those bytes on the object's thread and re-emits each as requested.
 */
#include "platform/terminationsignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace valdrin {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Write end of the pipe the handler reports through; -1 while no object exists.
std::atomic<int> g_writeEnd{-1};
std::atomic<int> g_arrived{0};

void onSignal(int signal)
{
    TerminationSignals::report(signal);
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent)
    : QObject(parent)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    g_writeEnd.store(fds[1]);
    m_notifier = new QSocketNotifier(fds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readPending);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls interrupted by the signal resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (int s : kSignals)
        ::sigaction(s, &action, nullptr);
}

TerminationSignals::~TerminationSignals()
{
    if (!m_notifier)
        return;
    for (int s : kSignals)
        ::signal(s, SIG_DFL);
    // The write end is set to -1 before it is closed, so a later report() from another thread
    // writes nothing.
    const int writeEnd = g_writeEnd.exchange(-1);
    ::close(writeEnd);
    ::close(int(m_notifier->socket()));
}

void TerminationSignals::report(int signal)
{
    const int saved = errno;
    int none = 0;
    // The exchange succeeds only while the value is still 0, so a SIGINT after a SIGTERM leaves
    // SIGTERM recorded.
    g_arrived.compare_exchange_strong(none, signal);
    const int fd = g_writeEnd.load();
    if (fd >= 0) {
        const auto byte = static_cast<unsigned char>(signal);
        [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
    }
    errno = saved;
}

int TerminationSignals::arrived()
{
    return g_arrived.load();
}

void TerminationSignals::readPending()
{
    unsigned char bytes[16];
    const ssize_t n = ::read(int(m_notifier->socket()), bytes, sizeof bytes);
    for (ssize_t i = 0; i < n; ++i)
        emit requested(int(bytes[i]));
}

} // namespace valdrin
