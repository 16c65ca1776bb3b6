#pragma once

namespace valdrin::shell {
struct ProgramContext;
}

namespace valdrin::editors {

// Plugs the record cards in: the community (12) and family (14) cards in the editor registry,
// the user's rights for adding dictionary entries from the combo boxes, and the dialog that
// offers a choice when a change could not be written.
void install(shell::ProgramContext& context);

} // namespace valdrin::editors
