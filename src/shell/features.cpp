#include "shell/programcontext.h"

#include "admin/administration.h"
#include "editors/common/cards.h"
#include "editors/dictionaries/dictionaries.h"
#include "printing/addressingfeature.h"
#include "printing/printingfeature.h"

namespace valdrin::shell {

void installFeatures(ProgramContext& context)
{
    editors::dictionaries::install(context);
    printing::installAddressing(context);
    admin::install(context);
    printing::install(context);
    editors::install(context);
}

} // namespace valdrin::shell
