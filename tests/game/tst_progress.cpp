/*
 * Tests how game progress is saved to, loaded from, summarised from and cleared in per-puzzle JSON
 * files, on a 3 by 3 puzzle whose centre square is a block. Before each test, init empties the
 * progress folder and points the settings path into a temporary directory, so Progress finds its
 * folder beside that file. The table-driven loads test writes a file by hand and checks both
 * Progress::load's result and the game state. Its rows show that members are applied in the order
 * fill, marks, pencil, cursor, across, elapsed, solved, and that some bad members stop loading
 * while others are skipped.
 */
#include "core/game/game.h"
#include "core/game/progress.h"
#include "core/puzzle/puzwriter.h"
#include "support/fakeenv.h"
#include "support/testfiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <nlohmann/json.hpp>

using namespace tessarine;
using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

// 1A CAT (0 1 2), 3A WRY (6 7 8), 1D COW (0 3 6), 2D TAY (2 5 8); the centre is a block.
PuzFile crossPuzzle()
{
    // The empty string at index 4 makes the centre square a block.
    const QStringList answers {u"C"_s, u"A"_s, u"T"_s, u"O"_s, QString(),
                               u"A"_s, u"W"_s, u"R"_s, u"Y"_s};
    return PuzFile::parse(writePuz(answers, u"Author"_s, {},
                                   {u"c1A"_s, u"c1D"_s, u"c2D"_s, u"c3A"_s}, {}, 3, {}, u"Cross"_s,
                                   3));
}

// Mark values become plain ints so data rows can list them. The expected JSON below shows none as
// 0, wrong as 1 and revealed as 2.
QList<int> markNumbers(const Game &game)
{
    QList<int> numbers;
    for (const Mark mark : game.marks())
        numbers.append(int(mark));
    return numbers;
}

// Returns the indices of pencilled squares, the same shape as the saved "pencil" member. For
// example, flags true at 1 and 3 give {1, 3}.
QList<int> pencilled(const Game &game)
{
    QList<int> indices;
    for (int i = 0; i < game.pencil().size(); ++i) {
        if (game.pencil().at(i))
            indices.append(i);
    }
    return indices;
}

} // namespace

namespace tessarine {
// QCOMPARE finds this overload through the type's namespace and uses it to print SolveSummary
// values when a comparison fails.
char *toString(const SolveSummary &s)
{
    return QTest::toString(u"progress %1, %2 s"_s.arg(s.progress).arg(s.elapsed));
}
} // namespace tessarine

