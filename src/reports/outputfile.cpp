/*
 * Gives each ReplacingFile a hidden temporary name in the target's folder and moves it onto the
 * target only in commit; the destructor deletes the temporary when no commit succeeded.
 */
#include "reports/outputfile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cstdio>

namespace valdrin::reports {

ReplacingFile::ReplacingFile(const QString& target)
    : m_target(target)
{
    const QFileInfo info(target);
    // For "/d/a.csv" this is "/d/.a.csv.<8 hex digits>.tmp"; the same folder keeps the rename on
    // one file system.
    m_temp = info.absolutePath() + QStringLiteral("/.") + info.fileName() +
             QStringLiteral(".%1.tmp").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

ReplacingFile::~ReplacingFile()
{
    if (!m_committed)
        QFile::remove(m_temp);
}

bool ReplacingFile::commit()
{
    if (!QFileInfo(m_temp).isFile())
        return false;
    // rename(2) replaces the target in one step.
    if (std::rename(QFile::encodeName(m_temp).constData(), QFile::encodeName(m_target).constData()) != 0)
        return false;
    m_committed = true;
    return true;
}

} // namespace valdrin::reports
