#include "shell/programcontext.h"

#include "editors/dictionaries/dictionaries.h"

namespace valdrin::shell {

void installFeatures(ProgramContext& context)
{
    editors::dictionaries::install(context);
}

} // namespace valdrin::shell