class TestProgress : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Created in init and destroyed in cleanup, so every test function gets its own FakeEnv.
    std::unique_ptr<FakeEnv> m_env;

    QString progressFolder() const { return m_dir.filePath(u"progress"_s); }
    QString fileOf(const PuzFile &puz) const
    {
        return progressFolder() + u'/' + puz.key() + u".json"_s;
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_dir.isValid());
        // Clears files left by the previous test. noFolderNoSummaries depends on the folder being
        // gone.
        QDir(progressFolder()).removeRecursively();
        m_env = std::make_unique<FakeEnv>(
            QMap<QString, QString> {{u"TESSARINE_SETTINGS"_s, m_dir.filePath(u"settings.json"_s)}});
    }

    void cleanup() { m_env.reset(); }

    void savesCompactMembersInOrder()
    {
        Game game(crossPuzzle());
        // A square may hold several letters, as "HEART" at index 8 does.
        QVERIFY(game.setFill({u"C"_s, u"A"_s, QString(), u"O"_s, QString(), QString(), u"W"_s,
                              QString(), u"HEART"_s}));
        QVERIFY(game.setMarks({Mark::none, Mark::wrong, Mark::none, Mark::none, Mark::none,
                               Mark::none, Mark::revealed, Mark::none, Mark::none}));
        QVERIFY(game.setPencil({false, true, false, true, false, false, false, false, false}));
        QVERIFY(game.setCursor(6));
        game.setAcross(false);
        game.setElapsedSeconds(75);
        Progress::save(game, u"2024-03-05 - Daily"_s);

        QCOMPARE(Progress::fileOf(game.puz().key()), fileOf(game.puz()));
        const QByteArray text = readText(fileOf(game.puz()));
        const Json json = Json::parse(text.toStdString());
        const QString updated = QString::fromStdString(json.at("updated").get<std::string>());
        // progress 0.625 is 5 filled squares out of 8 non-block squares: indices 0, 1, 3, 6 and 8
        // are filled, and 4 is the block.
        Json expected = {{"version", 1},
                         {"key", game.puz().key().toStdString()},
                         {"libraryId", "2024-03-05 - Daily"},
                         {"title", "Cross"},
                         {"fill", {"C", "A", "", "O", "", "", "W", "", "HEART"}},
                         {"marks", {0, 1, 0, 0, 0, 0, 2, 0, 0}},
                         {"pencil", {1, 3}},
                         {"cursor", 6},
                         {"across", false},
                         {"elapsed", 75},
                         {"solved", false},
                         {"progress", 0.625},
                         {"updated", updated.toStdString()}};
        // Compact, in this order: the whole text equals the expected members dumped tightly.
        QCOMPARE(text, QByteArray::fromStdString(expected.dump()));

        // The timestamp has six fractional digits and no zone suffix.
        QVERIFY2(QRegularExpression(u"^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{6}$"_s)
                     .match(updated)
                     .hasMatch(),
                 qPrintable(updated));
        // Only the first 19 characters are parsed, because the fractional part is cut off first.
        QVERIFY(QDateTime::fromString(updated.left(19), Qt::ISODate).isValid());
        QVERIFY(!QFile::exists(fileOf(game.puz()) + u".tmp"_s));
    }

    void progressIsAlwaysADecimal_data()
    {
        QTest::addColumn<QStringList>("fill");
        QTest::addColumn<QByteArray>("member");
        // The full row has X where Y belongs and still gives 1.0, so progress counts filled
        // squares, not correct ones. The trailing comma pins the member's exact text.
        QTest::newRow("empty") << QStringList(9) << QByteArray(R"("progress":0.0,)");
        QTest::newRow("full") << QStringList {u"C"_s, u"A"_s, u"T"_s, u"O"_s, QString(),
                                              u"A"_s, u"W"_s, u"R"_s, u"X"_s}
                              << QByteArray(R"("progress":1.0,)");
    }

    void progressIsAlwaysADecimal()
    {
        QFETCH(QStringList, fill);
        QFETCH(QByteArray, member);
        Game game(crossPuzzle());
        QVERIFY(game.setFill(fill));
        Progress::save(game, u"id"_s);
        const QByteArray text = readText(fileOf(game.puz()));
        QVERIFY2(text.contains(member), text.constData());
    }

    void roundTrips()
    {
        const PuzFile puz = crossPuzzle();
        Game played(puz);
        // The game is built through ordinary actions so that fill, marks, pencil and cursor all
        // differ from their defaults before saving.
        played.type(u"c"_s);
        played.type(u"x"_s);
        played.togglePencilMode();
        played.type(u"T"_s);
        played.check(Scope::puzzle);
        played.move(1, 0);
        played.reveal(Scope::square);
        played.setElapsedSeconds(312);
        Progress::save(played, u"id"_s);

        Game restored(puz);
        QVERIFY(Progress::load(restored));
        QCOMPARE(restored.fill(), played.fill());
        QCOMPARE(restored.marks(), played.marks());
        QCOMPARE(restored.pencil(), played.pencil());
        QCOMPARE(restored.cursor(), played.cursor());
        QCOMPARE(restored.across(), played.across());
        QCOMPARE(restored.elapsedSeconds(), 312);
        QCOMPARE(restored.solved(), false);

        // A second save replaces the first and leaves no temporary file.
        played.reveal(Scope::puzzle);
        QVERIFY(played.solved());
        Progress::save(played, u"id"_s);
        QVERIFY(!QFile::exists(fileOf(puz) + u".tmp"_s));
        Game again(puz);
        QVERIFY(Progress::load(again));
        QVERIFY(again.solved());
        QCOMPARE(again.fill(), played.fill());
    }

    void loads_data()
    {
        QTest::addColumn<QByteArray>("file"); // empty: no file at all
        QTest::addColumn<bool>("applied");
        QTest::addColumn<QStringList>("fill");
        QTest::addColumn<QList<int>>("marks");
        QTest::addColumn<QList<int>>("pencil");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<bool>("across");
        QTest::addColumn<int>("elapsed");
        QTest::addColumn<bool>("solved");

        const QStringList empty(9);
        const QList<int> none(9, 0);
        const QStringList cat {u"C"_s,    u"A"_s,    u"T"_s,    QString(), QString(),
                               QString(), QString(), QString(), QString()};
        // Lower-case letters in the file load as upper case, as the cat list expects.
        const QByteArray catFill = R"("fill": ["c", "a", "t", "", "", "", "", "", ""])";

        // Rows that fail outright expect the untouched defaults: empty fill, cursor 0, across
        // true, no time.
        QTest::newRow("no file") << QByteArray() << false << empty << none << QList<int>() << 0
                                 << true << 0 << false;
        QTest::newRow("not JSON") << QByteArray("{\"fill\": [") << false << empty << none
                                  << QList<int>() << 0 << true << 0 << false;
        QTest::newRow("not an object") << QByteArray("[\"C\"]") << false << empty << none
                                       << QList<int>() << 0 << true << 0 << false;
        // A fill of the wrong length rejects the whole file. The solved and cursor members after
        // it are never applied.
        QTest::newRow("fill one short leaves the game untouched")
            << QByteArray(R"({"fill": ["C", "A", "T", "", "", "", "", ""], "marks": [],
                                  "cursor": 6, "solved": true})")
            << false << empty << none << QList<int>() << 0 << true << 0 << false;
        QTest::newRow("fill one too many leaves the game untouched")
            << QByteArray(R"({"fill": ["C", "A", "T", "", "", "", "", "", "", ""],
                                  "cursor": 6})")
            << false << empty << none << QList<int>() << 0 << true << 0 << false;
        // Letters are upper-cased, and up to 10 characters are kept while 11 are dropped.
        // Punctuation, numbers and null become empty, a digit string is kept, and X on the block
        // at index 4 is cleared.
        QTest::newRow("fill values are validated; a block stays empty")
            << QByteArray(R"({"fill": ["abc", "a-b", 5, "ABCDEFGHIJK", "X", "1", "ok",
                                           "ABCDEFGHIJ", null],
                                  "marks": [0, 0, 0, 0, 0, 0, 0, 0, 0]})")
            << true << QStringList {u"ABC"_s, QString(), QString(),       QString(), QString(),
                                    u"1"_s,   u"OK"_s,   u"ABCDEFGHIJ"_s, QString()}
            << none << QList<int>() << 0 << true << 0 << false;
        // Marks are clamped to 0..2: 7 becomes 2, -3 becomes 0, 99 becomes 2. The 2 on the block
        // at index 4 becomes 0.
        QTest::newRow("marks are clamped")
            << QByteArray("{" + catFill + R"(, "marks": [7, -3, 1, 2, 2, 0, 0, 0, 99]})") << true
            << cat << QList<int> {2, 0, 1, 2, 0, 0, 0, 0, 2} << QList<int>() << 0 << true << 0
            << false;
        // A bad marks member makes load return false, but the fill applied before it stays.
        // elapsed after it is not applied.
        QTest::newRow("marks that are not whole numbers stop after the fill")
            << QByteArray("{" + catFill + R"(, "marks": [1.0, 0, 0, 0, 0, 0, 0, 0, 0],
                                                  "elapsed": 40})")
            << false << cat << none << QList<int>() << 0 << true << 0 << false;
        QTest::newRow("marks of another length stop after the fill")
            << QByteArray("{" + catFill + R"(, "marks": [1, 1], "elapsed": 40})") << false << cat
            << none << QList<int>() << 0 << true << 0 << false;
        QTest::newRow("missing marks stop after the fill")
            << QByteArray("{" + catFill + R"(, "elapsed": 40})") << false << cat << none
            << QList<int>() << 0 << true << 0 << false;
        // Only index 2 survives. Index 3 is an empty square, 9 and -1 are outside the grid,
        // 4294967296 does not fit 32 bits, and the block is never listed.
        QTest::newRow("pencil only on filled squares inside the grid")
            << QByteArray("{" + catFill + R"(, "marks": [0, 0, 0, 0, 0, 0, 0, 0, 0],
                                                  "pencil": [2, 3, 9, -1, 4294967296]})")
            << true << cat << none << QList<int> {2} << 0 << true << 0 << false;
        // Marks are applied before pencil fails, so the cursor of 2 is never read.
        QTest::newRow("pencil of text stops before the cursor")
            << QByteArray("{" + catFill + R"(, "marks": [0, 0, 1, 0, 0, 0, 0, 0, 0],
                                                  "pencil": [1, "2"], "cursor": 2})")
            << false << cat << QList<int> {0, 0, 1, 0, 0, 0, 0, 0, 0} << QList<int>() << 0 << true
            << 0 << false;
        QTest::newRow("optional members missing")
            << QByteArray("{" + catFill + R"(, "marks": [0, 0, 0, 0, 0, 0, 0, 0, 0]})") << true
            << cat << none << QList<int>() << 0 << true << 0 << false;
        QTest::newRow("everything restored")
            << QByteArray("{" + catFill + R"(, "marks": [0, 0, 0, 0, 0, 0, 0, 0, 0],
                     "pencil": [0], "cursor": 8, "across": false, "elapsed": 95.9,
                     "solved": true})")
            << true << cat << none << QList<int> {0} << 8 << false << 95 << true;
        // Cursor 4 is the block, so the cursor stays at 0, while across is still applied.
        QTest::newRow("cursor on a block, outside the grid or of text is ignored")
            << QByteArray("{" + catFill + R"(, "marks": [0, 0, 0, 0, 0, 0, 0, 0, 0],
                     "cursor": 4, "across": false})")
            << true << cat << none << QList<int>() << 0 << false << 0 << false;
        // Unlike across, a cursor of the wrong type is skipped without stopping. elapsed is still
        // applied and load returns true.
        QTest::newRow("cursor as text is ignored")
            << QByteArray("{" + catFill + R"(, "marks": [0, 0, 0, 0, 0, 0, 0, 0, 0],
                     "cursor": "6", "elapsed": 7})")
            << true << cat << none << QList<int>() << 0 << true << 7 << false;
        // across of the wrong type stops loading with false, keeping marks, pencil and cursor but
        // not elapsed or solved.
        QTest::newRow("across of the wrong type keeps what came before")
            << QByteArray("{" + catFill + R"(, "marks": [0, 1, 0, 0, 0, 0, 0, 0, 0],
                     "pencil": [0], "cursor": 2, "across": "no", "elapsed": 50,
                     "solved": true})")
            << false << cat << QList<int> {0, 1, 0, 0, 0, 0, 0, 0, 0} << QList<int> {0} << 2 << true
            << 0 << false;
        // elapsed as text stops loading after across, so solved stays false.
        QTest::newRow("elapsed of the wrong type stops before solved")
            << QByteArray("{" + catFill + R"(, "marks": [0, 0, 0, 0, 0, 0, 0, 0, 0],
                     "across": false, "elapsed": "50", "solved": true})")
            << false << cat << none << QList<int>() << 0 << false << 0 << false;
    }

    void loads()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, applied);
        QFETCH(QStringList, fill);
        QFETCH(QList<int>, marks);
        QFETCH(QList<int>, pencil);
        QFETCH(int, cursor);
        QFETCH(bool, across);
        QFETCH(int, elapsed);
        QFETCH(bool, solved);

        Game game(crossPuzzle());
        if (!file.isEmpty())
            writeText(fileOf(game.puz()), file);
        QCOMPARE(Progress::load(game), applied);
        QCOMPARE(game.fill(), fill);
        QCOMPARE(markNumbers(game), marks);
        QCOMPARE(pencilled(game), pencil);
        QCOMPARE(game.cursor(), cursor);
        QCOMPARE(game.across(), across);
        QCOMPARE(game.elapsedSeconds(), elapsed);
        QCOMPARE(game.solved(), solved);
    }

    // Summaries are keyed by the key inside each file, elapsed is truncated (61.9 becomes 61), and
    // missing members read as 0. k4 has unreadable progress but solved true and gets 1.0, while
    // k11 with unreadable progress and no solved flag is left out.
    void summarisesTopLevelJsonFiles()
    {
        const QString folder = progressFolder();
        writeText(folder + u"/a.json"_s,
                  R"({"key": "k1", "solved": true, "progress": 0.2, "elapsed": 30})");
        writeText(folder + u"/b.json"_s, R"({"key": "k2", "progress": 0.5, "elapsed": 61.9})");
        writeText(folder + u"/c.json"_s, R"({"key": "k3"})");
        writeText(folder + u"/d.json"_s,
                  R"({"key": "k4", "solved": true, "progress": "broken", "elapsed": 9})");
        // Same key as a.json and listed after it: this one counts.
        writeText(folder + u"/e.json"_s, R"({"key": "k1", "progress": 0.25, "elapsed": 5})");
        // Named after another key: the content decides.
        writeText(folder + u"/k2.json"_s, R"({"key": "k5", "progress": 0.75})");
        // Skipped.
        writeText(folder + u"/sub/f.json"_s, R"({"key": "k6"})");
        // Also skipped are the temporary file, upper-case extension, non-object, non-string key,
        // text progress, truncated text and a folder named like a file.
        writeText(folder + u"/g.json.tmp"_s, R"({"key": "k7"})");
        writeText(folder + u"/h.JSON"_s, R"({"key": "k8"})");
        writeText(folder + u"/i.json"_s, R"(["k9"])");
        writeText(folder + u"/j.json"_s, R"({"key": 10})");
        writeText(folder + u"/k.json"_s, R"({"key": "k11", "progress": "half"})");
        writeText(folder + u"/l.json"_s, "{\"key\": \"k12\", \"elapsed");
        QVERIFY(QDir().mkpath(folder + u"/m.json"_s));

        const QMap<QString, SolveSummary> expected {{u"k1"_s, {0.25, 5}},
                                                    {u"k2"_s, {0.5, 61}},
                                                    {u"k3"_s, {0.0, 0}},
                                                    {u"k4"_s, {1.0, 9}},
                                                    {u"k5"_s, {0.75, 0}}};
        QCOMPARE(Progress::summaries(), expected);
    }

    // Numbers a file can hold but the clock and the list cannot: a clock that starts at the
    // largest int overflows one second later, and a huge fraction is no percentage.
    void outOfRangeNumbersAreClamped_data()
    {
        QTest::addColumn<QByteArray>("members");
        QTest::addColumn<double>("progress");
        QTest::addColumn<int>("elapsed");
        QTest::addColumn<int>("aSecondLater"); // the clock stops at the cap
        // Numbers past the cap load as the cap, and the clock then stays there, as in the first
        // two rows.
        const int cap = Game::MaxElapsedSeconds;
        QTest::newRow("huge elapsed") << QByteArray(R"("elapsed": 1e30)") << 0.0 << cap << cap;
        QTest::newRow("elapsed just past the cap")
            << QByteArray(R"("elapsed": 36000001)") << 0.0 << cap << cap;
        // Negative elapsed loads as 0, and the clock then runs normally to 1.
        QTest::newRow("negative elapsed") << QByteArray(R"("elapsed": -5)") << 0.0 << 0 << 1;
        // Summary progress is clamped to 0..1.
        QTest::newRow("huge progress") << QByteArray(R"("progress": 1e300)") << 1.0 << 0 << 1;
        QTest::newRow("progress above one") << QByteArray(R"("progress": 1.5)") << 1.0 << 0 << 1;
        QTest::newRow("negative progress") << QByteArray(R"("progress": -2)") << 0.0 << 0 << 1;
    }

    void outOfRangeNumbersAreClamped()
    {
        QFETCH(QByteArray, members);
        QFETCH(double, progress);
        QFETCH(int, elapsed);
        QFETCH(int, aSecondLater);
        Game game(crossPuzzle());
        // The file carries the game's own key, so summaries lists it under that key.
        writeText(fileOf(game.puz()),
                  R"({"key": ")" + game.puz().key().toLatin1() + R"(", "fill": ["", "", "", "",
                     "", "", "", "", ""], "marks": [0, 0, 0, 0, 0, 0, 0, 0, 0], )"
                      + members + "}");

        const SolveSummary summary = Progress::summaries().value(game.puz().key());
        QCOMPARE(summary.progress, progress);
        QCOMPARE(summary.elapsed, elapsed);

        QVERIFY(Progress::load(game));
        QCOMPARE(game.elapsedSeconds(), elapsed);
        qint64 ms = 0;
        // The injected clock reads milliseconds, so advancing it by 1000 after startTimer is
        // exactly one second.
        game.setTimeSource([&ms] { return ms; });
        game.startTimer();
        ms += 1'000;
        QCOMPARE(game.elapsedSeconds(), aSecondLater);
    }

    void noFolderNoSummaries()
    {
        QVERIFY(!QFileInfo::exists(progressFolder()));
        QVERIFY(Progress::summaries().isEmpty());
    }

    void clearDeletesTheFile()
    {
        Game game(crossPuzzle());
        Progress::save(game, u"id"_s);
        QVERIFY(QFile::exists(fileOf(game.puz())));
        Progress::clear(game.puz().key());
        QVERIFY(!QFile::exists(fileOf(game.puz())));
        // Clearing a file that no longer exists must be harmless, and afterwards neither load nor
        // summaries see anything.
        Progress::clear(game.puz().key());
        QVERIFY(!Progress::load(game));
        QVERIFY(Progress::summaries().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestProgress)
#include "tst_progress.moc"
