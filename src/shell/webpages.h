#pragma once
#include <QString>
#include <QUrl>

// The program's pages and addresses on the maker's web server: the product page, the information
// page of the start panel, and what a link of the start page asks for.
namespace valdrin::shell::web {

// The product as the web server and the updater know it.
inline const QString ProductCode = QStringLiteral("ValdrinM");
// The maker's web start page (the setting "WebStartPage" replaces it, e.g. for a local mirror).
inline const QString DefaultStartPage = QStringLiteral("https://www.corvalen.pl/start/");

// "%d%2d%2d" of major, minor and release with blanks as "0": "2.1.3" → "20103", "2.10.3" → "21003".
QString versionCode(const QString& version);
// "%d.%d.%d" of the first three parts ("2.0.0"); empty when the version has none.
QString aboutVersion(const QString& version);
// The product's web page: the start page with "?prg=ValdrinM&ver=<code>".
QUrl productPage(const QString& startPage, const QString& version);
// The information page of the start panel: "?prg=InfoPanel&p=valdrinm&ver=<code>".
QUrl infoPage(const QString& startPage, const QString& version);

// A link of the start page ("Panel M/" of the program folder): an action of the window
// ("ExecuteAction#ActOsoby"), the end of the program ("ProgramExit"), or an ordinary address.
struct StartLink {
    enum Kind { Navigate, RunAction, ExitProgram };
    Kind kind = Navigate;
    QString action; // RunAction: the name as written in the link
};
// `programDir` ends with "/"; letter case is ignored throughout.
StartLink classifyStartLink(const QUrl& url, const QString& programDir);

} // namespace valdrin::shell::web
