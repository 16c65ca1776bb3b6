#include "platform/programlog.h"
#include "platform/clock.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>

namespace valdrin {
namespace {

struct LogState {
    bool started = false;
    QDateTime start;
    QElapsedTimer elapsed;
    int counter = 1;
    QString text;
    QString mirror;
    QMutex mutex; // long work may log from a worker thread
};

LogState& state()
{
    static LogState s;
    return s;
}

const char* const kDays[] = {"poniedziałek", "wtorek", "środa", "czwartek", "piątek", "sobota", "niedziela"};
const char* const kMonths[] = {"styczeń", "luty", "marzec", "kwiecień", "maj", "czerwiec",
                               "lipiec", "sierpień", "wrzesień", "październik", "listopad", "grudzień"};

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

void appendToMirror(const QString& path, const QString& line)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Append)) {
        f.write(line.toUtf8());
        f.write("\n");
    }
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
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // The log shows statements and user names: keep it private to the user.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    f.write(s.text.toUtf8());
    f.write("\n");
    f.close();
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
    if (!s.mirror.isEmpty())
        appendToMirror(s.mirror, line);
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
    s.mirror.clear();
    s.text.clear();
    startLocked(s);
}

} // namespace valdrin
