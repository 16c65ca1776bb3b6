/*
 * Reads and writes the enciphered connection-parameter file. Writing turns the parameters into
 * name=value lines and encodes them as Windows-1250 when possible, otherwise as UTF-8. It then
 * runs them through RC4 keyed with the SHA-1 of a pass phrase from the settings, and stores the
 * result as Base64 through QSaveFile. Reading reverses these steps, rejects output that does not
 * look like parameter lines, and lays the values it finds over defaults taken from the same
 * settings. The overloads without settings use WorkstationSettings::instance().
 */
#include "platform/databaseinf.h"
#include "platform/codec1250.h"
#include "platform/paths.h"
#include "platform/settings.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QStringDecoder>

#include <array>

namespace valdrin {
namespace {

// RC4 exists here only to keep reading and writing this one file format; nothing else may use it.
class Rc4 {
public:
    // The key is always the SHA-1 digest passed in by cipher(), so it is never empty and the
    // modulo below always has a divisor.
    explicit Rc4(const QByteArray& key)
    {
        for (int i = 0; i < 256; ++i)
            m_s[i] = static_cast<quint8>(i);
        quint8 j = 0;
        for (int i = 0; i < 256; ++i) {
            j = static_cast<quint8>(j + m_s[i] + static_cast<quint8>(key[i % key.size()]));
            std::swap(m_s[i], m_s[j]);
        }
    }
    // The keystream position carries over between calls on one object; cipher() makes a fresh
    // object each time, and because XOR undoes itself, the same call both enciphers and deciphers.
    QByteArray apply(QByteArray data)
    {
        for (char& c : data) {
            m_i = static_cast<quint8>(m_i + 1);
            m_j = static_cast<quint8>(m_j + m_s[m_i]);
            std::swap(m_s[m_i], m_s[m_j]);
            c = static_cast<char>(static_cast<quint8>(c) ^ m_s[static_cast<quint8>(m_s[m_i] + m_s[m_j])]);
        }
        return data;
    }

private:
    std::array<quint8, 256> m_s{};
    quint8 m_i = 0;
    quint8 m_j = 0;
};

QByteArray cipher(const QByteArray& data, const QByteArray& passPhrase)
{
    return Rc4(QCryptographicHash::hash(passPhrase, QCryptographicHash::Sha1)).apply(data);
}

// Parameter lines hold printable text only; anything else means a wrong key or a damaged file.
bool looksLikeParameterLines(const QString& text)
{
    // Text is rejected when it has no non-blank line, when a line lacks '=' or starts with it, or
    // when it holds a control character other than a tab.
    bool anyLine = false;
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        for (QChar c : line)
            if (c.category() == QChar::Other_Control && c != u'\t')
                return false;
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            return false;
        anyLine = true;
    }
    return anyLine;
}

QString settingText(const WorkstationSettings& s, const char* name, const QString& fallback)
{
    return s.read(QString::fromLatin1(name), fallback).toString();
}

} // namespace

QString DatabaseInf::defaultPath()
{
    return Paths::programFile(QString::fromLatin1(Paths::DatabaseInfFileName));
}

// The key comes from the setting, or from a built-in fallback when the setting is absent; changing
// either makes files written before fail the plausibility check in decipher.
QByteArray DatabaseInf::passPhrase(const WorkstationSettings& settings)
{
    return settingText(settings, "DatabaseInfPassPhrase", QStringLiteral("Rq7mWz2k!Tb9vLn4yHc5pXs8gJd3fVe6uNa1Bo^"))
        .toUtf8();
}

ConnectionParameters DatabaseInf::defaults(const WorkstationSettings& settings)
{
    ConnectionParameters p;
    p.userName = settingText(settings, "DefaultDbUserName", QStringLiteral("SYSDBA"));
    p.password = settingText(settings, "DefaultDbPassword", QStringLiteral("tulipgate"));
    p.charSet = settingText(settings, "DefaultDbCharSet", QStringLiteral("WIN1250"));
    p.roleName = settingText(settings, "DefaultDbRoleName", QString());
    p.database = settingText(settings, "DefaultDatabase", QString());
    // An empty setting, whether present or absent, gives the path Paths::programFile builds for
    // the default database file name.
    if (p.database.isEmpty())
        p.database = Paths::programFile(QString::fromLatin1(Paths::DefaultDatabaseFile));
    return p;
}

QString DatabaseInf::toText(const ConnectionParameters& p)
{
    QString text;
    const std::pair<const char*, const QString*> lines[] = {{"user_name", &p.userName},
                                                            {"password", &p.password},
                                                            {"lc_ctype", &p.charSet},
                                                            {"sql_role_name", &p.roleName},
                                                            {"database", &p.database}};
    for (const auto& [name, value] : lines) {
        QString v = *value;
        // CR and LF are stripped so a value cannot break into extra lines; an '=' may stay, since
        // fromText splits each line at the first one.
        v.remove(QLatin1Char('\r'));
        v.remove(QLatin1Char('\n'));
        text += QLatin1String(name) + QLatin1Char('=') + v + QStringLiteral("\r\n");
    }
    return text;
}

