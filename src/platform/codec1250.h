#pragma once
#include <QByteArray>
#include <QString>

namespace valdrin {

// Windows-1250 (Central European) text, for file formats and databases that demand it.
// Encoding fails with std::runtime_error when the text holds a character the code page
// lacks (no silent '?' substitutes); decoding never fails: the five unassigned bytes
// become U+FFFD.
QByteArray toWin1250(const QString& text);
QString fromWin1250(const QByteArray& bytes);

// True when every character of the text exists in Windows-1250.
bool fitsWin1250(const QString& text);

// Single characters, for writers that escape byte by byte: the byte of `c`, or -1 when the
// code page lacks it; the character of byte `b` (U+FFFD for the unassigned ones).
int win1250Byte(char16_t c);
char16_t win1250Char(unsigned char b);

} // namespace valdrin
