/*
 * Checks the .puz reader, PuzFile::parse, against files built byte by byte with RawPuz. It covers
 * refusals and their exact messages, size and grid limits, clue numbering, text decoding and
 * cleaning, extra sections such as circles and the rebus table, and the unlocking of scrambled
 * solutions. grid, padded and refusal build inputs and turn a failed parse into its message.
 * plainUnscramble is a second, key-by-key search that the real unscrambleSolution is compared
 * with. Texts are compared with what cleanText itself makes, so the reader and the cleaner cannot
 * drift apart.
 */
#include "core/common/errors.h"
#include "core/puzzle/cleantext.h"
#include "core/puzzle/puzfile.h"
#include "core/puzzle/scramble.h"
#include "rawpuz.h"

#include <QRandomGenerator>
#include <QStringDecoder>
#include <QTest>
#include <algorithm>
#include <vector>

using namespace tessarine;

namespace {

// Gives the FormatError message when parsing fails, or an empty string when the bytes parse. Other
// exception types are not caught, so they fail the test.
QString refusal(const QByteArray &bytes)
{
    try {
        (void)PuzFile::parse(bytes);
    } catch (const FormatError &e) {
        return e.message();
    }
    // An accepted file yields an empty message, so a row that expects a refusal fails with a
    // visible empty value.
    return QString();
}

QByteArray padded(QByteArray bytes, qsizetype size)
{
    // Appends zero bytes until the array is exactly size long. Callers pass a size at least as
    // large as the current one.
    bytes.append(QByteArray(size - bytes.size(), '\0'));
    return bytes;
}

// Builds a w by h puzzle whose answer grid has every square set to fill. Every other field keeps
// whatever RawPuz starts with.
RawPuz grid(int w, int h, char fill = 'A')
{
    RawPuz p;
    p.width = w;
    p.height = h;
    p.solution = QByteArray(w * h, fill);
    return p;
}

// The key search as the format describes it, one key at a time: undo each round (the interleave
// of the two halves, the rotation, the key's shift on every letter) and compare the checksum of
// the letters read column by column. Slow and plain, to hold the real search to the same answer.
std::optional<QString> plainUnscramble(const QString &scrambled, int width, int height,
                                       uint16_t expected)
{
    // Cells are gathered column by column, because the checksum and the rounds work in that order.
    // Any character other than '.' or A to Z ends the search with no result.
    std::vector<int> cells; // open squares, column by column
    for (int c = 0; c < width; ++c) {
        for (int r = 0; r < height; ++r) {
            const QChar ch = scrambled.at(r * width + c);
            if (ch == u'.')
                continue;
            if (ch < u'A' || ch > u'Z')
                return std::nullopt;
            cells.push_back(r * width + c);
        }
    }
    const size_t n = cells.size();
    // A grid of nothing but blocks has no letters to check, so no key can be found.
    if (n == 0)
        return std::nullopt;
    for (int attempt = 0; attempt < 10000; ++attempt) {
        // Keys are tried from 1000 up to 9999 and then 0 to 999, which is typing order. Attempt 0
        // gives 1000 and attempt 9000 gives 0, so the first match here is the one the real search
        // must also return.
        const int number = (attempt + 1000) % 10000;
        // The key split into its four digits, most significant first: 2047 gives {2, 0, 4, 7}.
        const int key[4] = {number / 1000, number / 100 % 10, number / 10 % 10, number % 10};
        std::vector<int> s(n);
        for (size_t i = 0; i < n; ++i)
            s[i] = scrambled.at(cells[i]).unicode() - u'A';
        // The rounds are undone from the last to the first, each using its own digit as the
        // rotation.
        for (int round = 3; round >= 0; --round) {
            std::vector<int> halves(n);
            const size_t half = n / 2;
            // Undoes the interleave: even positions go back to the second half and odd positions
            // to the first. For n = 5 and half = 2, s0 and s2 land at 2 and 3, s1 and s3 at 0 and
            // 1, and s4 stays last.
            for (size_t i = 0; i < half; ++i) {
                halves[half + i] = s[2 * i];
                halves[i] = s[2 * i + 1];
            }
            if (n % 2)
                halves[n - 1] = s[n - 1];
            // A digit that is not smaller than the letter count rotates nothing. With 3 letters, a
            // digit of 7 gives k = 0.
            const size_t k = size_t(key[round]) < n ? size_t(key[round]) : 0;
            // Rotates right by k: the last k values move to the front.
            std::rotate(halves.begin(), halves.end() - qsizetype(k), halves.end());
            // Removes the shift of the key digit for the position, i % 4. Adding 26 keeps the
            // value non-negative; letter B (1) with digit 3 gives (1 - 3 + 26) % 26 = 24, which is
            // Y.
            for (size_t i = 0; i < n; ++i)
                s[i] = (halves[i] - key[i % 4] + 26) % 26;
        }
        // Checksum of the letters: rotate the 16-bit sum right one bit, then add the letter's
        // ASCII code. Starting from 0, A gives 65. Then B gives 65 rotated (32800) plus 66, which
        // is 32866.
        uint16_t sum = 0;
        for (const int letter : s)
            sum = uint16_t(((sum >> 1) | (sum << 15)) + 'A' + letter);
        // The first key whose checksum matches wins. Only open squares are rewritten; blocks keep
        // their place.
        if (sum == expected) {
            QString out = scrambled;
            for (size_t i = 0; i < n; ++i)
                out[cells[i]] = QChar(char16_t(u'A' + s[i]));
            return out;
        }
    }
    // None of the 10000 keys gives the expected checksum.
    return std::nullopt;
}

} // namespace

