/*
 * Derives dictionary column values from plain strings: the Polish genitive and the sex of a first
 * name, the split of a street's prefix, the filter text of a lookup filter code, and the items of
 * inline "(a, b)" lists. Each inline-list helper parses the list again on every call through
 * inlineListItems, which relies on isInlineList. The only shared data are function-local static
 * tables.
 */
#include "register/lookuprules.h"

namespace valdrin::data {
namespace {

// The comparison is case-sensitive, so the rules below only see lower-case endings.
bool oneOf(QChar c, QStringView set)
{
    return set.contains(c);
}

} // namespace

QString firstNameGenitive(const QString& name)
{
    // The rules need a last letter, the letter before it and a stem, so names of one or two
    // characters come back as they are.
    const qsizetype length = name.size();
    if (length <= 2)
        return name;
    const QChar last = name[length - 1];
    const QChar before = name[length - 2];
    const QString stem = name.left(length - 1);

    // After the first set the "a" becomes "y" (Anna -> Anny); after the second it becomes "i"
    // (Olga -> Olgi). After any other letter, or a vowel, the name stays as it is.
    if (last == u'a') {
        if (oneOf(before, u"bdfhmnprstwzłż"))
            return stem + u'y';
        if (oneOf(before, u"egijkl"))
            return stem + u'i';
        return name;
    }
    // A hard consonant ending takes "a" (Jan -> Jana). The rules below may then change the stem.
    if (oneOf(last, u"bcdfghjklmnprstwzłż")) {
        QString result = name + u'a';
        // A softened stem before a final "c" or "s": "Wawrzyniec" gives "nie" as its three letters
        // before the "c", at index 1, so the result is "Wawrzy" + "ń" + "ca" = "Wawrzyńca". The
        // mobile-e rule below needs k, r or ł, so it never overrides this one.
        if (length > 4 && (last == u'c' || last == u's')) {
            static const QStringList endings = {QStringLiteral("cie"), QStringLiteral("nie"), QStringLiteral("sie"),
                                                QStringLiteral("zie")};
            static const QString softened = QStringLiteral("ćńśź");
            const int which = int(endings.indexOf(name.mid(length - 4, 3).toLower()));
            if (which >= 0)
                result = name.left(length - 4) + softened[which] + last + u'a';
        }
        // A mobile "e" drops out: Marek -> Marka, Paweł -> Pawła, Aleksander -> Aleksandra.
        if (before == u'e' && oneOf(last, u"krł"))
            result = name.left(length - 2) + last + u'a';
        return result;
    }
    // After c, n, s or z a final "i" stays and "ego" follows (Antoni -> Antoniego). Otherwise the
    // final letter is replaced (Jerzy -> Jerzego).
    if (last == u'i' || last == u'y') {
        if (last == u'i' && oneOf(before, u"cnsz"))
            return name + QStringLiteral("ego");
        return stem + QStringLiteral("ego");
    }
    if (last == u'o')
        return stem + u'a';
    // The soft endings ś, ź, ć and ń are paired by position with the hardened endings: Staś ->
    // "Sta" + "sia" = Stasia.
    static const QString soft = QStringLiteral("śźćń");
    static const QStringList hardened = {QStringLiteral("sia"), QStringLiteral("zia"), QStringLiteral("cia"),
                                         QStringLiteral("nia")};
    if (const qsizetype at = soft.indexOf(last); at >= 0)
        return stem + hardened[at];
    // Any other ending, including an upper-case last letter such as in "ANNA", leaves the name
    // unchanged.
    return name;
}

Sex firstNameSex(const QString& name)
{
    // The ending check is case-sensitive and the "kuba" exception is not, so both "Kuba" and
    // "KUBA" give Male.
    if (name.endsWith(u'a') && name.toLower() != QStringLiteral("kuba"))
        return Sex::Female;
    return Sex::Male;
}

bool isMaleFirstName(const QString& name, const QVariant& storedIndPlec)
{
    // A null value, blank text or "-1" mean that nothing is stored. Any other text decides through
    // toInt, so text that is not a number reads as 0, the male code.
    const QString stored = storedIndPlec.isNull() ? QString() : storedIndPlec.toString().trimmed();
    if (!stored.isEmpty() && stored != QStringLiteral("-1"))
        return stored.toInt() == int(Sex::Male);
    return firstNameSex(name) == Sex::Male;
}

QString placeLocative(const QString& place)
{
    return place;
}

StreetName splitStreetPrefix(const QString& text)
{
    // The prefix is the first three characters in lower case, so "Al. X" yields "al.". Text such
    // as "ulica" does not match any prefix and keeps its whole trimmed form as the name, with
    // "ul." as the prefix.
    const QString trimmed = text.trimmed();
    const QString head = trimmed.left(3).toLower();
    static const QStringList prefixes = {QStringLiteral("ul."), QStringLiteral("al."), QStringLiteral("pl."),
                                         QStringLiteral("os.")};
    if (!prefixes.contains(head))
        return {QStringLiteral("ul."), trimmed};
    QString name = trimmed.mid(3).trimmed();
    // Only the name that follows a recognised prefix gets its first letter capitalised:
    // "pl.wolności" -> {"pl.", "Wolności"}.
    if (!name.isEmpty())
        name[0] = name[0].toUpper();
    return {head, name};
}

QString lookupFilterText(int filterCode)
{
    // The type part takes precedence: 3005 -> "Typ=5", 3000 -> "IndRegion>=2", 0 -> empty.
    // Negative codes give empty, since neither part is positive.
    if (filterCode % 1000 > 0)
        return QStringLiteral("Typ=%1").arg(filterCode % 1000);
    if (filterCode / 1000 > 0)
        return QStringLiteral("IndRegion>=%1").arg(filterCode / 1000 - 1);
    return {};
}

bool isInlineList(const QString& lookupResultField)
{
    // "()" counts as a list with one empty item, while "(" alone does not.
    return lookupResultField.size() > 1 && lookupResultField.startsWith(u'(') && lookupResultField.endsWith(u')');
}

QStringList inlineListItems(const QString& lookupResultField)
{
    if (!isInlineList(lookupResultField))
        return {};
    // The text is split on every comma, with no quoting, so items cannot contain commas.
    QStringList items = lookupResultField.mid(1, lookupResultField.size() - 2).split(u',');
    for (QString& item : items)
        item = item.trimmed();
    return items;
}

int inlineListPosition(const QString& lookupResultField, const QString& text)
{
    const QStringList items = inlineListItems(lookupResultField);
    const QString wanted = text.trimmed();
    // The first match wins when items repeat.
    for (int i = 0; i < items.size(); ++i)
        if (items[i].compare(wanted, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString inlineListItem(const QString& lookupResultField, int position)
{
    const QStringList items = inlineListItems(lookupResultField);
    return position >= 0 && position < items.size() ? items[position] : QString();
}

} // namespace valdrin::data
