/*
 * Implements the register's record rules. It maps a table to a two-digit type code, composes and
 * parses eight-digit identification numbers, and maps a type code back to its module and action.
 * It also converts dwelling numbers between the typed "house/flat" form and a stored form made of
 * fixed-width cells.
 */
#include "register/recordrules.h"

namespace valdrin::data {

namespace {

// Makes a 10-character cell. Up to four leading digits are right-aligned within four columns, so
// "7a" becomes "   7a" and sorts before "  12". An empty part gives ten spaces, and longer text is
// cut at 10.
QString dwellingCell(const QString& part)
{
    const QString p = part.trimmed();
    if (p.isEmpty())
        return QString(10, QLatin1Char(' '));
    int digits = 0;
    while (digits < 4 && digits < p.size() && p.at(digits).isDigit())
        ++digits;
    const QString cell = QString(4 - digits, QLatin1Char(' ')) + p;
    return cell.leftJustified(10, QLatin1Char(' '), true);
}

} // namespace

QString recordTypeCode(const QString& table)
{
    const QString t = table.toUpper();
    if (t == QLatin1String("OSOBY"))
        return QStringLiteral("01");
    if (t == QLatin1String("DOMYZAKONNE"))
        return QStringLiteral("02");
    if (t == QLatin1String("WSPOLNOTY"))
        return QStringLiteral("03");
    if (t == QLatin1String("RODZINY"))
        return QStringLiteral("04");
    return QStringLiteral("00");
}

QString idn(const QString& table, qint64 id)
{
    // A field width of 6 pads with zeros but never truncates, so Osoby with Id 42 gives
    // "01000042", while an Id above 999999 makes the result longer than eight digits.
    return recordTypeCode(table) + QStringLiteral("%1").arg(id, 6, 10, QLatin1Char('0'));
}

ParsedIdn parseIdn(const QString& text)
{
    if (text.size() != 8)
        return {};
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return {};
    if (text.at(0) != QLatin1Char('0') || text.at(1) == QLatin1Char('0'))
        return {};
    const qint64 id = text.mid(2).toLongLong();
    if (id == 0)
        return {};
    return ParsedIdn{text.left(2).toInt(), id};
}

RecordModule moduleOfRecordType(int type)
{
    switch (type) {
    case 1: return {13, QStringLiteral("ActOsoby")};
    case 2: return {11, QStringLiteral("ActDomyZakonne")};
    case 3: return {12, QStringLiteral("ActWspolnoty")};
    case 4: return {14, QStringLiteral("ActRodziny")};
    default: return {};
    }
}

QString storeDwellingNumber(const QString& text)
{
    const int slash = text.indexOf(QLatin1Char('/'));
    QString stored = dwellingCell(slash < 0 ? text : text.left(slash));
    if (slash >= 0)
        stored += dwellingCell(text.mid(slash + 1));
    while (!stored.isEmpty() && stored.back().isSpace())
        stored.chop(1);
    return stored;
}

QString showDwellingNumber(const QString& stored)
{
    const QString house = stored.left(10).trimmed();
    const QString flat = stored.mid(10, 10).trimmed();
    return flat.isEmpty() ? house : house + QLatin1Char('/') + flat;
}

} // namespace valdrin::data
