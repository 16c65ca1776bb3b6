#pragma once
#include <QString>
#include <QStringList>

namespace valdrin {

// The updater's list of programs: an INI file "Corvalen Software/WebUpdate 1.ini" in the user's config
// folder, group "Programs/Valdrin2M" for this program.
class WebUpdateRegistration {
public:
    static constexpr const char* ProgramKey = "Valdrin2M";
    static QString defaultFile();
    // Records the executable and the version under the program's group.
    static bool registerProgram(const QString& executable, const QString& version, const QString& file = defaultFile());
    static bool isRegistered(const QString& file = defaultFile());
    // Removes the program's group; the file and other programs' groups stay.
    static void unregisterProgram(const QString& file = defaultFile());
};

// The uninstaller's call ("-uninstall"): asks whether to keep the data and, on "Nie", removes the
// database, the connection and lock files, the updater's entry and the program's settings.
class Uninstaller {
public:
    static QString question();

    struct Targets {
        QString programDir;        // with a trailing "/"
        QStringList settingsFiles; // the program's settings, user and machine-wide
        QString webUpdateFile;
    };
    static Targets standardTargets();

    // Asks and, on "Nie", deletes. Returns the process's exit code (always 0).
    static int run(const Targets& targets = standardTargets());
    // The deletions alone; missing files are no error. Returns the paths that could not be removed.
    static QStringList removeData(const Targets& targets);
};

} // namespace valdrin
