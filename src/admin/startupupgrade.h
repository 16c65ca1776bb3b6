#pragma once
#include <QString>

namespace valdrin {
class WorkstationSettings;
}
namespace valdrin::data {
class TDane;
}

namespace valdrin::admin {

namespace UpgradeText {
inline const QString backupRunning =
    QStringLiteral("System tworzy kopię bezpieczeństwa struktury kartotek. Proszę czekać.");
inline const QString backupFailed = QStringLiteral("Nieudana operacja utworzenia kopii bezpieczeństwa kartotek.");
inline const QString oldServer = QStringLiteral(
    "Ten program wymaga do działania serwera Firebird w wersji 2.5 lub wyższej.\rProszę sprawdzić zgodność "
    "wersji oraz ewentualnie odinstalować starą wersję i zainstalować nową z płyty.\r"
    "Serwer Firebird można pobrać ze strony https://firebirdsql.org/en/server-packages/\r"
    "Sprawdź, czy jest zainstalowana prawidłowa wersja serwera Firebird SQL Server.");
inline const QString announce =
    QStringLiteral("Nastąpi aktualizacja struktury bazy danych do wersji %1. Może to zająć kilka minut...");
inline const QString stage = QStringLiteral("Etap %1 z %2.\rProszę czekać. Trwa aktualizacja struktury bazy danych...");
inline const QString failed =
    QStringLiteral("Nie powiodła się aktualizacja do wersji %1.\r\nSkontaktuj się z informatykiem "
                   "lub pracownikiem firmy Corvalen Softwawre");
inline const QString unreadable = QStringLiteral("Baza danych posiada nieprawidłowy numer wersji struktury (%1).\r"
                                                 "Program nie może z nią pracować.");
inline const QString archiveName = QStringLiteral("Archiwum bazy w wersji %1 (%2).gbk");
inline const QString leftBehind =
    QStringLiteral("Dane zostały przeniesione do nowej bazy.\rNowa baza nie zawiera tabel starej bazy:\r%1");
inline const QString oldKept = QStringLiteral("\rStara baza danych została zachowana w pliku \"%1\".");
inline const QString rebuildCancelled =
    QStringLiteral("Przenoszenie danych do nowej bazy zostało przerwane.\rBaza danych nie została zmieniona.");
inline const QString leftBehindTable = QStringLiteral("%1 (wierszy: %2)");
inline const QString rebuildInPlace =
    QStringLiteral("Przebudowa pliku bazy danych nie jest możliwa (%1): struktura wersji %2 powstaje w miejscu, "
                   "kolumny spoza programu pozostają za kolumnami programu.");
inline const QString serverNotRebuilt =
    QStringLiteral("Baza danych na serwerze (%1): plik bazy nie jest przebudowywany z wzorca, struktura wersji %2 "
                   "powstaje w miejscu.");
} // namespace UpgradeText

// The schema upgrade of the verifying connection: nothing for a database of the current version;
// otherwise a backup first (also of a server database; no upgrade without one), the engine check,
// the announcement, the steps with their stage on the splash form; refused while others are attached
// (checked before the backup and before the first step). The step to version 8 rebuilds the
// database file from the schema code with every row and generator carried over, showing its
// window; a server's database, or one with a table the new file cannot hold as it stands, is
// upgraded in place instead. A failure is reported and ends the program (StartupAborted, with the
// cause): it never runs on a half-upgraded schema, and a failed rebuild leaves the old file as it was.
void upgradeAtStartup(data::TDane& dane, WorkstationSettings& settings);

} // namespace valdrin::admin
