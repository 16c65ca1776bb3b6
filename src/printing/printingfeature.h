#pragma once

namespace valdrin::shell {
struct ProgramContext;
class TMain;
} // namespace valdrin::shell

namespace valdrin::reports {
class TReportsData;
}

namespace valdrin::printing {

// Printing in the running program: the reports data module (kept by the main window for the whole
// run) and the command "ActDrukuj", which needs the print right on the module shown.
void install(shell::ProgramContext& context);

// The reports data module of this window (nullptr before install).
reports::TReportsData* reportsData(shell::TMain& window);

// Shows "Wydruki" for the module shown in the window; with `editorShowing` only the card the
// record editor holds is printed.
void showPrintForms(shell::ProgramContext& context, bool editorShowing = false);

} // namespace valdrin::printing
