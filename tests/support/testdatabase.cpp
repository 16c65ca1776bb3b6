/*
 * Builds current-schema databases from the schema module's definitions, either as a local file for
 * the embedded engine or on the test server named by the environment. populate first runs all DDL
 * in one transaction and commits it. It then inserts the fixed rows and sets generator start
 * values in a second transaction, so the rows go into tables whose creation is already committed.
 * Both creators replace any existing database of the same name, then detach and return only the
 * connection parameters.
 */
#include "support/testdatabase.h"

#include "data/schema.h"
#include "fb/error.h"
#include "fb/statement.h"
#include "fb/transaction.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>

namespace valdrin::test {

namespace {

void populate(fb::Attachment& db)
{
    {
        fb::Transaction tr(db);
        for (const QString& ddl : schema::ddlStatements())
            fb::executeImmediate(db, tr, ddl);
        tr.commit();
    }
    fb::Transaction tr(db);
    for (const schema::FixedRow& row : schema::fixedRows()) {
        fb::Statement st(db, tr, row.insertStatement());
        st.setParams(row.values);
        st.execute();
    }
    for (const schema::GeneratorValue& g : schema::generatorStartValues())
        fb::executeImmediate(db, tr, QStringLiteral("SET GENERATOR %1 TO %2").arg(g.generator).arg(g.value));
    tr.commit();
}

} // namespace

fb::ConnectionParams embeddedParams(const QString& path)
{
    fb::ConnectionParams p;
    p.database = path;
    // Only the user name is set; no password is given for the embedded engine.
    p.user = QStringLiteral("SYSDBA");
    return p;
}

fb::ConnectionParams createTestDatabase(const QString& path)
{
    // Removes an earlier file so createDatabase does not fail on it; a missing file is not an
    // error.
    QFile::remove(path);
    const fb::ConnectionParams p = embeddedParams(path);
    auto db = fb::Attachment::createDatabase(p);
    populate(*db);
    db->detach();
    return p;
}

fb::ConnectionParams createServerTestDatabase(const QString& name)
{
    const ServerConfig server = serverConfig();
    fb::ConnectionParams p;
    p.database = server.host + QLatin1Char(':') + QDir(server.directory).filePath(name + QStringLiteral(".fdb"));
    p.user = server.user;
    p.password = server.password;
    // An earlier database of the same name is dropped first; any engine error, including there
    // being none, is taken to mean nothing needed dropping.
    try {
        auto old = fb::Attachment::attach(p);
        old->dropDatabase();
    } catch (const fb::Error&) {
        // none yet
    }
    auto db = fb::Attachment::createDatabase(p);
    populate(*db);
    db->detach();
    return p;
}

} // namespace valdrin::test
