/*
 * Runs the command-line administration mode without a window. AdminCommand::parse turns the
 * arguments into one action with its file, database, user and -log flag; errors go to standard
 * error with the usage text. runAdminCommand sends message boxes to the console, resolves the
 * database path, checks that the user is an unblocked administrator with the password from
 * VALDRIN_PASSWORD, and runs backup, restore, validation, upgrade or shadow activation through
 * Archive and TDane. Each outcome becomes one of AdminCommand's exit codes. Two actions order
 * things differently. A restore into a missing local file checks the login only against the
 * restored users. Shadow activation checks it on whichever copy it can open.
 */
#include "admin/admincommand.h"

#include "admin/archive.h"
#include "admin/startupupgrade.h"
#include "access/users.h"
#include "fb/embedded.h"
#include "fb/error.h"
#include "fb/statement.h"
#include "fb/transaction.h"
#include "platform/commandtermination.h"
#include "platform/errortext.h"
#include "platform/messages.h"
#include "platform/programlog.h"
#include "platform/settings.h"
#include "register/tdane.h"
#include "shell/startup.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace valdrin::admin {

namespace {

void err(const QString& text)
{
    // Text is converted to the local 8-bit encoding for the console and flushed at once, so error
    // lines and output lines appear in the order they were written.
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

void out(const QString& text)
{
    std::fprintf(stdout, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stdout);
}

// The program's boxes become lines on standard error; questions are answered "OK".
void installConsolePresenter()
{
    Msg::setPresenter([](const Msg::Box& box) {
        err(QString(box.text).replace(QLatin1Char('\r'), QLatin1Char('\n')));
        // An OK button is answered OK. Otherwise a Yes button is answered Yes, so a yes/no
        // question proceeds unattended. A box with neither still returns OK.
        return box.buttons & Msg::Ok ? Msg::Ok : box.buttons & Msg::Yes ? Msg::Yes : Msg::Ok;
    });
}

// The login of the command: an existing, unblocked user with the administrator's right and the
// password given in VALDRIN_PASSWORD.
QString checkLogin(fb::Attachment& db, const QString& login, const QString& password)
{
    // -1 stays when the login is not found. The empty-password test below still runs first, and
    // then an unknown login gets the same message as a wrong password.
    int id = -1;
    bool admin = false;
    bool blocked = false;
    {
        fb::Transaction tr(db);
        tr.start();
        fb::Statement st(db, tr,
                         QStringLiteral("SELECT Id, Administrator, Zablokowany FROM Uzytkownicy WHERE Login = ?"));
        st.setParams({login});
        st.open();
        if (st.fetch()) {
            id = st.value(0).toInt();
            // Only an exact "T" counts; NULL or any other text means no right, or not blocked.
            admin = st.value(1).toString() == QLatin1String("T");
            blocked = st.value(2).toString() == QLatin1String("T");
        }
        st.close();
        tr.commit();
    }
    data::UserStore users(db);
    if (const QString refused = users.commandLineRefusal(id, password); !refused.isEmpty())
        return refused;
    // AcceptedSetPassword is refused here too, so a user without a chosen password cannot run
    // commands.
    if (id < 0 || users.checkLogin(id, password) != data::LoginCheck::Accepted)
        return QStringLiteral("Niepoprawny login lub hasło użytkownika %1.").arg(login);
    // Past the password, a missing right is said as such.
    if (blocked)
        return QStringLiteral("Odmowa dostępu. Konto użytkownika %1 jest zablokowane.").arg(login);
    if (!admin)
        return QStringLiteral("Odmowa dostępu. Brak uprawnień administratora programu.");
    return {};
}

} // namespace

QString AdminCommand::usage()
{
    return QStringLiteral(
        "Użycie:\n"
        "  Valdrin --backup PLIK [--db BAZA] --user LOGIN\n"
        "  Valdrin --restore PLIK BAZA --user LOGIN\n"
        "  Valdrin --validate [--repair] [--db BAZA] --user LOGIN\n"
        "  Valdrin --upgrade [--db BAZA] --user LOGIN\n"
        "  Valdrin --activate-shadow PLIK_SHADOW [--db BAZA] --user LOGIN\n"
        "Hasło użytkownika (z uprawnieniem administratora) podaje zmienna środowiskowa VALDRIN_PASSWORD.\n"
        "Bez --db używana jest baza wskazana w pliku database.inf.");
}

bool AdminCommand::isOption(const QString& a)
{
    static const QStringList options = {QStringLiteral("--backup"),   QStringLiteral("--restore"),
                                        QStringLiteral("--validate"), QStringLiteral("--repair"),
                                        QStringLiteral("--upgrade"),  QStringLiteral("--activate-shadow"),
                                        QStringLiteral("--db"),       QStringLiteral("--user")};
    // -log is not in this list; parse recognises it separately.
    return options.contains(a);
}

AdminCommand AdminCommand::parse(const QStringList& args)
{
    AdminCommand c;
    auto setAction = [&c](Action a) {
        // Repeating the same action is allowed. A different one records the error, but the later
        // action still replaces the earlier one.
        if (c.action != Action::None && c.action != a)
            c.error = QStringLiteral("Można podać tylko jedno polecenie administracyjne.");
        c.action = a;
    };
    auto value = [&](qsizetype& i, const QString& name) -> QString {
        // A missing value, an empty one or one starting with "--" records an error and returns
        // empty without advancing i. Example: "--backup --user x" reports "Brak wartości po
        // --backup" and still reads --user.
        if (i + 1 >= args.size() || args.at(i + 1).isEmpty() || args.at(i + 1).startsWith(QLatin1String("--"))) {
            c.error = QStringLiteral("Brak wartości po %1.").arg(name);
            return {};
        }
        return args.at(++i);
    };
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (a == QLatin1String("--backup")) {
            setAction(Action::Backup);
            c.file = value(i, a);
        } else if (a == QLatin1String("--restore")) {
            setAction(Action::Restore);
            c.file = value(i, a);
            // The second value is taken only when no error has been recorded yet, including errors
            // from earlier arguments.
            if (c.error.isEmpty())
                c.database = value(i, a);
        } else if (a == QLatin1String("--validate")) {
            setAction(Action::Validate);
        } else if (a == QLatin1String("--repair")) {
            c.repair = true;
        } else if (a == QLatin1String("--upgrade")) {
            setAction(Action::Upgrade);
        } else if (a == QLatin1String("--activate-shadow")) {
            setAction(Action::ActivateShadow);
            c.file = value(i, a);
        } else if (a == QLatin1String("--db")) {
            // Only --db given after --restore is caught. A --db before --restore is overwritten by
            // restore's second value.
            if (c.action == Action::Restore)
                c.error = QStringLiteral("Polecenie --restore podaje bazę docelową samo.");
            c.database = value(i, a);
        } else if (a == QLatin1String("--user")) {
            c.user = value(i, a);
        } else if (a.compare(QLatin1String("-log"), Qt::CaseInsensitive) == 0) {
            c.log = true;
            continue;
        } else if (c.error.isEmpty()) {
            // A misspelt option must never leave the command to run on defaults.
            c.error = a.startsWith(QLatin1Char('-')) ? QStringLiteral("Nieznana opcja: %1").arg(a)
                                                     : QStringLiteral("Nadmiarowy argument: %1").arg(a);
        }
    }
    if (c.action == Action::None) {
        // No arguments at all, or only -log, return None without an error; runAdminCommand then
        // prints the usage.
        if (c.error.isEmpty() && !args.isEmpty() &&
            !(args.size() == 1 && args.first().compare(QLatin1String("-log"), Qt::CaseInsensitive) == 0))
            c.error = QStringLiteral(
                "Brak polecenia administracyjnego (--backup, --restore, --validate, --upgrade, --activate-shadow).");
        return c;
    }
    // --repair counts only together with --validate.
    if (c.repair && c.action != Action::Validate && c.error.isEmpty())
        c.error = QStringLiteral("Opcja --repair należy do polecenia --validate.");
    // Every action needs a login. The check runs last, so an earlier, more specific error is kept.
    if (c.user.isEmpty() && c.error.isEmpty())
        c.error = QStringLiteral("Brak loginu użytkownika (--user LOGIN).");
    return c;
}

