/*
 * Exercises ipuzToPuz, which turns ipuz JSON into .puz bytes, mostly by parsing the result back
 * with PuzFile::parse and comparing fields. Each test starts from base(), a 3×3 crossword with a
 * blocked centre, and changes single JSON values by key or by JSON pointer. Refusals are checked
 * by their FormatError message. The written bytes are checked through the extra sections after the
 * regions that puz::regions reports, through their checksums and through the header checksums.
 * looksLikeIpuz, which decides whether input is ipuz at all, has its own table.
 */
#include "core/common/errors.h"
#include "core/puzzle/ipuz.h"
#include "core/puzzle/puzfile.h"
#include "core/puzzle/puzformat.h"

#include <QTest>
#include <nlohmann/json.hpp>

using namespace tessarine;
using Json = nlohmann::ordered_json;

namespace {

// A 3×3 crossword with the centre square blocked; tests change what they need.
Json base()
{
    // Cells in the puzzle grid hold clue numbers, with 0 for an unnumbered square and "#" for a
    // block. The solution, read row by row, becomes "ABCD.FGHI".
    return Json::parse("{\n"
                       "        \"version\": \"http://ipuz.org/v2\",\n"
                       "        \"kind\": [\"http://ipuz.org/crossword#1\"],\n"
                       "        \"dimensions\": {\"width\": 3, \"height\": 3},\n"
                       "        \"title\": \"Tiny\",\n"
                       "        \"author\": \"Ann\",\n"
                       "        \"puzzle\": [[1, 0, 2], [0, \"#\", 0], [3, 0, 0]],\n"
                       "        \"solution\": [[\"A\", \"B\", \"C\"], [\"D\", \"#\", \"F\"], "
                       "[\"G\", \"H\", \"I\"]],\n"
                       "        \"clues\": {\"Across\": [[1, \"Top\"], [3, \"Bottom\"]], \"Down\": "
                       "[[1, \"Left\"], [2, \"Right\"]]}\n"
                       "    }");
}

QByteArray bytes(const Json &j)
{
    return QByteArray::fromStdString(j.dump());
}

// Converts, with an optional credit, and parses the bytes back, so tests see what a reader of the
// .puz file would see.
PuzFile convert(const Json &j, const QString &credit = QString())
{
    return PuzFile::parse(ipuzToPuz(bytes(j), credit));
}

// Returns the FormatError message, or an empty string when conversion succeeds. Any other
// exception escapes and fails the test.
QString refusal(const QByteArray &input)
{
    try {
        (void)ipuzToPuz(input);
    } catch (const FormatError &e) {
        return e.message();
    }
    return QString();
}

// The extra sections of a written file, by name.
std::map<QByteArray, QByteArray> sections(const QByteArray &puz)
{
    // Each section has a 4-byte name, a 2-byte length at +4, a checksum at +6, data from +8 and
    // one terminator byte, so the next section starts at 8 + length + 1. The walk stops when fewer
    // than 8 bytes remain. A later section with the same name overwrites an earlier one.
    std::map<QByteArray, QByteArray> found;
    qsizetype at = puz::regions(puz)->end;
    while (puz.size() - at >= 8) {
        const qsizetype length = puz::readU16(puz, at + 4);
        found[puz.mid(at, 4)] = puz.mid(at + 8, length);
        at += 8 + length + 1;
    }
    return found;
}

} // namespace

