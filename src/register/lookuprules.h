#pragma once
#include <QString>
#include <QStringList>
#include <QVariant>

// Language rules of the lookup dictionaries: derived columns of first names and places, the
// street prefix, the filter codes of typed dictionaries and inline lists of reference fields.
// Pure functions, so the dictionary editor, the lookup service and the imports share them.
namespace valdrin::data {

// Sex codes as stored in `IndPlec` (position in the list "(męska, żeńska)").
enum class Sex { Male = 0, Female = 1 };

// `NazwaDopelniacz` of a first name (the genitive: Anna -> Anny, Marek -> Marka).
QString firstNameGenitive(const QString& name);

// `IndPlec` derived from a first name: a name ending in a lower-case "a" is female, except "kuba".
Sex firstNameSex(const QString& name);

// Whether a first name is male when the dictionary is consulted: the stored `IndPlec` of a known
// name decides unless it is empty or -1; otherwise the name's ending does.
bool isMaleFirstName(const QString& name, const QVariant& storedIndPlec = {});

// `NazwaMiejscownik` of a place (the locative): the place name itself.
QString placeLocative(const QString& place);

// A street as typed for the dictionary `Ulice`: its prefix ("ul.", "al.", "pl.", "os.") and the
// name that is searched. "al. mickiewicza" -> {"al.", "Mickiewicza"}; "Mickiewicza" -> {"ul.", "Mickiewicza"}.
struct StreetName {
    QString prefix;
    QString name;
    bool operator==(const StreetName&) const = default;
};
StreetName splitStreetPrefix(const QString& text);

// Dataset filter text of a lookup filter code ms: "Typ=%d" when ms mod 1000 is positive, else
// "IndRegion>=%d" (ms / 1000 - 1) when ms / 1000 is positive, else empty (no filter).
QString lookupFilterText(int filterCode);

// Inline lists in `LookupResultField`, e.g. "(męska, żeńska)": the value is the item's position.
bool isInlineList(const QString& lookupResultField);
QStringList inlineListItems(const QString& lookupResultField); // trimmed items
// 0-based position of the item equal to text (trimmed, case-insensitive), -1 when none.
int inlineListPosition(const QString& lookupResultField, const QString& text);
// The item at a position, empty for a negative or too large position.
QString inlineListItem(const QString& lookupResultField, int position);

} // namespace valdrin::data
