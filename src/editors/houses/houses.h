#pragma once

namespace valdrin::shell {
struct ProgramContext;
}

namespace valdrin::editors::houses {

// Plugs the house card (with its vehicle card and row cards) in for the houses module (11).
void install(shell::ProgramContext& context);

} // namespace valdrin::editors::houses
