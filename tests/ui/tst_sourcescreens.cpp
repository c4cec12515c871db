// Puzzle sources from the library screen's side: the automatic check, the Puzzle sources screen
// and a feed's browse screen, against feeds served on 127.0.0.1 and a library in a temporary
// folder. Some feeds stall, so that screens can be left while their work waits.

#include "core/settings/settings.h"
#include "support/feeds.h"
#include "support/httpserver.h"
#include "ui/library/libraryviewmodel.h"
#include "ui/sources/browseviewmodel.h"
#include "ui/sources/sourcespagemodel.h"
#include "ui/sources/sourcesviewmodel.h"
#include "uitest.h"

#include <QDirIterator>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using namespace tessarine;
using namespace Qt::StringLiterals;
using testing::FeedEntry;

namespace {

// Reads one role of one row from a card list; each list has a single column. It assumes the object
// really is an item model.
QVariant cardRole(QObject *cards, int row, int role)
{
    auto *model = qobject_cast<QAbstractItemModel *>(cards);
    return model->data(model->index(row, 0), role);
}

int rows(QObject *model)
{
    return qobject_cast<QAbstractItemModel *>(model)->rowCount();
}

} // namespace

// Each test gets a fresh local HTTP server, an empty library folder and a cleared sources file.
// open() builds the library's models the way the screen does. Time comes from m_now through the
// fetch context's clock, so tests move the clock by assigning m_now, and stalled feeds keep checks
// running while screens are left.
class TestSourceScreens : public QObject
{
    Q_OBJECT

    std::unique_ptr<UiTestEnvironment> m_env;
    std::unique_ptr<TestHttpServer> m_server;
    std::unique_ptr<QTemporaryDir> m_library;
    std::unique_ptr<LibraryViewModel> m_lib;
    std::unique_ptr<SourcesViewModel> m_sources;
    // Spies on checkingChanged from the moment the models exist (see open).
    std::unique_ptr<QSignalSpy> m_runs;
    // Read on every clock call, not copied into the context, so changing it affects models that
    // already exist.
    QDateTime m_now;

    [[nodiscard]] QString address(const QString &path) const
    {
        return m_server->url(path).toString();
    }

    [[nodiscard]] PuzzleSource starter() const
    {
        // Switched on by default, so the automatic check fetches it.
        return {.id = u"starter"_s,
                .name = u"Starter"_s,
                .url = address(u"/starter.xml"_s),
                .onByDefault = true,
                .official = true};
    }

    [[nodiscard]] PuzzleSource maker() const
    {
        // Off by default, and init serves it as an empty feed, so checking it never saves
        // anything.
        return {.id = u"maker"_s,
                .name = u"Maker"_s,
                .url = address(u"/maker.xml"_s),
                .by = u"Mo Maker"_s,
                .about = u"Weekly grids."_s,
                .homepage = u"https://example.org/maker"_s};
    }

    [[nodiscard]] FetchContext context() const
    {
        return {.builtIn = {starter(), maker()},
                .clock = [this] { return m_now; },
                .timeouts = {std::chrono::milliseconds(5000), std::chrono::milliseconds(5000),
                             std::chrono::milliseconds(5000)}};
    }

    /// Feed items an hour apart, newest first; each links "/p/<title>.puz", served as a puzzle.
    QList<FeedEntry> items(const QStringList &titles)
    {
        QList<FeedEntry> list;
        for (qsizetype i = 0; i < titles.size(); ++i) {
            // Each title is also served as a small puzzle at its own path, so every feed link can
            // be downloaded.
            const QString path = u"/p/"_s + titles.at(i) + u".puz"_s;
            m_server->answer(path.toUtf8(), 200, smallPuzzle(titles.at(i)));
            // Item i is dated i + 1 hours before m_now; for example {"Tuesday", "Monday"} dates
            // Tuesday one hour back and Monday two hours back, both on m_now's day.
            list.append({titles.at(i), m_now.addSecs(-3600 * (i + 1)), {address(path)}});
        }
        return list;
    }

    void serveFeed(const QByteArray &path, const QList<FeedEntry> &entries)
    {
        m_server->answer(path, 200, testing::rss(u"Feed"_s, entries));
    }

