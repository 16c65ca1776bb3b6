#pragma once

namespace valdrin::shell {
struct ProgramContext;
}

namespace valdrin::chancery {

// The chancery books in the running program: the register of correspondence (module 22, its panel,
// card and calculated fields).
void install(shell::ProgramContext& context);

} // namespace valdrin::chancery
