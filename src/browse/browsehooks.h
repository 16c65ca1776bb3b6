#pragma once

namespace valdrin::data {
class TDane;
}

namespace valdrin::browse {

class EditorRegistry;

// Hands the main window the table panels of the register modules (11-14; 21-23 until their own
// panels exist) and the data module's side of the module actions: defining the main query,
// closing the browse queries when the module is left. Hooks set before are kept for other modules.
void installShellHooks(data::TDane& dane, const EditorRegistry& editors);

} // namespace valdrin::browse
