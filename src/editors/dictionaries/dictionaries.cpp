#include "editors/dictionaries/dictionaries.h"

#include "editors/dictionaries/tlookupedytor.h"
#include "register/lookupservice.h"
#include "register/tdane.h"
#include "shell/commands.h"
#include "shell/panel.h" // tmain.h uses the panel type inline
#include "shell/programcontext.h"
#include "shell/tmain.h"

#include <QApplication>

namespace valdrin::editors::dictionaries {

void install(shell::ProgramContext& context)
{
    data::TDane& dane = context.dane;
    shell::TMain& window = context.window;
    context.commands.add({QStringLiteral("ActSlowniki"),
                          shell::Right::of(data::Flag::Slowniki),
                          [&dane, &window] { TLookUpEdytor::showDictionaries(dane, &window); },
                          {}});

    data::LookupService& lookup = dane.lookup();
    // Adding from a combo needs the same right as the menu; the service asks it of this user.
    lookup.setPermissions(&window.permissions());
    lookup.setDictionaryEditor([&dane, &window](const data::DictionaryAddRequest& request) {
        // Over the card whose combo asked, else over the main window.
        QWidget* parent = QApplication::activeModalWidget();
        return TLookUpEdytor::addEntry(dane, request, parent ? parent : &window);
    });
}

} // namespace valdrin::editors::dictionaries