int runAdminCommand(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Valdrin"));
    QCoreApplication::setApplicationVersion(QStringLiteral("2.0.0"));
    // mid(1) drops the program's own name.
    const AdminCommand c = AdminCommand::parse(QCoreApplication::arguments().mid(1));
    if (!c.error.isEmpty() || c.action == AdminCommand::Action::None) {
        if (!c.error.isEmpty())
            err(c.error);
        err(AdminCommand::usage());
        // A parse error and a missing action both end with the usage text and the Usage code.
        return AdminCommand::Usage;
    }
    installConsolePresenter();
    // The log file is started before the first ProgramLog::add, so the command line below is
    // written into it.
    if (c.log)
        ProgramLog::startProgramLogFile();
    ProgramLog::add(QStringLiteral("Polecenie administracyjne: %1")
                        .arg(QCoreApplication::arguments().mid(1).join(QLatin1Char(' '))));
    // An unset variable gives an empty password, which commandLineRefusal reports as missing.
    const QString password = qEnvironmentVariable("VALDRIN_PASSWORD");
    WorkstationSettings& settings = WorkstationSettings::instance();

    try {
        fb::prepareEmbeddedEngine();
        data::TDane dane;
        fb::ConnectionParams params = dane.connectionParams();
        if (!c.database.isEmpty())
            params.database = c.database;
        // The test is the same as PrintAccount::isEmbedded. Local paths become absolute against
        // the current directory: "data\x.fdb" is expanded, while "srv:/db/x.fdb" is left as it is.
        const bool local =
            params.database.indexOf(QLatin1Char(':')) < 0 || params.database.indexOf(QLatin1Char(':')) == 1;
        if (local)
            params.database = QFileInfo(params.database).absoluteFilePath();
        dane.setConnectionParams(params);
        // A signal stops the service at its next line; what it left is removed by the caller.
        auto progress = [](const QString& line) {
            // Each service line is printed. Returning false once termination is requested stops
            // the service.
            out(line);
            return !CommandTermination::requested();
        };

        // A restore into a new file: the archive's own users decide whether the command may stay.
        if (c.action == AdminCommand::Action::Restore && local && !QFileInfo::exists(params.database)) {
            // A missing archive or a directory given in its place fails before anything is
            // created.
            if (!QFileInfo::exists(c.file) || QFileInfo(c.file).isDir()) {
                err(ArchiveText::missingFile.arg(c.file));
                return AdminCommand::Failed;
            }
            QStringList lines;
            bool finished = false;
            CommandTermination::PartialFile partial(params.database);
            try {
                finished = fb::ServiceManager(params).restore(c.file, params.database, fb::RestoreOptions{},
                                                              [&lines, &progress](const QString& line) {
                                                                  lines << line;
                                                                  return progress(line);
                                                              });
            } catch (...) {
                // Any failure of the restore removes the partial file before the exception reaches
                // the outer handlers.
                QFile::remove(params.database);
                throw;
            }
            // An unfinished run counts as cancelled. A finished one is judged by
            // Archive::checkRestored from the collected output lines.
            const QString problem = finished ? Archive::checkRestored(params, lines) : ArchiveText::cancelled;
            if (!problem.isEmpty()) {
                QFile::remove(params.database);
                err(QStringLiteral("Archiwum \"%1\" jest niekompletne lub uszkodzone i nie zostało przywrócone:\n%2")
                        .arg(c.file, problem));
                return AdminCommand::Failed;
            }
            try {
                dane.connect(true);
                if (const QString refused = checkLogin(dane.database(), c.user, password); !refused.isEmpty()) {
                    // The connection is closed before the file is removed, both on refusal and on
                    // error.
                    dane.disconnect();
                    QFile::remove(params.database);
                    err(refused);
                    return AdminCommand::LoginRefused;
                }
            } catch (...) {
                dane.disconnect();
                QFile::remove(params.database);
                throw;
            }
            dane.disconnect();
            out(ArchiveText::restored.arg(c.file));
            return AdminCommand::Ok;
        }

        // A lost main file is what a shadow is for: the login is then checked on the activated copy.
        if (c.action == AdminCommand::Action::ActivateShadow) {
            const QString shadow = QFileInfo(c.file).absoluteFilePath();
            bool checked = false;
            // The main file may be the lost one, so a failure to connect is only logged. The login
            // check then moves to the activated shadow.
            try {
                dane.connect(false);
                checked = true;
            } catch (const fb::Error& e) {
                ProgramLog::add(e.message());
            }
            if (checked) {
                // When the main database opens, the login is checked before the shadow is touched.
                if (const QString refused = checkLogin(dane.database(), c.user, password); !refused.isEmpty()) {
                    err(refused);
                    return AdminCommand::LoginRefused;
                }
            }
            Archive archive(dane, settings);
            if (const QString problem = archive.activateShadow(shadow); !problem.isEmpty()) {
                err(QString(problem).replace(QLatin1Char('\r'), QLatin1Char('\n')));
                return AdminCommand::Failed;
            }
            dane.disconnect();
            if (!checked) {
                // Here the shadow is already activated when the login is checked on it, so a
                // refusal returns LoginRefused after the activation.
                fb::ConnectionParams activated = params;
                activated.database = shadow;
                dane.setConnectionParams(activated);
                dane.connect(false);
                const QString refused = checkLogin(dane.database(), c.user, password);
                dane.disconnect();
                if (!refused.isEmpty()) {
                    err(refused);
                    return AdminCommand::LoginRefused;
                }
            }
            out(QString(ArchiveText::shadowActivated.arg(shadow)).replace(QLatin1Char('\r'), QLatin1Char('\n')));
            return AdminCommand::Ok;
        }

        // For every other action, the database is opened and the login checked before anything is
        // done.
        dane.connect(false);
        if (const QString refused = checkLogin(dane.database(), c.user, password); !refused.isEmpty()) {
            err(refused);
            return AdminCommand::LoginRefused;
        }
        Archive archive(dane, settings);
        int code = AdminCommand::Ok;
        switch (c.action) {
        case AdminCommand::Action::Backup: {
            // A local backup file is made absolute. For a server database, Archive::onServer turns
            // the name into the file the server writes.
            const QString file = local ? QFileInfo(c.file).absoluteFilePath() : archive.onServer(c.file);
            if (!archive.backup(file, progress))
                code = AdminCommand::Failed;
            else
                out((local ? ArchiveText::saved : ArchiveText::savedOnServer).arg(file));
            break;
        }
        case AdminCommand::Action::Restore: {
            const QString problem = archive.restore(QFileInfo(c.file).absoluteFilePath(), progress);
            if (!problem.isEmpty()) {
                err(QString(problem).replace(QLatin1Char('\r'), QLatin1Char('\n')));
                code = AdminCommand::Failed;
            } else {
                out(ArchiveText::restored.arg(c.file));
            }
            break;
        }
        case AdminCommand::Action::Validate: {
            const Archive::RepairReport report = archive.repair(progress, c.repair);
            if (!report.message.isEmpty())
                err(QString(report.message).replace(QLatin1Char('\r'), QLatin1Char('\n')));
            // A refused or stopped run found nothing: it says so instead of a count.
            if (report.done) {
                out(QStringLiteral("Błędy: %1").arg(report.found));
                if (c.repair && report.found > 0)
                    out(QStringLiteral("Błędy po naprawie: %1").arg(report.errors));
            } else {
                err(QStringLiteral("Sprawdzenie bazy danych nie zostało wykonane do końca."));
            }
            // Clean only when the database validates without errors (after the mend, when asked).
            if (!report.done || report.errors > 0)
                code = AdminCommand::Failed;
            break;
        }
        case AdminCommand::Action::Upgrade:
            // The upgrade hook is set before the connection is opened, so this connect has it. Any
            // failure arrives as an exception, which means reaching the next line reports an
            // up-to-date structure.
            dane.schemaUpgrade = [&settings](data::TDane& d) { upgradeAtStartup(d, settings); };
            dane.connect(true);
            ProgramLog::add(QStringLiteral("Struktura bazy danych jest aktualna."));
            out(QStringLiteral("Struktura bazy danych jest aktualna."));
            break;
        // Neither case arrives here: None returned before the try block, and ActivateShadow
        // returned in its own branch.
        case AdminCommand::Action::None:
        case AdminCommand::Action::ActivateShadow: break;
        }
        dane.disconnect();
        return code;
    } catch (const shell::StartupAborted& e) {
        // Its box is on standard error already; what lies underneath follows it.
        if (!e.cause().isEmpty()) {
            ProgramLog::add(QStringLiteral("Przyczyna: ") + e.cause());
            err(QStringLiteral("Przyczyna: ") + QString(e.cause()).replace(QLatin1Char('\r'), QLatin1Char('\n')));
        }
        return AdminCommand::Failed;
    } catch (const fb::Error& e) {
        // Engine errors and other standard exceptions are both logged and printed, and both end
        // with the Failed code.
        ProgramLog::add(e.message());
        err(QString(e.message()).replace(QLatin1Char('\r'), QLatin1Char('\n')));
        return AdminCommand::Failed;
    } catch (const std::exception& e) {
        ProgramLog::add(errorText(e));
        err(errorText(e));
        return AdminCommand::Failed;
    }
}

} // namespace valdrin::admin
