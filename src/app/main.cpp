/*
 * Program entry point that chooses between a command-line run and the window. --help and --version
 * are answered first, wherever they stand among the arguments. Any database-creation, print or
 * admin option sends the run to headless, which installs the termination handlers and dispatches
 * in a fixed precedence: creation, then printing, then admin commands. Otherwise an unknown
 * double-dash option ends the run with code 2, and everything else starts the windowed program.
 */
#include "schema/schemacreate.h"
#include "admin/admincommand.h"
#include "fb/embedded.h"
#include "fb/error.h"
#include "platform/commandtermination.h"
#include "platform/errortext.h"
#include "reports/printcommand.h"
#include "shell/program.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstring>

namespace {

void printError(const QString& text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

QString programUsage()
{
    // The usage text is this program's own lines followed by the print and admin command usages.
    return QStringLiteral("Użycie:\n"
                          "  Valdrin [-log]                      okno programu\n"
                          "  Valdrin -uninstall                  usunięcie danych programu\n"
                          "  Valdrin --create-database PLIK      nowa, pusta baza danych\n"
                          "  Valdrin --help | --version\n") +
           valdrin::reports::PrintCommand::usage() + QLatin1Char('\n') + valdrin::admin::AdminCommand::usage() +
           QStringLiteral("\nOpcja -log (w dowolnym miejscu) zapisuje dziennik programu do pliku.");
}

// Valdrin --create-database PATH: an empty database of the current schema at PATH.
int createDatabaseCommand(int argc, char* argv[])
{
    // A core application, no window, so arguments() can be read and the Qt file classes work.
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    QString path;
    QString problem;
    // Stops at the first problem; "-log" is skipped wherever it stands. For example
    // "--create-database=db.fdb -log" gives the path "db.fdb", while "--create-database a.fdb x"
    // ends with the surplus-argument message for "x".
    for (qsizetype i = 0; i < args.size() && problem.isEmpty(); ++i) {
        const QString& a = args.at(i);
        if (a.compare(QLatin1String("-log"), Qt::CaseInsensitive) == 0)
            continue;
        // A second "--create-database" after a path is already set falls through to the
        // missing-name message.
        if (a == QLatin1String("--create-database") && path.isEmpty() && i + 1 < args.size() &&
            !args.at(i + 1).isEmpty())
            path = args.at(++i);
        else if (a.startsWith(QLatin1String("--create-database=")) && path.isEmpty())
            path = a.mid(int(std::strlen("--create-database=")));
        else if (a == QLatin1String("--create-database"))
            problem = QStringLiteral("Brak nazwy pliku bazy danych po --create-database.");
        else if (a.startsWith(QLatin1Char('-')))
            problem = QStringLiteral("Nieznana opcja: %1").arg(a);
        else
            problem = QStringLiteral("Nadmiarowy argument: %1").arg(a);
    }
    // Also covers "--create-database=" with nothing after the sign, which leaves the path empty.
    if (problem.isEmpty() && path.isEmpty())
        problem = QStringLiteral("Brak nazwy pliku bazy danych po --create-database.");
    if (!problem.isEmpty()) {
        printError(problem);
        printError(QStringLiteral("Użycie: Valdrin --create-database ŚCIEŻKA"));
        // Code 2 is for a wrong command line; 1, below, is for a failed creation.
        return 2;
    }
    // Made absolute so the existence check and every message use the full path.
    path = QFileInfo(path).absoluteFilePath();
    // An existing file is never overwritten.
    if (QFileInfo::exists(path)) {
        printError(QStringLiteral("Plik bazy danych już istnieje: %1").arg(path));
        return 1;
    }
    valdrin::CommandTermination::PartialFile partial(path);
    try {
        valdrin::fb::prepareEmbeddedEngine();
        valdrin::fb::ConnectionParams params;
        params.database = path;
        valdrin::schema::createDatabase(params)->detach();
    } catch (const valdrin::fb::Error& e) {
        printError(QStringLiteral("Nie udało się utworzyć bazy danych %1: %2").arg(path, e.message()));
        QFile::remove(path);
        return 1;
    } catch (const std::exception& e) {
        printError(QStringLiteral("Nie udało się utworzyć bazy danych %1: %2").arg(path, valdrin::errorText(e)));
        QFile::remove(path);
        return 1;
    }
    // When a termination was requested during creation, the half-made file is removed and the exit
    // code comes from CommandTermination, with 1 passed in.
    if (valdrin::CommandTermination::requested()) {
        QFile::remove(path);
        return valdrin::CommandTermination::exitCode(1);
    }
    return 0;
}

int headless(int argc, char* argv[])
{
    // The program's own handlers first: the engine must not take the signals of a command-line run.
    valdrin::CommandTermination::install();
    // Creation is checked over all arguments before printing, so it wins even when "--print" comes
    // first.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--create-database") == 0 || std::strncmp(argv[i], "--create-database=", 18) == 0)
            return createDatabaseCommand(argc, argv);
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--print") == 0)
            return valdrin::reports::runPrintCommand(argc, argv);
    return valdrin::admin::runAdminCommand(argc, argv);
}

} // namespace

int main(int argc, char* argv[])
{
    // Each argument is tested for both options in turn, so whichever comes first wins: "--version
    // --help" prints the version.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::printf("%s\n", programUsage().toLocal8Bit().constData());
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("Valdrin 2.0.0\n");
            return 0;
        }
    }
    bool commandLineMode = false;
    for (int i = 1; i < argc; ++i) {
        // Converted so the admin command can test it as a QString.
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a == QLatin1String("--create-database") || a.startsWith(QLatin1String("--create-database=")) ||
            a == QLatin1String("--print") || valdrin::admin::AdminCommand::isOption(a))
            commandLineMode = true;
    }
    if (commandLineMode)
        return valdrin::CommandTermination::exitCode(headless(argc, argv));

    // An option the program does not know must not start the window as if nothing was asked (a
    // nightly script would wait for ever); the single-dash options keep their meaning ("-log",
    // "-uninstall", and the toolkit's own).
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--", 2) == 0) {
            printError(QStringLiteral("Nieznana opcja: %1").arg(QString::fromLocal8Bit(argv[i])));
            printError(programUsage());
            return 2;
        }
    return valdrin::shell::runProgram(argc, argv);
}
