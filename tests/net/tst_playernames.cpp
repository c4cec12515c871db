/*
 * Checks the player-name rules that every peer must apply the same way: the sorted animal and
 * fruit word lists, the seeded PCG32 generator that picks from them, the offensive-name filter and
 * the generated names that replace what it catches, name cleaning, initials and avatar letters,
 * and hiding names under the streamer-mode settings. Two helpers in the anonymous namespace check
 * the shape of a listed word and whether a name is exactly one animal followed by one fruit.
 * Several rows pin exact generator output and exact replacements, so any platform that drew
 * differently would fail here.
 */
#include "core/net/playernames.h"
#include "core/settings/settings.h"

#include <QSet>
#include <QTest>
#include <nlohmann/json.hpp>

using namespace tessarine;
using namespace Qt::StringLiterals;

namespace {

// True only for one ASCII capital followed by ASCII lower-case letters. "Aardvark" passes, while
// "McDonald", "Zoë" and the empty string fail.
bool isCapitalisedWord(const QString &word)
{
    if (word.isEmpty() || word.at(0) < u'A' || word.at(0) > u'Z')
        return false;
    for (qsizetype i = 1; i < word.size(); ++i) {
        if (word.at(i) < u'a' || word.at(i) > u'z')
            return false;
    }
    return true;
}

// Splits a generated name into its animal and its fruit, or fails.
bool isGeneratedName(const QString &name)
{
    // Each animal is tried as a prefix, and the remainder must be a whole fruit from the list, not
    // part of one or a fruit with extra letters.
    for (const QString &animal : nameAnimals()) {
        if (name.startsWith(animal) && nameFruits().contains(name.mid(animal.size())))
            return true;
    }
    return false;
}

} // namespace

