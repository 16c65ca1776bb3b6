#include "platform/programpath.h"

#include "platform/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace valdrin {

namespace {

// The entry of `dir` named `name`, ignoring letter case when there is no exact one; empty when none.
QString entryIgnoringCase(const QString& dir, const QString& name)
{
    if (QFileInfo::exists(dir + QLatin1Char('/') + name))
        return name;
    const QStringList entries =
        QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString& e : entries)
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            return e;
    return {};
}

} // namespace

QString programPath(const QString& stored)
{
    const QString s = stored.trimmed();
    if (s.isEmpty() || s.contains(QChar(0)))
        return {};
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:[\\\\/]"));
    QString relative;
    if (s.startsWith(QLatin1String(".\\")) || s.startsWith(QLatin1String("./"))) {
        relative = s.mid(2);
    } else if (drive.match(s).hasMatch() || s.startsWith(QLatin1String("\\\\"))) {
        // Written on another computer: the part from the forms folder on is looked for here.
        QString path = s;
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const qsizetype at = path.lastIndexOf(QStringLiteral("/Formularze wydruków/"), -1, Qt::CaseInsensitive);
        relative = at >= 0 ? path.mid(at + 1) : path.section(QLatin1Char('/'), -1);
    } else if (QDir::isAbsolutePath(s)) {
        return s;
    } else {
        relative = s;
    }
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString root = Paths::programDir();
    const std::optional<QString> exact = Paths::resolveInside(root, relative);
    if (!exact)
        return {};
    if (QFileInfo::exists(*exact))
        return *exact;
    // The letter case of another file system: each step matched ignoring it.
    QString found = QFileInfo(root).canonicalFilePath();
    for (const QString& part : QDir::cleanPath(relative).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        const QString entry = part == QLatin1String(".") ? part : entryIgnoringCase(found, part);
        if (entry.isEmpty())
            return *exact;
        found += QLatin1Char('/') + entry;
    }
    const std::optional<QString> inside = Paths::resolveInside(root, found);
    return inside ? *inside : *exact;
}

} // namespace valdrin