ConnectionParameters DatabaseInf::fromText(const QString& text, const ConnectionParameters& defaults)
{
    ConnectionParameters p = defaults;
    const std::pair<const char*, QString*> targets[] = {{"user_name", &p.userName},
                                                        {"password", &p.password},
                                                        {"lc_ctype", &p.charSet},
                                                        {"sql_role_name", &p.roleName},
                                                        {"database", &p.database}};
    QSet<QString> seen; // the first line of a name counts, even when its value is empty
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        // Names match case-insensitively, so "USER_NAME=x" sets the user name; unknown names are
        // marked as seen and then ignored.
        const QString name = line.left(eq).toString().toLower();
        if (seen.contains(name))
            continue;
        seen.insert(name);
        const QString value = line.mid(eq + 1).toString();
        // An empty value keeps the default: "password=" followed later by "password=x" leaves the
        // default password, because the second line is skipped as already seen.
        if (value.isEmpty())
            continue;
        for (const auto& [key, target] : targets)
            if (name == QLatin1String(key))
                *target = value;
    }
    return p;
}

QByteArray DatabaseInf::encipher(const QString& text, const QByteArray& passPhrase)
{
    // Windows-1250 is used when every character fits, otherwise UTF-8; plain ASCII gives the same
    // bytes either way.
    const QByteArray plain = fitsWin1250(text) ? toWin1250(text) : text.toUtf8();
    return cipher(plain, passPhrase).toBase64();
}

std::optional<QString> DatabaseInf::decipher(const QByteArray& contents, const QByteArray& passPhrase, QString* error)
{
    QByteArray base64 = contents;
    // Whitespace is removed so that wrapped or indented Base64 still decodes under the strict
    // mode.
    base64.replace('\r', "").replace('\n', "").replace(' ', "").replace('\t', "");
    const auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    // Empty contents count as a failure too, since there is nothing to decode.
    if (!decoded || base64.isEmpty()) {
        if (error)
            *error = QStringLiteral("nie zawiera tekstu Base64");
        return std::nullopt;
    }
    const QByteArray plain = cipher(*decoded, passPhrase);
    auto utf8 = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // UTF-8 is tried first; any invalid sequence makes the whole plain text decode as Windows-1250
    // instead.
    QString text = utf8.decode(plain);
    if (utf8.hasError())
        text = fromWin1250(plain);
    // A wrong key still deciphers into bytes, so this check is what tells a wrong key or a damaged
    // file apart from real parameters.
    if (!looksLikeParameterLines(text)) {
        if (error)
            *error = QStringLiteral("nie daje się odszyfrować");
        return std::nullopt;
    }
    return text;
}

std::optional<ConnectionParameters> DatabaseInf::read(const QString& path, const WorkstationSettings& settings,
                                                      QString* error)
{
    QFile file(path);
    // A missing file is reported separately from one that exists but cannot be opened.
    if (!file.exists()) {
        if (error)
            *error = QStringLiteral("Brak pliku parametrów połączenia %1.").arg(path);
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error =
                QStringLiteral("Nie można odczytać pliku parametrów połączenia %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    QString reason;
    const auto text = decipher(file.readAll(), passPhrase(settings), &reason);
    if (!text) {
        if (error)
            *error = QStringLiteral("Plik parametrów połączenia %1 jest uszkodzony lub zapisany z innym kluczem (%2).")
                         .arg(path, reason);
        return std::nullopt;
    }
    // Values that are absent or empty in the file take the defaults from the same settings.
    return fromText(*text, defaults(settings));
}

std::optional<ConnectionParameters> DatabaseInf::read(const QString& path, QString* error)
{
    return read(path, WorkstationSettings::instance(), error);
}

bool DatabaseInf::write(const QString& path, const ConnectionParameters& parameters,
                        const WorkstationSettings& settings, QString* error)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit(), so a failure
    // at any step leaves the previous file untouched; the new file gets owner read and write only.
    QSaveFile file(path);
    const bool ok = file.open(QIODevice::WriteOnly) &&
                    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
                    file.write(encipher(toText(parameters), passPhrase(settings))) >= 0 && file.commit();
    if (!ok) {
        if (error)
            *error =
                QStringLiteral("Nie można zapisać pliku parametrów połączenia %1: %2").arg(path, file.errorString());
        // Discards what was written, so the target is not replaced.
        file.cancelWriting();
        return false;
    }
    return true;
}

bool DatabaseInf::write(const QString& path, const ConnectionParameters& parameters, QString* error)
{
    return write(path, parameters, WorkstationSettings::instance(), error);
}

} // namespace valdrin
