/*
 * Keeps the updater's INI registration and removes the program's data on uninstall.
 * WebUpdateRegistration reads and writes one group of an INI file through QSettings.
 * Uninstaller::run asks the question and, unless the answer keeps the data, calls removeData.
 * removeData deletes the program-folder files, drops the updater group and deletes the settings
 * files, collecting the paths that could not be removed so run can log them.
 */
#include "platform/uninstall.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/programlog.h"
#include "platform/settings.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace valdrin {
namespace {

QString programGroup()
{
    return QStringLiteral("Programs/") + QLatin1String(WebUpdateRegistration::ProgramKey);
}

void removeFile(const QString& path, QStringList* failed)
{
    // Empty paths and missing files are skipped without counting as failures, so removeData on a
    // bare folder returns an empty list.
    if (path.isEmpty() || !QFileInfo(path).exists())
        return;
    if (QFile::remove(path))
        ProgramLog::add(QStringLiteral("Usunięto plik: ") + path);
    else
        failed->append(path);
}

} // namespace

QString WebUpdateRegistration::defaultFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Corvalen Software/WebUpdate 1.ini");
}

bool WebUpdateRegistration::registerProgram(const QString& executable, const QString& version, const QString& file)
{
    QSettings s(file, QSettings::IniFormat);
    s.beginGroup(programGroup());
    s.setValue(QStringLiteral("Program"), executable);
    s.setValue(QStringLiteral("Version"), version);
    s.endGroup();
    // The status reflects write errors only after sync has written the file, so the returned value
    // covers the write itself.
    s.sync();
    return s.status() == QSettings::NoError;
}

bool WebUpdateRegistration::isRegistered(const QString& file)
{
    if (!QFileInfo::exists(file))
        return false;
    // A group holding only "Version" and no "Program" key counts as not registered.
    return QSettings(file, QSettings::IniFormat).contains(programGroup() + QStringLiteral("/Program"));
}

void WebUpdateRegistration::unregisterProgram(const QString& file)
{
    // Opened without creating it: no file, nothing registered.
    if (!QFileInfo::exists(file))
        return;
    QSettings s(file, QSettings::IniFormat);
    s.remove(programGroup());
    s.sync();
}

QString Uninstaller::question()
{
    return QStringLiteral(
               "Czy pozostawić na dysku dane wprowadzone do programu %1? \n\nNaciśnij „Tak” aby pozostawić pliki "
               "bazy danych na dysku komputera (zalecane).\nNaciśnij „Nie” aby usunąć wszystkie dane wprowadzone "
               "do ksiąg i kartotek.")
        .arg(QLatin1String(Paths::ProductName));
}

Uninstaller::Targets Uninstaller::standardTargets()
{
    const WorkstationSettings::Files files = WorkstationSettings::standardFiles();
    Targets t;
    t.programDir = Paths::programDir();
    t.settingsFiles << files.machine << files.user; // machine-wide first, then the user's
    t.webUpdateFile = WebUpdateRegistration::defaultFile();
    return t;
}

int Uninstaller::run(const Targets& targets)
{
    // A true answer from Msg::confirm (keep the data) removes nothing; the exit code is 0 either
    // way.
    if (Msg::confirm(question()))
        return 0;
    const QStringList failed = removeData(targets);
    for (const QString& path : failed)
        ProgramLog::add(QStringLiteral("Nie można usunąć pliku: ") + path);
    return 0;
}

QStringList Uninstaller::removeData(const Targets& targets)
{
    QStringList failed;
    // Names are appended directly to programDir, which relies on its trailing "/".
    for (const char* name :
         {Paths::DefaultDatabaseFile, "program.inf", Paths::DatabaseInfFileName, Paths::LockFileName})
        removeFile(targets.programDir + QLatin1String(name), &failed);
    WebUpdateRegistration::unregisterProgram(targets.webUpdateFile);
    for (const QString& file : targets.settingsFiles)
        removeFile(file, &failed);
    return failed;
}

} // namespace valdrin
