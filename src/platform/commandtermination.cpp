/*
 * A signal handler records the first signal and writes one byte to a pipe. A detached watcher
 * thread, blocked on that pipe, then waits out the grace period, removes every file registered as
 * partial and ends the process. The partial list is shared by the work and the watcher under one
 * mutex.
 */
#include "platform/commandtermination.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace valdrin::CommandTermination {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
// Time the work has to stop by itself before the watcher ends the process.
constexpr auto kGrace = std::chrono::seconds(5);

std::atomic<int> g_signal{0};
int g_pipe[2] = {-1, -1};

std::mutex& partialMutex()
{
    static std::mutex m;
    return m;
}

std::vector<std::string>& partials()
{
    static std::vector<std::string> files;
    return files;
}

// Only the first signal is kept; errno is saved and restored because write() may change it inside
// the handler.
void onSignal(int s)
{
    int expected = 0;
    g_signal.compare_exchange_strong(expected, s);
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(s);
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

void watch()
{
    unsigned char byte = 0;
    // Reads interrupted by a signal are retried.
    while (::read(g_pipe[0], &byte, 1) < 0 && errno == EINTR) {
    }
    std::this_thread::sleep_for(kGrace);
    // The work is still stuck: what it left half-written goes, then the process.
    {
        std::lock_guard lock(partialMutex());
        for (const std::string& f : partials())
            ::unlink(f.c_str());
    }
    std::fprintf(stderr, "Przerwano na żądanie systemu (sygnał %d).\n", g_signal.load());
    std::fflush(stderr);
    ::_exit(128 + g_signal.load());
}

} // namespace

void install()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // When the pipe cannot be made, neither the watcher nor the handlers are installed, and
        // the signals keep their previous handling.
        if (::pipe2(g_pipe, O_CLOEXEC) != 0)
            return;
        std::thread(watch).detach();
        struct sigaction action = {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        // SA_RESTART lets system calls interrupted by these signals resume instead of failing with
        // EINTR.
        action.sa_flags = SA_RESTART;
        for (int s : kSignals)
            ::sigaction(s, &action, nullptr);
    });
}

int signal()
{
    return g_signal.load();
}

int exitCode(int code)
{
    const int s = signal();
    // With SIGTERM (15) any code becomes 143.
    return s != 0 ? 128 + s : code;
}

void addPartial(const QString& path)
{
    std::lock_guard lock(partialMutex());
    // Paths are stored in the file system's encoding as std::string, so the watcher can unlink
    // them without building QStrings.
    partials().push_back(QFile::encodeName(path).toStdString());
}

void removePartial(const QString& path)
{
    const std::string name = QFile::encodeName(path).toStdString();
    std::lock_guard lock(partialMutex());
    auto& files = partials();
    // Only the first matching entry is removed, so a path added twice needs two removals.
    for (auto it = files.begin(); it != files.end(); ++it)
        if (*it == name) {
            files.erase(it);
            return;
        }
}

PartialFile::PartialFile(QString path)
    : m_path(std::move(path))
{
    addPartial(m_path);
}

PartialFile::~PartialFile()
{
    removePartial(m_path);
}

} // namespace valdrin::CommandTermination