    /// The library screen's models, started as the screen starts them: the first scan is
    /// followed by the automatic check. `m_runs` records whether a check started, however soon
    /// a quick one ended.
    void open()
    {
        m_lib = std::make_unique<LibraryViewModel>();
        m_sources = std::make_unique<SourcesViewModel>();
        // The context and the library must be in place before the rescan, because the automatic
        // check follows the first scan.
        m_sources->setContext(context());
        m_sources->setLibrary(m_lib.get());
        // The spy exists before the rescan, so a check that starts and ends while the scan is
        // awaited still leaves its two signals behind.
        m_runs = std::make_unique<QSignalSpy>(m_sources.get(), &SourcesViewModel::checkingChanged);
        m_lib->rescan();
        QTRY_VERIFY(!m_lib->loading());
    }

    void close()
    {
        // The spy is dropped first because it points at the sources model; the sources model then
        // goes before the library it was given.
        m_runs.reset();
        m_sources.reset();
        m_lib.reset();
    }

    [[nodiscard]] QStringList libraryFiles() const
    {
        QStringList files;
        QDirIterator it(m_library->path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(QDir(m_library->path()).relativeFilePath(it.next()));
        files.sort();
        return files;
    }

    [[nodiscard]] qsizetype requestsFor(const QByteArray &path) const
    {
        // Each recorded request head is matched on "GET <path> "; the trailing space keeps a path
        // from also counting longer paths that start with it.
        return std::count_if(
            m_server->requests().cbegin(), m_server->requests().cend(),
            [&](const QByteArray &head) { return head.startsWith("GET " + path + ' '); });
    }

private Q_SLOTS:
    void initTestCase() { m_env = std::make_unique<UiTestEnvironment>(); }

    void init()
    {
        // Removing the saved sources state makes every test start as a first run, with no earlier
        // check time or keep rules.
        QFile::remove(Settings::sourcesFile());
        // A fixed time keeps feed dates and saved file names predictable.
        m_now = QDateTime(QDate(2026, 12, 14), QTime(12, 0));
        m_server = std::make_unique<TestHttpServer>();
        m_library = std::make_unique<QTemporaryDir>();
        m_env->settings->setLibraryPath(m_library->path());
        // Maker is answered with an empty feed unless a test replaces it.
        m_server->answer("/maker.xml", 200, testing::rss(u"Maker"_s, {}));
    }

    void cleanup()
    {
        // The models go before the server they may still be talking to.
        close();
        m_library.reset();
        m_server.reset();
    }

    // The first opening checks the sources that are on and tells about what arrived; opening
    // again within three hours checks nothing, and after three hours it checks again.
    void automaticCheckRunsOncePerThreeHours()
    {
        serveFeed("/starter.xml", items({u"Monday"_s}));
        // The notice spy is created after open; this works because the check is still running at
        // that point and its notice comes later.
        open();
        QSignalSpy notices(m_sources.get(), &SourcesViewModel::notice);
        QVERIFY(!m_runs->isEmpty());
        QTRY_VERIFY(!m_sources->checking());
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().first().toString(), u"1 new puzzle from your sources."_s);
        // The library rescans after the check saves its puzzle, so the count rises with some
        // delay.
        QTRY_COMPARE(m_lib->totalCount(), 1); // rescanned
        QCOMPARE(libraryFiles(), QStringList {u"Sources/Starter/2026-12-14 - Monday.puz"_s});
        QCOMPARE(requestsFor("/maker.xml"), 0); // off by default
        // The time of the check is saved; the next two openings are measured from it.
        QCOMPARE(SourcesState::load().lastAutoCheck, std::optional(m_now));

        close();
        // One minute short of three hours: no check starts and the feed is not requested again.
        m_now = m_now.addSecs(3 * 3600 - 60);
        open();
        QVERIFY(m_runs->isEmpty());
        QCOMPARE(requestsFor("/starter.xml"), 1);

        close();
        // Two minutes later the clock is one minute past three hours, so a check runs and finds
        // the newer item.
        m_now = m_now.addSecs(120);
        serveFeed("/starter.xml", items({u"Tuesday"_s, u"Monday"_s}));
        open();
        QVERIFY(!m_runs->isEmpty());
        QTRY_VERIFY(!m_sources->checking());
        QCOMPARE(requestsFor("/starter.xml"), 2);
        QTRY_COMPARE(m_lib->totalCount(), 2);
    }

