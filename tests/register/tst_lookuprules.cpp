/*
 * Table-driven checks of free functions for first names, places, streets, lookup codes and inline
 * lists. The functions covered are firstNameGenitive, firstNameSex, isMaleFirstName with a stored
 * dictionary value, placeLocative, splitStreetPrefix, lookupFilterText, and the inline-list
 * helpers for bracketed, comma-separated text. Each slot runs one data row at a time, so the rows
 * spell out each rule and its edge cases.
 */
#include "register/lookuprules.h"

#include <QtTest>

using namespace valdrin::data;

// Registers Sex with Qt's meta-type system so a data column and QFETCH can carry it.
Q_DECLARE_METATYPE(valdrin::data::Sex)

class TestLookupRules : public QObject {
    Q_OBJECT
private slots:
    // Rows cover each ending rule, as listed below. A final "a" becomes "y" or "i" depending on
    // the letter before it, and stays after a vowel. A consonant gains "a", and a mobile "e"
    // before k, ł or r drops. -niec, -ziec, -sies and -ciec soften only in names of more than four
    // letters. "i" and "y" take -ego, "o" becomes "a", and ś, ź, ć, ń harden and gain "ia".
    void genitive_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("genitive");
        QTest::newRow("a after n") << "Anna"
                                   << "Anny";
        QTest::newRow("a after i") << "Maria"
                                   << "Marii";
        QTest::newRow("a after g") << "Jadwiga"
                                   << "Jadwigi";
        QTest::newRow("a after l") << "Ola"
                                   << "Oli";
        QTest::newRow("a after j") << "Łucja"
                                   << "Łucji";
        QTest::newRow("a after ż") << "Róża"
                                   << "Róży";
        QTest::newRow("a after a vowel") << "Noa"
                                         << "Noa";
        QTest::newRow("consonant") << "Adam"
                                   << "Adama";
        QTest::newRow("mobile e before k") << "Marek"
                                           << "Marka";
        QTest::newRow("mobile e before ł") << "Paweł"
                                           << "Pawła";
        QTest::newRow("mobile e before r") << "Aleksander"
                                           << "Aleksandra";
        QTest::newRow("-niec") << "Wawrzyniec"
                               << "Wawrzyńca";
        // The ending is matched regardless of the case of its first letters and written back in
        // lower case, while the letters before it are kept.
        QTest::newRow("-ziec, letters before in capitals") << "AZIEc"
                                                           << "Aźca";
        QTest::newRow("-sies") << "Alsies"
                               << "Alśsa";
        QTest::newRow("-ciec, five letters") << "Aciec"
                                             << "Aćca";
        // Four letters are too few for the softening rule, so the plain consonant rule adds "a".
        QTest::newRow("-niec needs more than four letters") << "Niec"
                                                            << "Nieca";
        QTest::newRow("i after n") << "Antoni"
                                   << "Antoniego";
        // After a letter other than n, the final "i" is dropped before -ego is added.
        QTest::newRow("i after another letter") << "Dawi"
                                                << "Dawego";
        QTest::newRow("y") << "Jerzy"
                           << "Jerzego";
        QTest::newRow("cy") << "Ignacy"
                            << "Ignacego";
        QTest::newRow("o") << "Bruno"
                           << "Bruna";
        QTest::newRow("ś") << "Jaś"
                           << "Jasia";
        QTest::newRow("ź") << "Kaź"
                           << "Kazia";
        QTest::newRow("ć") << "Stać"
                           << "Stacia";
        QTest::newRow("ń") << "Dziń"
                           << "Dzinia";
        // Two-letter names and endings no rule knows come back unchanged.
        QTest::newRow("two letters") << "Jo"
                                     << "Jo";
        QTest::newRow("two consonants") << "Ed"
                                        << "Ed";
        QTest::newRow("other ending") << "Hugue"
                                      << "Hugue";
        // A final capital letter matches no rule, so ANNA comes back unchanged; in AZIEc the last
        // letter is a lower-case c and the rule applies.
        QTest::newRow("capital ending copied") << "ANNA"
                                               << "ANNA";
        QTest::newRow("empty") << ""
                               << "";
    }
    void genitive()
    {
        QFETCH(QString, name);
        QFETCH(QString, genitive);
        QCOMPARE(firstNameGenitive(name), genitive);
    }

    // A name ending in lower-case "a" is female, with Kuba as an exception even in capitals.
    // Everything else is male, including ANNA in capitals and the empty name.
    void sex_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<Sex>("sex");
        QTest::newRow("Anna") << "Anna" << Sex::Female;
        QTest::newRow("Bonawentura") << "Bonawentura" << Sex::Female;
        QTest::newRow("Kuba") << "Kuba" << Sex::Male;
        QTest::newRow("KUBA") << "KUBA" << Sex::Male;
        QTest::newRow("Jan") << "Jan" << Sex::Male;
        QTest::newRow("capitals") << "ANNA" << Sex::Male;
        QTest::newRow("empty") << "" << Sex::Male;
    }
    void sex()
    {
        QFETCH(QString, name);
        QFETCH(Sex, sex);
        QCOMPARE(firstNameSex(name), sex);
    }

    // A stored value of 0 means male and 1 female, whether a number or text. Null, -1 or empty
    // text falls back to the name's own rule, which makes Anna female and Jan male.
    void maleWithDictionary_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("male");
        QTest::newRow("not in the dictionary") << "Anna" << QVariant() << false;
        QTest::newRow("stored -1 falls back") << "Anna" << QVariant(-1) << false;
        QTest::newRow("stored empty falls back") << "Jan" << QVariant(QString()) << true;
        QTest::newRow("stored male wins") << "Bonawentura" << QVariant(0) << true;
        QTest::newRow("stored female wins") << "ANNA" << QVariant(1) << false;
        QTest::newRow("stored as text") << "ANNA" << QVariant(QStringLiteral("1")) << false;
    }
    void maleWithDictionary()
    {
        QFETCH(QString, name);
        QFETCH(QVariant, stored);
        QFETCH(bool, male);
        QCOMPARE(isMaleFirstName(name, stored), male);
    }

    // Kraków comes back as typed.
    void locative() { QCOMPARE(placeLocative(QStringLiteral("Kraków")), QStringLiteral("Kraków")); }

    // The prefixes al., ul., pl. and os. are matched in any case, even with no space after them.
    // The name after a prefix gets a capital first letter. With no prefix, ul. is assumed and the
    // trimmed text is kept as typed; "ulica" is no prefix.
    void street_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("name");
        QTest::newRow("avenue") << "al. mickiewicza"
                                << "al."
                                << "Mickiewicza";
        QTest::newRow("no prefix") << "Mickiewicza"
                                   << "ul."
                                   << "Mickiewicza";
        QTest::newRow("no prefix, lower case kept") << "  mickiewicza "
                                                    << "ul."
                                                    << "mickiewicza";
        QTest::newRow("street in capitals") << "UL.Długa"
                                            << "ul."
                                            << "Długa";
        QTest::newRow("square") << "pl. Wolności"
                                << "pl."
                                << "Wolności";
        QTest::newRow("estate") << " os. łokietka"
                                << "os."
                                << "Łokietka";
        QTest::newRow("prefix alone") << "ul."
                                      << "ul."
                                      << "";
        QTest::newRow("not a prefix") << "ulica Długa"
                                      << "ul."
                                      << "ulica Długa";
    }
    void street()
    {
        QFETCH(QString, typed);
        QFETCH(QString, prefix);
        QFETCH(QString, name);
        QCOMPARE(splitStreetPrefix(typed), (StreetName{prefix, name}));
    }

    // Code 0 gives no filter, a small code gives a type filter, and 5000 gives the region filter.
    // 5003 shows that a type in the code takes the region's place.
    void filterText_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("filter");
        QTest::newRow("none") << 0 << "";
        QTest::newRow("type") << 3 << "Typ=3";
        QTest::newRow("region") << 5000 << "IndRegion>=4";
        QTest::newRow("type replaces region") << 5003 << "Typ=3";
    }
    void filterText()
    {
        QFETCH(int, code);
        QFETCH(QString, filter);
        QCOMPARE(lookupFilterText(code), filter);
    }

    // An inline list is bracketed, comma-separated text. Positions are zero-based, the search
    // trims and ignores case, and -1 means not found or not a list.
    void inlineList_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("position");
        QTest::newRow("first") << "(męska, żeńska)"
                               << "męska" << 0;
        QTest::newRow("trimmed, any case") << "(męska, żeńska)"
                                           << " ŻEŃSKA " << 1;
        QTest::newRow("missing") << "(męska, żeńska)"
                                 << "inna" << -1;
        QTest::newRow("a table name is no list") << "Imiona"
                                                 << "Imiona" << -1;
        QTest::newRow("a lone bracket is no list") << "("
                                                   << "" << -1;
    }
    void inlineList()
    {
        QFETCH(QString, list);
        QFETCH(QString, text);
        QFETCH(int, position);
        QCOMPARE(inlineListPosition(list, text), position);
        // For a found item, reading back the item at that position must give the searched text up
        // to case and blanks.
        if (position >= 0)
            QCOMPARE(inlineListItem(list, position).toLower(), text.trimmed().toLower());
    }

    // A position past the end or a negative one gives an empty string. "()" counts as a list,
    // while a bare table name does not.
    void inlineListItemOutOfRange()
    {
        QCOMPARE(inlineListItem(QStringLiteral("(męska, żeńska)"), 2), QString());
        QCOMPARE(inlineListItem(QStringLiteral("(męska, żeńska)"), -1), QString());
        QVERIFY(!isInlineList(QStringLiteral("Imiona")));
        QVERIFY(isInlineList(QStringLiteral("()")));
    }
};

QTEST_GUILESS_MAIN(TestLookupRules)
#include "tst_lookuprules.moc"
