/*
 * Appends `suffix` to a non-empty file name that has no extension, dropping a trailing dot first.
 */
#include "platform/savename.h"

#include <QFileInfo>

namespace valdrin {

QString withDefaultSuffix(const QString& file, const QString& suffix)
{
    if (file.isEmpty() || !QFileInfo(file).suffix().isEmpty())
        return file;
    QString out = file;
    if (out.endsWith(QLatin1Char('.')))
        out.chop(1);
    return out + suffix;
}

} // namespace valdrin
