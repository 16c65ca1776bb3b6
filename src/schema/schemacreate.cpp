/*
 * Builds a database's schema from the declared definitions and fills in its fixed rows. build runs
 * every DDL statement in one transaction and commits it before the data transaction starts, so the
 * inserts see the new tables. It then inserts the rows, reusing one prepared statement for each
 * distinct INSERT text, and moves each generator past the highest Id it inserted. createSchema and
 * createSchemaAt differ only in which version's definitions they pass, and only createSchema then
 * calls printaccess::ensure. createDatabase creates the file, runs createSchema, and drops the
 * database again if building fails.
 */
#include "schema/schemacreate.h"

#include "schema/printaccess.h"
#include "schema/schema.h"
#include "fb/error.h"
#include "fb/statement.h"
#include "fb/transaction.h"
#include "platform/programlog.h"

#include <QFileInfo>
#include <QHash>

#include <algorithm>

namespace valdrin::schema {

namespace {

void build(fb::Attachment& attachment, const QStringList& ddl, const QList<FixedRow>& rows)
{
    {
        fb::Transaction tr(attachment);
        tr.start();
        for (const QString& statement : ddl) {
            ProgramLog::add(statement);
            fb::executeImmediate(attachment, tr, statement);
        }
        tr.commit();
    }

    fb::Transaction data(attachment);
    data.start();
    QHash<QString, std::shared_ptr<fb::Statement>> prepared;
    QHash<QString, qint64> highest;
    for (const FixedRow& row : rows) {
        const QString sql = row.insertStatement();
        // operator[] inserts an empty pointer for a text not seen before, so each distinct INSERT
        // is prepared and logged once and then reused for every later row with the same shape.
        auto& statement = prepared[sql];
        if (!statement) {
            ProgramLog::add(sql);
            statement = std::make_shared<fb::Statement>(attachment, data, sql);
        }
        statement->setParams(row.values);
        statement->execute();
        // Only rows that set Id explicitly count. For example, fixed rows with Ids 1, 2 and 9 in
        // one table leave 9 as that generator's highest. A table unknown to table(), or one
        // without a generator, is skipped.
        const TableDef* t = table(row.table);
        if (t && !t->generatorName().isEmpty() && row.columns.contains(QStringLiteral("Id")))
            highest[t->generatorName()] =
                std::max(highest.value(t->generatorName()),
                         row.values.value(row.columns.indexOf(QStringLiteral("Id"))).toLongLong());
    }
    prepared.clear();
    // Generators of tables the program adds rows to continue past the fixed rows. They move by
    // GEN_ID steps: after RESTART WITH n the next value is n on one server version and n + 1 on
    // another, and the first new row would collide with a fixed one.
    for (auto it = highest.cbegin(); it != highest.cend(); ++it) {
        // Example: with a highest Id of 9 and the generator at 0, GEN_ID moves the generator by 9
        // to reach 9. A generator already at or past 9 is left alone, so it never moves backwards.
        const qint64 current = fb::currentValue(attachment, data, it.key());
        if (current >= it.value())
            continue;
        ProgramLog::add(
            QStringLiteral("SELECT GEN_ID(%1, %2) FROM RDB$DATABASE").arg(it.key()).arg(it.value() - current));
        fb::nextValue(attachment, data, it.key(), it.value() - current);
    }
    data.commit();
}

} // namespace

void createSchema(fb::Attachment& attachment)
{
    build(attachment, ddlStatements(), fixedRows());
    printaccess::ensure(attachment);
}

void createSchemaAt(fb::Attachment& attachment, int version)
{
    build(attachment, ddlStatementsAt(version), fixedRowsAt(version));
}

std::unique_ptr<fb::Attachment> createDatabase(const fb::ConnectionParams& params)
{
    const QString& name = params.database;
    // A name with no colon, or whose first colon is at index 1 (a drive letter), counts as a local
    // path. Any other name, such as host:path, is remote, and its existence is not checked here.
    const bool local = name.indexOf(QLatin1Char(':')) < 0 || name.indexOf(QLatin1Char(':')) == 1;
    if (local && QFileInfo::exists(name))
        throw fb::Error(QStringLiteral("Plik bazy danych już istnieje: %1").arg(name));

    std::unique_ptr<fb::Attachment> attachment =
        fb::Attachment::createDatabase(params, 8192, QStringLiteral("WIN1250"));
    try {
        createSchema(*attachment);
    } catch (...) {
        // A failure of the drop itself is swallowed, so the exception rethrown below is the one
        // from building the schema.
        try {
            attachment->dropDatabase();
        } catch (const fb::Error&) {
        }
        throw;
    }
    return attachment;
}

} // namespace valdrin::schema
