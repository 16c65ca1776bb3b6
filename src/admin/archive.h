#pragma once
#include "fb/attachment.h"
#include "fb/services.h"

#include <QString>

#include <functional>

namespace valdrin {
class WorkstationSettings;
}
namespace valdrin::data {
class TDane;
}

namespace valdrin::admin {

namespace ArchiveText {
inline const QString restoreOnlyLocal =
    QStringLiteral("Operację przywrócenia bazy danych można wykonać\rtylko na komputerze, na którym działa serwer.");
inline const QString missingFile =
    QStringLiteral("Plik \"%1\" nie istnieje. Proszę sprawdzić, czy nie został przypadkowo przeniesiony lub usunięty.");
inline const QString backupFailed = QStringLiteral("Nieudana operacja utworzenia kopii bezpieczeństwa kartotek.");
inline const QString otherUsers =
    QStringLiteral("Z bazą danych są połączeni inni użytkownicy lub programy (liczba połączeń: %1).\r"
                   "Operację można wykonać dopiero wtedy, gdy wszyscy inni zakończą pracę z bazą.");
inline const QString badArchive =
    QStringLiteral("Archiwum \"%1\" nie zawiera poprawnej bazy danych programu.\rBaza danych nie została zmieniona.");
inline const QString restoreFailed =
    QStringLiteral("Przywrócenie danych z archiwum nie powiodło się:\r%1\rBaza danych nie została zmieniona.");
inline const QString restored = QStringLiteral("Dane zostały przywrócone z archiwum \"%1\".");
inline const QString cancelled = QStringLiteral("Operacja została przerwana.");
} // namespace ArchiveText

// Backups, restores and repairs of the session's database through the services layer, with the
// safety rules the administrator relies on: an archive appears under its name only once it is
// complete, a restore never replaces the live file before the restored copy has proved itself, and
// nothing that swaps or mends files runs while anyone else is attached.
class Archive {
public:
    // Receives every output line of a service; false stops it.
    using Output = fb::ServiceOutput;

    Archive(data::TDane& dane, WorkstationSettings& settings);

    // Program directory + "Archiwum" (created when missing).
    static QString folder();
    // "Archiwum bezpieczeństwa %d.gbk" in the archive folder.
    static QString safetyBackup(int number);

    // The database is a file of this computer (the embedded engine or a local file name).
    bool isLocal() const;
    QString databaseName() const;

    // Connections to the database other than this session's.
    int otherAttachments();

    // Backs the database up into `file`. A local archive is written under a temporary name and
    // renamed when complete, so a failed run leaves an older archive of that name intact.
    // Records `LastBackup`, `AutoArch` and `LastBackupName` on success only. Returns false when
    // the output handler stopped it; throws fb::Error on failure.
    bool backup(const QString& file, const Output& output = {});
    // The weekly safety backup: written first, then the older ones move one number up (5 goes).
    bool weeklyBackup(const Output& output = {});

    // Restores `file` into the database: into a sibling file first, which must open as a database
    // of this program; then the live file is swapped for it, and kept until the session has
    // reconnected. Returns an empty text on success, else the message to show (the database is
    // then as it was).
    QString restore(const QString& file, const Output& output = {});

    struct RepairReport {
        bool done = false; // false: refused or stopped (see message)
        int errors = 0;    // errors the validation reported, limbo transactions included
        QString message;   // refusal or failure
    };
    // Validates the whole database and, with `mend`, mends what it found: refused while others are
    // attached; before mending a backup comes first; the session reconnects afterwards in any case.
    RepairReport repair(const Output& output = {}, bool mend = true);

    // "Archiwum VD2 (yyyy-mm-dd hhnn).gbk" in the archive folder; for a server a plain lower-case name.
    static QString proposedArchiveName(bool local);

private:
    fb::ConnectionParams params() const;
    void record(const QString& file);
    void reconnect();

    data::TDane& m_dane;
    WorkstationSettings& m_settings;
};

} // namespace valdrin::admin
