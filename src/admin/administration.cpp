/*
 * Wires the administration into the program context at start-up. It registers a factory that
 * builds TAdministracja for panel 51, gives AutomaticBackup a routine that runs
 * Archive::weeklyBackup, and points TDane's schemaUpgrade hook at upgradeAtStartup. All three
 * lambdas capture references into the context, so the context must outlive every later call.
 */
#include "admin/administration.h"

#include "admin/archive.h"
#include "admin/startupupgrade.h"
#include "admin/tadministracja.h"
#include "platform/autobackup.h"
#include "register/tdane.h"
#include "settings/appsettings.h"
#include "shell/moduletable.h"
#include "shell/programcontext.h"
#include "shell/tmain.h"

namespace valdrin::admin {

void install(shell::ProgramContext& context)
{
    data::TDane& dane = context.dane;
    WorkstationSettings& settings = context.settings.workstation();
    data::Permissions& permissions = context.window.permissions();
    context.modules.setPanelFactory(51, [&dane, &settings, &permissions](QWidget* parent) -> shell::TPanel* {
        return new TAdministracja(dane, settings, permissions, parent);
    });
    AutomaticBackup::setRoutine([&dane, &settings] {
        Archive archive(dane, settings);
        return archive.weeklyBackup();
    });
    dane.schemaUpgrade = [&settings](data::TDane& d) { upgradeAtStartup(d, settings); };
}

} // namespace valdrin::admin