class TestPlayerNames : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row pins a list's size, its longest word length, and its first and last few entries, so
    // any change to either list shows up here.
    void nameLists_data()
    {
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("longest");
        QTest::addColumn<QStringList>("first");
        QTest::addColumn<QStringList>("last");
        // 122 animals of at most 10 letters, and 118 fruits and vegetables of at most 11.
        QTest::newRow("animals") << nameAnimals() << 122 << 10
                                 << QStringList {u"Aardvark"_s, u"Aardwolf"_s, u"Albatross"_s,
                                                 u"Alpaca"_s, u"Armadillo"_s}
                                 << QStringList {u"Wombat"_s, u"Yak"_s, u"Zebra"_s, u"Zorilla"_s};
        QTest::newRow("fruits and vegetables")
            << nameFruits() << 118 << 11
            << QStringList {u"Ackee"_s, u"Apricot"_s, u"Artichoke"_s, u"Asparagus"_s, u"Avocado"_s}
            << QStringList {u"Yam"_s, u"Yuzu"_s, u"Zucchini"_s};
    }

    void nameLists()
    {
        QFETCH(QStringList, list);
        QFETCH(int, count);
        QFETCH(int, longest);
        QFETCH(QStringList, first);
        QFETCH(QStringList, last);
        // The slices at both ends must match the rows exactly, which pins the lists' edges and not
        // only their counts.
        QCOMPARE(list.size(), count);
        QCOMPARE(list.mid(0, first.size()), first);
        QCOMPARE(list.mid(list.size() - last.size()), last);
        QStringList sorted = list;
        sorted.sort();
        QCOMPARE(list, sorted);
        // A duplicate word would make the set smaller than count. The sort check just above also
        // requires the list to be in QString order.
        QCOMPARE(QSet<QString>(list.cbegin(), list.cend()).size(), count);
        for (const QString &word : list) {
            QVERIFY2(isCapitalisedWord(word), qPrintable(word));
            QVERIFY2(word.size() <= longest, qPrintable(word));
        }
    }

    // All 122 × 118 = 14,396 animal-fruit pairs are checked, so no generated replacement can trip
    // the filter.
    void noGeneratedNameIsOffensive()
    {
        // A replacement that the filter itself refused would be replaced again on the next hop.
        for (const QString &animal : nameAnimals()) {
            for (const QString &fruit : nameFruits())
                QVERIFY2(!isOffensiveName(animal + fruit), qPrintable(animal + fruit));
        }
    }

    void generatorMatchesPublishedSequence()
    {
        // The first outputs of the reference PCG32 for seed 42, stream 54: the same on every
        // compiler and platform, so seeded names are too.
        SeededRandom random(42, 54);
        // The drawn values must equal these exactly and in this order. Seeded names depend on that
        // order.
        const QList<quint32> expected {0xa15c02b7, 0x7b47f409, 0xba1d3330,
                                       0x83d2f293, 0xbfa4784b, 0xcbed606e};
        QList<quint32> drawn;
        for (int i = 0; i < expected.size(); ++i)
            drawn.append(random.next());
        QCOMPARE(drawn, expected);
    }

    void boundedStaysInRangeAndCoversIt()
    {
        // The one-argument constructor also gives a seeded generator. 2000 draws below 10 must
        // stay in range and hit all ten values, and bounded(1) has only 0 to give.
        SeededRandom random(7);
        QSet<quint32> seen;
        for (int i = 0; i < 2000; ++i) {
            const quint32 value = random.bounded(10);
            QVERIFY(value < 10);
            seen.insert(value);
        }
        QCOMPARE(seen.size(), 10);
        QCOMPARE(random.bounded(1), 0u);
    }

    void randomNames()
    {
        // Two generators with the same seed give the same name, and that name must be one animal
        // plus one fruit.
        SeededRandom a(123);
        SeededRandom b(123);
        const QString seeded = randomPlayerName(a);
        QCOMPARE(randomPlayerName(b), seeded);
        QVERIFY2(isGeneratedName(seeded), qPrintable(seeded));

        // Unseeded names come from a fresh generator each time.
        QSet<QString> names;
        // Only more than one distinct name among twenty is required, which is enough to show the
        // generator is not the same each call.
        for (int i = 0; i < 20; ++i) {
            const QString name = randomPlayerName();
            QVERIFY2(isGeneratedName(name), qPrintable(name));
            names.insert(name);
        }
        QVERIFY(names.size() > 1);
    }

    // The true rows cover case, digits and symbols standing in for letters, letters spread out
    // with spaces or dots, repeated letters, a short word standing alone or after a lower-to-upper
    // case change, a long word inside another word, and symbols dropped from a listed entry. The
    // false rows guard against over-matching.
    void offensiveNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("offensive");

        QTest::newRow("listed word") << u"bastard"_s << true;
        QTest::newRow("upper case") << u"BASTARD"_s << true;
        QTest::newRow("digits and symbols for letters") << u"B4$t4rd"_s << true;
        QTest::newRow("short word in digits") << u"b00b"_s << true;
        QTest::newRow("letters spread with spaces") << u"b a s t a r d"_s << true;
        QTest::newRow("letters spread with dots") << u"b.a.s.t.a.r.d"_s << true;
        QTest::newRow("spread letters then a word") << u"a s s hat"_s << true;
        // Stretched letters still match, while the "Bookkeeper" row shows a real word with double
        // letters is not caught.
        QTest::newRow("doubled letters") << u"baaastaaard"_s << true;
        QTest::newRow("short word with doubled letters") << u"shiiit"_s << true;
        QTest::newRow("short word alone among others") << u"big ass"_s << true;
        QTest::newRow("short word after a case boundary") << u"BigAss"_s << true;
        QTest::newRow("long word inside a longer one") << u"superbastardo"_s << true;
        QTest::newRow("phrase written as one word") << u"xBallgag"_s << true;
        QTest::newRow("symbols dropped from a listed entry") << u"s&m"_s << true;
        // A short listed word only counts when it stands alone or starts after a case boundary, as
        // in "big ass" and "BigAss". Inside "Classic" or "Scunthorpe" it is ignored.
        QTest::newRow("short word inside a longer one") << u"Classic"_s << false;
        QTest::newRow("four letters inside a place name") << u"Scunthorpe"_s << false;
        QTest::newRow("real doubled letters") << u"Bookkeeper"_s << false;
        QTest::newRow("generated name") << u"AardvarkAckee"_s << false;
        QTest::newRow("plain name") << u"Mary Jane"_s << false;
        QTest::newRow("accented name") << u"Zo\u00EB"_s << false;
        QTest::newRow("empty") << QString() << false;
    }

    void offensiveNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, offensive);
        QCOMPARE(isOffensiveName(name), offensive);
    }

    void safeNameReplacesOnlyOffensiveNames()
    {
        // An acceptable name comes back exactly as given, outer and inner spaces included;
        // safeName does no cleaning.
        QCOMPARE(safeName(u"  Mary  jane "_s), u"  Mary  jane "_s);
        // The replacement is a generated name, and asking again with the same text gives the same
        // one.
        const QString replacement = safeName(u"B4$t4rd"_s);
        QVERIFY2(isGeneratedName(replacement), qPrintable(replacement));
        QCOMPARE(safeName(u"B4$t4rd"_s), replacement);
        // The seed is taken over the name as typed, so disguises get their own replacement.
        QVERIFY(safeName(u"bastard"_s) != replacement);
    }

    void safeNameIsTheSameOnEveryPlatform_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("replacement");
        // Fixed by the seed rule and the published generator sequence; any platform that gives
        // another name here would rename players differently from its peers.
        QTest::newRow("plain") << u"bastard"_s << u"PikaCucumber"_s;
        // Each input text maps to its own fixed pick, whether short, disguised or a long sentence.
        QTest::newRow("disguised") << u"B4$t4rd"_s << u"DolphinPotato"_s;
        QTest::newRow("long name") << u"this name is a bastard of a name"_s << u"KoalaRutabaga"_s;
    }

    void safeNameIsTheSameOnEveryPlatform()
    {
        QFETCH(QString, name);
        QFETCH(QString, replacement);
        QCOMPARE(safeName(name), replacement);
    }

    void cleanNames_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("name");
        QTest::newRow("white space folded") << u"  Ann \t Lee  "_s << u"Ann Lee"_s;
        QTest::newRow("nothing left") << u" \u200B "_s << u"Player"_s;
        QTest::newRow("empty") << QString() << u"Player"_s;
        QTest::newRow("cut to 24 characters")
            << u"Abcdefghijklmnopqrstuvwxyz"_s << u"Abcdefghijklmnopqrstuvwx"_s;
        QTest::newRow("offensive") << u" bastard "_s << safeName(u"bastard"_s);
    }

    void cleanNames()
    {
        QFETCH(QString, value);
        QFETCH(QString, name);
        QCOMPARE(cleanName(value), name);
        // The same rows also go through the JSON overload with a string value, and both overloads
        // must agree.
        QCOMPARE(cleanName(nlohmann::ordered_json(value.toStdString())), name);
    }

    void cleanNameOfNonText()
    {
        // Any JSON value that is not a string gives "Player", even an array that holds a name.
        QCOMPARE(cleanName(nlohmann::ordered_json(42)), u"Player"_s);
        QCOMPARE(cleanName(nlohmann::ordered_json(nullptr)), u"Player"_s);
        QCOMPARE(cleanName(nlohmann::ordered_json::array({"Ann"})), u"Player"_s);
    }

    void initials_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        // Words are split on spaces and on a lower-to-upper case change, and at most the first two
        // initials are kept, upper-cased. So "mary jane watson" gives "MJ", "AardvarkAckee" gives
        // "AA" and "McDonald" gives "MD". Empty or blank names give "?".
        QTest::newRow("generated name") << u"AardvarkAckee"_s << u"AA"_s;
        QTest::newRow("three words with spaces") << u"  mary   jane watson "_s << u"MJ"_s;
        QTest::newRow("single letter") << u"x"_s << u"X"_s;
        QTest::newRow("case boundary inside a surname") << u"McDonald"_s << u"MD"_s;
        QTest::newRow("empty") << QString() << u"?"_s;
        QTest::newRow("blank") << u" \t "_s << u"?"_s;
        // Upper-casing goes beyond ASCII (é becomes É). An emoji outside the basic plane is kept
        // as its full surrogate pair rather than cut in half.
        QTest::newRow("accented") << u"\u00E9lan vital"_s << u"\u00C9V"_s;
        QTest::newRow("emoji stays whole") << u"\U0001F600 smile"_s << u"\U0001F600S"_s;
    }

    void initials()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(tessarine::initials(name), expected);
    }

    void avatarLetter_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        // avatarLetter is the first character after trimming, upper-cased, following the same "?"
        // and whole-emoji rules as initials.
        QTest::newRow("generated name") << u"AardvarkAckee"_s << u"A"_s;
        QTest::newRow("lower case, spaces around") << u"  ben "_s << u"B"_s;
        QTest::newRow("empty") << QString() << u"?"_s;
        QTest::newRow("blank") << u" \t "_s << u"?"_s;
        QTest::newRow("emoji stays whole") << u"\U0001F600 smile"_s << u"\U0001F600"_s;
    }

    void avatarLetter()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(tessarine::avatarLetter(name), expected);
    }

    void shownNames_data()
    {
        QTest::addColumn<bool>("streamerMode");
        QTest::addColumn<bool>("showOtherNames");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        // Columns are the two settings, how "Mary Jane" is shown, and how the sample sentence
        // reads with the names "Mary Jane" and "Ann" hidden. Either streamer mode or turning off
        // other players' names switches names to initials.
        QTest::newRow("names shown")
            << false << true << u"Mary Jane"_s << u"Mary Jane beat JoAnn and Ann."_s;
        // "Ann" inside "JoAnn" is replaced too, giving "JoA", and "Mary Jane" becomes "MJ".
        QTest::newRow("streamer mode") << true << true << u"MJ"_s << u"MJ beat JoA and A."_s;
        QTest::newRow("other names hidden") << false << false << u"MJ"_s << u"MJ beat JoA and A."_s;
    }

    void shownNames()
    {
        QFETCH(bool, streamerMode);
        QFETCH(bool, showOtherNames);
        QFETCH(QString, name);
        QFETCH(QString, text);
        // A default Settings with only these two fields changed.
        Settings settings;
        settings.streamerMode = streamerMode;
        settings.showOtherNames = showOtherNames;
        QCOMPARE(shownName(settings, u"Mary Jane"_s), name);
        // Every occurrence goes, also inside longer words; empty names are passed over.
        QCOMPARE(shownText(settings, u"Mary Jane beat JoAnn and Ann."_s,
                           {QString(), u"Mary Jane"_s, u"Ann"_s}),
                 text);
    }
};

QTEST_GUILESS_MAIN(TestPlayerNames)
#include "tst_playernames.moc"
