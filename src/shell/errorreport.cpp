/*
 * Builds the text of an error report sent by e-mail. It gathers the facts about the system from
 * os-release, uname, /proc/meminfo and the file system, and hides secrets in the program log. It
 * then puts everything into a mailto: URL. The caller fills ErrorReportFacts, passes it to body
 * together with the log, and hands the subject and body to mailto. A fact that cannot be read
 * becomes Unknown instead of an error.
 */
#include "shell/errorreport.h"

#include <QFile>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QTextStream>
#include <QUrlQuery>

#include <sys/utsname.h>

namespace valdrin::shell::ErrorReport {

QString operatingSystem(const QString& osReleaseFile)
{
    QString pretty;
    QFile f(osReleaseFile);
    if (f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream in(&f);
        QString name, version;
        while (!in.atEnd()) {
            const QString line = in.readLine().trimmed();
            const int eq = line.indexOf(u'=');
            // Lines without '=' or starting with it, such as blanks and comments, are skipped.
            if (eq <= 0)
                continue;
            QString value = line.mid(eq + 1).trimmed();
            // Matching quotes are stripped only when the first and last characters are the same
            // quote. For example, NAME="Debian GNU/Linux" gives Debian GNU/Linux, while a lone
            // opening quote is kept.
            if (value.size() >= 2 && (value.startsWith(u'"') || value.startsWith(u'\'')) && value.endsWith(value[0]))
                value = value.mid(1, value.size() - 2);
            const QString key = line.left(eq);
            if (key == u"PRETTY_NAME")
                pretty = value;
            else if (key == u"NAME")
                name = value;
            else if (key == u"VERSION")
                version = value;
        }
        // PRETTY_NAME wins. Without it, NAME and VERSION are joined, and either may be missing.
        // Trimming removes the space left when one of them is empty.
        if (pretty.isEmpty())
            pretty = (name + u' ' + version).trimmed();
    }
    struct utsname u {};
    QString kernel;
    if (uname(&u) == 0)
        kernel = QStringLiteral("%1 %2").arg(QString::fromLocal8Bit(u.release), QString::fromLocal8Bit(u.machine));
    // Unknown on its own is returned only when both sources failed. Otherwise the missing half
    // shows as Unknown inside the line, which keeps the trailing space of the pattern.
    if (pretty.isEmpty() && kernel.isEmpty())
        return Unknown;
    return QStringLiteral("Linux %1 (%2) ")
        .arg(pretty.isEmpty() ? Unknown : pretty, kernel.isEmpty() ? Unknown : kernel);
}

QString memory(const QString& meminfoFile)
{
    QFile f(meminfoFile);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return Unknown;
    static const QRegularExpression re(QStringLiteral("^MemTotal:\\s*(\\d+)\\s*kB"),
                                       QRegularExpression::MultilineOption);
    const auto m = re.match(QString::fromLatin1(f.readAll()));
    if (!m.hasMatch())
        return Unknown;
    // The kB value is divided by 1024 in integers, so MemTotal 16318520 kB becomes "15936 MB".
    return QStringLiteral("%1 MB").arg(m.captured(1).toLongLong() / 1024);
}

QString disk(const QString& path)
{
    const QStorageInfo s(path);
    // An invalid path or a total of zero gives Unknown instead of a division into a meaningless
    // figure.
    if (!s.isValid() || s.bytesTotal() <= 0)
        return Unknown;
    // Binary gigabytes, with two decimals. A total of 536870912000 bytes prints as "500.00".
    constexpr double GB = 1024.0 * 1024.0 * 1024.0;
    return QStringLiteral("%1 z %2 GB")
        .arg(double(s.bytesAvailable()) / GB, 0, 'f', 2)
        .arg(double(s.bytesTotal()) / GB, 0, 'f', 2);
}

QString maskSecrets(const QString& text)
{
    static const QList<QRegularExpression> patterns = {
        // Haslo='x', PASSWORD = "x", password: x
        QRegularExpression(
            QStringLiteral(
                R"((\b\w*(?:haslo|hasło|password|passwd|pwd|pass|secret)\w*\s*[=:]\s*)('(?:[^']|'')*'|"[^"]*"|[^\s,;)]+))"),
            QRegularExpression::CaseInsensitiveOption),
        // "/pass=x" and "-password x" style switches
        QRegularExpression(QStringLiteral(R"(([/-](?:pass|password|pwd)[= ])(\S+))"),
                           QRegularExpression::CaseInsensitiveOption),
        // user:password@host in URLs
        QRegularExpression(QStringLiteral(R"((\w+://[^\s:/@]+:)([^\s@/]+)(?=@))")),
    };
    QString out = text;
    for (const QRegularExpression& re : patterns)
        out.replace(re, QStringLiteral("\\1*****"));
    return out;
}

QString subject(const QString& product, const QString& version)
{
    return QStringLiteral("Zgłoszenie błędu w programie %1 %2").arg(product, version);
}

QString body(const ErrorReportFacts& f, const QString& programLog)
{
    const QString dashes(60, u'-');
    // Empty facts print as Unknown. The engine version and the database name have texts of their
    // own for empty values.
    auto value = [](const QString& v) { return v.isEmpty() ? Unknown : v; };
    QStringList lines;
    // Five empty lines leave room for the user's description above the computer data. Only the log
    // passes through maskSecrets, not the facts.
    lines << QStringLiteral("W tym miejscu należy zamieścić szczegółowy opis błędu, który przed chwilą wystąpił.")
          << QString() << QString() << QString() << QString() << QStringLiteral("Dane komputera:") << dashes
          << QStringLiteral("System operacyjny: ") + value(f.operatingSystem)
          << QStringLiteral("Pamięć RAM: ") + value(f.memory)
          << QStringLiteral("Folder instalacji: ") + value(f.installDir)
          << QStringLiteral("Folder danych: ") + value(f.dataDir)
          << QStringLiteral("Wolne miejsce na dysku: ") + value(f.disk)
          << QStringLiteral("Wersja programu: ") + value(f.version)
          << QStringLiteral("Wersja silnika Firebird: ") +
                 (f.engineVersion.isEmpty() ? QStringLiteral("< 2.1") : f.engineVersion)
          << QStringLiteral("Baza danych: ") + (f.databaseName.isEmpty() ? QStringLiteral("b.d.") : f.databaseName)
          << QString() << QStringLiteral("Zapis wewnętrznych operacji (proszę nie zmieniać):") << dashes
          << maskSecrets(programLog);
    return lines.join(u'\n');
}

QUrl mailto(const QString& to, const QString& subject, const QString& body)
{
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    // The recipient goes into the path, so an empty one gives a mailto: URL with no address and
    // the mail program asks for one.
    url.setPath(to);
    QUrlQuery q;
    auto enc = [](const QString& s) { return QString::fromLatin1(QUrl::toPercentEncoding(s)); };
    q.setQueryItems({{QStringLiteral("subject"), enc(subject)}, {QStringLiteral("body"), enc(body)}});
    url.setQuery(q.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return url;
}

} // namespace valdrin::shell::ErrorReport
