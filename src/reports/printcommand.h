#pragma once
#include <QList>
#include <QString>
#include <QStringList>

namespace valdrin::reports {

// "Valdrin --print <form title or Id> --module <n> [--ids 1,2,3 | --all] --out <file> [--db <name>]
// --user <login>": fills a print form for a module's cards without a window (scripts, nightly jobs).
// The password comes from the environment variable VALDRIN_PASSWORD, never from the command line.
struct PrintCommand {
    QString form;
    int module = 0;
    QList<qint64> ids;
    bool all = false;
    QString out;
    QString database;
    QString user;
    QString error; // why the arguments are not usable; empty when they are

    static PrintCommand parse(const QStringList& arguments); // without the program's name
    static QString usage();

    // Runs it; 0 only when the file was written, 1 for a failure, 2 for unusable arguments. Messages
    // go to standard error.
    int run() const;
};

// main(): the whole command with its own core application.
int runPrintCommand(int argc, char* argv[]);

} // namespace valdrin::reports
