#pragma once
#include "fb/attachment.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace valdrin::test {

// A fresh embedded database of the current schema with all fixed rows (what a new
// installation starts from), in its own temporary folder, with an open attachment.
// The schema is built once per test process; every object gets its own copy of that file.
class SchemaDatabase {
public:
    explicit SchemaDatabase(const QString& fileName = QStringLiteral("valdrin.fdb"));
    ~SchemaDatabase();

    bool isValid() const { return m_attachment != nullptr; }
    QString errorString() const { return m_error; }
    QString folder() const { return m_dir.path(); }
    QString path() const { return m_params.database; }
    const fb::ConnectionParams& params() const { return m_params; }
    fb::Attachment& attachment() { return *m_attachment; }
    // A second, independent connection to the same file.
    std::unique_ptr<fb::Attachment> attachAgain() const;

private:
    QTemporaryDir m_dir;
    fb::ConnectionParams m_params;
    std::unique_ptr<fb::Attachment> m_attachment;
    QString m_error;
};

} // namespace valdrin::test
