#pragma once
#include <QString>

namespace valdrin {

// A file named the way installations on Windows wrote it in definitions and lists:
// ".\Formularze wydruków\Karta.rtf", "Formularze wydruków\Karta.rtf", a drive-letter path
// ("C:\...\Formularze wydruków\Karta.rtf": the part from the forms folder on), in any letter case.
// The result lies inside the program directory: the exact name when it exists, else the entry
// matching it ignoring letter case, else the name as it would be there (missing). A path of this
// system (absolute, with "/") stays as it is; a name leading out of the program directory gives
// an empty text.
QString programPath(const QString& stored);

} // namespace valdrin
