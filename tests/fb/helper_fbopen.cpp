// Opens an embedded database that another process holds open, checks the row that process
// wrote and adds one of its own. Arguments: database path, expected text of row 1.
#include "fb/attachment.h"
#include "fb/error.h"
#include "fb/statement.h"
#include "fb/transaction.h"

#include <QCoreApplication>
#include <QTextStream>

using namespace valdrin::fb;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream err(stderr);
    if (args.size() != 3) {
        err << "usage: helper_fbopen DATABASE EXPECTED\n";
        return 2;
    }
    try {
        ConnectionParams params;
        params.database = args[1];
        auto att = Attachment::attach(params);
        Transaction tr(*att);
        const QString seen = scalar(*att, tr, QStringLiteral("SELECT TXT FROM SHARED WHERE ID = ?"), {1}).toString();
        if (seen != args[2]) {
            err << "row 1 holds \"" << seen << "\"\n";
            return 3;
        }
        Statement insert(*att, tr, QStringLiteral("INSERT INTO SHARED (ID, TXT) VALUES (?, ?)"));
        insert.setParams({2, QStringLiteral("z pomocnika: %1").arg(seen)});
        insert.execute();
        tr.commit();
        att->detach();
    } catch (const Error& e) {
        err << e.message() << '\n';
        return 1;
    }
    return 0;
}
