#pragma once
#include <QString>

namespace valdrin {

// A name chosen in a save dialog without an extension gets `suffix` (".xml"), so that the
// program's own open dialogs, which filter by extension, show the file; a typed extension stays.
// An empty name (a cancelled dialog) stays empty.
QString withDefaultSuffix(const QString& file, const QString& suffix);

} // namespace valdrin
