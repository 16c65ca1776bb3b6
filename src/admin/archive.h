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
inline const QString incompleteArchive =
    QStringLiteral("Archiwum \"%1\" jest niekompletne lub uszkodzone i nie zostało przywrócone:\r%2\rBaza danych nie "
                   "została zmieniona.");
inline const QString targetIsDatabase =
    QStringLiteral("Archiwum nie może zastąpić pliku bazy danych \"%1\".\rProszę wybrać inny plik archiwum.");
inline const QString targetIsShadow =
    QStringLiteral("Plik \"%1\" należy do bazy danych (shadow lub plik dodatkowy).\rProszę wybrać inny plik archiwum.");
inline const QString targetIsSafetyBackup =
    QStringLiteral("Plik \"%1\" jest kopią bezpieczeństwa tworzoną przez program.\rProszę wybrać inny plik archiwum.");
inline const QString targetIsDatabaseFile =
    QStringLiteral("Plik \"%1\" jest plikiem bazy danych.\rArchiwum należy zapisać do innego pliku (*.gbk).");
inline const QString repairFailed = QStringLiteral("Naprawa bazy danych nie powiodła się:\r%1");
inline const QString repairIncomplete =
    QStringLiteral("Po naprawie sprawdzenie bazy danych nadal wykazuje błędy (liczba błędów: %1).");
inline const QString backupFailedCause = QStringLiteral("Nie udało się utworzyć archiwum \"%1\": %2.");
inline const QString shadowNotActivated = QStringLiteral("Nie udało się aktywować pliku shadow \"%1\":\r%2");
inline const QString shadowActivated = QStringLiteral(
    "Plik shadow \"%1\" jest teraz samodzielną bazą danych.\rAby z niego korzystać, należy wskazać go jako bazę "
    "danych programu albo zastąpić nim utracony plik bazy danych.");
inline const QString saved = QStringLiteral("Archiwum zapisane: %1");
inline const QString savedOnServer = QStringLiteral("Archiwum zapisane na serwerze bazy danych: %1");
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
    // Why `file` may not receive an archive (the database itself, its shadow or secondary files, a
    // safety archive, any database file); empty when it may. Paths are compared canonically and by
    // the file's identity.
    QString refusedTarget(const QString& file);
    // The weekly safety backup: written first, then the older ones move one number up (5 goes).
    bool weeklyBackup(const Output& output = {});

    // Restores `file` into the database: into a sibling file first, which must open as a database
    // of this program; then the live file is swapped for it, and kept until the session has
    // reconnected. Returns an empty text on success, else the message to show (the database is
    // then as it was).
    QString restore(const QString& file, const Output& output = {});

    // Proves a freshly restored database whole before it may serve: the restore's own messages
    // free of errors, the database online in normal mode, this program's signature, every table,
    // primary key, NOT NULL column and index of the schema of its version present and active, and
    // the rows of every table readable. Returns why not, or an empty text.
    static QString checkRestored(const fb::ConnectionParams& restored, const QStringList& serviceLines);

    // Turns the shadow file `shadowFile` into a database of its own (after the main file was lost);
    // the session, when connected, reconnects afterwards. Returns the message of a failure, else an
    // empty text.
    QString activateShadow(const QString& shadowFile);
    // The engine lists a shadow of the session's database.
    bool shadowListed();

    struct RepairReport {
        bool done = false; // false: refused or stopped (see message)
        int found = 0;     // errors the first validation reported, limbo transactions included
        int errors = 0;    // errors left: after a mend, what the validation run again reported
        QString message;   // refusal or failure
    };
    // Validates the whole database and, with `mend`, mends what it found: refused while others are
    // attached; before mending a backup comes first; the session reconnects afterwards in any case.
    RepairReport repair(const Output& output = {}, bool mend = true);

    // Gives `file` (an archive, a copy, a shadow) no wider access than the database file: its mode
    // (read and write bits) and its group; owner-only when the database cannot be looked at.
    static void protectLike(const QString& file, const QString& database);

    // "Archiwum VD2 (yyyy-mm-dd hhnn).gbk" in the archive folder; for a server a plain lower-case
    // name in the server's archive folder.
    static QString proposedArchiveName(bool local, const QString& serverFolder = {});

    // Where a server writes archives: the setting `ServerArchiveFolder` (default: the folder the
    // Debian package gives the server's own user), ending with "/".
    static QString defaultServerFolder() { return QStringLiteral("/var/lib/firebird/3.0/backup/"); }
    QString serverFolder() const;
    // A bare file name of a server archive placed in that folder.
    QString onServer(const QString& name) const;

private:
    fb::ConnectionParams params() const;
    QStringList databaseFiles();
    void record(const QString& file);
    void reconnect();

    data::TDane& m_dane;
    WorkstationSettings& m_settings;
};

} // namespace valdrin::admin
