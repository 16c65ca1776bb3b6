#include "support/schemadb.h"

#include "schema/schemacreate.h"
#include "fb/error.h"

#include <QFile>

#include <exception>

namespace valdrin::test {

namespace {

// The database built once per process; copies of its file serve every test.
struct SchemaTemplate {
    QTemporaryDir dir;
    QString path;
    QString error;

    SchemaTemplate()
    {
        if (!dir.isValid()) {
            error = dir.errorString();
            return;
        }
        fb::ConnectionParams params;
        params.database = dir.filePath(QStringLiteral("template.fdb"));
        try {
            schema::createDatabase(params)->detach();
            path = params.database;
        } catch (const fb::Error& e) {
            error = e.message();
        } catch (const std::exception& e) {
            error = QString::fromLocal8Bit(e.what());
        }
    }
};

const SchemaTemplate& schemaTemplate()
{
    static const SchemaTemplate instance;
    return instance;
}

} // namespace

SchemaDatabase::SchemaDatabase(const QString& fileName)
    : TempDatabase(fileName, FolderOnly{})
{
    const SchemaTemplate& source = schemaTemplate();
    if (source.path.isEmpty()) {
        m_error = source.error;
        return;
    }
    if (!m_error.isEmpty())
        return;
    if (!QFile::copy(source.path, m_params.database)) {
        m_error = QStringLiteral("cannot copy %1 to %2").arg(source.path, m_params.database);
        return;
    }
    QFile::setPermissions(m_params.database, QFile::ReadOwner | QFile::WriteOwner);
    try {
        m_attachment = fb::Attachment::attach(m_params);
    } catch (const fb::Error& e) {
        m_error = e.message();
    }
}

} // namespace valdrin::test
