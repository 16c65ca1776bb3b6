#include "platform/programlog.h"
#include "platform/clock.h"
#include "platform/paths.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace valdrin {
namespace {

struct LogState {
    bool started = false;
    QDateTime start;
    QElapsedTimer elapsed;
    int counter = 1;
    QString text;
    QString mirror;
    int mirrorFd = -1; // one descriptor for the whole run
    QMutex mutex;      // long work may log from a worker thread
};

LogState& state()
{
    static LogState s;
    return s;
}

const char* const kDays[] = {"poniedziałek", "wtorek", "środa", "czwartek", "piątek", "sobota", "niedziela"};
// A date with a day takes the month in the genitive ("14 grudnia 2026").
const char* const kMonths[] = {"stycznia", "lutego",   "marca",    "kwietnia",     "maja",      "czerwca",
                               "lipca",    "sierpnia", "września", "października", "listopada", "grudnia"};

void startLocked(LogState& s)
{
    if (s.started)
        return;
    s.started = true;
    s.start = Clock::now();
    s.elapsed.start();
    s.counter = 1;
    s.text = ProgramLog::headerLine(s.start);
}

bool writeAll(int fd, const QByteArray& bytes)
{
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= n;
    }
    return true;
}

void closeMirror(LogState& s)
{
    if (s.mirrorFd >= 0)
        ::close(s.mirrorFd);
    s.mirrorFd = -1;
    s.mirror.clear();
}

// Whether a running copy keeps its log in `path` (it holds a lock on the file as long as it runs).
bool heldByAnotherCopy(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    const bool held =
        ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

} // namespace

QString ProgramLog::headerLine(const QDateTime& start)
{
    const QDate d = start.date();
    const QTime t = start.time();
    return QStringLiteral("Zapis logowania utworzony dnia: %1, %2 %3 %4 roku, godz. %5:%6")
        .arg(QString::fromUtf8(kDays[d.dayOfWeek() - 1]))
        .arg(d.day())
        .arg(QString::fromUtf8(kMonths[d.month() - 1]))
        .arg(d.year())
        .arg(t.hour())
        .arg(t.minute(), 2, 10, QLatin1Char('0'));
}

QString ProgramLog::shorten(const QString& text)
{
    if (text.length() <= MaxTextLength)
        return text;
    return text.left(795) + QStringLiteral(" ... ") + text.right(201);
}

QString ProgramLog::formatLine(int counter, qint64 elapsedMs, const QString& text)
{
    const qint64 minutes = (elapsedMs / 60000) % 60;
    const qint64 seconds = (elapsedMs / 1000) % 60;
    const qint64 millis = elapsedMs % 1000;
    QString body = shorten(text);
    body.replace(QLatin1Char('\r'), QStringLiteral(" | "));
    body.remove(QLatin1Char('\n'));
    return QStringLiteral("[%1] %2:%3.%4> %5")
        .arg(counter, 4, 10, QLatin1Char('0'))
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds, 2, 10, QLatin1Char('0'))
        .arg(millis, 3, 10, QLatin1Char('0'))
        .arg(body);
}

void ProgramLog::initialise()
{
    LogState& s = state();
    QMutexLocker lock(&s.mutex);
    startLocked(s);
}

bool ProgramLog::setMirrorFile(const QString& path)
{
    LogState& s = state();
    QMutexLocker lock(&s.mutex);
    startLocked(s);
    closeMirror(s);
    const QByteArray target = QFile::encodeName(path);
    // Another copy writing this log keeps it: its lines are never cut off by a later start.
    if (heldByAnotherCopy(target))
        return false;
    // The log shows statements and user names: the file is the user's alone from its creation
    // (mkstemp: mode 0600, never an existing name or a link), and it is a new file every start,
    // so whoever held the previous one open never sees this run.
    QByteArray temp = target + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
              writeAll(fd, QString(s.text).replace(QLatin1Char('\r'), QLatin1Char('\n')).toUtf8() + '\n');
    // rename() replaces the name itself: a link planted under it is not followed.
    ok = ok && ::rename(temp.constData(), target.constData()) == 0;
    if (!ok) {
        ::unlink(temp.constData());
        ::close(fd);
        return false;
    }
    s.mirrorFd = fd;
    s.mirror = path;
    return true;
}

QString ProgramLog::mirrorFile()
{
    LogState& s = state();
    QMutexLocker lock(&s.mutex);
    return s.mirror;
}

void ProgramLog::add(const QString& text)
{
    LogState& s = state();
    QMutexLocker lock(&s.mutex);
    startLocked(s);
    const QString line = formatLine(s.counter, s.elapsed.elapsed(), text);
    if (s.counter >= MaxLines) {
        const int cut = s.text.indexOf(QLatin1Char('\r'));
        s.text = cut < 0 ? QString() : s.text.mid(cut + 1);
    }
    if (!s.text.isEmpty())
        s.text += QLatin1Char('\r');
    s.text += line;
    ++s.counter;
    if (s.mirrorFd >= 0)
        writeAll(s.mirrorFd, line.toUtf8() + '\n');
}

QString ProgramLog::text()
{
    LogState& s = state();
    QMutexLocker lock(&s.mutex);
    startLocked(s);
    return s.text;
}

void ProgramLog::resetForTests()
{
    LogState& s = state();
    QMutexLocker lock(&s.mutex);
    s.started = false;
    closeMirror(s);
    s.text.clear();
    startLocked(s);
}

void ProgramLog::startProgramLogFile()
{
    const QString base = Paths::programDir() + QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    QString path = base + QStringLiteral(".log");
    bool written = setMirrorFile(path);
    if (!written) {
        path = base + QStringLiteral("-%1.log").arg(QCoreApplication::applicationPid());
        written = setMirrorFile(path);
    }
    if (!written)
        add(QStringLiteral("Nie można utworzyć pliku zapisu logowania: %1").arg(path));
}

} // namespace valdrin
