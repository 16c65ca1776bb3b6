#include "schema/schemacreate.h"

#include "schema/schema.h"
#include "fb/error.h"
#include "fb/statement.h"
#include "fb/transaction.h"
#include "platform/programlog.h"

#include <QFileInfo>
#include <QHash>

namespace valdrin::schema {

void createSchema(fb::Attachment& attachment)
{
    {
        fb::Transaction ddl(attachment);
        ddl.start();
        for (const QString& statement : ddlStatements()) {
            ProgramLog::add(statement);
            fb::executeImmediate(attachment, ddl, statement);
        }
        ddl.commit();
    }

    fb::Transaction data(attachment);
    data.start();
    QHash<QString, std::shared_ptr<fb::Statement>> prepared;
    for (const FixedRow& row : fixedRows()) {
        const QString sql = row.insertStatement();
        auto& statement = prepared[sql];
        if (!statement) {
            ProgramLog::add(sql);
            statement = std::make_shared<fb::Statement>(attachment, data, sql);
        }
        statement->setParams(row.values);
        statement->execute();
    }
    prepared.clear();
    for (const GeneratorValue& g : generatorStartValues()) {
        const QString sql = QStringLiteral("ALTER SEQUENCE %1 RESTART WITH %2").arg(g.generator).arg(g.value);
        ProgramLog::add(sql);
        fb::executeImmediate(attachment, data, sql);
    }
    data.commit();
}

std::unique_ptr<fb::Attachment> createDatabase(const fb::ConnectionParams& params)
{
    const QString& name = params.database;
    const bool local = name.indexOf(QLatin1Char(':')) < 0 || name.indexOf(QLatin1Char(':')) == 1;
    if (local && QFileInfo::exists(name))
        throw fb::Error(QStringLiteral("Plik bazy danych już istnieje: %1").arg(name));

    std::unique_ptr<fb::Attachment> attachment = fb::Attachment::createDatabase(params, 8192, QStringLiteral("WIN1250"));
    try {
        createSchema(*attachment);
    } catch (...) {
        try {
            attachment->dropDatabase();
        } catch (const fb::Error&) {
        }
        throw;
    }
    return attachment;
}

} // namespace valdrin::schema
