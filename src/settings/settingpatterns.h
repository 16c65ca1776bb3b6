#pragma once
#include "register/sqlgen.h"

#include <QList>
#include <QString>
#include <QStringList>

// The two patterns kept among the shared values: the names shown for a person ("DisplayNames")
// and the marking of a correspondence thread ("OznWatku").
namespace valdrin::data::patterns {

// ---- names pattern
// Placeholders are "[" + column + "]"; the options window shows them as "[" + caption + "]".
struct NamePlaceholder {
    QString column;  // `Osoby` column, also the name of the names-menu item
    QString caption; // the menu item's caption
};
const QList<NamePlaceholder>& namePlaceholders();

inline const QString DefaultNamesPattern = QStringLiteral("[IndImie] [IndDrugieImie]");

// The pattern of an older per-workstation code 0-3, in captions; empty for another code.
QString namesPatternOfCode(int code);
// "[IndImie]" → "[Pierwsze imię własne]" and so on, ignoring case; other text stays.
QString namesToCaptions(const QString& pattern);
QString namesToPlaceholders(const QString& text);

// Result of toggling a caption in the names edit.
struct TextEdit {
    QString text;
    int caret = 0;
};
// An unmarked item inserts "[caption]" at the caret, replacing the selection; a marked item
// removes the first occurrence of "[caption]", then the first double blank becomes one blank,
// and the caret stays where it was (within the shorter text).
TextEdit toggleNameCaption(const QString& text, int selectionStart, int selectionLength, const QString& caption,
                           bool marked);

// The update that rebuilds `Osoby`.`Imiona` of every person from a pattern in placeholders:
// apostrophes are dropped, each placeholder becomes the person's name from `Imiona` (empty when
// none), every other piece of text is a bound value.
sql::Statement personNamesUpdate(const QString& pattern);

// ---- marking pattern
inline const QString DefaultMarkingPattern = QStringLiteral("[Rok]/[Sygnatura (symbol)]/[Numer]");
// "[Rok]", "[Sygnatura (nazwa)]", "[Sygnatura (symbol)]", "[Numer]", "[Numer sprawy/wątku]", "[Numer akt]".
const QStringList& markingTokens();
// A token present is removed (then the first "//" becomes "/"); an absent one is appended, after
// "/" when the pattern is not empty. One leading and one trailing "/" are dropped afterwards.
QString toggleMarkingToken(const QString& pattern, const QString& token);

// The component boxes that follow the pattern when all components are chosen.
struct MarkingComponents {
    bool rok = false;
    bool sygnatura = false; // either signature token
    bool numer = false;
    bool nrSprawy = false;
    bool nrAkt = false;
    bool operator==(const MarkingComponents&) const = default;
};
MarkingComponents markingComponents(const QString& pattern);

} // namespace valdrin::data::patterns
