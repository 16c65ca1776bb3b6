/*
 * Builds the web addresses the program opens and sorts the links of the start page. versionParts
 * turns a dotted version into numbers, which versionCode packs into the "ver" query value and
 * aboutVersion prints again; withQuery puts a query on the start page, and classifyStartLink
 * matches an address against the start panel folder of the program.
 */
#include "shell/webpages.h"

#include <QStringList>
#include <QUrlQuery>

namespace valdrin::shell::web {

namespace {

QList<int> versionParts(const QString& version)
{
    QList<int> parts;
    for (const QString& p : version.split(u'.', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int n = p.trimmed().toInt(&ok);
        if (!ok || n < 0)
            break;
        parts << n;
    }
    return parts;
}

QUrl withQuery(const QString& startPage, const QList<QPair<QString, QString>>& items)
{
    // An empty start page falls back to the default, and setQuery replaces any query the page
    // already had.
    QUrl url(startPage.isEmpty() ? DefaultStartPage : startPage);
    QUrlQuery query;
    for (const auto& [key, value] : items)
        query.addQueryItem(key, value);
    url.setQuery(query);
    return url;
}

} // namespace

QString versionCode(const QString& version)
{
    QList<int> p = versionParts(version);
    while (p.size() < 3)
        p << 0;
    // Minor and release are padded to width two with blanks, which the next line turns into zeros;
    // missing parts were filled with 0, so "2.1" gives "20100" and an empty version gives "00000".
    QString code = QStringLiteral("%1%2%3").arg(p.at(0)).arg(p.at(1), 2).arg(p.at(2), 2);
    code.replace(u' ', u'0');
    return code;
}

QString aboutVersion(const QString& version)
{
    const QList<int> p = versionParts(version);
    if (p.size() < 3)
        return {};
    return QStringLiteral("%1.%2.%3").arg(p.at(0)).arg(p.at(1)).arg(p.at(2));
}

QUrl productPage(const QString& startPage, const QString& version)
{
    return withQuery(startPage, {{QStringLiteral("prg"), ProductCode}, {QStringLiteral("ver"), versionCode(version)}});
}

QUrl infoPage(const QString& startPage, const QString& version)
{
    return withQuery(startPage, {{QStringLiteral("prg"), QStringLiteral("InfoPanel")},
                                 {QStringLiteral("p"), ProductCode.toLower()},
                                 {QStringLiteral("ver"), versionCode(version)}});
}

StartLink classifyStartLink(const QUrl& url, const QString& programDir)
{
    static const QString ExecutePrefix = QStringLiteral("ExecuteAction#");
    static const QString Exit = QStringLiteral("ProgramExit");
    QString address;
    if (url.isLocalFile()) {
        address = url.toLocalFile();
        if (url.hasFragment())
            address += u'#' + url.fragment(QUrl::FullyDecoded);
    } else {
        address = url.toString(QUrl::PrettyDecoded);
    }
    const QString prefix = programDir + QStringLiteral("Panel M/");
    if (!address.startsWith(prefix, Qt::CaseInsensitive))
        return {};
    QString rest = address.mid(prefix.size());
    StartLink link;
    if (rest.startsWith(ExecutePrefix, Qt::CaseInsensitive)) {
        rest = rest.mid(ExecutePrefix.size());
        link = {StartLink::RunAction, rest};
    }
    // This is checked after the action prefix is cut, so both "ProgramExit" and
    // "ExecuteAction#ProgramExit" end the program; any other rest keeps the link built above, or a
    // navigation.
    if (rest.compare(Exit, Qt::CaseInsensitive) == 0)
        return {StartLink::ExitProgram, {}};
    return link;
}

} // namespace valdrin::shell::web
