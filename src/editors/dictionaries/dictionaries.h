#pragma once

namespace valdrin::shell {
struct ProgramContext;
}

namespace valdrin::editors::dictionaries {

// The dictionary editor in the running program: the command ActSlowniki (needs the dictionary
// right) and the editor the lookup service opens when a dictionary combo offers a missing entry.
void install(shell::ProgramContext& context);

} // namespace valdrin::editors::dictionaries
