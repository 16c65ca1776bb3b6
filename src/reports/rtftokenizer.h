#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace valdrin::reports {

// One unit of a template. Its text is buffer[start..end]; the trailing white space that
// follows belongs to it and is written with it but is not part of its text.
struct RtfToken {
    enum Kind : quint8 { Header = 0, Control = 1, Text = 2, Brace = 3 };
    quint8 kind = Text;
    // Group depth just before the token: a "{" carries the depth outside it, a "}" the depth inside.
    int depth = 0;
    int start = 0;
    int end = -1; // last byte that is not trailing white space (start - 1 when there is none)
    int trailing = 0;

    int textLength() const { return end - start + 1; }
    int fullLength() const { return end - start + 1 + trailing; }
};

// Splits RTF into header, control runs, text runs and braces. Everything before the first
// "\pard" at depth 1 is the header; a buffer without one gives no tokens. Stops at a NUL byte.
QList<RtfToken> tokenizeRtf(const QByteArray& buffer);

// True when the backslash at `pos` starts an escape that belongs to text: \'hh, \\, \_, \{, \},
// \~ or \u with a number of at least three characters.
bool isRtfTextEscape(QByteArrayView buffer, qsizetype pos);

inline QByteArrayView tokenText(const QByteArray& buffer, const RtfToken& t)
{
    return QByteArrayView(buffer.constData() + t.start, t.textLength());
}
inline QByteArrayView tokenFullText(const QByteArray& buffer, const RtfToken& t)
{
    return QByteArrayView(buffer.constData() + t.start, t.fullLength());
}

} // namespace valdrin::reports
