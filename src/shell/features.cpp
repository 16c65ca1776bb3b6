#include "shell/programcontext.h"

#include "admin/administration.h"
#include "browse/modulepanels.h"
#include "chancery/chancery.h"
#include "editors/common/cards.h"
#include "editors/dictionaries/dictionaries.h"
#include "editors/houses/houses.h"
#include "printing/addressingfeature.h"
#include "printing/printingfeature.h"
#include "shell/startpage.h"
#include "shell/tmain.h"

namespace valdrin::shell {

void installFeatures(ProgramContext& context)
{
    // The register modules' table panels first: a feature below may give a module a panel of its own.
    browse::installModulePanels(context.modules, context.editors);
    editors::dictionaries::install(context);
    printing::installAddressing(context);
    admin::install(context);
    printing::install(context);
    editors::install(context);
    chancery::install(context);
    editors::houses::install(context);
    installStartPage(context);
}

} // namespace valdrin::shell
