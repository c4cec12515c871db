// The fetcher end to end: a real HTTP server on 127.0.0.1 serves feeds, latest and dated
// addresses, redirects, failures and slow answers; puzzles land in a temporary library folder
// and the state in a temporary sources.json. The clock is the test's.

#include "core/common/errors.h"
#include "core/puzzle/puzfile.h"
#include "core/puzzle/puzwriter.h"
#include "core/sources/fetcher.h"
#include "support/fakeenv.h"
#include "support/feeds.h"
#include "support/httpserver.h"
#include "support/runtask.h"
#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

using namespace tessarine;
using Item = testing::FeedEntry;
using testing::rss;

namespace {

// Builds a small two-cell .puz in memory where only the title varies. The fetcher names saved
// files after this title, so tests can predict names such as "2024-03-13 - P0.puz".
QByteArray puzzle(const QString &title)
{
    return writePuz({u"A"_qs, u"B"_qs}, u"Author"_qs, {false, false}, {u"Clue"_qs}, QString(), 1,
                    QString(), title, 2);
}

// An ipuz crossword titled "Two" with one row of two cells. A source serving it should save it
// converted to .puz and named after that title.
const QByteArray Ipuz = "{\"kind\":[\"http://ipuz.org/crossword#1\"],\"title\":\"Two\","
                        "\"dimensions\":{\"width\":2,\"height\":1},\"puzzle\":[[1,0]],"
                        "\"solution\":[[\"I\",\"P\"]],\"clues\":{\"Across\":[[1,\"Two\"]]}}";

// Sets only the fields a check reads, and every other PuzzleSource field keeps its default.
// onByDefault decides whether a source with no saved state is checked at all, as "Off" in checkRun
// shows.
PuzzleSource source(const QString &id, const QString &name, SourceKind kind, const QString &url,
                    bool onByDefault = true)
{
    PuzzleSource s;
    s.id = id;
    s.name = name;
    s.kind = kind;
    s.url = url;
    s.onByDefault = onByDefault;
    return s;
}

// Takes the request line, the text before the first CRLF of a raw request head, and returns its
// second space-separated word. For "GET /p/0.puz HTTP/1.1" that is "/p/0.puz". value(1) gives an
// empty string when the line has no space.
QString pathOf(const QByteArray &head)
{
    return QString::fromUtf8(head.left(head.indexOf("\r\n")).split(' ').value(1));
}

// A library folder, the sources state beside a temporary settings file, a server and a clock.
class World
{
public:
    // Points TESSARINE_SETTINGS at a file inside the temporary settings folder, so
    // SourcesState::load and every save during a check use the sources.json beside it. Members are
    // built in declaration order, so m_settings exists before m_env reads its path. Keep m_env
    // declared after both folders.
    World() : m_env({{u"TESSARINE_SETTINGS"_qs, m_settings.filePath(u"settings.json"_qs)}})
    {
        // Both temporary folders must exist, or puzzles and state would have nowhere to go.
        QVERIFY(m_library.isValid() && m_settings.isValid());
    }

    // The loopback server that every source address points at. Each test registers answers,
    // redirects or handlers per path before it checks.
    TestHttpServer server;
    // The live state a check reads and merges into. Tests inspect it afterwards and compare it
    // with what SourcesState::load reads back from disk.
    SourcesState state;
    QDateTime now = QDateTime(QDate(2024, 3, 14), QTime(10, 0)); // a Thursday
    // Base names of puzzles the player has finished or started. check passes membership tests on
    // these sets to checkSources, which uses them when deciding what retention may delete.
    QSet<QString> finished;
    QSet<QString> started;
    // Every status text the check reports, in order. Each source that is actually checked adds one
    // "Checking <name>…" line, so skipped sources leave none.
    QStringList statuses;

    [[nodiscard]] QString library() const { return m_library.path(); }
    [[nodiscard]] QUrl url(const QString &path) const { return server.url(path); }
    /// The server's address and `path` as written, placeholders and all.
    [[nodiscard]] QString address(const QString &path) const
    {
        // Joins the root address and the path as plain text, so placeholders such as {yyyy} reach
        // the source's URL unchanged and the fetcher can fill them in.
        return server.url(QString()).toString() + path;
    }

    // The clock lambda reads now on every call, so a test can move now between checks and the
    // fetcher sees the new time. It captures this, so a context must not outlive its World.
    // builtIn is the list a check uses unless a catalog replaces it. catalogUrl stays empty until
    // useCatalog is called.
    [[nodiscard]] FetchContext context(const QList<PuzzleSource> &builtIn = {}) const
    {
        return FetchContext {
            .catalogUrl = m_catalog,
            .fileHost = u"dropbox.com"_qs,
            .builtIn = builtIn,
            .clock = [this] { return now; },
            .timeouts = {std::chrono::milliseconds(5000), std::chrono::milliseconds(500),
                         std::chrono::milliseconds(500)},
        };
    }

    // Makes later contexts fetch the catalog from the test server at this path.
    // catalogReplacesTheListAndStaysWhenItFails shows that its list then replaces the built-in
    // one.
    void useCatalog(const QString &path) { m_catalog = url(path); }

    // Runs checkSources to completion with the World's library, state, finished and started sets,
    // status recorder and clock. only names a single source to check. known holds keys of puzzles
    // already in the library, which are then not saved again.
    SourcesReport check(const QList<PuzzleSource> &sources,
                        std::optional<QString> only = std::nullopt, KnownKeys known = {})
    {
        return testing::runTask(checkSources(
            library(), state, [this](const QString &name) { return finished.contains(name); },
            [this](const QString &name) { return started.contains(name); }, std::move(known),
            [this](const QString &text) { statuses.append(text); }, std::move(only),
            context(sources)));
    }

    /// Library files, relative and sorted.
    [[nodiscard]] QStringList files() const { return filesUnder(library()); }

    /// Paths asked for since the last call.
    QStringList requested()
    {
        // Returns only the requests made since the previous call, using m_seenRequests as a
        // cursor. Tests call it and ignore the result to discard earlier traffic before the check
        // they want to watch.
        QStringList paths;
        for (qsizetype i = m_seenRequests; i < server.requests().size(); ++i)
            paths.append(pathOf(server.requests().at(i)));
        m_seenRequests = server.requests().size();
        return paths;
    }

    // Writes bytes at a library-relative path, creating its folders first. The default "x" is no
    // puzzle, which is enough where only a file's presence matters, as in retention and deletion.
    // A failed write aborts the whole run through qFatal.
    void put(const QString &relative, const QByteArray &bytes = "x") const
    {
        const QString path = QDir(library()).filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(relative));
    }

