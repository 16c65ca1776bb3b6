/*
 * Converts and edits the two pattern texts kept among the shared values. None of these functions
 * touch a database: personNamesUpdate only builds the statement text and its bound values, and
 * AppSettings::rebuildPersonNames executes them. Names patterns exist in two spellings, bracketed
 * column names and bracketed captions, and namePlaceholders is the single table that maps between
 * them. Marking patterns are tokens joined by "/", which toggleMarkingToken adds and removes and
 * markingComponents tests for.
 */
#include "settings/settingpatterns.h"

#include <QRegularExpression>

namespace valdrin::data::patterns {

const QList<NamePlaceholder>& namePlaceholders()
{
    static const QList<NamePlaceholder> list{
        {QStringLiteral("IndImie"), QStringLiteral("Pierwsze imię własne")},
        {QStringLiteral("IndDrugieImie"), QStringLiteral("Drugie imię własne")},
        {QStringLiteral("IndImieZakonne"), QStringLiteral("Pierwsze imię zakonne")},
        {QStringLiteral("IndDrugieImieZakonne"), QStringLiteral("Drugie imię zakonne")},
    };
    return list;
}

// Codes 0-3 map to fixed caption patterns; any other code gives empty text.
QString namesPatternOfCode(int code)
{
    switch (code) {
    case 0: return QStringLiteral("[Pierwsze imię własne] [Drugie imię własne]");
    case 1: return QStringLiteral("[Pierwsze imię zakonne] [Drugie imię zakonne]");
    case 2: return QStringLiteral("[Pierwsze imię własne] [Pierwsze imię zakonne]");
    case 3: return QStringLiteral("[Pierwsze imię zakonne] [Pierwsze imię własne]");
    default: return {};
    }
}

namespace {
QString bracket(const QString& s)
{
    return QLatin1Char('[') + s + QLatin1Char(']');
}
} // namespace

QString namesToCaptions(const QString& pattern)
{
    QString out = pattern;
    // The closing bracket is part of each search, so "[IndImie]" never matches inside
    // "[IndImieZakonne]".
    for (const NamePlaceholder& p : namePlaceholders())
        out.replace(bracket(p.column), bracket(p.caption), Qt::CaseInsensitive);
    return out;
}

QString namesToPlaceholders(const QString& text)
{
    QString out = text;
    for (const NamePlaceholder& p : namePlaceholders())
        out.replace(bracket(p.caption), bracket(p.column), Qt::CaseInsensitive);
    return out;
}

TextEdit toggleNameCaption(const QString& text, int selectionStart, int selectionLength, const QString& caption,
                           bool marked)
{
    const QString item = bracket(caption);
    TextEdit r;
    if (!marked) {
        // Out-of-range selections are clamped. For example, with text "AB", a start of 10 becomes
        // 2 and the length becomes 0, so the item is appended.
        const int start = qBound(0, selectionStart, int(text.size()));
        const int length = qBound(0, selectionLength, int(text.size()) - start);
        r.text = text;
        r.text.replace(start, length, item);
        r.caret = start + int(item.size());
        return r;
    }
    r.text = text;
    const qsizetype at = r.text.indexOf(item, 0, Qt::CaseInsensitive);
    if (at >= 0)
        r.text.remove(at, item.size());
    // Only the first double blank is collapsed. For example, removing "[B]" from "[A] [B] [C]"
    // leaves "[A]  [C]", which becomes "[A] [C]". A leading blank left by removing the first item
    // stays.
    const qsizetype blanks = r.text.indexOf(QStringLiteral("  "));
    if (blanks >= 0)
        r.text.replace(blanks, 2, QStringLiteral(" "));
    r.caret = qMin(selectionStart, int(r.text.size()));
    return r;
}

sql::Statement personNamesUpdate(const QString& pattern)
{
    QString p = pattern;
    // Removing apostrophes keeps the literal text free of quotes, though the text is bound as a
    // parameter anyway.
    p.remove(QLatin1Char('\''));
    static const QRegularExpression placeholder(
        QStringLiteral("\\[(IndImieZakonne|IndDrugieImieZakonne|IndImie|IndDrugieImie)\\]"),
        QRegularExpression::CaseInsensitiveOption);

    QStringList parts;
    sql::Statement s;
    auto literal = [&](const QString& text) {
        // Empty text between two placeholders adds neither a part nor a parameter, so the "?"
        // marks stay aligned with s.params.
        if (text.isEmpty())
            return;
        parts << QStringLiteral("CAST(? AS VARCHAR(250))");
        s.params << sql::Value{text, sql::ValueKind::Text, false};
    };
    qsizetype pos = 0;
    for (auto it = placeholder.globalMatch(p); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        literal(p.mid(pos, m.capturedStart() - pos));
        QString column;
        // The regex only matches these four names, so a column is always found. It is taken in its
        // catalogue spelling, whatever case the pattern used.
        for (const NamePlaceholder& ph : namePlaceholders())
            if (ph.column.compare(m.captured(1), Qt::CaseInsensitive) == 0)
                column = ph.column;
        parts << QStringLiteral("coalesce((select nazwa from imiona where id=o.%1), '')").arg(column);
        pos = m.capturedEnd();
    }
    literal(p.mid(pos));
    // For example, "[IndImie] / [IndImieZakonne]" gives three parts joined by "||", with " / "
    // bound as the single parameter. An empty pattern sets every name to ''.
    s.sql = QStringLiteral("update osoby o set imiona = ") +
            (parts.isEmpty() ? QStringLiteral("''") : parts.join(QStringLiteral(" || ")));
    return s;
}

const QStringList& markingTokens()
{
    static const QStringList tokens{
        QStringLiteral("[Rok]"),   QStringLiteral("[Sygnatura (nazwa)]"),  QStringLiteral("[Sygnatura (symbol)]"),
        QStringLiteral("[Numer]"), QStringLiteral("[Numer sprawy/wątku]"), QStringLiteral("[Numer akt]"),
    };
    return tokens;
}

QString toggleMarkingToken(const QString& pattern, const QString& token)
{
    QString p = pattern;
    // The search is case-sensitive. The closing bracket keeps "[Numer]" from matching inside
    // "[Numer sprawy/wątku]".
    const qsizetype at = p.indexOf(token);
    if (at >= 0) {
        p.remove(at, token.size());
        // Removing a middle token leaves "//". For example, "[Rok]/[Sygnatura (symbol)]/[Numer]"
        // without the signature becomes "[Rok]//[Numer]", and then "[Rok]/[Numer]".
        const qsizetype doubled = p.indexOf(QStringLiteral("//"));
        if (doubled >= 0)
            p.replace(doubled, 2, QStringLiteral("/"));
    } else {
        if (!p.isEmpty())
            p += QLatin1Char('/');
        p += token;
    }
    // Removing the first or last token leaves a "/" at that end; that slash is dropped here.
    if (p.startsWith(QLatin1Char('/')))
        p.remove(0, 1);
    if (p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p;
}

MarkingComponents markingComponents(const QString& pattern)
{
    const QStringList& t = markingTokens();
    MarkingComponents c;
    // The indexes rely on the order of markingTokens. Matching is case-sensitive.
    c.rok = pattern.contains(t[0]);
    c.sygnatura = pattern.contains(t[1]) || pattern.contains(t[2]);
    c.numer = pattern.contains(t[3]);
    c.nrSprawy = pattern.contains(t[4]);
    c.nrAkt = pattern.contains(t[5]);
    return c;
}

} // namespace valdrin::data::patterns