    // Cards, switches and keep rules: every change is saved at once and marks the screen
    // changed; a check from a card clears that and reports its summary.
    void sourcesScreen()
    {
        serveFeed("/starter.xml", items({u"Monday"_s}));
        open();
        QTRY_VERIFY(!m_sources->checking());
        SourcesPageModel page;
        page.setOwner(m_sources.get());
        QCOMPARE(rows(page.official()), 1);
        QCOMPARE(rows(page.makers()), 1);
        QCOMPARE(rows(page.custom()), 0);

        using Role = SourceCardsModel::Role;
        QCOMPARE(cardRole(page.official(), 0, Role::StateTextRole), u"1 in your library"_s);
        QCOMPARE(cardRole(page.official(), 0, Role::OnRole), true);
        QCOMPARE(cardRole(page.official(), 0, Role::HasPuzzlesRole), true);
        QCOMPARE(cardRole(page.makers(), 0, Role::OnRole), false);
        QCOMPARE(cardRole(page.makers(), 0, Role::FeedRole), true);
        QCOMPARE(cardRole(page.makers(), 0, Role::SubtitleRole),
                 u"Mo Maker \u00B7 Weekly grids."_s);
        QCOMPARE(cardRole(page.makers(), 0, Role::StateTextRole), u"Not checked yet"_s);

        page.setOn(u"maker"_s, true);
        QVERIFY(page.isChanged());
        QCOMPARE(cardRole(page.makers(), 0, Role::OnRole), true);
        // A switch change is saved at once, before anything is checked.
        QCOMPARE(SourcesState::load().states.at(u"maker"_s).on, std::optional(true));
        // Keep index 1 is saved as "newest:10".
        page.setKeep(u"starter"_s, 1);
        QCOMPARE(cardRole(page.official(), 0, Role::KeepIndexRole), 1);
        QCOMPARE(SourcesState::load().states.at(u"starter"_s).keep.keep, u"newest:10"_s);

        // A check of one source: only that source, then its summary; nothing saved shows 0.
        page.check(u"maker"_s);
        // check sets the checking card and status synchronously.
        QCOMPARE(page.checkingId(), u"maker"_s);
        QCOMPARE(page.status(), u"Checking Maker\u2026"_s); // the run's own progress
        QCOMPARE(cardRole(page.makers(), 0, Role::CheckingRole), true);
        // A second check while one runs is ignored: starter's request count stays at the one from
        // open.
        page.check(u"starter"_s); // refused while one runs
        QTRY_COMPARE(page.checkingId(), QString());
        QCOMPARE(page.status(), u"No new puzzles."_s);
        // A finished check from the screen clears the changed mark, so leaving now checks nothing.
        QVERIFY(!page.isChanged());
        // Maker has been checked now but saved nothing, so its card shows 0 instead of "Not
        // checked yet".
        QCOMPARE(cardRole(page.makers(), 0, Role::StateTextRole), u"0 in your library"_s);
        QCOMPARE(requestsFor("/starter.xml"), 1);

        // Leaving without changes checks nothing; with a change it checks everything.
        QSignalSpy runs(m_sources.get(), &SourcesViewModel::checkingChanged);
        page.leave();
        QCOMPARE(runs.size(), 0);
        page.setOn(u"maker"_s, false);
        // With a change, leaving starts a run of the sources that are on. Maker has just been
        // switched off, so only starter is requested again.
        page.leave();
        QVERIFY(m_sources->checking());
        QTRY_VERIFY(!m_sources->checking());
        QCOMPARE(requestsFor("/starter.xml"), 2);
        QCOMPARE(requestsFor("/maker.xml"), 1);
    }

