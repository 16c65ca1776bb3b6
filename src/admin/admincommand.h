#pragma once
#include <QString>
#include <QStringList>

namespace valdrin::admin {

// Administration without a screen, for nightly jobs:
//   Valdrin --backup FILE | --restore FILE DATABASE | --validate [--repair] | --upgrade
//           | --activate-shadow SHADOW
//           [--db DATABASE] --user LOGIN        (password in VALDRIN_PASSWORD)
// The user must hold the administrator's right. Exit codes: 0 success, 1 the work failed,
// 2 wrong arguments, 3 login refused; every failure is explained on standard error.
struct AdminCommand {
    enum class Action { None, Backup, Restore, Validate, Upgrade, ActivateShadow };
    Action action = Action::None;
    QString file;     // archive of --backup / --restore, shadow of --activate-shadow
    QString database; // --db, or the target of --restore
    QString user;     // --user
    bool repair = false;
    bool log = false; // "-log": the program log mirrored into its file, as the window does
    QString error;    // wrong arguments (Polish)

    static constexpr int Ok = 0;
    static constexpr int Failed = 1;
    static constexpr int Usage = 2;
    static constexpr int LoginRefused = 3;

    // Reads the administration options; Action::None when none of them is given.
    static AdminCommand parse(const QStringList& arguments);
    static QString usage();
    // Is `argument` one of the administration options (or their companions)?
    static bool isOption(const QString& argument);
};

// Runs the command (argv as main() got it); returns the exit code.
int runAdminCommand(int argc, char* argv[]);

} // namespace valdrin::admin
