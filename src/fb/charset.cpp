/*
 * Maps Firebird character set ids and names to iconv names and largest character widths through a
 * fixed table, and converts between QString and a set's bytes. encode() and decode() resolve NONE
 * to the fallback set. They take shortcuts for pass-through sets (Latin-1) and UTF-8, and
 * otherwise convert through UTF-8 with convert(), which reuses iconv descriptors cached per
 * thread. Encoding fails on the first character the target set lacks; decoding replaces bad bytes
 * and never fails.
 */
#include "fb/charset.h"

#include "fb/error.h"

#include <cerrno>
#include <iconv.h>
#include <vector>

namespace valdrin::fb::charset {

namespace {

// bytesPerChar is the largest width of one character, e.g. 4 for UTF8 and 3 for UNICODE_FSS.
struct Entry {
    int id;
    const char* name;  // Firebird's name
    const char* iconv; // glibc's name; nullptr: bytes pass through
    int bytesPerChar;
};

// Ids are fixed by Firebird (RDB$CHARACTER_SETS).
constexpr Entry entries[] = {
    {0, "NONE", nullptr, 1},
    {1, "OCTETS", nullptr, 1},
    {2, "ASCII", "ASCII", 1},
    {3, "UNICODE_FSS", "UTF-8", 3},
    {4, "UTF8", "UTF-8", 4},
    {5, "SJIS_0208", "SJIS", 2},
    {6, "EUCJ_0208", "EUC-JP", 2},
    {10, "DOS437", "CP437", 1},
    {11, "DOS850", "CP850", 1},
    {12, "DOS865", "CP865", 1},
    {13, "DOS860", "CP860", 1},
    {14, "DOS863", "CP863", 1},
    {15, "DOS775", "CP775", 1},
    {16, "DOS858", "CP858", 1},
    {17, "DOS862", "CP862", 1},
    {18, "DOS864", "CP864", 1},
    {21, "ISO8859_1", "ISO-8859-1", 1},
    {22, "ISO8859_2", "ISO-8859-2", 1},
    {23, "ISO8859_3", "ISO-8859-3", 1},
    {34, "ISO8859_4", "ISO-8859-4", 1},
    {35, "ISO8859_5", "ISO-8859-5", 1},
    {36, "ISO8859_6", "ISO-8859-6", 1},
    {37, "ISO8859_7", "ISO-8859-7", 1},
    {38, "ISO8859_8", "ISO-8859-8", 1},
    {39, "ISO8859_9", "ISO-8859-9", 1},
    {40, "ISO8859_13", "ISO-8859-13", 1},
    {44, "KSC_5601", "EUC-KR", 2},
    {45, "DOS852", "CP852", 1},
    {46, "DOS857", "CP857", 1},
    {47, "DOS861", "CP861", 1},
    {48, "DOS866", "CP866", 1},
    {49, "DOS869", "CP869", 1},
    {50, "CYRL", "CP1251", 1},
    {51, "WIN1250", "CP1250", 1},
    {52, "WIN1251", "CP1251", 1},
    {53, "WIN1252", "CP1252", 1},
    {54, "WIN1253", "CP1253", 1},
    {55, "WIN1254", "CP1254", 1},
    {56, "BIG_5", "BIG5", 2},
    {57, "GB_2312", "GB2312", 2},
    {58, "WIN1255", "CP1255", 1},
    {59, "WIN1256", "CP1256", 1},
    {60, "WIN1257", "CP1257", 1},
    {63, "KOI8R", "KOI8-R", 1},
    {64, "KOI8U", "KOI8-U", 1},
    {65, "WIN1258", "CP1258", 1},
    {66, "TIS620", "TIS-620", 1},
    {67, "GBK", "GBK", 2},
    {68, "CP943C", "CP932", 2},
    {69, "GB18030", "GB18030", 4},
};

// Linear search over the table; an id it does not hold, such as 7, gives nullptr.
const Entry* find(int id)
{
    for (const Entry& e : entries)
        if (e.id == id)
            return &e;
    return nullptr;
}

const char* iconvName(int id, int fallbackId)
{
    // If the fallback is NONE too, entry 0 has no iconv name, so the result is nullptr and the
    // text passes through as Latin-1; an unknown id gives the same.
    if (id == None)
        id = fallbackId;
    const Entry* e = find(id);
    return e ? e->iconv : nullptr;
}

// The conversions a thread has opened, kept for its life: opening one costs more than
// converting a value, and every text value of every row is converted.
class Converters {
public:
    // Runs at thread exit, closing every descriptor that thread opened.
    ~Converters()
    {
        for (const Entry& e : m_open)
            iconv_close(e.cd);
    }
    iconv_t get(const char* to, const char* from)
    {
        // Names are compared by content, not by pointer. The reset clears any shift state left by
        // an earlier conversion, including one that stopped on an error.
        for (const Entry& e : m_open)
            if (qstrcmp(e.to, to) == 0 && qstrcmp(e.from, from) == 0) {
                iconv(e.cd, nullptr, nullptr, nullptr, nullptr); // back to the initial state
                return e.cd;
            }
        iconv_t cd = iconv_open(to, from);
        // A failed open is not cached, so the next request for the same pair tries again.
        if (cd == reinterpret_cast<iconv_t>(-1))
            throw Error(QStringLiteral("Brak konwersji znaków %1 → %2").arg(QLatin1String(from), QLatin1String(to)));
        // Only the pointers are stored; the callers here pass names from the static table or
        // string literals, which live as long as the program.
        m_open.push_back({to, from, cd});
        return cd;
    }

private:
    struct Entry {
        const char* to;
        const char* from;
        iconv_t cd;
    };
    std::vector<Entry> m_open;
};

// Returns false on an invalid or unrepresentable sequence unless a replacement is given.
bool convert(const char* to, const char* from, const QByteArray& in, QByteArray& out, const QByteArray& replacement)
{
    // thread_local, so no descriptor and its conversion state are ever used by two threads at
    // once.
    thread_local Converters converters;
    iconv_t cd = converters.get(to, from);
    out.clear();
    out.reserve(in.size() + 16);
    char buffer[8192];
    char* src = const_cast<char*>(in.constData());
    size_t srcLeft = static_cast<size_t>(in.size());
    bool ok = true;
    while (srcLeft > 0) {
        char* dst = buffer;
        size_t dstLeft = sizeof buffer;
        // Each pass writes at most 8192 bytes into the buffer, and whatever it produced is
        // appended before the result is examined.
        const size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buffer, static_cast<qsizetype>(dst - buffer));
        // Not -1: all input was consumed.
        if (rc != static_cast<size_t>(-1))
            break;
        // E2BIG: the buffer filled up, so the loop runs again with an empty one.
        if (errno == E2BIG)
            continue;
        if (replacement.isEmpty()) {
            ok = false;
            break;
        }
        out.append(replacement);
        // On an invalid or incomplete sequence, one input byte is skipped per replacement, so a
        // bad 3-byte sequence can yield three replacements.
        ++src;
        --srcLeft;
    }
    return ok;
}

} // namespace

