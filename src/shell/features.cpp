#include "shell/programcontext.h"

#include "editors/dictionaries/dictionaries.h"
#include "printing/addressingfeature.h"

namespace valdrin::shell {

void installFeatures(ProgramContext& context)
{
    editors::dictionaries::install(context);
    printing::installAddressing(context);
}

} // namespace valdrin::shell
