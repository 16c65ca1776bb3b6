#pragma once

namespace valdrin::shell {
struct ProgramContext;
}

namespace valdrin::chancery {

// The chancery books in the running program: the register of correspondence (module 22, its panel,
// card and calculated fields) and the old book (module 23).
void install(shell::ProgramContext& context);

} // namespace valdrin::chancery
