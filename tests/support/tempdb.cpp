/*
 * Creates an empty database in a temporary folder and detaches from it on destruction, keeping any
 * error as text instead of throwing.
 */
#include "support/tempdb.h"

#include "fb/error.h"

namespace valdrin::test {

// Only the folder and path are prepared, so m_attachment stays null and isValid is false until a
// derived class attaches.
TempDatabase::TempDatabase(const QString& fileName, FolderOnly)
{
    if (!m_dir.isValid())
        m_error = m_dir.errorString();
    else
        m_params.database = m_dir.filePath(fileName);
}

TempDatabase::TempDatabase(const QString& fileName)
    : TempDatabase(fileName, FolderOnly{})
{
    // A folder failure stops here without trying to create the database.
    if (!m_error.isEmpty())
        return;
    try {
        m_attachment = fb::Attachment::createDatabase(m_params);
    } catch (const fb::Error& e) {
        m_error = e.message();
    }
}

TempDatabase::~TempDatabase()
{
    if (m_attachment && m_attachment->isConnected()) {
        // Detach errors are swallowed so the destructor never throws.
        try {
            m_attachment->detach();
        } catch (const fb::Error&) {
        }
    }
}

std::unique_ptr<fb::Attachment> TempDatabase::attachAgain() const
{
    return fb::Attachment::attach(m_params);
}

} // namespace valdrin::test
