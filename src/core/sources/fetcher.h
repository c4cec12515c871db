#pragma once

#include "core/import/importer.h"
#include "core/library/librarystore.h"
#include "core/sources/feed.h"
#include "core/sources/sources.h"
#include "core/web/download.h"

#include <QCoroTask>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tessarine {

struct Settings;

/// What the fetcher needs from outside the sources state: the service's addresses, the clock,
/// and how long downloads wait. Tests set the clock and short time-outs; the app uses
/// fromSettings().
struct FetchContext
{
    QUrl catalogUrl; ///< empty: no catalog is fetched
    QString fileHost; ///< the file-sharing domain whose links get "dl=1"
    QList<PuzzleSource> builtIn; ///< in use while no catalog was ever fetched
    std::function<QDateTime()> clock; ///< empty: the system clock
    DownloadTimeouts timeouts;

    [[nodiscard]] static FetchContext fromSettings(const Settings &settings);
    [[nodiscard]] QDateTime now() const;
};

/// The outcome of one check run.
struct SourcesReport
{
    int added = 0; ///< puzzles added to the library
    int removed = 0; ///< puzzles deleted by keep rules
    QStringList errors; ///< "name: message" per source whose check failed
};

/// One line about a run, such as "3 new puzzles. 1 old one cleared out. 2 sources couldn't be
/// reached."; it starts with "No new puzzles." when none was added.
[[nodiscard]] QString reportSummary(const SourcesReport &report);

/// Asks about a puzzle by its library name (file name without folder and ".puz").
using PuzzleTest = std::function<bool(const QString &name)>;
using StatusCallback = std::function<void(const QString &text)>;

/// One check run: refreshes the catalog, then checks every source that is on (or only the one
/// with id `only`), saves what is new into the source's library folder, applies its keep rule
/// and saves sources.json after each source. One source's failure is recorded on its state and
/// in the report; the run goes on. `state` must outlive the run; other code may change it
/// between the run's steps (a source's own results are merged back into its current state).
/// Throws UserMessage only when sources.json cannot be saved.
[[nodiscard]] QCoro::Task<SourcesReport> checkSources(QString libraryPath, SourcesState &state,
                                                      PuzzleTest isFinished, PuzzleTest isStarted,
                                                      KnownKeys knownKeys, StatusCallback status,
                                                      std::optional<QString> only,
                                                      FetchContext context);

/// `time` minus 48 hours: items older than this are passed over by a later check of a feed.
[[nodiscard]] std::optional<QDateTime> autoSince(const std::optional<QDateTime> &time);

/// Forgets saved files that are gone, then deletes what the source's keep rule lets go, never a
/// puzzle in progress. Returns how many files were deleted.
[[nodiscard]] QCoro::Task<int> applyRetention(SourceState &st, LibraryStore store,
                                              PuzzleTest isFinished, PuzzleTest isStarted,
                                              QDateTime now);

/// The parsed feed of an rss source, for browsing. Throws UserMessage or FormatError.
[[nodiscard]] QCoro::Task<Feed> browseFeed(PuzzleSource source, FetchContext context);

/// Saves every crossword an item links to, whether seen before or not. Throws on a failed
/// download or save; a link that is no crossword is a skip in the result.
[[nodiscard]] QCoro::Task<ImportResult> downloadFeedItem(QString libraryPath, PuzzleSource source,
                                                         SourceState &st, FeedItem item,
                                                         FetchContext context);

/// The addresses of st.links whose saved file is still in the library.
[[nodiscard]] QSet<QString> linksInLibrary(const QString &libraryPath, const SourceState &st);

/// Tests a feed address the user typed: the new custom source and how many items it lists.
/// Throws UserMessage with the sentence to show.
[[nodiscard]] QCoro::Task<std::pair<PuzzleSource, int>> probeFeed(QString text,
                                                                  FetchContext context);

/// Deletes every file the source saved or downloaded and forgets them; `seen` stays, so they do
/// not come back on their own. Returns how many files were deleted.
[[nodiscard]] QCoro::Task<int> deleteSourcePuzzles(QString libraryPath, SourceState &st);

/// How many puzzles deleting a source's puzzles asks about: its saved files and downloaded
/// puzzles, each key counted once.
[[nodiscard]] int sourcePuzzleCount(const SourceState &st);

// For a state that screens share and may change while a download or deletion waits: these work
// on a copy of the source's state and merge what they did into the source's state as it is
// afterwards, or drop it when the source was removed meanwhile.

/// downloadFeedItem for the source `source.id` of the shared state.
[[nodiscard]] QCoro::Task<ImportResult> downloadFeedItem(QString libraryPath, PuzzleSource source,
                                                         std::shared_ptr<SourcesState> state,
                                                         FeedItem item, FetchContext context);
/// deleteSourcePuzzles for the source `id` of the shared state.
[[nodiscard]] QCoro::Task<int> deleteSourcePuzzles(QString libraryPath,
                                                   std::shared_ptr<SourcesState> state, QString id);

} // namespace tessarine
