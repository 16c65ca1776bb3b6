#include "shell/programcontext.h"

namespace valdrin::shell {

void installFeatures(ProgramContext& context)
{
    (void)context;
}

} // namespace valdrin::shell
