#pragma once

namespace valdrin::shell {
struct ProgramContext;
}

namespace valdrin::editors {

// Plugs the record cards in: the community (12) and family (14) cards in the editor registry
// (their combo boxes use the data module's lookup service, which the dictionaries feature gives
// the user's rights and the dictionary editor), and the dialog that offers a choice when a change
// could not be written.
void install(shell::ProgramContext& context);

} // namespace valdrin::editors
