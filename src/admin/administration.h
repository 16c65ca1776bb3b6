#pragma once

namespace valdrin::shell {
struct ProgramContext;
}

namespace valdrin::admin {

// Plugs the administration in: the module 51 panel, the weekly backup at start-up and the schema
// upgrade of the verifying connection.
void install(shell::ProgramContext& context);

} // namespace valdrin::admin
