#pragma once
#include "fb/attachment.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace valdrin::test {

// An empty embedded database (default character set WIN1250) in its own temporary folder,
// with an open attachment. The folder and the file go away with the object.
class TempDatabase {
public:
    explicit TempDatabase(const QString& fileName = QStringLiteral("test.fdb"));
    virtual ~TempDatabase();

    bool isValid() const { return m_attachment != nullptr; }
    QString errorString() const { return m_error; }
    QString folder() const { return m_dir.path(); }
    QString path() const { return m_params.database; }
    const fb::ConnectionParams& params() const { return m_params; }
    fb::Attachment& attachment() { return *m_attachment; }
    // A second, independent connection to the same file.
    std::unique_ptr<fb::Attachment> attachAgain() const;

protected:
    // Only the folder and the file name: a derived fixture puts the file there itself.
    struct FolderOnly {};
    TempDatabase(const QString& fileName, FolderOnly);

    QTemporaryDir m_dir;
    fb::ConnectionParams m_params;
    std::unique_ptr<fb::Attachment> m_attachment;
    QString m_error;
};

} // namespace valdrin::test