    // Raw bytes of the saved sources.json, or empty when no check has saved yet.
    [[nodiscard]] QByteArray sourcesJson() const
    {
        QFile f(m_settings.filePath(u"sources.json"_qs));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
    QTemporaryDir m_library;
    QTemporaryDir m_settings;
    FakeEnv m_env;
    QUrl m_catalog;
    // How many server requests requested() has already handed out.
    qsizetype m_seenRequests = 0;
};

// Ten items a day apart, newest first, at noon UTC from 13 March 2024 back; "P0" links
// "/p/0.puz" and so on. Feeds give UTC dates, so the file names do not depend on the zone.
QList<Item> tenDaily(World &world)
{
    QList<Item> items;
    for (int i = 0; i < 10; ++i) {
        const QString path = u"/p/%1.puz"_qs.arg(i);
        // Each puzzle's title is "P" plus its index, so a saved name such as "2024-03-13 - P0.puz"
        // pairs the date with the index. Item links are absolute URLs.
        world.server.answer(path.toUtf8(), 200, puzzle(u"P%1"_qs.arg(i)));
        items.append({u"Item %1"_qs.arg(i),
                      QDateTime(QDate(2024, 3, 13).addDays(-i), QTime(12, 0), Qt::UTC),
                      {world.url(path).toString()}});
    }
    return items;
}

} // namespace

