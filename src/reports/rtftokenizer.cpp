#include "reports/rtftokenizer.h"

namespace valdrin::reports {

namespace {

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isWordChar(char c)
{
    return isLetter(c) || isDigit(c) || c == '-' || c == '*';
}
bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}
bool isBreak(char c)
{
    return c == '\r' || c == '\n';
}
bool isWhite(char c)
{
    return isBlank(c) || isBreak(c);
}

// Length of the escape starting at pos (0 when the backslash starts no escape).
int escapeLength(QByteArrayView b, qsizetype pos)
{
    const qsizetype n = b.size();
    if (pos + 1 >= n || b[pos] != '\\')
        return 0;
    const char c = b[pos + 1];
    switch (c) {
    case '\'': return pos + 3 < n && isHex(b[pos + 2]) && isHex(b[pos + 3]) ? 4 : 0;
    case '\\':
    case '_':
    case '{':
    case '}':
    case '~': return 2;
    case 'u':
        // The digits that follow stay ordinary text characters of the run.
        return pos + 4 < n && (b[pos + 2] == '-' || isDigit(b[pos + 2])) && isDigit(b[pos + 3]) && isDigit(b[pos + 4])
                   ? 2
                   : 0;
    default: return 0;
    }
}

// Position after the control word at pos (a backslash that starts no escape); skips the data
// of \binN so that binary bytes are never read as braces or text.
qsizetype controlWordEnd(QByteArrayView b, qsizetype pos)
{
    const qsizetype n = b.size();
    qsizetype j = pos + 1;
    while (j < n && isWordChar(b[j]))
        ++j;
    if (j == pos + 1) {
        // A control symbol such as \: or \| (a brace after the backslash would be an escape).
        if (j < n)
            ++j;
        return j;
    }
    if (j - pos > 4 && b[pos + 1] == 'b' && b[pos + 2] == 'i' && b[pos + 3] == 'n' && isDigit(b[pos + 4])) {
        qint64 count = 0;
        for (qsizetype k = pos + 4; k < j && isDigit(b[k]); ++k)
            count = qMin<qint64>(count * 10 + (b[k] - '0'), n);
        if (j < n && b[j] == ' ')
            ++j;
        j += qMin<qint64>(count, n - j);
    }
    return j;
}

// Index of the header's closing "\pard" (at depth 1, followed by a line break, space or backslash), or -1.
qsizetype findHeaderEnd(QByteArrayView b)
{
    const qsizetype n = b.size();
    int depth = 0;
    qsizetype i = 0;
    while (i < n) {
        const char c = b[i];
        if (c == '{') {
            ++depth;
            ++i;
        } else if (c == '}') {
            --depth;
            ++i;
        } else if (c == '\\') {
            if (const int e = escapeLength(b, i); e > 0 && b[i + 1] != 'u') {
                i += e;
                continue;
            }
            if (depth == 1 && i + 5 < n && b.sliced(i, 5) == "\\pard") {
                const char d = b[i + 5];
                if (isBreak(d) || d == ' ' || d == '\\')
                    return i;
            }
            i = controlWordEnd(b, i);
        } else {
            ++i;
        }
    }
    return -1;
}

} // namespace

bool isRtfTextEscape(QByteArrayView buffer, qsizetype pos)
{
    return escapeLength(buffer, pos) > 0;
}

QList<RtfToken> tokenizeRtf(const QByteArray& buffer)
{
    QList<RtfToken> tokens;
    QByteArrayView b(buffer);
    if (const qsizetype nul = b.indexOf('\0'); nul >= 0)
        b = b.first(nul);
    const qsizetype n = b.size();
    const qsizetype headerEnd = findHeaderEnd(b);
    if (headerEnd < 0)
        return tokens;
    tokens.reserve(n / 16 + 8);

    auto add = [&](RtfToken::Kind kind, int depth, qsizetype start, qsizetype stop, qsizetype next) {
        // [start, stop) is the token, [stop, next) white space that follows it.
        qsizetype end = stop - 1;
        while (end >= start && isWhite(b[end]))
            --end;
        RtfToken t;
        t.kind = kind;
        t.depth = depth;
        t.start = int(start);
        t.end = int(end);
        t.trailing = int(next - end - 1);
        tokens.append(t);
    };

    {
        qsizetype stop = headerEnd;
        add(RtfToken::Header, 0, 0, stop, stop);
    }

    int depth = 1;
    qsizetype i = headerEnd;
    while (i < n) {
        const qsizetype start = i;
        const char c = b[i];
        if (c == '{' || c == '}') {
            qsizetype k = i + 1;
            while (k < n && isBreak(b[k]))
                ++k;
            add(RtfToken::Brace, depth, start, i + 1, k);
            depth = c == '{' ? depth + 1 : qMax(0, depth - 1);
            i = k;
        } else if (c == '\\' && escapeLength(b, i) == 0) {
            qsizetype stop;
            for (;;) {
                i = controlWordEnd(b, i);
                stop = i;
                // One delimiter (a space or a line break) may separate it from the next control word;
                // a second space starts text.
                qsizetype k = i;
                int spaces = 0;
                while (k < n && isWhite(b[k])) {
                    if (isBlank(b[k]) && ++spaces > 1)
                        break;
                    ++k;
                }
                if (spaces <= 1 && k < n && b[k] == '\\' && escapeLength(b, k) == 0) {
                    i = k;
                    continue;
                }
                i = k;
                break;
            }
            add(RtfToken::Control, depth, start, stop, i);
        } else {
            qsizetype k = i;
            while (k < n) {
                const char d = b[k];
                if (d == '{' || d == '}')
                    break;
                if (d == '\\') {
                    const int e = escapeLength(b, k);
                    if (e == 0)
                        break;
                    k += e;
                    continue;
                }
                if (isBreak(d)) {
                    qsizetype m = k;
                    while (m < n && isBreak(b[m]))
                        ++m;
                    if (m < n && isBlank(b[m])) {
                        k = m;
                        continue;
                    }
                    break; // a line break closes the run; the next line starts a new one
                }
                ++k;
            }
            qsizetype next = k;
            while (next < n && isBreak(b[next]))
                ++next;
            if (next == start)
                next = k = start + 1;
            add(RtfToken::Text, depth, start, k, next);
            i = next;
        }
    }
    return tokens;
}

} // namespace valdrin::reports
