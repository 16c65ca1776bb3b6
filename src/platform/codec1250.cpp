/*
 * Builds a 256-entry Windows-1250 table through iconv on first use and answers every later
 * conversion from it. toWin1250 and fitsWin1250 go through win1250Byte, and fromWin1250 goes
 * through win1250Char.
 */
#include "platform/codec1250.h"

#include <QHash>

#include <array>
#include <iconv.h>
#include <stdexcept>

namespace valdrin {

namespace {

// The code page is a fixed 256-entry table; glibc's iconv supplies it once, and every
// conversion afterwards is a lookup (the report engine escapes text character by character).
struct Table {
    std::array<char16_t, 256> toUnicode{};
    QHash<char16_t, unsigned char> fromUnicode;

    Table()
    {
        iconv_t cd = iconv_open("UTF-16LE", "CP1250");
        if (cd == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error("iconv: Windows-1250 is not available");
        for (int b = 0; b < 256; ++b) {
            char in = static_cast<char>(b);
            char out[4] = {};
            char* src = &in;
            char* dst = out;
            size_t srcLeft = 1, dstLeft = sizeof out;
            // Resets the converter's shift state, so a failed byte cannot affect the next one.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            const size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
            char16_t c = 0xFFFD;
            // A success uses two of the four output bytes, one UTF-16LE unit, which is assembled
            // low byte first; any other outcome marks the byte as unassigned.
            if (rc != static_cast<size_t>(-1) && dstLeft == 2)
                c = static_cast<char16_t>(static_cast<unsigned char>(out[0]) |
                                          (static_cast<unsigned char>(out[1]) << 8));
            toUnicode[static_cast<size_t>(b)] = c;
            // Only the upper half goes into the reverse map; codes below 128 are answered directly
            // in win1250Byte.
            if (c != 0xFFFD && b >= 128)
                fromUnicode.insert(c, static_cast<unsigned char>(b));
        }
        iconv_close(cd);
    }
};

const Table& table()
{
    // Built once, on the first call, as a function-local static; a missing iconv converter throws
    // from that first call.
    static const Table t;
    return t;
}

} // namespace

int win1250Byte(char16_t c)
{
    if (c < 128)
        return c;
    const auto& from = table().fromUnicode;
    const auto it = from.constFind(c);
    return it == from.constEnd() ? -1 : *it;
}

char16_t win1250Char(unsigned char b)
{
    return b < 128 ? char16_t(b) : table().toUnicode[b];
}

QByteArray toWin1250(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    // The loop walks UTF-16 units, so a character outside the BMP arrives as two surrogates,
    // neither is in the table, and the encoding throws.
    for (const QChar ch : text) {
        const int b = win1250Byte(ch.unicode());
        if (b < 0)
            throw std::runtime_error("The text holds characters that Windows-1250 cannot represent");
        out.append(static_cast<char>(b));
    }
    return out;
}

QString fromWin1250(const QByteArray& bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (const char b : bytes)
        out.append(QChar(win1250Char(static_cast<unsigned char>(b))));
    return out;
}

bool fitsWin1250(const QString& text)
{
    for (const QChar ch : text)
        if (win1250Byte(ch.unicode()) < 0)
            return false;
    return true;
}

} // namespace valdrin
