/*
 * Reads, edits and writes INI text held as an ordered list of sections, each an ordered list of
 * key/value pairs. load strips a UTF-8 byte-order mark, decodes the bytes as UTF-8 or else as
 * Windows-1250, and hands the text to parse, which builds the sections through find and setValue;
 * toText and save write it back with CRLF line ends. Every lookup goes through find, which matches
 * section names case-insensitively, and keys are matched the same way, so the first spelling seen
 * is the one kept.
 */
#include "platform/inifile.h"

#include "platform/codec1250.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

namespace valdrin {

bool IniFile::load(const QString& path)
{
    // Cleared before opening, so a failed load leaves an empty file rather than the previous
    // contents.
    m_sections.clear();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = f.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    // A stateless decoder over the whole buffer: a single invalid sequence anywhere sets hasError,
    // and then the whole file is decoded as Windows-1250 instead, never a mix of both.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = fromWin1250(bytes);
    parse(text);
    return true;
}

void IniFile::parse(const QString& text)
{
    m_sections.clear();
    Section* current = nullptr;
    // Splitting on "\n" and chopping a trailing "\r" reads both LF and CRLF files.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';')))
            continue;
        // Only the trimmed line is tested for brackets; the name inside is kept verbatim, so
        // "[Osoby B64]" gives "Osoby B64". A repeated header reopens the existing section, so its
        // keys merge into it.
        if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
            const QString name = trimmed.mid(1, trimmed.size() - 2);
            current = find(name);
            if (!current) {
                m_sections.append(Section{name, {}});
                current = &m_sections.last();
            }
            continue;
        }
        // The "=" is searched in the untrimmed line; eq <= 0 skips lines without "=" or starting
        // with it, and lines before any header are skipped too. The value is the untrimmed rest:
        // "a = b " gives key "a", value " b ".
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!current || eq <= 0)
            continue;
        setValue(current->name, line.left(eq).trimmed(), line.mid(eq + 1));
        current = find(current->name); // the list may have moved
    }
}

QString IniFile::toText() const
{
    QString out;
    for (const Section& s : m_sections) {
        // Each section ends with a blank line, and CRLF is written whatever the input used.
        out += QLatin1Char('[') + s.name + QStringLiteral("]\r\n");
        for (const auto& [key, value] : s.entries)
            out += key + QLatin1Char('=') + value + QStringLiteral("\r\n");
        out += QStringLiteral("\r\n");
    }
    return out;
}

bool IniFile::save(const QString& path) const
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // QSaveFile writes a temporary file and replaces the target only in commit, which returns
    // false after any failed write and then leaves the old file in place.
    f.write(toText().toUtf8());
    return f.commit();
}

// A linear search returning the first match in file order.
IniFile::Section* IniFile::find(const QString& section)
{
    for (Section& s : m_sections)
        if (s.name.compare(section, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

const IniFile::Section* IniFile::find(const QString& section) const
{
    for (const Section& s : m_sections)
        if (s.name.compare(section, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

QStringList IniFile::sections() const
{
    QStringList out;
    for (const Section& s : m_sections)
        out << s.name;
    return out;
}

bool IniFile::hasSection(const QString& section) const
{
    return find(section) != nullptr;
}

QStringList IniFile::keys(const QString& section) const
{
    QStringList out;
    if (const Section* s = find(section))
        for (const auto& e : s->entries)
            out << e.first;
    return out;
}

bool IniFile::hasKey(const QString& section, const QString& key) const
{
    if (const Section* s = find(section))
        for (const auto& e : s->entries)
            if (e.first.compare(key, Qt::CaseInsensitive) == 0)
                return true;
    return false;
}

QString IniFile::value(const QString& section, const QString& key, const QString& defaultValue) const
{
    if (const Section* s = find(section))
        for (const auto& e : s->entries)
            if (e.first.compare(key, Qt::CaseInsensitive) == 0)
                return e.second;
    return defaultValue;
}

int IniFile::intValue(const QString& section, const QString& key, int defaultValue) const
{
    bool ok = false;
    // A missing key yields an empty string, which fails toInt; so do "4x" and values beyond int
    // range. "  42 " gives 42 because of the trim.
    const int v = value(section, key).trimmed().toInt(&ok);
    return ok ? v : defaultValue;
}

// An existing key keeps its position and original spelling and only its value changes; a new key
// goes to the end of its section, and a new section to the end of the file.
void IniFile::setValue(const QString& section, const QString& key, const QString& value)
{
    Section* s = find(section);
    if (!s) {
        m_sections.append(Section{section, {}});
        s = &m_sections.last();
    }
    for (auto& e : s->entries)
        if (e.first.compare(key, Qt::CaseInsensitive) == 0) {
            e.second = value;
            return;
        }
    s->entries.append({key, value});
}

void IniFile::removeKey(const QString& section, const QString& key)
{
    if (Section* s = find(section))
        s->entries.removeIf([&](const auto& e) { return e.first.compare(key, Qt::CaseInsensitive) == 0; });
}

void IniFile::removeSection(const QString& section)
{
    m_sections.removeIf([&](const Section& s) { return s.name.compare(section, Qt::CaseInsensitive) == 0; });
}

} // namespace valdrin
