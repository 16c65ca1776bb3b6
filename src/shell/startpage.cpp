/*
 * Installs the start panel as module 1 and three help-menu commands: the about box, the product
 * web page and the updater. Before building the welcome panel, the start panel's factory copies
 * the bundled pages from the Qt resources into the program folder. The commands capture the main
 * window by reference. They read the program folder, the settings and the desktop through the
 * window's services.
 */
#include "shell/startpage.h"

#include "platform/messages.h"
#include "shell/commands.h"
#include "shell/moduletable.h"
#include "shell/programcontext.h"
#include "shell/taboutbox.h"
#include "shell/tmain.h"
#include "shell/twellcome.h"
#include "shell/webpages.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

// Q_INIT_RESOURCE cannot be used inside a namespace, so it sits in this file-scope function,
// called before the resources are read.
static void initStartPageResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace valdrin::shell {

namespace {

const QString UpdaterName = QStringLiteral("Aktualizacja programu");
const QString NoUpdaterText =
    QStringLiteral("Nie znaleziono programu aktualizacji (%1). Aktualizację można pobrać ze strony producenta.");

void runUpdater(TMain& window)
{
    ShellServices& services = window.services();
    const QString dir = services.programDir();
    // The updater is looked up by its fixed name in the program folder; a missing or
    // non-executable file only shows the path where it was expected.
    const QString updater = QDir(dir).filePath(UpdaterName);
    if (!QFileInfo(updater).isExecutable()) {
        Msg::information(NoUpdaterText.arg(QDir::toNativeSeparators(updater)));
        return;
    }
    // An argument list, no shell.
    if (!services.startProgram(updater, {web::ProductCode}, dir))
        Msg::warning(QStringLiteral("Nie udało się uruchomić programu %1.").arg(QDir::toNativeSeparators(updater)));
}

} // namespace

void installBundledPages(const QString& programDir)
{
    // An empty program folder would resolve the targets against the current directory, so nothing
    // is copied then.
    if (programDir.isEmpty())
        return;
    initStartPageResources();
    const QList<QPair<QString, QString>> folders = {
        {QStringLiteral(":/startpage/Panel M"), QStringLiteral("Panel M")},
        {QStringLiteral(":/startpage/Samouczek"), QStringLiteral("Samouczek")},
        {QStringLiteral(":/startpage/Formularze wydruków"), QStringLiteral("Formularze wydruków")}};
    // Each resource folder maps to the folder of the same name under the program folder.
    for (const auto& [from, to] : folders) {
        const QDir target(QDir(programDir).filePath(to));
        // Only files directly inside each resource folder are listed, not subfolders.
        QDirIterator it(from, QDir::Files);
        while (it.hasNext()) {
            const QString source = it.next();
            const QString file = target.filePath(it.fileName());
            // An existing file is kept, and a file is skipped when its target folder is missing
            // and cannot be made.
            if (QFileInfo::exists(file) || (!target.exists() && !QDir().mkpath(target.path())))
                continue;
            // Files copied out of Qt resources keep their read-only permissions, so owner write is
            // set to let the copy be edited.
            if (QFile::copy(source, file))
                QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        }
    }
}

void installStartPage(ProgramContext& context)
{
    TMain& window = context.window;
    // The pages are checked each time the factory builds module 1's panel, so a deleted page is
    // put back.
    context.modules.setPanelFactory(1, [&window](QWidget* parent) -> TPanel* {
        installBundledPages(window.services().programDir());
        return new TWellcome(window, parent);
    });
    context.commands.add({QStringLiteral("ActOProgramie"),
                          Right::anyone(),
                          [&window] {
                              // A modal box on the stack, destroyed when exec returns.
                              TAboutBox box(&window);
                              box.exec();
                          },
                          {}});
    context.commands.add(
        {QStringLiteral("ActInternet"),
         Right::anyone(),
         [&window] {
             // The start page comes from the setting WebStartPage, falling back to the default
             // page, and is combined with the running version.
             const QString startPage =
                 window.services().setting(QStringLiteral("WebStartPage"), web::DefaultStartPage).toString();
             window.openExternal(web::productPage(startPage, QCoreApplication::applicationVersion()),
                                 QStringLiteral("stronę internetową"));
         },
         {}});
    context.commands.add({QStringLiteral("ActWebUpdate"), Right::anyone(), [&window] { runUpdater(window); }, {}});
}

} // namespace valdrin::shell
