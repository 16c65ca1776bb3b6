#pragma once
#include <QDateTime>
#include <QString>

namespace valdrin {

// The program log: numbered, time-stamped lines kept in memory (the last 250) and,
// when started with "-log", mirrored line by line into a file.
class ProgramLog {
public:
    static constexpr int MaxLines = 250;
    static constexpr int MaxTextLength = 1000;

    // Starts the log (header line, clock, counter). Called once before any form exists;
    // add() initialises on first use as well, so core code and tests need no set-up.
    static void initialise();
    // Mirror the log so far and every following line into the file: a new file each start (created
    // owner-only under a temporary name, then renamed over the old one), written through one open
    // descriptor. False when it cannot be written or another running copy keeps its log in it
    // (that file is left alone).
    static bool setMirrorFile(const QString& path);
    static QString mirrorFile();
    // "-log": the log mirrored into the program directory as the executable's name + ".log"; when
    // another running copy keeps its log there, into one named with this process's id beside it.
    static void startProgramLogFile();

    static void add(const QString& text);
    static QString text();

    // Formatting rules, exposed for tests and for the error report.
    static QString headerLine(const QDateTime& start);
    static QString shorten(const QString& text);
    static QString formatLine(int counter, qint64 elapsedMs, const QString& text);

    // Test hook: forget everything, as if the process had just started.
    static void resetForTests();
};

} // namespace valdrin