    // While the library's own run goes on, the screen's checks wait, and leaving it with a
    // change checks everything once that run has ended.
    void changesDuringTheLibrarysRunAreCheckedAfterIt()
    {
        QPointer<QTcpSocket> stalled;
        // The handler keeps the socket without answering, so the automatic check stays waiting on
        // starter.
        m_server->on("/starter.xml", [&](QTcpSocket *s) { stalled = s; });
        open();
        QTRY_VERIFY(stalled);
        SourcesPageModel page;
        page.setOwner(m_sources.get());
        // The screen sees the library's run and reports itself busy.
        QVERIFY(page.busy());
        page.setOn(u"maker"_s, true);
        // Refused while the other run goes on: no card starts checking.
        page.check(u"maker"_s);
        QCOMPARE(page.checkingId(), QString());
        // Leaving with a change does not start a run beside the waiting one; starter is still
        // requested only once.
        page.leave();
        QCOMPARE(requestsFor("/starter.xml"), 1);

        // The run queued by leaving requests starter again; it must find a normal answer instead
        // of the stalling handler.
        serveFeed("/starter.xml", {});
        // Answering the stalled socket ends the first run, and the queued full run follows.
        TestHttpServer::reply(stalled, 200, testing::rss(u"Feed"_s, {}));
        QTRY_COMPARE(requestsFor("/starter.xml"), 2); // the full run that followed
        QTRY_VERIFY(!m_sources->checking());
        QVERIFY(!page.busy());
    }

    // The question counts what the source saved; the result counts what was still there.
    void deletingASourcesPuzzles()
    {
        serveFeed("/starter.xml", items({u"One"_s, u"Two"_s, u"Three"_s}));
        open();
        QTRY_VERIFY(!m_sources->checking());
        QTRY_COMPARE(m_lib->totalCount(), 3);
        const QStringList files = libraryFiles();
        QCOMPARE(files.size(), 3);
        // Two of the three saved files are deleted outside the app, so the source's own records
        // and the folder disagree.
        QVERIFY(QFile::remove(m_library->filePath(files.at(0))));
        QVERIFY(QFile::remove(m_library->filePath(files.at(1))));

        SourcesPageModel page;
        page.setOwner(m_sources.get());
        const QVariantMap question = page.deleteQuestion(u"starter"_s);
        QCOMPARE(question.value(u"title"_s).toString(), u"Delete all Starter puzzles?"_s);
        // The question counts the three files the source recorded as saved.
        QVERIFY(question.value(u"text"_s).toString().startsWith(
            u"This removes the 3 puzzles it added to your library. "_s));
        page.deleteAll(u"starter"_s);
        // The result counts only the one file that was still there to delete.
        QTRY_COMPARE(page.status(), u"Deleted 1 puzzle from Starter."_s);
        QCOMPARE(libraryFiles(), QStringList());
        QTRY_COMPARE(m_lib->totalCount(), 0);
        const SourceState saved = SourcesState::load().states.at(u"starter"_s);
        QVERIFY(saved.files.isEmpty() && saved.links.isEmpty());
        // The items stay marked as seen, so the next check does not download them again.
        QCOMPARE(saved.seen.size(), 3); // they do not come back on their own
        QCOMPARE(cardRole(page.official(), 0, SourceCardsModel::HasPuzzlesRole), false);
    }

    void addFeedRefusals_data()
    {
        // Rows starting with '/' are turned into addresses on the test server; other rows are
        // passed as typed.
        QTest::addColumn<QString>("text"); // a path on the server, or the text as typed
        QTest::addColumn<QString>("error");
        QTest::newRow("no crossword links")
            << u"/nolinks.xml"_s
            << u"That feed has no .puz or .ipuz links right now. Check the address, or try again "
               u"when it has a puzzle."_s;
        QTest::newRow("not a feed") << u"/page.html"_s << u"That link isn't an RSS or Atom feed."_s;
        // This path is never registered with the server, so the request gets the 404 that the
        // message reports.
        QTest::newRow("not found")
            << u"/missing.xml"_s << u"The website answered with an error (404)."_s;
        QTest::newRow("not a link")
            << u"crosswords please"_s
            << u"That doesn't look like a web link. It should start with https://"_s;
    }

