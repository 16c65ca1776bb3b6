/*
 * Provides per-test databases of the current schema by copying one template file. The first
 * SchemaDatabase in a process makes the template with schema::createDatabase, inside a temporary
 * folder held by a function-local static. Later objects only copy that file into their own folder
 * and attach to the copy. A failure to build the template is remembered and reported by every
 * later SchemaDatabase without a retry. describeSchema reads the engine's system tables and
 * renders columns, indexes, primary keys, generators, procedures and triggers as ordered text
 * lines, so two databases can be compared line by line.
 */
#include "support/schemadb.h"

#include "schema/schemacreate.h"
#include "fb/error.h"
#include "fb/statement.h"
#include "fb/transaction.h"

#include <QFile>

#include <exception>

namespace valdrin::test {

namespace {

// The database built once per process; copies of its file serve every test.
struct SchemaTemplate {
    // Lives as long as the static, so the template file stays on disk for every later copy.
    QTemporaryDir dir;
    QString path;
    QString error;

    // An empty path is the failure signal the SchemaDatabase constructor checks; error then holds
    // the reason.
    SchemaTemplate()
    {
        if (!dir.isValid()) {
            error = dir.errorString();
            return;
        }
        fb::ConnectionParams params;
        params.database = dir.filePath(QStringLiteral("template.fdb"));
        try {
            // The attachment is detached at once, so no connection to the template stays open
            // while it is copied.
            schema::createDatabase(params)->detach();
            path = params.database;
        } catch (const fb::Error& e) {
            error = e.message();
        } catch (const std::exception& e) {
            // Standard exceptions are turned into error text rather than escaping the static's
            // initialisation.
            error = QString::fromLocal8Bit(e.what());
        }
    }
};

const SchemaTemplate& schemaTemplate()
{
    // Built on the first call only; later calls, including after a failed build, return the same
    // object.
    static const SchemaTemplate instance;
    return instance;
}

} // namespace

// The FolderOnly base constructor makes the folder and sets m_params.database but creates no file.
SchemaDatabase::SchemaDatabase(const QString& fileName)
    : TempDatabase(fileName, FolderOnly{})
{
    const SchemaTemplate& source = schemaTemplate();
    // A template failure is reported before any error from this object's own folder.
    if (source.path.isEmpty()) {
        m_error = source.error;
        return;
    }
    if (!m_error.isEmpty())
        return;
    // QFile::copy does not overwrite, so an existing file at the target fails the construction; a
    // new temporary folder holds none.
    if (!QFile::copy(source.path, m_params.database)) {
        m_error = QStringLiteral("cannot copy %1 to %2").arg(source.path, m_params.database);
        return;
    }
    // The copy is made owner-readable and writable so the engine can open it for writing.
    QFile::setPermissions(m_params.database, QFile::ReadOwner | QFile::WriteOwner);
    try {
        m_attachment = fb::Attachment::attach(m_params);
    } catch (const fb::Error& e) {
        m_error = e.message();
    }
}

namespace {

// Fetches every row in a transaction of its own; the statement is destroyed before the commit.
QList<QVariantList> schemaRows(fb::Attachment& att, const QString& sql)
{
    fb::Transaction tr(att);
    tr.start();
    QList<QVariantList> result;
    {
        fb::Statement st(att, tr, sql);
        st.open();
        while (st.fetch())
            result << st.values();
    }
    tr.commit();
    return result;
}

// Null prints as "<null>" so it stays distinct from an empty string, and trimming drops the blank
// padding of the system tables' CHAR columns.
QString text(const QVariant& v)
{
    return v.isNull() ? QStringLiteral("<null>") : v.toString().trimmed();
}

} // namespace

QStringList describeSchema(fb::Attachment& att)
{
    QStringList out;
    const auto columns = schemaRows(
        att,
        QStringLiteral(
            "SELECT RF.RDB$RELATION_NAME, RF.RDB$FIELD_POSITION, RF.RDB$FIELD_NAME, RF.RDB$FIELD_SOURCE, F.RDB$FIELD_TYPE, "
            "F.RDB$FIELD_SUB_TYPE, F.RDB$CHARACTER_LENGTH, F.RDB$FIELD_PRECISION, F.RDB$FIELD_SCALE, "
            "COALESCE(RF.RDB$NULL_FLAG, F.RDB$NULL_FLAG, 0), COALESCE(RF.RDB$DEFAULT_SOURCE, F.RDB$DEFAULT_SOURCE), "
            "F.RDB$SEGMENT_LENGTH "
            "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
            "JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME "
            "WHERE COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1, 2"));
    for (const QVariantList& c : columns) {
        QString domain = text(c.at(3));
        // RDB$ domains are generated by the engine for columns declared without a domain, so they
        // are blanked to keep descriptions of separate databases comparable.
        if (domain.startsWith(QLatin1String("RDB$")))
            domain.clear();
        // The first arg call fills %1 to %9, and the second fills the remaining %10, %11 and %12,
        // which are then the lowest placeholders left.
        out << QStringLiteral("column %1 %2 %3 domain=%4 type=%5/%6 len=%7 prec=%8/%9 notnull=%10 default=%11 seg=%12")
                   .arg(text(c.at(0)), text(c.at(1)), text(c.at(2)), domain, text(c.at(4)), text(c.at(5)),
                        text(c.at(6)), text(c.at(7)), text(c.at(8)))
                   .arg(text(c.at(9)), text(c.at(10)), text(c.at(11)));
    }
    const auto indexes = schemaRows(
        att, QStringLiteral(
                 "SELECT I.RDB$INDEX_NAME, I.RDB$RELATION_NAME, COALESCE(I.RDB$UNIQUE_FLAG, 0), S.RDB$FIELD_POSITION, "
                 "S.RDB$FIELD_NAME, C.RDB$CONSTRAINT_TYPE FROM RDB$INDICES I "
                 "JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = I.RDB$INDEX_NAME "
                 "LEFT JOIN RDB$RELATION_CONSTRAINTS C ON C.RDB$INDEX_NAME = I.RDB$INDEX_NAME "
                 "WHERE COALESCE(I.RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 2, 1, 4"));
    // One line per index segment, ordered by table, then index name, then segment position.
    for (const QVariantList& i : indexes) {
        // Keys are named by their constraint; the engine names their index itself.
        const QString name = text(i.at(5)) == QLatin1String("PRIMARY KEY") ? QStringLiteral("<pk>") : text(i.at(0));
        out << QStringLiteral("index %1 %2 unique=%3 %4 %5")
                   .arg(text(i.at(1)), name, text(i.at(2)), text(i.at(3)), text(i.at(4)));
    }
    // Primary keys are listed again by constraint name, ordered by table.
    for (const QVariantList& k :
         schemaRows(att, QStringLiteral("SELECT RDB$CONSTRAINT_NAME, RDB$RELATION_NAME FROM RDB$RELATION_CONSTRAINTS "
                                        "WHERE RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' ORDER BY 2")))
        out << QStringLiteral("key %1 %2").arg(text(k.at(1)), text(k.at(0)));
    for (const QVariantList& g : schemaRows(att, QStringLiteral("SELECT RDB$GENERATOR_NAME FROM RDB$GENERATORS "
                                                                "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1")))
        out << QStringLiteral("generator ") + text(g.at(0));
    // The source text is part of the line, so any change to a procedure body changes the
    // description.
    for (const QVariantList& p :
         schemaRows(att, QStringLiteral("SELECT RDB$PROCEDURE_NAME, RDB$PROCEDURE_SOURCE FROM RDB$PROCEDURES "
                                        "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1")))
        out << QStringLiteral("procedure %1 %2").arg(text(p.at(0)), text(p.at(1)));
    // Trigger source is included in the same way, alongside the table the trigger belongs to.
    for (const QVariantList& t : schemaRows(
             att, QStringLiteral("SELECT RDB$TRIGGER_NAME, RDB$RELATION_NAME, RDB$TRIGGER_SOURCE FROM RDB$TRIGGERS "
                                 "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1")))
        out << QStringLiteral("trigger %1 %2 %3").arg(text(t.at(0)), text(t.at(1)), text(t.at(2)));
    return out;
}

} // namespace valdrin::test