int idOf(const QString& name)
{
    // " utf8 " gives 4; a name not in the table gives -1.
    const QString upper = name.trimmed().toUpper();
    for (const Entry& e : entries)
        if (upper == QLatin1String(e.name))
            return e.id;
    return -1;
}

int bytesPerChar(int id)
{
    const Entry* e = find(id);
    // Unknown ids count as one byte per character.
    return e ? e->bytesPerChar : 1;
}

QByteArray encode(const QString& text, int id, int fallbackId)
{
    const char* name = iconvName(id, fallbackId);
    if (!name)
        return text.toLatin1();
    // Covers UTF8 and UNICODE_FSS without iconv.
    if (qstrcmp(name, "UTF-8") == 0)
        return text.toUtf8();
    QByteArray out;
    // With an empty replacement, convert() stops at the first unrepresentable character. The
    // message names the resolved set, which exists because an iconv name was found, and quotes at
    // most 80 characters of the text.
    if (!convert(name, "UTF-8", text.toUtf8(), out, {}))
        throw Error(QStringLiteral("Tekst zawiera znaki, których nie można zapisać w kodowaniu %1: %2")
                        .arg(QLatin1String(find(id == None ? fallbackId : id)->name), text.left(80)));
    return out;
}

QString decode(const QByteArray& bytes, int id, int fallbackId)
{
    const char* name = iconvName(id, fallbackId);
    if (!name)
        return QString::fromLatin1(bytes);
    if (qstrcmp(name, "UTF-8") == 0)
        return QString::fromUtf8(bytes);
    QByteArray utf8;
    // The result of convert() is not checked: with a replacement given, every error is replaced
    // and skipped, so it cannot fail.
    convert("UTF-8", name, bytes, utf8, QByteArrayLiteral("\xEF\xBF\xBD"));
    return QString::fromUtf8(utf8);
}

} // namespace valdrin::fb::charset
