/*
 * Reads the arguments in one pass into a CommandLine; an incomplete argument is recorded in its
 * error text rather than thrown.
 */
#include "platform/commandline.h"

namespace valdrin {

CommandLine CommandLine::parse(const QStringList& arguments)
{
    CommandLine c;
    if (arguments.size() == 1 && arguments.first() == QLatin1String("-uninstall")) {
        c.uninstall = true;
        return c;
    }
    const QString create = QStringLiteral("--create-database");
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        if (arg.compare(QLatin1String("-log"), Qt::CaseInsensitive) == 0) {
            c.log = true;
        } else if (arg == create) {
            // A missing or empty path records the error and parsing goes on; a later complete
            // option still sets the path but leaves the error in place.
            if (i + 1 >= arguments.size() || arguments.at(i + 1).isEmpty()) {
                c.error = QStringLiteral("Brak nazwy pliku bazy danych po %1.").arg(create);
                continue;
            }
            // The value is consumed here, so an argument such as "-log" after the option is taken
            // as the file name, not as the option.
            c.createDatabase = arguments.at(++i);
        } else if (arg.startsWith(create + QLatin1Char('='))) {
            c.createDatabase = arg.mid(create.size() + 1);
            if (c.createDatabase.isEmpty())
                c.error = QStringLiteral("Brak nazwy pliku bazy danych po %1.").arg(create);
        }
    }
    return c;
}

} // namespace valdrin
