/*
 * Runs a print form from the command line. parse turns the arguments into a PrintCommand and
 * records the first problem in error. run connects and checks the user, the password and the
 * module's print right. It then finds the form and the cards, fills the template through
 * TReportsData into a work file beside the target, and renames that file onto the target only on
 * success. runPrintCommand wraps both with its own core application; exit codes are 0 for a
 * written file, 1 for a failure and 2 for unusable arguments or mismatched form and output kinds.
 */
#include "reports/printcommand.h"

#include "access/permissions.h"
#include "access/users.h"
#include "fb/embedded.h"
#include "fb/statement.h"
#include "platform/commandtermination.h"
#include "platform/errortext.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/programlog.h"
#include "platform/settings.h"
#include "register/sqlgen.h"
#include "register/tdane.h"
#include "reports/reportsdata.h"
#include "reports/xlsxfiller.h"
#include "settings/appsettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace valdrin::reports {

namespace {

void printError(const QString& text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

} // namespace

QString PrintCommand::usage()
{
    return QStringLiteral(
        "Użycie: Valdrin --print <tytuł lub Id formularza> --module <numer modułu> [--ids 1,2,3 | --all]\n"
        "                --out <plik.rtf|plik.pdf|plik.xlsx> --user <login> [--db <baza danych>]\n"
        "Hasło użytkownika podaje się w zmiennej środowiskowej VALDRIN_PASSWORD.");
}

PrintCommand PrintCommand::parse(const QStringList& arguments)
{
    PrintCommand c;
    // Takes the argument after position i and moves i past it; a missing value, or one beginning
    // with "--", sets error and yields an empty string, which ends the loop below.
    auto value = [&](qsizetype& i, const QString& name) -> QString {
        if (i + 1 >= arguments.size() || arguments.at(i + 1).startsWith(QLatin1String("--"))) {
            c.error = QStringLiteral("Brak wartości argumentu %1.").arg(name);
            return QString();
        }
        return arguments.at(++i);
    };
    bool sawIds = false;
    // Stops at the first error, so error always names the first problem found.
    for (qsizetype i = 0; i < arguments.size() && c.error.isEmpty(); ++i) {
        const QString a = arguments.at(i);
        if (a == u"--print") {
            c.form = value(i, a).trimmed();
        } else if (a == u"--module") {
            bool ok = false;
            c.module = value(i, a).toInt(&ok);
            // The range check is skipped when value() already failed, keeping that error's text.
            if (c.error.isEmpty() && (!ok || c.module < 10 || c.module > 29))
                c.error = QStringLiteral("Niepoprawny numer modułu (10-29).");
        } else if (a == u"--ids") {
            sawIds = true;
            // Empty parts are skipped, so "1,,2" gives cards 1 and 2, while "," gives no cards and
            // fails below.
            for (const QString& part : value(i, a).split(u',', Qt::SkipEmptyParts)) {
                bool ok = false;
                const qint64 id = part.trimmed().toLongLong(&ok);
                if (!ok) {
                    c.error = QStringLiteral("Niepoprawny identyfikator karty: %1").arg(part);
                    break;
                }
                c.ids << id;
            }
        } else if (a == u"--all") {
            c.all = true;
        } else if (a == u"--out") {
            c.out = value(i, a);
        } else if (a == u"--db") {
            c.database = value(i, a);
        } else if (a == u"--user") {
            c.user = value(i, a);
        } else if (a == u"-log") {
            continue;
        } else {
            c.error = QStringLiteral("Nieznany argument: %1").arg(a);
        }
    }
    if (!c.error.isEmpty())
        return c;
    // Checks run in a fixed order and only the first failure is kept: form, module, exactly one of
    // --ids and --all (both or neither fail), a non-empty id list, output, user and lastly an
    // output suffix of rtf, pdf or xlsx.
    if (c.form.isEmpty())
        c.error = QStringLiteral("Brak formularza wydruku (--print).");
    else if (c.module == 0)
        c.error = QStringLiteral("Brak numeru modułu (--module).");
    else if (c.all == sawIds)
        c.error = QStringLiteral("Należy podać albo --ids, albo --all.");
    else if (sawIds && c.ids.isEmpty())
        c.error = QStringLiteral("Lista kart (--ids) jest pusta.");
    else if (c.out.isEmpty())
        c.error = QStringLiteral("Brak pliku wyniku (--out).");
    else if (c.user.isEmpty())
        c.error = QStringLiteral("Brak użytkownika (--user).");
    else {
        const QString ext = QFileInfo(c.out).suffix().toLower();
        if (ext != u"rtf" && ext != u"pdf" && ext != u"xlsx")
            c.error = QStringLiteral("Plik wyniku musi mieć rozszerzenie .rtf, .pdf lub .xlsx.");
    }
    return c;
}

int PrintCommand::run() const
{
    // Argument errors print the message and the usage text and end with 2 before anything is
    // connected.
    if (!error.isEmpty()) {
        printError(error);
        printError(usage());
        return 2;
    }
    // Boxes have no one to answer them here: they are written out.
    Msg::setPresenter([](const Msg::Box& box) {
        // Each box is printed to standard error and answered with Cancel when it offers one, else
        // No, else Ok, so no question waits for input.
        printError(box.text);
        return box.buttons & Msg::Cancel ? Msg::Cancel : (box.buttons & Msg::No ? Msg::No : Msg::Ok);
    });
    // Written beside the target under a passing name and renamed only when whole: a failure never
    // touches an older file of that name.
    const QString target = QFileInfo(out).absoluteFilePath();
    const QFileInfo targetInfo(target);
    // For "/r/list.pdf" and process 4321 the work file is "/r/.list.4321.tmp.pdf"; the suffix
    // stays last so the format checks below can read it from outFile.
    const QString outFile = targetInfo.absolutePath() + QStringLiteral("/.") + targetInfo.completeBaseName() +
                            QStringLiteral(".%1.tmp.").arg(QCoreApplication::applicationPid()) + targetInfo.suffix();
    QFile::remove(outFile);
    // Its destructor removes the work file on every exit, including the returns and exceptions
    // below; after the final rename that path no longer exists. Its path is also handed to
    // CommandTermination::PartialFile.
    struct PartialOutput {
        QString path;
        CommandTermination::PartialFile registered{path};
        ~PartialOutput() { QFile::remove(path); }
    } partial{outFile};
    data::TDane dane;
    data::TDane::setInstance(&dane);
    try {
        fb::ConnectionParams params = dane.connectionParams();
        // --db replaces only the database name of the stored connection parameters.
        if (!database.isEmpty())
            params.database = database;
        dane.setConnectionParams(params);
        dane.connect(false);

        // The same checks as the window: a known user, the password, the print right.
        data::UserStore users(dane.database());
        int userId = -1;
        {
            fb::Statement st(
                dane.database(), dane.transaction(),
                QStringLiteral("SELECT Id FROM Uzytkownicy WHERE (UPPER(Login) = UPPER(?) OR UPPER(Nazwa) = UPPER(?)) "
                               "AND Zablokowany <> 'T'"));
            // The same text is matched against both the login and the full name,
            // case-insensitively; blocked accounts are not found and leave userId at -1.
            st.setParams({user, user});
            st.open();
            if (st.fetch())
                userId = st.value(0).toInt();
            st.close();
        }
        const QString password = qEnvironmentVariable("VALDRIN_PASSWORD");
        // This refusal is checked before the password itself and its text is printed as given.
        if (const QString refused = users.commandLineRefusal(userId, password); !refused.isEmpty()) {
            printError(refused);
            return 1;
        }
        // Unknown users and wrong passwords get the same message.
        if (userId < 0 || users.checkLogin(userId, password) != data::LoginCheck::Accepted) {
            printError(QStringLiteral("Nieprawidłowy użytkownik lub hasło."));
            return 1;
        }
        data::Permissions permissions;
        permissions.setUser(userId, users.fullName(userId));
        users.applyPermissions(permissions, userId);
        if (!permissions.modulePermission(module, data::Operation::Print)) {
            printError(data::AccessText::denied);
            return 1;
        }
        dane.setCurrentUser(userId);
        data::AppSettings settings(WorkstationSettings::instance());
        settings.connectShared(dane.database(), userId);

        // The form: by Id, else by its exact title.
        bool isId = false;
        // A form argument that parses as a whole number is taken as an Id without a lookup;
        // definition() below reports one that does not exist.
        qint64 reportId = form.toLongLong(&isId);
        if (!isId) {
            fb::Statement st(dane.database(), dane.transaction(),
                             QStringLiteral("SELECT Id FROM Raporty WHERE Tytul = ?"));
            st.setParam(0, form);
            st.open();
            QList<qint64> found;
            while (st.fetch())
                found << st.value(0).toLongLong();
            // Titles are matched exactly; no match and several matches both stop the run, the
            // latter asking for the Id.
            if (found.size() != 1) {
                printError(found.isEmpty()
                               ? QStringLiteral("Nie ma formularza wydruku \"%1\".").arg(form)
                               : QStringLiteral("Jest kilka formularzy wydruku \"%1\"; proszę podać Id.").arg(form));
                return 1;
            }
            reportId = found.first();
        }
        const QString table = dane.moduleTable(module).trimmed();
        // The table name is pasted into the --all query below, so only a plain identifier is
        // accepted.
        if (table.isEmpty() || !data::sql::isPlainIdentifier(table)) {
            printError(QStringLiteral("Główna tabela nie została określona. Wydruk jest niemożliwy."));
            return 1;
        }
        QList<qint64> cards = ids;
        if (all) {
            fb::Statement st(dane.database(), dane.transaction(),
                             QStringLiteral("SELECT Id FROM %1 ORDER BY Id").arg(table));
            st.open();
            while (st.fetch())
                cards << st.value(0).toLongLong();
        }

        TReportsData reports(dane, &settings);
        reports.loadTranslator();
        const ReportDefinition def = reports.definition(reportId);
        if (def.id == 0) {
            printError(QStringLiteral("Nie ma formularza wydruku o Id %1.").arg(reportId));
            return 1;
        }
        const QString templ = TReportsData::templatePath(def.file);
        if (!QFileInfo(templ).isFile()) {
            printError(
                QStringLiteral(
                    "Plik \"%1\" nie istnieje. Proszę sprawdzić, czy nie został przypadkowo przeniesiony lub usunięty.")
                    .arg(templ));
            return 1;
        }
        // The first card serves as the current card for card-Id parameters, or 0 when there are
        // none; with no parameter dialog set, every parameter keeps its default.
        if (!reports.PrepareReport(reportId, cards.isEmpty() ? 0 : cards.first()))
            return 1;
        reports.setCards(module, table, cards);
        const QString templExt = QFileInfo(templ).suffix().toLower();
        const QString outExt = QFileInfo(outFile).suffix().toLower();
        QString written;
        // The template's suffix picks the filler: spreadsheets need an .xlsx output, RTF templates
        // an .rtf or .pdf one; a mismatch ends with 2.
        if (templExt == u"xls" || templExt == u"xlsx") {
            if (outExt != u"xlsx") {
                printError(QStringLiteral("Formularz jest arkuszem: plik wyniku musi mieć rozszerzenie .xlsx."));
                return 2;
            }
            written = reports.fillSpreadsheet(templ, outFile);
        } else if (templExt == u"rtf") {
            if (outExt == u"xlsx") {
                printError(
                    QStringLiteral("Formularz jest dokumentem RTF: plik wyniku musi mieć rozszerzenie .rtf lub .pdf."));
                return 2;
            }
            if (outExt == u"rtf") {
                written = reports.fillRtf(templ, outFile);
            } else {
                // PDF through LibreOffice: the RTF in the private temporary folder, converted next to it.
                const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
                if (office.isEmpty()) {
                    printError(QStringLiteral("Do utworzenia pliku PDF potrzebny jest program LibreOffice."));
                    return 1;
                }
                // The RTF goes into the engine's temporary folder under the output's base name,
                // and soffice writes the PDF of the same base name beside it.
                const QString tmp = reports.engine().TemporaryDir();
                const QString rtf = tmp + QFileInfo(outFile).completeBaseName() + QStringLiteral(".rtf");
                if (!reports.fillRtf(templ, rtf).isEmpty()) {
                    QProcess p;
                    p.start(office, XlsxFiller::officeArguments(tmp) +
                                        QStringList{QStringLiteral("--convert-to"), QStringLiteral("pdf"),
                                                    QStringLiteral("--outdir"), tmp, rtf});
                    const QString pdf = tmp + QFileInfo(outFile).completeBaseName() + QStringLiteral(".pdf");
                    // Waits at most 300000 ms, five minutes; the PDF counts only with exit code 0
                    // and an existing file, and it is copied to the work file after any old copy
                    // there is removed.
                    if (p.waitForFinished(300000) && p.exitCode() == 0 && QFileInfo(pdf).isFile() &&
                        (QFile::remove(outFile) || !QFile::exists(outFile)) && QFile::copy(pdf, outFile))
                        written = outFile;
                    else
                        printError(QStringLiteral("Nie udało się utworzyć pliku PDF."));
                    // Both intermediate files are deleted whether or not the conversion worked.
                    QFile::remove(rtf);
                    QFile::remove(pdf);
                }
            }
        } else {
            printError(QStringLiteral("Nieobsługiwany rodzaj szablonu: %1").arg(templ));
            return 1;
        }
        // Datasets, the shared settings connection and the database are closed before the result
        // is judged, so they are released when a fill returned no file too.
        reports.CloseOpenedDatasets();
        settings.disconnectShared();
        dane.disconnect();
        // A termination request also fails the run, leaving the work file for PartialOutput to
        // delete.
        if (written.isEmpty() || !QFileInfo(written).isFile() || CommandTermination::requested())
            return 1;
        // The rename replaces an existing target in one step; until here an older file of that
        // name is untouched.
        if (::rename(QFile::encodeName(outFile).constData(), QFile::encodeName(target).constData()) != 0) {
            printError(QStringLiteral("Nie można zapisać pliku %1: %2")
                           .arg(target, QString::fromLocal8Bit(std::strerror(errno))));
            return 1;
        }
        return 0;
    } catch (const std::exception& e) {
        printError(errorText(e));
        return 1;
    }
}

int runPrintCommand(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Valdrin"));
    ProgramLog::initialise();
    // The program's own name is dropped before parsing.
    const PrintCommand command = PrintCommand::parse(QCoreApplication::arguments().mid(1));
    // The embedded engine is prepared only for usable arguments; run() reports the others without
    // it.
    if (command.error.isEmpty())
        fb::prepareEmbeddedEngine();
    return command.run();
}

} // namespace valdrin::reports