// Each slot builds its own World, so no test shares a server, folder or state with another.
class TestFetcher : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstCheckTakesTheFourNewest()
    {
        World world;
        world.server.answer("/feed.xml", 200, rss(u"Daily"_qs, tenDaily(world)));
        // The colon in "Daily: Grid" shows up in the status text but not in the folder, which is
        // "Daily Grid" in the expected file list.
        const PuzzleSource daily =
            source(u"daily"_qs, u"Daily: Grid"_qs, SourceKind::Rss, world.address(u"/feed.xml"_qs));

        // With no lastChecked, the check takes only the four newest items: P0 to P3, dated 13 down
        // to 10 March. The other six are still marked seen, which is why seen has ten entries and
        // files has four.
        const SourcesReport first = world.check({daily});
        QCOMPARE(first.added, 4);
        QCOMPARE(first.errors, QStringList());
        QCOMPARE(world.statuses, QStringList {u"Checking Daily: Grid\u2026"_qs});
        QCOMPARE(world.requested(),
                 (QStringList {u"/feed.xml"_qs, u"/p/0.puz"_qs, u"/p/1.puz"_qs, u"/p/2.puz"_qs,
                               u"/p/3.puz"_qs}));
        // Named by the item's date and the puzzle's own title, in the source's folder.
        QCOMPARE(world.files(),
                 (QStringList {u"Sources/Daily Grid/2024-03-10 - P3.puz"_qs,
                               u"Sources/Daily Grid/2024-03-11 - P2.puz"_qs,
                               u"Sources/Daily Grid/2024-03-12 - P1.puz"_qs,
                               u"Sources/Daily Grid/2024-03-13 - P0.puz"_qs}));
        const SourceState &st = world.state.of(u"daily"_qs);
        QCOMPARE(st.seen.size(), 10);
        QCOMPARE(st.files.size(), 4);
        // files maps each saved path to the clock time when it was saved. Retention later measures
        // a file's age from this time.
        QCOMPARE(st.files.value(u"Sources/Daily Grid/2024-03-13 - P0.puz"_qs), world.now);
        // links maps an item's link to the file saved from it. linksInLibrary and
        // deleteSourcePuzzles work from this map.
        QCOMPARE(st.links.value(world.url(u"/p/0.puz"_qs).toString()),
                 u"Sources/Daily Grid/2024-03-13 - P0.puz"_qs);
        QCOMPARE(st.lastChecked, std::optional<QDateTime>(world.now));
        QVERIFY(!st.lastError);
        // Saved after the source: what is on disk is what is in memory.
        QCOMPARE(SourcesState::load(), world.state);

        // The six passed over are never fetched by a later check.
        world.now = world.now.addSecs(600);
        // Ten minutes later the feed is fetched again, but every item is already seen, so no
        // puzzle is requested.
        const SourcesReport second = world.check({daily});
        QCOMPARE(second.added, 0);
        QCOMPARE(world.requested(), QStringList {u"/feed.xml"_qs});
    }

    void laterChecksLookBackTwoDaysBeforeTheLastOne()
    {
        World world;
        const PuzzleSource feed =
            source(u"f"_qs, u"F"_qs, SourceKind::Rss, world.address(u"/feed.xml"_qs));
        // The last check was five days ago, so this one reaches back to seven days ago. The item
        // six days old is fetched, and the one eight days old is only marked seen.
        world.state.of(u"f"_qs).lastChecked = world.now.addDays(-5);
        world.server.answer("/six.puz", 200, puzzle(u"Six"_qs));
        world.server.answer("/eight.puz", 200, puzzle(u"Eight"_qs));
        // These links are relative, such as "six.puz", and resolve against the feed's address to
        // "/six.puz".
        world.server.answer("/feed.xml", 200,
                            rss(u"F"_qs,
                                {{u"6"_qs, world.now.addDays(-6), {u"six.puz"_qs}},
                                 {u"8"_qs, world.now.addDays(-8), {u"eight.puz"_qs}}}));
        QCOMPARE(world.check({feed}).added, 1);
        QCOMPARE(world.requested(), (QStringList {u"/feed.xml"_qs, u"/six.puz"_qs}));
        // The older item counts as passed over: it is seen, so later checks skip it although it
        // was never downloaded.
        QVERIFY(world.state.of(u"f"_qs).seen.contains(world.url(u"/eight.puz"_qs).toString()));
    }

    void laterChecksTakeThirtyAtMost()
    {
        World world;
        const PuzzleSource feed =
            source(u"f"_qs, u"F"_qs, SourceKind::Rss, world.address(u"/feed.xml"_qs));
        // The last check was a day ago, so the window reaches three days back. All 33 items, one
        // minute apart, fall inside it.
        world.state.of(u"f"_qs).lastChecked = world.now.addDays(-1);
        QList<Item> items;
        for (int i = 0; i < 33; ++i) {
            const QString path = u"/p/%1.puz"_qs.arg(i);
            world.server.answer(path.toUtf8(), 200, puzzle(u"P%1"_qs.arg(i)));
            // Items have no title, and their relative links such as "p/0.puz" resolve against the
            // feed's address.
            items.append({QString(), world.now.addSecs(-60 * (i + 1)), {path.mid(1)}});
        }
        world.server.answer("/feed.xml", 200, rss(u"F"_qs, items));
        // A check takes at most thirty items. Items 30 to 32 are left unseen rather than passed
        // over.
        QCOMPARE(world.check({feed}).added, 30);
        // The three left over are not passed over: the next run gets them.
        QCOMPARE(world.state.of(u"f"_qs).seen.size(), 30);
        // A minute later the window still covers the remaining three, and this check downloads
        // them.
        world.now = world.now.addSecs(60);
        QCOMPARE(world.check({feed}).added, 3);
    }

    void failedDownloads()
    {
        World world;
        const PuzzleSource feed =
            source(u"f"_qs, u"Grids"_qs, SourceKind::Rss, world.address(u"/feed.xml"_qs));
        // No answer is registered for a.puz or b.puz, so both downloads fail. The "missing" row of
        // probeFeed shows that unregistered paths answer 404.
        world.server.answer("/feed.xml", 200,
                            rss(u"F"_qs,
                                {{u"a"_qs, world.now, {u"a.puz"_qs}},
                                 {u"b"_qs, world.now.addDays(-1), {u"b.puz"_qs}}}));
        // When every download fails, the source gets one error, which the report prefixes with the
        // source's name. The items stay unseen, so each one is tried again.
        SourcesReport report = world.check({feed});
        QCOMPARE(report.errors,
                 QStringList {u"Grids: Its puzzles couldn't be downloaded just now."_qs});
        const SourceState &st = world.state.of(u"f"_qs);
        QCOMPARE(st.lastError, std::optional(u"Its puzzles couldn't be downloaded just now."_qs));
        // A failed check still stamps lastChecked. Since nothing was marked seen, nothing is lost.
        QCOMPARE(st.lastChecked, std::optional<QDateTime>(world.now));
        QVERIFY(st.seen.isEmpty());

        // One of three failing is no failure; the failed one is tried again next time.
        world.server.answer("/a.puz", 200, puzzle(u"A"_qs));
        world.server.answer("/c.puz", 200, puzzle(u"C"_qs));
        // Now a and c succeed and only b fails.
        world.server.answer("/feed.xml", 200,
                            rss(u"F"_qs,
                                {{u"a"_qs, world.now, {u"a.puz"_qs}},
                                 {u"b"_qs, world.now.addDays(-1), {u"b.puz"_qs}},
                                 {u"c"_qs, world.now.addDays(-2), {u"c.puz"_qs}}}));
        world.now = world.now.addSecs(60);
        report = world.check({feed});
        // a and c are added. b's failure leaves report.errors empty and clears lastError, and b
        // stays unseen.
        QCOMPARE(report.added, 2);
        QCOMPARE(report.errors, QStringList());
        QVERIFY(!st.lastError);
        QVERIFY(!st.seen.contains(world.url(u"/b.puz"_qs).toString()));
        world.server.answer("/b.puz", 200, puzzle(u"B"_qs));
        // Discards the traffic so far, so the next requested() shows only this check.
        world.requested();
        // b was never seen and is still inside the two-day window, so it is fetched. a and c are
        // seen and skipped.
        QCOMPARE(world.check({feed}).added, 1);
        QCOMPARE(world.requested(), (QStringList {u"/feed.xml"_qs, u"/b.puz"_qs}));
    }

    void linkThatIsNoCrosswordIsPassedOver()
    {
        World world;
        const PuzzleSource feed =
            source(u"f"_qs, u"F"_qs, SourceKind::Rss, world.address(u"/feed.xml"_qs));
        // An HTML page behind a .puz link: the check adds nothing and reports no error.
        world.server.answer("/page.puz", 200, "<html>Log in to download</html>");
        world.server.answer("/feed.xml", 200,
                            rss(u"F"_qs, {{u"x"_qs, world.now, {u"page.puz"_qs}}}));
        const SourcesReport report = world.check({feed});
        QCOMPARE(report.added, 0);
        QCOMPARE(report.errors, QStringList());
        // The link is marked seen, so the following check fetches only the feed.
        QVERIFY(world.state.of(u"f"_qs).seen.contains(world.url(u"/page.puz"_qs).toString()));
        // Discards the traffic so far before the next check.
        world.requested();
        (void)world.check({feed});
        QCOMPARE(world.requested(), QStringList {u"/feed.xml"_qs});
    }

    void itemTextsAndConvertedIpuz()
    {
        World world;
        const PuzzleSource feed =
            source(u"f"_qs, u"Maker"_qs, SourceKind::Rss, world.address(u"/feed.xml"_qs));
        // The puzzle's own title wins; without one the item's title, then the source's name.
        world.server.answer("/files/two.ipuz", 200, Ipuz);
        // This puzzle has no title, so the item's title "Item title" names the file.
        world.server.answer("/untitled.puz", 200, puzzle(QString()));
        // Neither this puzzle nor its item has a title or a date. The file therefore takes the
        // source name "Maker" and the clock's date, 14 March.
        world.server.answer("/undated.puz", 200,
                            writePuz({u"Z"_qs, u"Y"_qs}, QString(), {false, false}, {u"C"_qs},
                                     QString(), 1, QString(), QString(), 2));
        // Chosen late in the UTC day, so any shift to a zone ahead of UTC would change the date in
        // the file name.
        const QDateTime evening(QDate(2024, 3, 12), QTime(23, 30), Qt::UTC);
        world.server.answer("/feed.xml", 200,
                            rss(u"F"_qs,
                                {{u"Ipuz item"_qs, evening, {u"files/two.ipuz"_qs}, u"By Ann."_qs},
                                 {u"Item title"_qs, evening.addDays(-1), {u"untitled.puz"_qs}},
                                 {QString(), std::nullopt, {u"undated.puz"_qs}}}));
        QCOMPARE(world.check({feed}).added, 3);
        // An item's date is written as the feed gave it (here UTC); undated ones take today.
        QCOMPARE(world.files(),
                 (QStringList {u"Sources/Maker/2024-03-11 - Item title.puz"_qs,
                               u"Sources/Maker/2024-03-12 - Two.puz"_qs,
                               u"Sources/Maker/2024-03-14 - Maker.puz"_qs}));
        // Reads the saved file back. PuzFile::parse must accept the converted bytes, and the notes
        // must carry the item's description.
        QFile converted(QDir(world.library()).filePath(u"Sources/Maker/2024-03-12 - Two.puz"_qs));
        QVERIFY(converted.open(QIODevice::ReadOnly));
        QVERIFY(PuzFile::parse(converted.readAll()).notes.contains(u"By Ann."_qs));
    }

    void datedSourceOnChosenWeekdays()
    {
        World world; // Thursday 14 March 2024
        // The placeholders fill in zero-padded parts of the date: 11 March 2024 gives
        // "/d/2024/03/11-24.puz", with {yy} as the two-digit year.
        PuzzleSource dated = source(u"d"_qs, u"Dated"_qs, SourceKind::Dated,
                                    world.address(u"/d/{yyyy}/{mm}/{dd}-{yy}.puz"_qs));
        // Chosen weekdays as numbers, here 1 for Monday and 3 for Wednesday, as the requested
        // dates show.
        dated.days = {1, 3};
        world.server.answer("/d/2024/03/11-24.puz", 200, puzzle(u"Monday"_qs));
        // Wednesday is not up yet.
        QCOMPARE(world.check({dated}).added, 1);
        QCOMPARE(world.requested(),
                 (QStringList {u"/d/2024/03/11-24.puz"_qs, u"/d/2024/03/13-24.puz"_qs}));
        QCOMPARE(world.files(), QStringList {u"Sources/Dated/2024-03-11 - Monday.puz"_qs});
        QVERIFY(!world.state.of(u"d"_qs).lastError);

        // Later that day the window reaches back one day: Wednesday is tried again.
        world.server.answer("/d/2024/03/13-24.puz", 200, puzzle(u"Wednesday"_qs));
        // Eight hours later: 18:00 on the same day.
        world.now = world.now.addSecs(8 * 3600);
        QCOMPARE(world.check({dated}).added, 1);
        // The window covers 13 and 14 March, and Thursday 14 is not a chosen day, so only 13 March
        // is requested.
        QCOMPARE(world.requested(), QStringList {u"/d/2024/03/13-24.puz"_qs});

        // Next Monday: back to the day of the last check, so only Monday itself is asked for.
        world.server.answer("/d/2024/03/18-24.puz", 200, puzzle(u"Next Monday"_qs));
        // The window spans 14 to 18 March. Thursday to Sunday are not chosen days.
        world.now = QDateTime(QDate(2024, 3, 18), QTime(7, 0));
        QCOMPARE(world.check({dated}).added, 1);
        QCOMPARE(world.requested(), QStringList {u"/d/2024/03/18-24.puz"_qs});
    }

    void datedLookBack_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<std::optional<QDateTime>>("lastChecked");
        QTest::addColumn<QStringList>("paths");
        // 08:00 on 1 June 2005, so {yy} becomes "05".
        const QDateTime june(QDate(2005, 6, 1), QTime(8, 0));
        // With no last check, the window runs from 26 May to 1 June: seven requests, oldest first.
        QTest::newRow("first check: six days back, two-digit year of 2005")
            << june << std::optional<QDateTime>()
            << QStringList {u"/05/0526.puz"_qs, u"/05/0527.puz"_qs, u"/05/0528.puz"_qs,
                            u"/05/0529.puz"_qs, u"/05/0530.puz"_qs, u"/05/0531.puz"_qs,
                            u"/05/0601.puz"_qs};
        // 36 hours back is 30 May at 20:00, yet only 31 May and 1 June are requested.
        QTest::newRow("checked 36 hours ago: one day back")
            << june << std::optional(june.addSecs(-36 * 3600))
            << QStringList {u"/05/0531.puz"_qs, u"/05/0601.puz"_qs};
        // An hour back is still 1 June, and the window never shrinks below one day back.
        QTest::newRow("checked an hour ago: still one day back")
            << june << std::optional(june.addSecs(-3600))
            << QStringList {u"/05/0531.puz"_qs, u"/05/0601.puz"_qs};
        // Thirty days back is capped at fourteen: fifteen requests, 18 May to 1 June.
        QTest::newRow("a month away: fourteen days back")
            << june << std::optional(june.addDays(-30)) << [] {
                   QStringList paths;
                   // Builds those fifteen paths with Qt's date format, where the quoted 'puz' is
                   // literal text. Counting i down from 14 to 0 keeps them oldest first.
                   for (int i = 14; i >= 0; --i)
                       paths.append(QDate(2005, 6, 1).addDays(-i).toString(u"/yy/MMdd.'puz'"_qs));
                   return paths;
               }();
    }

    void datedLookBack()
    {
        QFETCH(QDateTime, now);
        QFETCH(std::optional<QDateTime>, lastChecked);
        QFETCH(QStringList, paths);
        World world;
        world.now = now;
        // An empty lastChecked stands for a source that has never been checked.
        world.state.of(u"d"_qs).lastChecked = lastChecked;
        const PuzzleSource dated =
            source(u"d"_qs, u"D"_qs, SourceKind::Dated, world.address(u"/{yy}/{mm}{dd}.puz"_qs));
        const SourcesReport report = world.check({dated});
        // No path is registered, so every request is answered with 404. The order of the requests
        // follows the window, oldest first.
        QCOMPARE(world.requested(), paths);
        // Every day is missing on the server, which is no failure of the source.
        QCOMPARE(report.errors, QStringList());
    }

    void latestServedTwiceIsSavedOnce()
    {
        World world;
        const PuzzleSource latest =
            source(u"l"_qs, u"Latest"_qs, SourceKind::Latest, world.address(u"/today"_qs));
        world.server.answer("/today", 200, puzzle(u"Monday"_qs));
        // For a latest source, the served puzzle's key becomes lastKey, and links maps the
        // source's own URL to the saved file. The file is named with the clock's date.
        QCOMPARE(world.check({latest}).added, 1);
        const SourceState &st = world.state.of(u"l"_qs);
        QCOMPARE(st.lastKey, std::optional(PuzFile::parse(puzzle(u"Monday"_qs)).key()));
        QCOMPARE(st.links.value(latest.url), u"Sources/Latest/2024-03-14 - Monday.puz"_qs);

        world.now = world.now.addDays(1);
        // A day later the same puzzle is served. Its key equals lastKey, so nothing is saved.
        QCOMPARE(world.check({latest}).added, 0);
        QCOMPARE(world.files().size(), 1);

        world.server.answer("/today", 200, puzzle(u"Tuesday"_qs));
        // A different puzzle has another key and is saved as a second file.
        QCOMPARE(world.check({latest}).added, 1);
        QCOMPARE(world.files().size(), 2);

        // Content that is no puzzle at a latest address is reported as unreachable. An RSS item's
        // link is only passed over in the same case.
        world.server.answer("/today", 200, "<html/>");
        QCOMPARE(world.check({latest}).errors,
                 QStringList {u"Latest: Couldn't reach it just now."_qs});
    }

    void latestThatCouldNotBeSavedIsFetchedAgain()
    {
        World world;
        const PuzzleSource latest =
            source(u"l"_qs, u"Latest"_qs, SourceKind::Latest, world.address(u"/today"_qs));
        world.server.answer("/today", 200, puzzle(u"Monday"_qs));
        // A plain file sits where the source's folder would go, so saving fails.
        world.put(u"Sources/Latest"_qs, "a file where the folder should be");
        const SourcesReport failed = world.check({latest});
        QCOMPARE(failed.added, 0);
        QCOMPARE(failed.errors.size(), 1);
        // The message starts with the source's name and "Couldn't save". Only that start is
        // compared.
        QVERIFY(failed.errors.first().startsWith(u"Latest: Couldn't save "_qs));
        // lastKey stays unset after the failed save, so the same puzzle will not be taken for one
        // already kept.
        QVERIFY(!world.state.of(u"l"_qs).lastKey);

        QVERIFY(QFile::remove(QDir(world.library()).filePath(u"Sources/Latest"_qs)));
        // With the blocking file gone, the unchanged puzzle is fetched and saved.
        QCOMPARE(world.check({latest}).added, 1);
    }

    void checkRun()
    {
        World world;
        // "/g.puz" is an absolute path on the same server.
        world.server.answer("/good.xml", 200, rss(u"G"_qs, {{u"g"_qs, world.now, {u"/g.puz"_qs}}}));
        world.server.answer("/g.puz", 200, puzzle(u"Good"_qs));
        // Truncated XML. The expected report calls this source unreachable.
        world.server.answer("/broken.xml", 200, "<rss><channel>");
        world.server.answer("/gone.xml", 404, "no");
        // The handler never replies, so this feed ends only through one of the context's timeouts.
        world.server.on("/slow.xml", [](QTcpSocket *) {}); // never answers
        // A 302 to "/new/feed.xml". That feed's relative link "m.puz" must resolve to
        // "/new/m.puz".
        world.server.redirect("/moved.xml", 302, "/new/feed.xml");
        world.server.answer(
            "/new/feed.xml", 200,
            rss(u"M"_qs,
                {{u"m"_qs, QDateTime(QDate(2024, 3, 13), QTime(12, 0), Qt::UTC), {u"m.puz"_qs}}}));
        world.server.answer("/new/m.puz", 200, puzzle(u"Moved"_qs));
        world.server.answer("/latest", 200, puzzle(u"Latest"_qs));

        // Seven sources. Statuses and errors follow this order among the sources that are checked.
        const QList<PuzzleSource> sources {
            source(u"off"_qs, u"Off"_qs, SourceKind::Latest, world.address(u"/latest"_qs), false),
            source(u"switched"_qs, u"Switched off"_qs, SourceKind::Latest,
                   world.address(u"/latest"_qs)),
            source(u"good"_qs, u"Good"_qs, SourceKind::Rss, world.address(u"/good.xml"_qs)),
            source(u"broken"_qs, u"Broken"_qs, SourceKind::Rss, world.address(u"/broken.xml"_qs)),
            source(u"gone"_qs, u"Gone"_qs, SourceKind::Rss, world.address(u"/gone.xml"_qs)),
            source(u"slow"_qs, u"Slow"_qs, SourceKind::Rss, world.address(u"/slow.xml"_qs)),
            source(u"moved"_qs, u"Moved"_qs, SourceKind::Rss, world.address(u"/moved.xml"_qs)),
        };
        // "Switched off" is on by default, but its state turns it off, and the state wins.
        world.state.of(u"switched"_qs).on = false;

        // Two puzzles are added, from "Good" and "Moved". Both latest sources are skipped, so
        // "/latest" is never requested.
        const SourcesReport report = world.check(sources);
        QCOMPARE(report.added, 2);
        // Each error is the source's name, a colon and a message chosen by the kind of failure: an
        // unreadable feed, an HTTP status with its code, or a timeout.
        QCOMPARE(report.errors,
                 (QStringList {u"Broken: Couldn't reach it just now."_qs,
                               u"Gone: The website answered with an error (404)."_qs,
                               u"Slow: The website took too long to answer."_qs}));
        QCOMPARE(world.statuses,
                 (QStringList {u"Checking Good\u2026"_qs, u"Checking Broken\u2026"_qs,
                               u"Checking Gone\u2026"_qs, u"Checking Slow\u2026"_qs,
                               u"Checking Moved\u2026"_qs}));
        // Links resolve against the address the feed finally came from.
        QVERIFY(world.files().contains(u"Sources/Moved/2024-03-13 - Moved.puz"_qs));
        // Every source gets a state; those switched off stay unchecked.
        QCOMPARE(world.state.states.size(), size_t(7));
        QVERIFY(!world.state.of(u"off"_qs).lastChecked);
        QVERIFY(!world.state.of(u"switched"_qs).lastChecked);
        // A failing source still has lastChecked set to now.
        QCOMPARE(world.state.of(u"gone"_qs).lastChecked, std::optional<QDateTime>(world.now));
        // The state saved after the run matches the state in memory.
        QCOMPARE(SourcesState::load(), world.state);

        // A success clears the last error; `only` checks one source even when others fail.
        world.server.answer("/gone.xml", 200, rss(u"G"_qs, {}));
        // Cleared so the next comparison sees only the statuses of the single-source run.
        world.statuses.clear();
        // With only set to "gone", the broken and slow sources are not touched, so there is
        // neither an error nor a wait on the silent feed.
        QCOMPARE(world.check(sources, u"gone"_qs).errors, QStringList());
        QCOMPARE(world.statuses, QStringList {u"Checking Gone\u2026"_qs});
        QVERIFY(!world.state.of(u"gone"_qs).lastError);
        // "Broken" was not checked, so it keeps its earlier error.
        QVERIFY(world.state.of(u"broken"_qs).lastError);
    }

    void stateChangedWhileTheRunGoesOn()
    {
        World world;
        world.server.answer("/a.xml", 200, rss(u"A"_qs, {{u"a"_qs, world.now, {u"a.puz"_qs}}}));
        world.server.answer("/a.puz", 200, puzzle(u"A"_qs));
        world.server.answer("/b.xml", 200, rss(u"B"_qs, {{u"b"_qs, world.now, {u"b.puz"_qs}}}));
        world.server.answer("/b.puz", 200, puzzle(u"B"_qs));
        const QList<PuzzleSource> sources {
            source(u"a"_qs, u"A"_qs, SourceKind::Rss, world.address(u"/a.xml"_qs)),
            source(u"b"_qs, u"B"_qs, SourceKind::Rss, world.address(u"/b.xml"_qs)),
        };
        // The screen removes A and re-rules B while each is being checked, and a download from
        // B's browse screen is recorded meanwhile.
        const QString browsed = u"Sources/B/browsed.puz"_qs;
        const QString browsedLink = world.address(u"/old.puz"_qs);
        // Calls checkSources directly to pass a status callback that edits the state while each
        // source is being checked. The finished, started and known arguments are left empty.
        const SourcesReport report = testing::runTask(checkSources(
            world.library(), world.state, {}, {}, {},
            [&](const QString &text) {
                // A's status is "Checking A…". B's text has no capital A, so this tells the two
                // apart.
                if (text.contains(u"A"_qs)) {
                    // Removes A's state in the middle of its check. A's result must not bring the
                    // entry back.
                    world.state.states.erase(u"a"_qs);
                } else {
                    // Edits made during B's check: a new retention rule and a browsed file with
                    // its link, marked seen. The merge must keep them alongside the check's own
                    // results.
                    SourceState &live = world.state.of(u"b"_qs);
                    live.keep = Retention::parse(u"finished"_qs);
                    live.files.insert(browsed, world.now);
                    live.links.insert(browsedLink, browsed);
                    live.markSeen(browsedLink);
                }
            },
            std::nullopt, world.context(sources)));
        // Both checks still count the puzzle each one added.
        QCOMPARE(report.added, 2);
        QVERIFY(!world.state.states.contains(u"a"_qs));
        const SourceState &b = world.state.of(u"b"_qs);
        QCOMPARE(b.keep.keep, u"finished"_qs);
        QCOMPARE(b.files.size(), 2); // the check's puzzle and the browsed one
        QVERIFY(b.files.contains(browsed));
        QCOMPARE(b.links.value(browsedLink), browsed);
        QVERIFY(b.seen.contains(browsedLink));
        QCOMPARE(b.lastChecked, std::optional(world.now));
        QCOMPARE(SourcesState::load(), world.state);
    }

    void knownPuzzlesAreNotSavedAgain()
    {
        World world;
        world.server.answer("/feed.xml", 200, rss(u"F"_qs, {{u"x"_qs, world.now, {u"x.puz"_qs}}}));
        world.server.answer("/x.puz", 200, puzzle(u"Known"_qs));
        // KnownKeys is a shared set of puzzle keys. This key is computed from the same bytes the
        // server serves.
        const auto known = std::make_shared<QSet<QString>>(
            QSet<QString> {PuzFile::parse(puzzle(u"Known"_qs)).key()});
        const PuzzleSource feed =
            source(u"f"_qs, u"F"_qs, SourceKind::Rss, world.address(u"/feed.xml"_qs));
        // The item is downloaded, its key is found in known, and nothing is written. The link is
        // still marked seen.
        QCOMPARE(world.check({feed}, std::nullopt, known).added, 0);
        QVERIFY(world.files().isEmpty());
        QVERIFY(world.state.of(u"f"_qs).seen.contains(world.url(u"/x.puz"_qs).toString()));
    }

    void catalogReplacesTheListAndStaysWhenItFails()
    {
        World world;
        world.useCatalog(u"/sources.json"_qs);
        // Catalog JSON listing one latest source. Its URL is built from the server's address, so
        // it points back at the test server.
        const QByteArray catalog = "{\"sources\":[{\"id\":\"c\",\"name\":\"From catalog\","
                                   "\"kind\":\"latest\",\"url\":\""
            + world.url(u"/latest"_qs).toEncoded() + "\",\"onByDefault\":true}]}";
        world.server.answer("/sources.json", 200, catalog);
        world.server.answer("/latest", 200, puzzle(u"L"_qs));
        // No answer is registered for this built-in RSS source. The statuses show it is never
        // checked once the catalog is in use.
        const PuzzleSource builtIn =
            source(u"b"_qs, u"Built in"_qs, SourceKind::Rss, world.address(u"/builtin.xml"_qs));

        // The added puzzle comes from the catalog's latest source, and state.catalog keeps the
        // fetched list.
        QCOMPARE(world.check({builtIn}).added, 1);
        QVERIFY(world.state.catalog);
        QCOMPARE(world.state.catalog->first().name, u"From catalog"_qs);
        QCOMPARE(world.statuses, QStringList {u"Checking From catalog\u2026"_qs});

        // The catalog now answers 500. The previous catalog stays in the state, and its source is
        // still checked.
        world.server.answer("/sources.json", 500, "down");
        world.statuses.clear();
        (void)world.check({builtIn});
        QCOMPARE(world.statuses, QStringList {u"Checking From catalog\u2026"_qs});
        // The kept catalog is also what gets saved.
        QCOMPARE(SourcesState::load().catalog, world.state.catalog);
    }

    void retention_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QSet<int>>("started"); // by age in days, 0 newest
        QTest::addColumn<QSet<int>>("finished");
        QTest::addColumn<QSet<int>>("deleted");

        // "all" deletes nothing.
        QTest::newRow("all") << u"all"_qs << QSet<int>() << QSet<int>() << QSet<int>();
        // newest:10 keeps ages 0 to 9.
        QTest::newRow("newest 10: the two oldest go")
            << u"newest:10"_qs << QSet<int>() << QSet<int>() << QSet<int> {10, 11};
        // Age 11 is started but not finished, so it stays, and only age 10 goes.
        QTest::newRow("newest 10: one in progress stays")
            << u"newest:10"_qs << QSet<int> {11} << QSet<int>() << QSet<int> {10};
        // Once started is also finished, the puzzle is no longer protected.
        QTest::newRow("newest 10: started and finished goes")
            << u"newest:10"_qs << QSet<int> {11} << QSet<int> {11} << QSet<int> {10, 11};
        // days:7 removes ages 7 and above, that is 7, 8, 10 and 11, sparing 9 because it is
        // started.
        QTest::newRow("week: seven days and older unless in progress")
            << u"days:7"_qs << QSet<int> {9} << QSet<int>() << QSet<int> {7, 8, 10, 11};
        // "finished" removes only finished puzzles, here ages 0 and 6. Age 3 is merely started and
        // stays.
        QTest::newRow("finished: only finished ones, whatever their age")
            << u"finished"_qs << QSet<int> {0, 3} << QSet<int> {0, 6} << QSet<int> {0, 6};
    }

    void retention()
    {
        QFETCH(QString, rule);
        QFETCH(QSet<int>, started);
        QFETCH(QSet<int>, finished);
        QFETCH(QSet<int>, deleted);
        World world;
        SourceState st;
        // The rule text forms used here are "all", "newest:N", "days:N" and "finished".
        st.keep = Retention::parse(rule);
        // Twelve puzzles saved a day apart; number n is n days old.
        for (int n = 0; n < 12; ++n) {
            const QString key = u"Sources/S/p%1.puz"_qs.arg(n);
            world.put(key);
            // Ages are whole days counted back from now: n times 86400 seconds.
            st.files.insert(key, world.now.addSecs(-n * 86400));
        }
        // A file deleted by hand is forgotten and not counted.
        st.files.insert(u"Sources/S/gone.puz"_qs, world.now.addDays(-30));
        // The callbacks receive base names without folder or ".puz", so these sets hold "p0", "p1"
        // and so on.
        const auto names = [](const QSet<int> &numbers) {
            QSet<QString> out;
            for (const int n : numbers)
                out.insert(u"p%1"_qs.arg(n));
            return out;
        };
        const QSet<QString> isStarted = names(started);
        const QSet<QString> isFinished = names(finished);
        // applyRetention deletes files from disk and from st.files, and returns how many it
        // deleted. The missing gone.puz is dropped from st.files but not counted.
        const int removed = testing::runTask(applyRetention(
            st, LibraryStore(world.library()),
            [&](const QString &name) { return isFinished.contains(name); },
            [&](const QString &name) { return isStarted.contains(name); }, world.now));
        QCOMPARE(removed, deleted.size());
        QStringList expected;
        for (int n = 0; n < 12; ++n) {
            if (!deleted.contains(n))
                expected.append(u"Sources/S/p%1.puz"_qs.arg(n));
        }
        // files() sorts as strings, so "p10" comes before "p2". expected is sorted the same way,
        // and st.files.keys() must match that order.
        expected.sort();
        QCOMPARE(world.files(), expected);
        QCOMPARE(st.files.keys(), expected);
    }

    void retentionRunsWithTheCheck()
    {
        World world;
        world.server.answer("/feed.xml", 200, rss(u"Daily"_qs, tenDaily(world)));
        const PuzzleSource daily =
            source(u"daily"_qs, u"Daily"_qs, SourceKind::Rss, world.address(u"/feed.xml"_qs));
        SourceState &st = world.state.of(u"daily"_qs);
        // Keep only the last seven days. Both files below are eight days old.
        st.keep = Retention::parse(u"days:7"_qs);
        world.put(u"Sources/Daily/old.puz"_qs);
        world.put(u"Sources/Daily/old, started.puz"_qs);
        st.files.insert(u"Sources/Daily/old.puz"_qs, world.now.addDays(-8));
        st.files.insert(u"Sources/Daily/old, started.puz"_qs, world.now.addDays(-8));
        // The started set holds the base name, without folder or extension.
        world.started.insert(u"old, started"_qs);
        // The check adds four new files. Retention then removes "old.puz" but not the started one,
        // which leaves five files.
        const SourcesReport report = world.check({daily});
        QCOMPARE(report.added, 4);
        QCOMPARE(report.removed, 1);
        QCOMPARE(world.files().size(), 5);
    }

    void browseAndDownloadOneItem()
    {
        World world;
        world.server.answer("/feed.xml", 200, rss(u"Daily"_qs, tenDaily(world)));
        const PuzzleSource daily =
            source(u"daily"_qs, u"Daily"_qs, SourceKind::Rss, world.address(u"/feed.xml"_qs));
        (void)world.check({daily});
        SourceState &st = world.state.of(u"daily"_qs);

        // browseFeed returns all ten items, whether or not they are seen or inside the window.
        const Feed feed = testing::runTask(browseFeed(daily, world.context()));
        QCOMPARE(feed.items.size(), 10);
        QSet<QString> expected;
        for (int i = 0; i < 4; ++i)
            expected.insert(world.url(u"/p/%1.puz"_qs.arg(i)).toString());
        // linksInLibrary gives the links in st whose files exist in the library: here the four
        // from the first check.
        QCOMPARE(linksInLibrary(world.library(), st), expected);

        // Browse gets an item passed over by the first check.
        const ImportResult got = testing::runTask(
            downloadFeedItem(world.library(), daily, st, feed.items.at(7), world.context()));
        QCOMPARE(got.added, 1);
        expected.insert(world.url(u"/p/7.puz"_qs).toString());
        QCOMPARE(linksInLibrary(world.library(), st), expected);
        QVERIFY(world.files().contains(u"Sources/Daily/2024-03-06 - P7.puz"_qs));

        // A file removed by hand no longer counts as in the library.
        QVERIFY(
            QFile::remove(QDir(world.library()).filePath(u"Sources/Daily/2024-03-06 - P7.puz"_qs)));
        expected.remove(world.url(u"/p/7.puz"_qs).toString());
        // linksInLibrary looks at the disk, so the removed file's link drops out.
        QCOMPARE(linksInLibrary(world.library(), st), expected);

        // For a 503 answer, downloadFeedItem throws UserMessage instead of returning a result.
        world.server.answer("/p/8.puz", 503, "busy");
        QVERIFY_THROWS_EXCEPTION(
            UserMessage,
            testing::runTask(
                downloadFeedItem(world.library(), daily, st, feed.items.at(8), world.context())));
    }

    // Screens share the state and may change or remove the source while a download waits.
    void downloadIntoSharedStateMergesAfterTheWait()
    {
        World world;
        // This overload of downloadFeedItem takes the state through a shared_ptr and merges its
        // result into it after the download.
        auto state = std::make_shared<SourcesState>();
        const PuzzleSource feed =
            source(u"f"_qs, u"F"_qs, SourceKind::Rss, world.address(u"/feed.xml"_qs));
        const QString other = u"Sources/F/other.puz"_qs;
        // Runs while the download waits for its reply, changing the shared state before the answer
        // is sent.
        world.server.on("/one.puz", [&](QTcpSocket *s) {
            state->of(u"f"_qs).files.insert(other, world.now); // a check saved one meanwhile
            TestHttpServer::reply(s, 200, puzzle(u"One"_qs));
        });
        // An item with only a title and a link, and no date.
        const FeedItem one {.title = u"One"_qs, .links = {world.url(u"/one.puz"_qs)}};
        QCOMPARE(
            testing::runTask(downloadFeedItem(world.library(), feed, state, one, world.context()))
                .added,
            1);
        const SourceState &st = state->states.at(u"f"_qs);
        const QString saved = st.links.value(world.url(u"/one.puz"_qs).toString());
        // Both entries are kept after the merge. The keys come back in string order, with the
        // saved name before "other.puz".
        QCOMPARE(st.files.keys(), (QStringList {saved, other}));
        QVERIFY(world.files().contains(saved));

        // A source removed while its download waits stays removed.
        world.server.on("/two.puz", [&](QTcpSocket *s) {
            // The source is removed while its download waits.
            state->states.erase(u"f"_qs);
            TestHttpServer::reply(s, 200, puzzle(u"Two"_qs));
        });
        const FeedItem two {.title = u"Two"_qs, .links = {world.url(u"/two.puz"_qs)}};
        QCOMPARE(
            testing::runTask(downloadFeedItem(world.library(), feed, state, two, world.context()))
                .added,
            1);
        // The merge does not recreate the removed entry, although the download still counts one
        // added puzzle.
        QVERIFY(!state->states.contains(u"f"_qs));
    }

    void probeFeed_data()
    {
        QTest::addColumn<QString>("path"); // typed after the server's address
        QTest::addColumn<QString>("message"); // empty: accepted
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("items");
        // The feed's title "Daily" becomes the name, and its ten items are counted.
        QTest::newRow("feed with a title") << u"/feed.xml"_qs << QString() << u"Daily"_qs << 10;
        // An Atom feed with no title: the name falls back to the host.
        QTest::newRow("without a title, the host")
            << u"/untitled.xml"_qs << QString() << u"127.0.0.1"_qs << 0;
        // A 301 to "/feed.xml". found.url must still equal the typed address, as the checks below
        // compare.
        QTest::newRow("redirected") << u"/old.xml"_qs << QString() << u"Daily"_qs << 10;
        QTest::newRow("a web page")
            << u"/page.html"_qs << u"That link isn't an RSS or Atom feed."_qs << QString() << 0;
        QTest::newRow("broken feed")
            << u"/broken.xml"_qs << u"Not a readable feed"_qs << QString() << 0;
        QTest::newRow("missing") << u"/missing.xml"_qs
                                 << u"The website answered with an error (404)."_qs << QString()
                                 << 0;
    }

    void probeFeed()
    {
        QFETCH(QString, path);
        QFETCH(QString, message);
        QFETCH(QString, name);
        QFETCH(int, items);
        World world;
        world.server.answer("/feed.xml", 200, rss(u"Daily"_qs, tenDaily(world)));
        world.server.answer("/untitled.xml", 200, "<feed xmlns=\"http://www.w3.org/2005/Atom\"/>");
        world.server.redirect("/old.xml", 301, "/feed.xml");
        world.server.answer("/page.html", 200, "<!DOCTYPE html><html><body/></html>");
        world.server.answer("/broken.xml", 200, "<rss><channel><item>");
        // The typed text has leading spaces and a trailing tab, which probeFeed must ignore.
        const QString typed = u"  "_qs + world.url(path).toString() + u'\t';
        // Rows that expect success have an empty message, checked inside the try. A rejection
        // lands in the catch, where its message must match exactly. A success row that throws
        // fails the comparison against empty.
        try {
            // probeFeed returns the found source and its number of items.
            const auto [found, count] =
                testing::runTask(tessarine::probeFeed(typed, world.context()));
            QCOMPARE(QString(), message);
            QCOMPARE(found.name, name);
            QCOMPARE(count, items);
            QCOMPARE(found.url, world.url(path).toString());
            // The id starts with "custom-". customIdsDependOnTheAddress fixes its total length at
            // 15.
            QVERIFY(found.id.startsWith(u"custom-"_qs));
            QCOMPARE(found.kind, SourceKind::Rss);
            QVERIFY(found.custom && !found.onByDefault && !found.official);
            // homepage is the address's scheme, host and port, without a path.
            QCOMPARE(found.homepage, u"http://127.0.0.1:%1"_qs.arg(world.url(path).port()));
            // The same address gives the same id every time; another gives another.
            const auto again = testing::runTask(tessarine::probeFeed(typed, world.context()));
            QCOMPARE(again.first.id, found.id);
            // A round trip through JSON keeps every compared field.
            QCOMPARE(PuzzleSource::fromJson(found.toJson()), found);
        } catch (const UserMessage &e) {
            QCOMPARE(e.message(), message);
        }
    }

    void probeFeedNeedsAWebLink_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("bare word") << u"crosswords"_qs;
        QTest::newRow("no host") << u"https://"_qs;
        // Only web schemes are accepted.
        QTest::newRow("ftp") << u"ftp://example.com/feed.xml"_qs;
    }

    void probeFeedNeedsAWebLink()
    {
        QFETCH(QString, text);
        World world;
        try {
            (void)testing::runTask(tessarine::probeFeed(text, world.context()));
            QFAIL("accepted");
        } catch (const UserMessage &e) {
            QCOMPARE(e.message(),
                     u"That doesn't look like a web link. It should start with https://"_qs);
        }
        // Rejected text makes no request at all.
        QVERIFY(world.server.requests().isEmpty());
    }

    void customIdsDependOnTheAddress()
    {
        World world;
        world.server.answer("/a.xml", 200, rss(u"A"_qs, {}));
        // Both feeds have the same title "A", so only the address differs.
        world.server.answer("/b.xml", 200, rss(u"A"_qs, {}));
        const auto a = testing::runTask(
            tessarine::probeFeed(world.url(u"/a.xml"_qs).toString(), world.context()));
        const auto b = testing::runTask(
            tessarine::probeFeed(world.url(u"/b.xml"_qs).toString(), world.context()));
        QVERIFY(a.first.id != b.first.id);
        // "custom-" is seven characters, leaving eight for the part taken from the address.
        QCOMPARE(a.first.id.size(), 15);
    }

    void deleteSourcePuzzles()
    {
        World world;
        SourceState st;
        for (const QString &name : {u"a"_qs, u"b"_qs, u"c"_qs}) {
            // Three tracked puzzles, each with a file entry and a link.
            const QString key = u"Sources/S/"_qs + name + u".puz"_qs;
            world.put(key);
            st.files.insert(key, world.now);
            st.links.insert(u"https://s.example/"_qs + name, key);
        }
        // A link whose file appears only in links, not in files. put below creates it on disk.
        st.links.insert(u"https://s.example/browse"_qs, u"Sources/S/d.puz"_qs);
        // A link whose file path leads out of the library folder.
        st.links.insert(u"https://s.example/evil"_qs, u"../outside.puz"_qs);
        st.markSeen(u"https://s.example/a"_qs);
        // a and b are deleted by hand beforehand, so they are not counted.
        QVERIFY(QFile::remove(QDir(world.library()).filePath(u"Sources/S/a.puz"_qs)));
        QVERIFY(QFile::remove(QDir(world.library()).filePath(u"Sources/S/b.puz"_qs)));
        world.put(u"Sources/S/d.puz"_qs);
        // other.puz is in the folder but not tracked, so it survives.
        world.put(u"Sources/S/other.puz"_qs);

        // Two files are deleted: c, listed in files and links, and d, listed in links only.
        QCOMPARE(testing::runTask(tessarine::deleteSourcePuzzles(world.library(), st)), 2);
        QCOMPARE(world.files(), QStringList {u"Sources/S/other.puz"_qs});
        QVERIFY(st.files.isEmpty() && st.links.isEmpty());
        // seen is kept, so later checks still skip the deleted puzzles' links.
        QCOMPARE(st.seen, QStringList {u"https://s.example/a"_qs});
    }

    void reportSummary_data()
    {
        QTest::addColumn<int>("added");
        QTest::addColumn<int>("removed");
        QTest::addColumn<int>("failed");
        QTest::addColumn<QString>("summary");
        // With nothing to report, only "No new puzzles." is shown.
        QTest::newRow("nothing") << 0 << 0 << 0 << u"No new puzzles."_qs;
        // Counts of one take the singular forms.
        QTest::newRow("ones") << 1 << 1 << 1
                              << u"1 new puzzle. 1 old one cleared out. 1 source couldn't be "
                                 u"reached."_qs;
        QTest::newRow("many") << 3 << 2 << 2
                              << u"3 new puzzles. 2 old ones cleared out. 2 sources couldn't be "
                                 u"reached."_qs;
        // Parts whose count is zero are left out, but "No new puzzles." still leads.
        QTest::newRow("none added, some failed")
            << 0 << 0 << 2 << u"No new puzzles. 2 sources couldn't be reached."_qs;
    }

    void reportSummary()
    {
        QFETCH(int, added);
        QFETCH(int, removed);
        QFETCH(int, failed);
        QFETCH(QString, summary);
        // The failed count comes from the number of error strings. Their text is ignored.
        SourcesReport report {.added = added, .removed = removed};
        for (int i = 0; i < failed; ++i)
            report.errors.append(u"S: x"_qs);
        QCOMPARE(tessarine::reportSummary(report), summary);
    }

    void autoSince()
    {
        // With no last check there is no start time.
        QVERIFY(!tessarine::autoSince(std::nullopt));
        const QDateTime t(QDate(2024, 3, 14), QTime(10, 0));
        // Two days earlier at the same clock time: 14 March 10:00 gives 12 March 10:00.
        QCOMPARE(tessarine::autoSince(t),
                 std::optional(QDateTime(QDate(2024, 3, 12), QTime(10, 0))));
    }
};

// Runs the slots under a QCoreApplication, without any GUI.
QTEST_GUILESS_MAIN(TestFetcher)
#include "tst_fetcher.moc"