class TestIpuz : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void refuses_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("message");

        // Sets one value at a JSON pointer in a fresh copy of base(). Passing nullptr stores JSON
        // null and does not remove the key.
        const auto with = [](const char *pointer, Json value) {
            Json j = base();
            j[Json::json_pointer(pointer)] = std::move(value);
            return bytes(j);
        };
        QByteArray huge = bytes(base());
        // Space padding keeps the JSON valid and makes the input 2097153 bytes, one past 2 MiB, so
        // only the size can cause the refusal.
        huge.append(QByteArray(2097153 - huge.size(), ' '));
        QTest::newRow("over 2 MiB") << huge << u"File is too large to be a crossword"_qs;
        QTest::newRow("not JSON") << QByteArray("{\"kind\": ") << u"Not a readable .ipuz file"_qs;
        QTest::newRow("top level array") << QByteArray("[1]") << u"Not a readable .ipuz file"_qs;
        QTest::newRow("sudoku") << with("/kind", Json::array({"http://ipuz.org/sudoku#1"}))
                                << u"Not a crossword (only ipuz crosswords are supported)"_qs;
        QTest::newRow("kind not an array")
            << with("/kind", "http://ipuz.org/crossword#1")
            << u"Not a crossword (only ipuz crosswords are supported)"_qs;
        QTest::newRow("width 0") << with("/dimensions/width", 0) << u"Grid size is out of range"_qs;
        QTest::newRow("height 61")
            << with("/dimensions/height", 61) << u"Grid size is out of range"_qs;
        // A float is refused even when it is whole. A numeric string is accepted, as
        // convertsPlainCrossword shows.
        QTest::newRow("width as fraction")
            << with("/dimensions/width", 3.0) << u"Grid size is out of range"_qs;
        QTest::newRow("no dimensions")
            << with("/dimensions", nullptr) << u"Grid size is out of range"_qs;
        // Replacing the third row with null leaves a grid that no longer matches the height.
        QTest::newRow("short puzzle grid")
            << with("/puzzle/2", nullptr) << u"The puzzle grid doesn't match the puzzle size"_qs;
        QTest::newRow("no solution")
            << with("/solution", nullptr) << u"This puzzle has no answers to check against"_qs;
        QTest::newRow("narrow solution row")
            << with("/solution/1", Json::array({"D", "#"}))
            << u"The answers grid doesn't match the puzzle size"_qs;
        QTest::newRow("barred square")
            << with("/puzzle/0/0", Json {{"cell", 1}, {"style", {{"barred", "R"}}}})
            << u"Barred grids aren't supported yet"_qs;
        // A "?" answer counts as an empty square, not as a letter.
        QTest::newRow("question mark answer")
            << with("/solution/0/0", "?") << u"An answer square is empty"_qs;
    }

    void refuses()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, message);
        QCOMPARE(refusal(input), message);
    }

    void convertsPlainCrossword()
    {
        const PuzFile puz = convert(base());
        QCOMPARE(puz.width, 3);
        QCOMPARE(puz.solution, u"ABCD.FGHI"_qs);
        QCOMPARE(puz.title, u"Tiny"_qs);
        // Clues come out in .puz order, by square number with across before down at the same
        // number: 1A Top, 1D Left, 2D Right, 3A Bottom.
        QCOMPARE(puz.clues, (QStringList {u"Top"_qs, u"Left"_qs, u"Right"_qs, u"Bottom"_qs}));
        // Reading a numeric text dimension works as well as a number.
        Json j = base();
        j["dimensions"]["width"] = "3";
        QCOMPARE(convert(j).key(), puz.key());
    }

    void unwrapsJsonp()
    {
        // The BOM, blank lines, the "ipuz(" ... ")" wrapper and the trailing CRLF are all
        // stripped, giving the same puzzle as the bare JSON.
        const QByteArray wrapped = "\xEF\xBB\xBF\n\n  ipuz(" + bytes(base()) + ")\r\n\n";
        QCOMPARE(PuzFile::parse(ipuzToPuz(wrapped)).key(), convert(base()).key());
    }

    void foldsAnswers_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("answer");
        // Answers are uppercased and folded to ASCII, and multi-letter folds expand: ß becomes SS,
        // æ becomes AE. A number is read as its text, an object by its "value", and anything
        // longer than ten letters is cut to ten.
        QTest::newRow("accented capital") << u"\"É\""_qs << u"E"_qs;
        QTest::newRow("sharp s") << u"\"Straße\""_qs << u"STRASSE"_qs;
        QTest::newRow("ligatures") << u"\"æon œuvre\""_qs << u"AEONOEUVRE"_qs;
        QTest::newRow("number") << u"7"_qs << u"7"_qs;
        QTest::newRow("value object") << u"{\"value\": \"heart\"}"_qs << u"HEART"_qs;
        QTest::newRow("cut to ten") << u"\"abcdefghijkl\""_qs << u"ABCDEFGHIJ"_qs;
    }

    void foldsAnswers()
    {
        QFETCH(QString, json);
        QFETCH(QString, answer);
        Json j = base();
        j["solution"][0][0] = Json::parse(json.toStdString());
        QCOMPARE(convert(j).answers.at(0), answer);
    }

    void findsBlocks()
    {
        Json j = base();
        j["puzzle"][0][1] = nullptr; // a null puzzle cell wins over the letter in the solution
        // A null "value" in the solution blocks that square, and once "block" is "X", both a bare
        // "X" and {"cell": "X"} block squares. Indexes 1, 4, 6 and 8 end up blocked: "A.CD.F.H.".
        j["solution"][2][2] = Json {{"value", nullptr}};
        j["block"] = "X";
        j["puzzle"][1][1] = "X";
        j["puzzle"][2][0] = Json {{"cell", "X"}};
        const PuzFile puz = convert(j);
        QCOMPARE(puz.solution, u"A.CD.F.H."_qs);
    }

    void writesCirclesOnlyWhenThereAreSome()
    {
        Json j = base();
        // Without circles no GEXT section is written at all.
        QVERIFY(!sections(ipuzToPuz(bytes(j))).count("GEXT"));
        // Circles the third square of the top row. The parsed file reports its first circle at
        // index 2.
        j["puzzle"][0][2] = Json {{"cell", 2}, {"style", {{"shapebg", "circle"}}}};
        const QByteArray puz = ipuzToPuz(bytes(j));
        QCOMPARE(sections(puz).at("GEXT"), QByteArray("\0\0\x80\0\0\0\0\0\0", 9));
        QCOMPARE(PuzFile::parse(puz).circles.indexOf(true), 2);
    }

    void writesRebusTable()
    {
        Json j = base();
        j["solution"][0][0] = "HEART";
        j["solution"][2][2] = "heart";
        j["solution"][0][2] = "STAR";
        const QByteArray puz = ipuzToPuz(bytes(j));
        const auto found = sections(puz);
        // Rebus answers are matched case-insensitively, so "heart" at square 8 reuses HEART's
        // table entry and the table lists only two answers.
        QCOMPARE(found.at("RTBL"), QByteArray(" 0:HEART; 1:STAR;"));
        QCOMPARE(found.at("GRBS"), QByteArray("\x01\0\x02\0\0\0\0\0\x01", 9));
        const PuzFile read = PuzFile::parse(puz);
        QCOMPARE(read.answers.at(0), u"HEART"_qs);
        QCOMPARE(read.answers.at(8), u"HEART"_qs);
        // The plain solution keeps the rebus answer's first letter.
        QCOMPARE(read.solution.at(0), u'H');
    }

    void flattensMarkup()
    {
        // Entities are decoded after tags are removed, so an encoded tag stays visible.
        const char *markup =
            "It&#39;s <b>bold</b>, &lt;i&gt;<BR />next &amp; &mdash; &bogus; &#x1F600; &#1;";
        Json j = base();
        j["notes"] = markup;
        j["clues"]["Across"][0][1] = markup;
        const PuzFile puz = convert(j);
        // <b> is removed, &lt;i&gt; decodes to a visible "<i>", <BR /> becomes a line feed in
        // notes, the unknown &bogus; is kept, and &#1; yields a control character that does not
        // survive.
        QCOMPARE(puz.notes, u"It's bold, <i>\nnext & \u2014 &bogus; \U0001F600"_qs);
        // Clues are single lines once read.
        QCOMPARE(puz.clues.at(0), u"It's bold, <i> next & \u2014 &bogus; \U0001F600"_qs);
    }

    void buildsLicenceAndNotes()
    {
        Json j = base();
        j["author"] = "A";
        j["intro"] = "Hello<br>there";
        j["notes"] = "";
        // A namespaced key ending in ":license" is accepted, and only the first licence key found
        // counts. The identifier is shown with spaces, so CC-BY-NC-4.0 becomes "CC BY-NC 4.0".
        j["http://example.org:license"] = "CC-BY-NC-4.0";
        j["license"] = "ignored, not the first";
        const PuzFile puz = convert(j, u"  From the feed  "_qs);
        QCOMPARE(puz.copyright, u"A, CC BY-NC 4.0"_qs);
        // Notes join the intro (with <br> as a line break), the licence line and the trimmed
        // credit, separated by blank lines. The empty notes field adds nothing.
        QCOMPARE(puz.notes, u"Hello\nthere\n\nLicense: CC BY-NC 4.0\n\nFrom the feed"_qs);

        j["copyright"] = "© Someone";
        j.erase("author");
        j["http://example.org:license"] = "CC0-1.0";
        const PuzFile other = convert(j);
        QCOMPARE(other.copyright, u"© Someone"_qs);
        QVERIFY(other.notes.endsWith(u"License: CC0 1.0"));
    }

    void matchesCluesByStandardNumbering()
    {
        Json j = base();
        // Direction keys match case-insensitively and may carry a ":Main" suffix. Entries can be
        // objects, arrays or numeric strings. The bare text and number 9 place nothing, the later
        // of the two down 2 clues wins, and the diagonal list is ignored, so the result equals
        // base().
        j["clues"] =
            Json::parse("{\n"
                        "            \"Across:Main\": [{\"number\": 1, \"clue\": \"Top\"}, [\"3\", "
                        "\"Bottom\"], \"bare text\", [9, \"Nowhere\"]],\n"
                        "            \"down\": [[1, \"Left\"], [2, \"Old\"], [2, \"Right\"]],\n"
                        "            \"Diagonal\": [[1, \"Skipped\"]]\n"
                        "        }");
        QCOMPARE(convert(j).clues,
                 (QStringList {u"Top"_qs, u"Left"_qs, u"Right"_qs, u"Bottom"_qs}));

        // When no clue matches a square, all four slots stay empty.
        j["clues"] = Json::parse("{\"Across\": [[5, \"Off\"]], \"Down\": []}");
        QCOMPARE(convert(j).clues, QStringList(4));
    }

    void choosesEncoding()
    {
        Json j = base();
        // A title that fits Latin-1 is written as single bytes, é as 0xE9. With Ł in the title the
        // whole file switches to UTF-8, so é in a clue takes two bytes. Both texts read back
        // unchanged.
        j["title"] = "Caf\u00e9";
        QByteArray puz = ipuzToPuz(bytes(j));
        QVERIFY(puz.contains("Caf\xE9"));
        j["title"] = "\u0141\u00f3d\u017a";
        j["clues"]["Across"][0][1] = "Caf\u00e9";
        puz = ipuzToPuz(bytes(j));
        QVERIFY(puz.contains("Caf\xC3\xA9"));
        const PuzFile read = PuzFile::parse(puz);
        QCOMPARE(read.title, u"\u0141\u00f3d\u017a"_qs);
        QCOMPARE(read.clues.at(0), u"Café"_qs);
    }

    void writesPublishedChecksums()
    {
        Json j = base();
        j["notes"] = "Some notes";
        j["solution"][0][0] = "HEART";
        j["puzzle"][0][2] = Json {{"cell", 2}, {"style", {{"shapebg", "circle"}}}};
        const QByteArray puz = ipuzToPuz(bytes(j));
        const auto r = puz::regions(puz);
        QVERIFY(r);
        // The file checksum at 0x00, the header checksum at 0x0E and the 8 masked bytes at 0x10
        // must equal what computeChecksums derives from the regions. The version text "1.3" with
        // its NUL sits at 0x18.
        const puz::Checksums cs = puz::computeChecksums(*r);
        QCOMPARE(puz::readU16(puz, 0x00), cs.file);
        QCOMPARE(puz::readU16(puz, 0x0E), cs.header);
        QCOMPARE(QByteArray(puz.mid(0x10, 8)),
                 QByteArray(reinterpret_cast<const char *>(cs.masked.data()), 8));
        QCOMPARE(puz.mid(0x18, 4), QByteArray("1.3\0", 4));
        for (const auto &[name, data] : sections(puz)) {
            // The first occurrence of each name after the regions is taken, and its section
            // checksum is read 6 bytes after the name.
            const qsizetype at = puz.indexOf(name, r->end);
            QCOMPARE(puz::readU16(puz, at + 6), puz::checksum(data));
        }
        // Known values for a fixed input guard against the writer and checker drifting together.
        QCOMPARE(puz::checksum("ABC"), uint16_t(0x4074));
    }

    void looksLikeIpuz_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<bool>("expected");
        QTest::newRow("object") << bytes(base()) << true;
        QTest::newRow("BOM and blank lines, wrapper")
            << QByteArray("\xEF\xBB\xBF\r\n\t ipuz({\"kind\":\"http://ipuz.org/x\"})") << true;
        // Only the first 4096 bytes are inspected, so an ipuz.org reference beyond them is not
        // seen.
        QTest::newRow("domain past 4096 bytes")
            << ("{" + QByteArray(5000, ' ') + "ipuz.org}") << false;
        QTest::newRow("html") << QByteArray("<html>ipuz.org</html>") << false;
        // Input that starts with the .puz magic text is rejected, as is HTML and empty input.
        QTest::newRow("puz") << QByteArray("\0\0ACROSS&DOWN", 13) << false;
        QTest::newRow("empty") << QByteArray() << false;
    }

    void looksLikeIpuz()
    {
        QFETCH(QByteArray, input);
        QFETCH(bool, expected);
        QCOMPARE(tessarine::looksLikeIpuz(input), expected);
    }
};

QTEST_GUILESS_MAIN(TestIpuz)
#include "tst_ipuz.moc"