// QtTest runs each private slot as a test; a slot ending in _data supplies the rows for the slot
// of the same name without the suffix.
class TestPuzFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void refuses_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");

        // A valid 1 by 1 file, used as the base that the rows below cut, pad or alter.
        const QByteArray small = grid(1, 1).bytes();
        RawPuz p;
        // 1048577 is one byte over 1 MiB (1048576). acceptsAtTheLimits shows that exactly 1048576
        // bytes is still read.
        QTest::newRow("one byte over 1 MiB")
            << padded(small, 1048577) << QStringLiteral("File is too large to be a crossword");
        // 51 bytes is one short of the 52-byte (0x34) header that comes before the grids.
        QTest::newRow("shorter than a header")
            << small.left(51) << QStringLiteral("Not an Across Lite .puz file");
        QByteArray wrongMagic = small;
        wrongMagic[5] = 'X';
        QTest::newRow("wrong magic")
            << wrongMagic << QStringLiteral("Not an Across Lite .puz file");
        // A leading zero byte moves the magic one place later, so it is found only at its fixed
        // offset.
        QTest::newRow("magic one byte late")
            << (QByteArray(1, '\0') + small) << QStringLiteral("Not an Across Lite .puz file");
        // Width and height are accepted only from 1 to 60. Each of these rows crosses that range
        // by one.
        QTest::newRow("width 0") << grid(0, 5).bytes()
                                 << QStringLiteral("Grid size is out of range");
        QTest::newRow("width 61") << grid(61, 5).bytes()
                                  << QStringLiteral("Grid size is out of range");
        QTest::newRow("height 61")
            << grid(5, 61).bytes() << QStringLiteral("Grid size is out of range");
        p = grid(1, 1);
        // A 1 by 1 grid allows at most 2 clues, twice its square count, so 3 is refused.
        p.clueCount = 3;
        QTest::newRow("more clues than twice the squares")
            << p.bytes() << QStringLiteral("Too many clues for the grid");
        // A 1 by 1 file needs 52 header bytes, 1 answer byte and 1 player byte, 54 in all. 52 and
        // 53 fall short; acceptsAtTheLimits parses 54.
        QTest::newRow("52 bytes for a 1x1 grid")
            << small.left(52) << QStringLiteral("File is cut short");
        QTest::newRow("53 bytes for a 1x1 grid")
            << small.left(53) << QStringLiteral("File is cut short");
        p = grid(3, 1);
        // The literal is split because a hex escape takes every hex digit that follows, so "\x7FB"
        // would be read as one escape.
        p.solution = "A\x7F"
                     "B";
        QTest::newRow("DEL in the grid") << p.bytes() << QStringLiteral("Unreadable answer grid");
        p.solution = "A\nB";
        QTest::newRow("line feed in the grid")
            << p.bytes() << QStringLiteral("Unreadable answer grid");
        // Split for the same reason: B is a hex digit and would join the \xC9 escape.
        p.solution = "A\xC9"
                     "B";
        QTest::newRow("Latin-1 letter in the grid")
            << p.bytes() << QStringLiteral("Unreadable answer grid");
    }

    void refuses()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        QCOMPARE(refusal(bytes), message);
    }

    void acceptsAtTheLimits()
    {
        // Exactly 1 MiB parses, a 60 by 60 grid gives 3600 answers, and a file cut right after its
        // grids reads with an empty title.
        QCOMPARE(PuzFile::parse(padded(grid(1, 1).bytes(), 1048576)).width, 1);
        const PuzFile big = PuzFile::parse(grid(60, 60).bytes());
        QCOMPARE(big.width, 60);
        QCOMPARE(big.answers.size(), 3600);
        QCOMPARE(PuzFile::parse(grid(1, 1).bytes().left(54)).title, QString());
    }

    void numbersThreeByThree()
    {
        RawPuz p = grid(3, 3);
        // The grid rows are ABC, D.F and GHI. Square 0 starts both an across and a down word (1).
        // Square 2 starts C-F-I down (2). Square 6 starts GHI across (3). B and D start no word of
        // two or more letters.
        p.solution = "ABCD.FGHI";
        // The clues are taken in number order, with across before down at the same number: 1
        // across w, 1 down x, 2 down y, 3 across z.
        p.clues = {"w", "x", "y", "z"};
        const Numbering numbering = PuzFile::parse(p.bytes()).number();
        QCOMPARE(numbering.numbers, (QList<int> {1, 0, 2, 0, 0, 0, 3, 0, 0}));
        QCOMPARE(numbering.across, (std::map<int, QString> {{1, u"w"_qs}, {3, u"z"_qs}}));
        QCOMPARE(numbering.down, (std::map<int, QString> {{1, u"x"_qs}, {2, u"y"_qs}}));

        // With no clues, every numbered word is still listed, with empty text.
        p.clues.clear();
        const Numbering noClues = PuzFile::parse(p.bytes()).number();
        QCOMPARE(noClues.across, (std::map<int, QString> {{1, QString()}, {3, QString()}}));

        // A clue beyond the words the grid has is ignored, and the others keep their places.
        p.clues = {"w", "x", "y", "z", "surplus"};
        QCOMPARE(PuzFile::parse(p.bytes()).number().across.at(3), u"z"_qs);
    }

    void keepsCaseAndKeysOnWhatWasRead()
    {
        RawPuz p = grid(2, 1);
        p.solution = "a.";
        const PuzFile puz = PuzFile::parse(p.bytes());
        // The solution keeps the letters as stored, while each answer is in upper case. A block
        // gives an empty answer.
        QCOMPARE(puz.solution, u"a."_qs);
        QCOMPARE(puz.answers, (QStringList {u"A"_qs, QString()}));
        // The identity is made of the size, the stored solution, the title and the author, joined
        // by bars; here both texts are empty.
        QCOMPARE(puz.identity, u"2\u00D71|a.||"_qs);
        QCOMPARE(puz.key(), fnv1aKey(u"2\u00D71|a.||"));
    }

    void keyOfOneByOne()
    {
        const PuzFile puz = PuzFile::parse(grid(1, 1).bytes());
        QCOMPARE(puz.identity, u"1\u00D71|A||"_qs);
        // The exact key is pinned, so any change in how keys are made shows up here.
        QCOMPARE(puz.key(), u"b7c23498b4529f8f"_qs);
    }

    void decodesUtf8OrLatin1()
    {
        RawPuz utf8 = grid(1, 1);
        utf8.title = "Caf\xC3\xA9";
        utf8.author = "  Ren\xC3\xA9  ";
        RawPuz latin1 = grid(1, 1);
        latin1.title = "Caf\xE9";
        latin1.author = "  Ren\xE9  ";
        const PuzFile a = PuzFile::parse(utf8.bytes());
        // The same texts in UTF-8 and in Latin-1 must read alike, including the trimmed author.
        // Because the identity is the same, the key is the same too.
        const PuzFile b = PuzFile::parse(latin1.bytes());
        QCOMPARE(a.title, u"Café"_qs);
        QCOMPARE(b.title, a.title);
        QCOMPARE(b.author, u"René"_qs);
        QCOMPARE(a.identity, u"1\u00D71|A|Café|René"_qs);
        QCOMPARE(b.key(), a.key());

        RawPuz controls = grid(1, 1);
        controls.copyright = "\x93quoted\x94 \xA9 2026"; // Windows quotes are C1 controls here
        // These bytes are not valid UTF-8, so they are read as Latin-1. The C1 code points are
        // dropped, while © stays.
        QCOMPARE(PuzFile::parse(controls.bytes()).copyright, u"quoted © 2026"_qs);
    }

    void capsAndCleansTexts()
    {
        RawPuz p = grid(1, 1);
        p.title = QByteArray(200, 't');
        p.copyright = QByteArray(300, 'c');
        p.clues = {QByteArray(600, 'k'), "  two   words "};
        p.notes = "line one\n\n\n\nline two";
        const PuzFile puz = PuzFile::parse(p.bytes());
        QCOMPARE(puz.title.size(), 120);
        QCOMPARE(puz.copyright.size(), 200);
        QCOMPARE(puz.clues.at(0).size(), 500);
        // Runs of spaces collapse to one, and the ends are trimmed.
        QCOMPARE(puz.clues.at(1), u"two words"_qs);
        // Four line breaks in a row come out as one blank line.
        QCOMPARE(puz.notes, u"line one\n\nline two"_qs);
        // The identity holds the whole 200-character title, not the capped one, and an empty
        // author.
        QCOMPARE(puz.identity, u"1\u00D71|A|"_qs + QString(200, u't') + u'|');
    }

    // Texts that are clean already take a shorter way; at its edges, what comes out must still be
    // exactly what the cleaner makes of them.
    void textsComeOutAsTheCleanerMakesThem_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("cap");
        QTest::newRow("plain words") << QByteArray("Two words") << 500;
        QTest::newRow("space first") << QByteArray(" Two words") << 500;
        QTest::newRow("space last") << QByteArray("Two words ") << 500;
        QTest::newRow("two spaces") << QByteArray("Two  words") << 500;
        QTest::newRow("tab") << QByteArray("Two\twords") << 500;
        QTest::newRow("DEL") << QByteArray("Two\x7Fwords") << 500;
        QTest::newRow("Latin-1 byte") << QByteArray("Caf\xE9") << 500;
        QTest::newRow("just the cap") << QByteArray(500, 'k') << 500;
        QTest::newRow("one past the cap") << QByteArray(501, 'k') << 500;
        // 498 letters plus " kk" is 501 characters, so the cap falls inside the last word.
        QTest::newRow("a word across the cap") << QByteArray(498, 'k') + " kk" << 500;
        QTest::newRow("title at its cap") << QByteArray(120, 't') << 120;
        QTest::newRow("title past its cap, spaces") << " " + QByteArray(121, 't') << 120;
        QTest::newRow("only a space") << QByteArray(" ") << 500;
        QTest::newRow("UTF-8 quotes, dash, accent")
            << QByteArray("\xE2\x80\x9CQuoted\xE2\x80\x9D \xE2\x80\x94 caf\xC3\xA9") << 500;
        // 499 letters plus an emoji is 500 code points but 501 UTF-16 units, which tests which of
        // the two the cap counts.
        QTest::newRow("UTF-8 emoji at the cap") << QByteArray(499, 'k') + "\xF0\x9F\x98\x80" << 500;
        QTest::newRow("UTF-8 emoji past the cap")
            << QByteArray(500, 'k') + "\xF0\x9F\x98\x80" << 500;
        QTest::newRow("no-break space") << QByteArray("a\xC2\xA0"
                                                      "b")
                                        << 500;
        QTest::newRow("space, then no-break space") << QByteArray("a \xC2\xA0"
                                                                  "b")
                                                    << 500;
        QTest::newRow("zero-width space") << QByteArray("a\xE2\x80\x8B b") << 500;
        QTest::newRow("soft hyphen") << QByteArray("co\xC2\xADop") << 500;
        QTest::newRow("C1 control as UTF-8") << QByteArray("a\xC2\x85"
                                                           "b")
                                             << 500;
        QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBFTitle") << 120;
        QTest::newRow("replacement character") << QByteArray("a\xEF\xBF\xBD"
                                                             "b")
                                               << 500;
        QTest::newRow("tag character") << QByteArray("a\xF3\xA0\x81\x81"
                                                     "b")
                                       << 500;
        // An overlong form is invalid UTF-8, so the whole text falls back to Latin-1.
        QTest::newRow("overlong slash, not UTF-8") << QByteArray("a\xC0\xAF"
                                                                 "b")
                                                   << 500;
        // A text that ends partway through a sequence is invalid UTF-8 as well, and is read as
        // Latin-1.
        QTest::newRow("cut-off sequence") << QByteArray("caf\xC3") << 500;
        QTest::newRow("encoded surrogate, not UTF-8") << QByteArray("a\xED\xA0\x80"
                                                                    "b")
                                                      << 500;
    }

    void textsComeOutAsTheCleanerMakesThem()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, cap);
        RawPuz p = grid(1, 1);
        // Decoded as the reader decodes: UTF-8 when the bytes are valid UTF-8, else Latin-1.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString decoded = utf8(text);
        if (utf8.hasError())
            decoded = QString::fromLatin1(text);
        if (cap == 120) {
            p.title = text;
            p.author = text;
            const PuzFile puz = PuzFile::parse(p.bytes());
            QCOMPARE(puz.title, cleanText(decoded, cap));
            QCOMPARE(puz.author, cleanText(decoded, cap));
            // The identity is built from the decoded texts, only trimmed, not from the cleaned and
            // capped ones.
            QCOMPARE(puz.identity,
                     u"1\u00D71|A|"_qs + decoded.trimmed() + u'|' + decoded.trimmed());
        } else {
            p.clues = {text};
            p.copyright = text;
            p.notes = text;
            const PuzFile puz = PuzFile::parse(p.bytes());
            QCOMPARE(puz.clues.at(0), cleanText(decoded, cap));
            QCOMPARE(puz.copyright, cleanText(decoded, 200));
            // The notes use a cap of 4000 and call cleanText with its third argument set.
            QCOMPARE(puz.notes, cleanText(decoded, 4000, true));
        }
    }

    void missingTextsAreEmpty()
    {
        RawPuz p = grid(1, 1);
        // Two clues are declared, but the file ends before any of them.
        p.clueCount = 2;
        // Cut right after the grids: every text starts at the end of the file.
        const PuzFile puz = PuzFile::parse(p.bytes().left(0x34 + 2));
        QCOMPARE(puz.clues, (QStringList {QString(), QString()}));
        QCOMPARE(puz.notes, QString());
        // A text without its terminator runs to the end of the file.
        QByteArray unterminated = p.bytes().left(0x34 + 2);
        unterminated.append("Title");
        QCOMPARE(PuzFile::parse(unterminated).title, u"Title"_qs);
    }

    void readsRebusTable()
    {
        RawPuz p = grid(3, 1);
        p.solution = "XYZ";
        // A GRBS byte n points at RTBL entry n - 1, and 0 means the square keeps its letter. The
        // table has keys with spaces, a value with inner spaces, a key that is not a number, an
        // empty value, a missing key, a missing colon and a large key.
        p.sections = RawPuz::section("GRBS", QByteArray("\x03\x00\x06", 3))
            + RawPuz::section("RTBL", " 1:ABC; 2:q r ;x:Y;3:;:Q;noColon;300:BIG;");
        const PuzFile puz = PuzFile::parse(p.bytes());
        // Byte 3 → entry 2 (QR); byte 6 → entry 5, which is missing.
        QCOMPARE(puz.answers, (QStringList {u"QR"_qs, u"Y"_qs, u"Z"_qs}));

        // Byte 2 takes entry 1 (ABC). Byte 5 looks for entry 4, which no line gives, so the square
        // keeps Y.
        p.sections = RawPuz::section("GRBS", QByteArray("\x02\x05\x00", 3))
            + RawPuz::section("RTBL", " 1:ABC; 2:q r ;x:Y;3:;");
        QCOMPARE(PuzFile::parse(p.bytes()).answers, (QStringList {u"ABC"_qs, u"Y"_qs, u"Z"_qs}));

        // A later table adds and replaces entry by entry; values are cut to 10 characters.
        p.sections = RawPuz::section("GRBS", QByteArray("\x01\x02\x03", 3))
            + RawPuz::section("RTBL", " 0:ONE; 1:TWO;")
            + RawPuz::section("RTBL", " 1:abcdefghijklm;") + RawPuz::section("RTBL", " 2:THREE;");
        // Bytes 1, 2 and 3 take entries 0, 1 and 2. Entry 1 comes from the second table,
        // upper-cased and cut to ABCDEFGHIJ, and entry 2 comes from the third table.
        QCOMPARE(PuzFile::parse(p.bytes()).answers,
                 (QStringList {u"ONE"_qs, u"ABCDEFGHIJ"_qs, u"THREE"_qs}));
    }

    void readsSections()
    {
        RawPuz p = grid(2, 1);
        p.sections = RawPuz::section("GEXT", QByteArray("\x80\x7F", 2));
        // A GEXT byte of 0x80 marks a circle; 0x7F does not.
        QCOMPARE(PuzFile::parse(p.bytes()).circles, (QList<bool> {true, false}));

        // A GEXT whose length differs from the square count is ignored entirely, so no square is
        // circled.
        p.sections = RawPuz::section("GEXT", QByteArray("\x80\x80\x80", 3));
        QCOMPARE(PuzFile::parse(p.bytes()).circles, (QList<bool> {false, false}));

        // The later of two sections of one name wins; unknown names are skipped.
        p.sections = RawPuz::section("GEXT", QByteArray("\x80\x00", 2))
            + RawPuz::section("LTIM", "10,0") + RawPuz::section("GEXT", QByteArray("\x00\x80", 2));
        QCOMPARE(PuzFile::parse(p.bytes()).circles, (QList<bool> {false, true}));

        // A header that claims more than the file holds ends the scan quietly.
        p.sections = RawPuz::section("GEXT", QByteArray("\x80\x80", 2))
            + RawPuz::section("GEXT", QByteArray("\x00\x00", 2), 500);
        // The second header claims 500 bytes, so the scan stops there and the first GEXT stands.
        QCOMPARE(PuzFile::parse(p.bytes()).circles, (QList<bool> {true, true}));

        // No more than 32 sections are read.
        QByteArray many;
        // An empty section takes 9 bytes: a 4-byte name, a 2-byte length, a 2-byte checksum and a
        // terminator byte.
        for (int i = 0; i < 32; ++i)
            many += RawPuz::section("XXXX", "");
        p.sections = many + RawPuz::section("GEXT", QByteArray("\x80\x80", 2));
        // Placed after 32 other sections, GEXT is the 33rd and is not read.
        QCOMPARE(PuzFile::parse(p.bytes()).circles, (QList<bool> {false, false}));
        // Dropping the first 9 bytes removes one empty section, so GEXT becomes the 32nd and is
        // read.
        p.sections = many.mid(9) + RawPuz::section("GEXT", QByteArray("\x80\x80", 2));
        QCOMPARE(PuzFile::parse(p.bytes()).circles, (QList<bool> {true, true}));
    }

    void unlocksScrambledSolution_data()
    {
        QTest::addColumn<QByteArray>("solution");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("key");
        QTest::newRow("5x5 with blocks, odd letter count")
            << QByteArray("CRANE.ODOR.ALLEGEDOVEN.TIDE").left(25) << 5 << 1234;
        QTest::newRow("4x4 even letter count, key 9999")
            << QByteArray("WORDAREALIESEDGY") << 4 << 9999;
        // A zero digit means a round with no rotation and no shift.
        QTest::newRow("key with a zero digit") << QByteArray("WORDAREALIESEDGY") << 4 << 2047;
    }

    void unlocksScrambledSolution()
    {
        QFETCH(QByteArray, solution);
        QFETCH(int, width);
        QFETCH(int, key);
        // The height follows from the length: 25 / 5 = 5 and 16 / 4 = 4.
        const int height = int(solution.size()) / width;
        const QString real = QString::fromLatin1(solution);
        const ScrambleKey digits {uint8_t(key / 1000), uint8_t(key / 100 % 10),
                                  uint8_t(key / 10 % 10), uint8_t(key % 10)};
        const auto scrambled = scrambleSolution(real, width, height, digits);
        QVERIFY(scrambled);
        QVERIFY(*scrambled != real);

        RawPuz p = grid(width, height);
        p.solution = scrambled->toLatin1();
        // Marked as locked, with the checksum of the real letters, so the reader can search for
        // the key and restore them.
        p.scrambledState = 4;
        p.scrambledChecksum = scrambleChecksum(real, width, height);
        const PuzFile puz = PuzFile::parse(p.bytes());
        QCOMPARE(puz.solution, real);
        // The answers, joined, are the real letters without the blocks.
        QCOMPARE(puz.answers.join(QString()), QString(real).remove(u'.'));
        // Progress and peers keep matching the file as it is stored.
        QVERIFY(puz.identity.contains(*scrambled));

        // Left locked, it reads the same but for the letters.
        const PuzFile kept = PuzFile::parse(p.bytes(), PuzFile::LockedSolution::keepScrambled);
        QCOMPARE(kept.solution, *scrambled);
        QCOMPARE(kept.key(), puz.key());
        QCOMPARE(kept.title, puz.title);
        QCOMPARE(kept.clues, puz.clues);
    }

    // The search takes short cuts; whichever key it settles on must be the first one in typing
    // order whose letters give the checksum, the real key or an earlier one that happens to match.
    void keySearchFindsWhatThePlainSearchFinds_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("seed");
        // Each row gets its own fixed seed, so every run draws the same grids and keys.
        QTest::newRow("1x1") << 1 << 1 << 1;
        QTest::newRow("3x3, fewer letters than key digits") << 3 << 3 << 2;
        QTest::newRow("2x5, exactly ten letters") << 2 << 5 << 3;
        QTest::newRow("4x4") << 4 << 4 << 4;
        QTest::newRow("5x3") << 5 << 3 << 5;
        QTest::newRow("7x9") << 7 << 9 << 6;
        QTest::newRow("15x15") << 15 << 15 << 7;
        QTest::newRow("21x21") << 21 << 21 << 8;
        QTest::newRow("13x23") << 13 << 23 << 9;
    }

    void keySearchFindsWhatThePlainSearchFinds()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, seed);
        QRandomGenerator random {quint32(seed)};
        // Even rounds use the real checksum, and odd rounds use a random one that may match
        // another key or none.
        for (int round = 0; round < 6; ++round) {
            QString solution;
            for (int i = 0; i < width * height; ++i)
                solution.append(random.bounded(7) == 0
                                    ? QChar(u'.')
                                    : QChar(char16_t(u'A' + random.bounded(26))));
            const int number = random.bounded(10000);
            const ScrambleKey key {uint8_t(number / 1000), uint8_t(number / 100 % 10),
                                   uint8_t(number / 10 % 10), uint8_t(number % 10)};
            const std::optional<QString> scrambled = scrambleSolution(solution, width, height, key);
            QVERIFY(scrambled);
            // The real checksum, then any checksum: that one is found by some other key or none.
            const uint16_t expected = round % 2 == 0 ? scrambleChecksum(solution, width, height)
                                                     : uint16_t(random.bounded(65536));
            // Both searches must agree: either both find nothing, or both return the same grid.
            QCOMPARE(unscrambleSolution(*scrambled, width, height, expected),
                     plainUnscramble(*scrambled, width, height, expected));
        }
    }

    void keepsScrambledGridWhenNoKeyFits()
    {
        const QString real = u"WORDAREALIESEDGY"_qs;
        const auto scrambled = scrambleSolution(real, 4, 4, {3, 1, 4, 1});
        QVERIFY(scrambled);
        uint16_t unmatched = 0;
        // Finds the lowest checksum that no key produces. 10000 keys give at most 10000 of the
        // 65536 values, so the loop ends.
        while (unscrambleSolution(*scrambled, 4, 4, unmatched))
            ++unmatched;
        RawPuz p = grid(4, 4);
        p.solution = scrambled->toLatin1();
        p.scrambledState = 4;
        p.scrambledChecksum = unmatched;
        // When no key fits, the scrambled letters are kept as stored.
        QCOMPARE(PuzFile::parse(p.bytes()).solution, *scrambled);
        // Without the locked flag the grid is never touched.
        p.scrambledState = 0;
        p.scrambledChecksum = scrambleChecksum(real, 4, 4);
        QCOMPARE(PuzFile::parse(p.bytes()).solution, *scrambled);
    }
};

// Runs without a GUI application. The moc include is needed because the Q_OBJECT class is defined
// in this .cpp file.
QTEST_GUILESS_MAIN(TestPuzFile)
#include "tst_puzfile.moc"