    // A refused feed leaves the dialog open with its reason and adds nothing.
    void addFeedRefusals()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);
        m_server->answer("/nolinks.xml", 200,
                         testing::rss(u"Blog"_s, {{u"Words"_s, m_now, {address(u"/a.html"_s)}}}));
        m_server->answer("/page.html", 200, "<html><body>Hello</body></html>");
        // Starter answers with an empty feed, so the automatic check ends quickly and saves
        // nothing.
        serveFeed("/starter.xml", {});
        open();
        QTRY_VERIFY(!m_sources->checking());
        SourcesPageModel page;
        page.setOwner(m_sources.get());
        QSignalSpy accepted(&page, &SourcesPageModel::feedAccepted);

        page.addFeed(text.startsWith(u'/') ? address(text) : text);
        // The dialog's error is read only after the add attempt has finished.
        QTRY_VERIFY(!page.adding());
        QCOMPARE(page.addError(), error);
        QCOMPARE(accepted.size(), 0);
        QCOMPARE(rows(page.custom()), 0);
    }

    // A good feed joins the user's feeds switched on and is checked at once; the same address
    // again is refused with a toast. Removing it keeps its puzzles.
    void addAndRemoveAFeed()
    {
        serveFeed("/starter.xml", {});
        m_server->answer("/weekend.xml", 200,
                         testing::rss(u"Weekend Grids"_s, items({u"Saturday"_s})));
        open();
        QTRY_VERIFY(!m_sources->checking());
        SourcesPageModel page;
        page.setOwner(m_sources.get());
        QSignalSpy accepted(&page, &SourcesPageModel::feedAccepted);
        QSignalSpy toasts(&page, &SourcesPageModel::toast);

        page.addFeed(address(u"/weekend.xml"_s));
        QTRY_COMPARE(accepted.size(), 1);
        QCOMPARE(page.addError(), QString());
        QCOMPARE(rows(page.custom()), 1);
        const QString id = cardRole(page.custom(), 0, SourceCardsModel::IdRole).toString();
        QCOMPARE(cardRole(page.custom(), 0, SourceCardsModel::NameRole), u"Weekend Grids"_s);
        QCOMPARE(cardRole(page.custom(), 0, SourceCardsModel::OnRole), true);
        // A newly added feed is checked at once, and the check has already started when the feed
        // is accepted.
        QCOMPARE(page.checkingId(), id);
        QTRY_COMPARE(page.status(), u"1 new puzzle."_s);
        QCOMPARE(libraryFiles(),
                 QStringList {u"Sources/Weekend Grids/2026-12-14 - Saturday.puz"_s});
        QCOMPARE(SourcesState::load().custom.size(), 1);

        // The same address again is accepted, but it produces only a toast and no second card.
        page.addFeed(address(u"/weekend.xml"_s));
        QTRY_COMPARE(accepted.size(), 2);
        QCOMPARE(toasts.size(), 1);
        QCOMPARE(toasts.first().first().toString(), u"That feed is already in your list."_s);
        QCOMPARE(rows(page.custom()), 1);

        page.removeFeed(id);
        QCOMPARE(rows(page.custom()), 0);
        const SourcesState saved = SourcesState::load();
        QVERIFY(saved.custom.isEmpty());
        QVERIFY(!saved.states.contains(id));
        // Removing the feed keeps the puzzle it saved.
        QCOMPARE(libraryFiles().size(), 1);
    }

    // Closing the dialog while the feed is read drops the answer.
    void closingTheAddDialogDropsTheFeed()
    {
        serveFeed("/starter.xml", {});
        QPointer<QTcpSocket> stalled;
        m_server->on("/slow.xml", [&](QTcpSocket *s) { stalled = s; });
        open();
        QTRY_VERIFY(!m_sources->checking());
        SourcesPageModel page;
        page.setOwner(m_sources.get());
        QSignalSpy accepted(&page, &SourcesPageModel::feedAccepted);
        page.addFeed(address(u"/slow.xml"_s));
        QTRY_VERIFY(stalled);
        // Cancelling clears the adding state at once, before the feed has answered.
        page.cancelAdd();
        QVERIFY(!page.adding());
        TestHttpServer::reply(stalled, 200, testing::rss(u"Slow"_s, items({u"Late"_s})));
        // The socket is deleted once its reply has been sent, and the QPointer then becomes null.
        QTRY_VERIFY(!stalled);
        QTest::qWait(200); // room for the late answer to arrive

        QCOMPARE(accepted.size(), 0);
        QCOMPARE(rows(page.custom()), 0);
    }

    // Browsing lists every item with what is in the library; searching ignores case and
    // surrounding blanks; Get saves exactly the item's file.
    void browseAFeed()
    {
        serveFeed(
            "/starter.xml",
            items({u"Alpha"_s, u"Bravo"_s, u"Charlie"_s, u"Delta"_s, u"Echo"_s, u"Foxtrot"_s}));
        open();
        QTRY_VERIFY(!m_sources->checking());
        // The first check saves only the four newest of the six items.
        QTRY_COMPARE(m_lib->totalCount(), 4); // a first check takes the four newest

        BrowseViewModel browse;
        browse.setOwner(m_sources.get());
        browse.setSourceId(u"starter"_s);
        browse.load();
        // Loading starts synchronously and ends after the feed answers.
        QVERIFY(browse.loading());
        QTRY_VERIFY(!browse.loading());
        QCOMPARE(browse.error(), QString());
        QCOMPARE(browse.name(), u"Starter"_s);
        QCOMPARE(browse.searchHint(), u"Search 6 puzzles"_s);
        QCOMPARE(browse.rowCount(), 6);
        const auto stateAt = [&](int row) {
            return browse.data(browse.index(row), BrowseViewModel::StateRole).toString();
        };
        // Rows 0 to 3 are the four newest items, already in the library; rows 4 and 5 are still to
        // get.
        QCOMPARE(stateAt(0), u"in"_s);
        QCOMPARE(stateAt(3), u"in"_s);
        QCOMPARE(stateAt(4), u"get"_s);
        QCOMPARE(browse.data(browse.index(4), BrowseViewModel::DateTextRole), u"Dec 14, 2026"_s);

        // The query is trimmed and matched regardless of case, so it finds exactly the Echo item.
        browse.setQuery(u"  eCHO "_s);
        QCOMPARE(browse.rowCount(), 1);
        QCOMPARE(browse.data(browse.index(0), BrowseViewModel::TitleRole), u"Echo"_s);
        // The filtered row maps back to the item's position in the whole feed, and get takes that
        // position.
        const int echo = browse.data(browse.index(0), BrowseViewModel::ItemIndexRole).toInt();
        QCOMPARE(echo, 4);

        const QStringList before = libraryFiles();
        QSignalSpy toasts(&browse, &BrowseViewModel::toast);
        browse.get(echo);
        // get marks the row busy synchronously; the row then becomes "in" once the file is saved.
        QCOMPARE(stateAt(0), u"busy"_s);
        QTRY_COMPARE(stateAt(0), u"in"_s);
        QCOMPARE(toasts.size(), 0);
        QCOMPARE(libraryFiles().size(), before.size() + 1);
        QTRY_COMPARE(m_lib->totalCount(), 5);
        // The source now records five saved links: the first four plus Echo.
        QCOMPARE(SourcesState::load().states.at(u"starter"_s).links.size(), 5);
    }

    void browseFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("toast");
        QTest::newRow("download fails")
            << 503 << QByteArray("busy") << u"That puzzle couldn't be downloaded just now."_s;
        QTest::newRow("not a crossword")
            << 200 << QByteArray("hello") << u"That puzzle couldn't be read."_s;
    }

    void browseFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, toast);
        m_server->answer("/bad.puz", status, body);
        // The single item links to the answer configured for this row.
        serveFeed("/starter.xml", {{u"Bad"_s, m_now, {address(u"/bad.puz"_s)}}});
        open();
        QTRY_VERIFY(!m_sources->checking());
        BrowseViewModel browse;
        browse.setOwner(m_sources.get());
        browse.setSourceId(u"starter"_s);
        browse.load();
        QTRY_COMPARE(browse.rowCount(), 1);
        QSignalSpy toasts(&browse, &BrowseViewModel::toast);
        browse.get(0);
        QTRY_COMPARE(toasts.size(), 1);
        QCOMPARE(toasts.first().first().toString(), toast);
        // A failed get returns the row to "get" and saves no file.
        QCOMPARE(browse.data(browse.index(0), BrowseViewModel::StateRole), u"get"_s);
        QCOMPARE(libraryFiles(), QStringList());
    }

    void browseAFeedThatCannotBeReached()
    {
        serveFeed("/starter.xml", {});
        open();
        QTRY_VERIFY(!m_sources->checking());
        BrowseViewModel browse;
        browse.setOwner(m_sources.get());
        browse.setSourceId(u"maker"_s);
        // The error answer replaces the default only after open, and maker is off, so the
        // automatic check never requested it.
        m_server->answer("/maker.xml", 500, "down");
        browse.load();
        QTRY_VERIFY(!browse.loading());
        QCOMPARE(browse.error(), u"Couldn't reach Maker just now."_s);
        QCOMPARE(browse.rowCount(), 0);
    }

    // Leaving the library while its automatic check waits: the run goes on with the shared
    // state and saves its result; nothing touches the screen that is gone.
    void leavingTheLibraryDuringTheCheck()
    {
        QPointer<QTcpSocket> stalled;
        m_server->on("/starter.xml", [&](QTcpSocket *s) { stalled = s; });
        // Called before open so the puzzle path is served once the feed is released.
        const QList<FeedEntry> entries = items({u"Late"_s});
        open();
        // The automatic check has started by the time open returns, and the feed is being held.
        QVERIFY(m_sources->checking());
        QTRY_VERIFY(stalled);
        close();

        // A library opened meanwhile does not start a second run beside it.
        open();
        // A new pair of models sees the run that is still waiting and starts no second one.
        QVERIFY(!m_sources->checking());
        close();

        TestHttpServer::reply(stalled, 200, testing::rss(u"Feed"_s, entries));
        // The run finishes with no screen open and still saves its check time.
        QTRY_VERIFY(SourcesState::load().lastAutoCheck.has_value());
        QCOMPARE(libraryFiles(), QStringList {u"Sources/Starter/2026-12-14 - Late.puz"_s});
        QCOMPARE(SourcesState::load().states.at(u"starter"_s).files.size(), 1);
    }

    // Removing a feed, and leaving its browse screen, while one of its downloads waits.
    void removingAFeedWhileItsDownloadRuns()
    {
        serveFeed("/starter.xml", {});
        QPointer<QTcpSocket> stalled;
        m_server->on("/slow.puz", [&](QTcpSocket *s) { stalled = s; });
        m_server->answer("/mine.xml", 200,
                         testing::rss(u"Mine"_s, {{u"Slow"_s, m_now, {address(u"/slow.puz"_s)}}}));
        open();
        QTRY_VERIFY(!m_sources->checking());
        PuzzleSource mine {.id = u"custom-mine"_s,
                           .name = u"Mine"_s,
                           .url = address(u"/mine.xml"_s),
                           .custom = true};
        // The feed is added straight to the shared state, without going through the add dialog.
        m_sources->state()->custom.append(mine);

        auto page = std::make_unique<SourcesPageModel>();
        page->setOwner(m_sources.get());
        auto browse = std::make_unique<BrowseViewModel>();
        browse->setOwner(m_sources.get());
        browse->setSourceId(mine.id);
        browse->load();
        QTRY_COMPARE(browse->rowCount(), 1);
        browse->get(0);
        // The download of the feed's only item is now held.
        QTRY_VERIFY(stalled);

        // The feed is removed and both screens are destroyed while the download still waits.
        page->removeFeed(mine.id);
        browse.reset();
        page.reset();
        QSignalSpy saved(m_sources.get(), &SourcesViewModel::stateChanged);
        TestHttpServer::reply(stalled, 200, smallPuzzle(u"Slow"_s));
        // The late download still saves its file and the state exactly once.
        QTRY_COMPARE(saved.size(), 1);
        QCOMPARE(libraryFiles(), QStringList {u"Sources/Mine/2026-12-14 - Slow.puz"_s});
        const SourcesState state = SourcesState::load();
        QVERIFY(state.custom.isEmpty());
        // The late save does not bring the removed feed or its record back.
        QVERIFY(!state.states.contains(mine.id));
    }
};

TESSARINE_UI_TEST_MAIN(TestSourceScreens)
#include "tst_sourcescreens.moc"
