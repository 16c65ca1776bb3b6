#pragma once
#include <QString>
#include <QStringList>

namespace valdrin {

// The program's own arguments (the program name excluded; Qt's own options are left to Qt).
struct CommandLine {
    bool uninstall = false; // "-uninstall" as the one and only argument, exact case
    bool log = false;       // "-log" anywhere, any case
    QString createDatabase; // "--create-database PATH" or "--create-database=PATH"
    QString error;          // a Polish sentence when an argument is incomplete; empty otherwise

    static CommandLine parse(const QStringList& arguments);
};

} // namespace valdrin
