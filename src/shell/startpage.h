#pragma once
#include <QString>

namespace valdrin::shell {

struct ProgramContext;

// The start panel (module 1) with its page, and the commands of the help menu that lead out of the
// program: "&O programie", the product's web page and the updater.
void installStartPage(ProgramContext& context);

// Copies the pages that come with the program ("Panel M/welcome.htm", "Panel M/info_off.htm",
// "Samouczek/tutorial.htm" and their neighbours, the list templates "Formularze wydruków/Wykazy1.rtf"
// and "Wykazy2.rtf") into the program folder where they are missing;
// pages already there (an installation's own or edited ones) are left alone.
void installBundledPages(const QString& programDir);

} // namespace valdrin::shell
