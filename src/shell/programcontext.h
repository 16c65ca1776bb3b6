#pragma once

namespace valdrin::data {
class TDane;
class AppSettings;
} // namespace valdrin::data

namespace valdrin::browse {
class EditorRegistry;
}

namespace valdrin::shell {

class CommandRegistry;
class ModuleTable;
class TMain;

// What a feature is given when it plugs itself into the program at start-up: it registers its
// commands, its module panel or its record editor here, and keeps the references it needs.
// Everything named here lives until the program ends (the window outlives every feature's use).
struct ProgramContext {
    data::TDane& dane;
    data::AppSettings& settings;
    TMain& window;
    CommandRegistry& commands;
    ModuleTable& modules;
    browse::EditorRegistry& editors;
};

// Plugs every feature of the program in: the one list of what the running program contains.
void installFeatures(ProgramContext& context);

} // namespace valdrin::shell
