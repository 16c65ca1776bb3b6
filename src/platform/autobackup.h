#pragma once
#include <QDate>
#include <QString>
#include <functional>

namespace valdrin {

class WorkstationSettings;

// The weekly automatic backup of a local database at start-up. The administration tools install the
// routine that does the work (it records `LastBackup`, `AutoArch` and `LastBackupName`); until one is
// installed the step is skipped.
class AutomaticBackup {
public:
    // Runs the backup; false after a failure.
    using Routine = std::function<bool()>;
    static void setRoutine(Routine routine);
    static bool isAvailable();
    static bool run();

    // `AutoArch` holds the day of the last backup as a whole day number counted from 30 December 1899
    // (the form other installations write); an ISO date "yyyy-mm-dd" is read as well.
    static QDate lastBackupDay(const WorkstationSettings& settings);
    static QString dayNumber(const QDate& day);
    // Due unless `AutoArch` holds a day not older than 7 days before `today`.
    static bool isDue(const WorkstationSettings& settings, const QDate& today);
};

} // namespace valdrin
