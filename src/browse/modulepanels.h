#pragma once

class QWidget;

namespace valdrin::data {
class TDane;
struct ModuleQuery;
} // namespace valdrin::data

namespace valdrin::shell {
class ModuleTable;
class TPanel;
} // namespace valdrin::shell

namespace valdrin::browse {

class EditorRegistry;

// Gives the register modules (11-14; 21-23 until their own panels are registered) their table panel,
// each with the card its module registered.
void installModulePanels(shell::ModuleTable& modules, const EditorRegistry& editors);

// The data module's side of opening a table module: the browse query is defined (not yet opened;
// the panel's show handler opens it). The panel is given so that a forced condition shows as the
// filtered view.
void defineMainQuery(data::TDane& dane, const data::ModuleQuery& query, shell::TPanel* panel);
// A module was left without a next one: the browse queries close, LookupStr empties.
void closeMainQueries(data::TDane& dane);

} // namespace valdrin::browse
