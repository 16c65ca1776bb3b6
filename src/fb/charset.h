#pragma once
#include <QByteArray>
#include <QString>

// Firebird character sets as seen by the client: text is sent and received in the character
// set the metadata describes (normally the connection's lc_ctype).
namespace valdrin::fb::charset {

constexpr int None = 0;
constexpr int Octets = 1;
constexpr int Utf8 = 4;
constexpr int Win1250 = 51;

// Id of a Firebird character set name ("WIN1250", "utf8"); -1 when unknown.
int idOf(const QString& name);
// Largest number of bytes one character takes (1 for unknown sets).
int bytesPerChar(int id);

// Text → bytes of the character set. NONE is taken as `fallbackId` (the connection's set).
// Throws fb::Error when a character does not exist in the target set.
QByteArray encode(const QString& text, int id, int fallbackId);
// Bytes → text; undecodable bytes become U+FFFD.
QString decode(const QByteArray& bytes, int id, int fallbackId);

} // namespace valdrin::fb::charset
