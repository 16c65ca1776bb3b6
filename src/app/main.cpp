#include "schema/schemacreate.h"
#include "admin/admincommand.h"
#include "fb/embedded.h"
#include "fb/error.h"
#include "platform/errortext.h"
#include "reports/printcommand.h"
#include "shell/program.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
#include <cstring>

namespace {

void printError(const QString& text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

// Valdrin --create-database PATH: an empty database of the current schema at PATH.
int createDatabaseCommand(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const int at = args.indexOf(QStringLiteral("--create-database"));
    if (at < 0 || at + 1 >= args.size() || args.at(at + 1).isEmpty()) {
        printError(QStringLiteral("Użycie: Valdrin --create-database ŚCIEŻKA"));
        return 2;
    }
    const QString path = QFileInfo(args.at(at + 1)).absoluteFilePath();
    if (QFileInfo::exists(path)) {
        printError(QStringLiteral("Plik bazy danych już istnieje: %1").arg(path));
        return 1;
    }
    try {
        valdrin::fb::prepareEmbeddedEngine();
        valdrin::fb::ConnectionParams params;
        params.database = path;
        valdrin::schema::createDatabase(params)->detach();
    } catch (const valdrin::fb::Error& e) {
        printError(QStringLiteral("Nie udało się utworzyć bazy danych %1: %2").arg(path, e.message()));
        return 1;
    } catch (const std::exception& e) {
        printError(QStringLiteral("Nie udało się utworzyć bazy danych %1: %2").arg(path, valdrin::errorText(e)));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--create-database") == 0)
            return createDatabaseCommand(argc, argv);
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--print") == 0)
            return valdrin::reports::runPrintCommand(argc, argv);

    for (int i = 1; i < argc; ++i)
        if (valdrin::admin::AdminCommand::isOption(QString::fromLocal8Bit(argv[i])))
            return valdrin::admin::runAdminCommand(argc, argv);
    // An option the program does not know must not start the window as if nothing was asked (a
    // nightly script would wait for ever); the single-dash options keep their meaning.
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--", 2) == 0) {
            printError(QStringLiteral("Nieznana opcja: %1").arg(QString::fromLocal8Bit(argv[i])));
            printError(valdrin::admin::AdminCommand::usage());
            return 2;
        }

    return valdrin::shell::runProgram(argc, argv);
}
