/*
 * Sets up printing. install creates the reports data module as a child of the main window and
 * sends its engine's Shell hook to the in-program preview. It also registers "ActDrukuj", whose
 * action calls showPrintForms. reportsData finds the module again among the window's direct
 * children under the name "ReportsData".
 */
#include "printing/printingfeature.h"

#include "printing/tpodgladwydruku.h"
#include "printing/twydruki.h"
#include "reports/rtfreport.h"
#include "reports/reportsdata.h"
#include "shell/commands.h"
#include "shell/programcontext.h"
#include "shell/panel.h"
#include "shell/tmain.h"

#include <memory>
#include <stdexcept>

namespace valdrin::printing {

reports::TReportsData* reportsData(shell::TMain& window)
{
    return window.findChild<reports::TReportsData*>(QStringLiteral("ReportsData"), Qt::FindDirectChildrenOnly);
}

void showPrintForms(shell::ProgramContext& context, bool editorShowing)
{
    reports::TReportsData* data = reportsData(context.window);
    // Without that child (before install), nothing is shown.
    if (!data)
        return;
    const QString table = context.window.currentTable();
    // A module with no table is reported by throwing, with the chooser's NoTable text as the
    // message.
    if (table.isEmpty())
        throw std::runtime_error(TWydruki::NoTable.toStdString());
    data->loadTranslator();
    TWydruki chooser(*data, &context.settings, context.window.currentModule(), table, context.window.currentPanel(),
                     editorShowing, &context.window);
    chooser.exec();
}

void install(shell::ProgramContext& context)
{
    auto* formsData = new reports::TReportsData(context.dane, &context.settings, &context.window);
    // A filled form is looked at inside the program; printing and editing still go to the desktop.
    shell::TMain* window = &context.window;
    // One flag is shared by every Shell call and handed to showDocument by pointer, so its state
    // lasts beyond a single call.
    auto told = std::make_shared<bool>(false);
    formsData->engine().Shell = [window, told](const QString& verb, const QString& file) {
        TPodgladWydruku::showDocument(verb, file, window, &reports::TRtfReport::desktopShell, told.get());
    };
    // What the context names lives as long as the program: keep a copy of its references.
    auto kept = std::make_shared<shell::ProgramContext>(context);
    context.commands.add({QStringLiteral("ActDrukuj"),
                          shell::Right::forModule(shell::Right::CurrentModule, data::Operation::Print),
                          [kept] { showPrintForms(*kept, false); },
                          {}});
}

} // namespace valdrin::printing
