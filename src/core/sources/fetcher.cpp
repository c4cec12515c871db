/*
 * Checks puzzle sources and manages the files they put in the library. checkSources runs each
 * switched-on source through one of three checks: a feed, a latest file, or a dated address
 * pattern. Each check works on a copy of the source's SourceState, with a Job that bundles the
 * copy, the store and an ImportResult. savePuzzleAt downloads and converts a file, and save writes
 * it and records its key, link and seen address. After each check the retention rule deletes old
 * puzzles, and mergeInto applies only the copy's changes to the live state, because screens may
 * change that state during the awaits; the state-taking entry points near the end use the same
 * copy-and-merge pattern.
 */
#include "core/sources/fetcher.h"

#include "core/common/dates.h"
#include "core/common/errors.h"
#include "core/puzzle/cleantext.h"
#include "core/puzzle/ipuz.h"
#include "core/puzzle/puzfile.h"
#include "core/settings/settings.h"

#include <QFileInfo>
#include <algorithm>

namespace tessarine {

namespace {

// The largest download accepted for a feed or a puzzle file, 2 MiB.
constexpr qsizetype SourceCap = 2'097'152;
// Milliseconds in a day, used to turn time differences into whole days.
constexpr qint64 DayMs = 86'400'000;

// What the steps of one source's check share.
struct Job
{
    // Every member is a reference, so each object must live until every coroutine using the Job
    // has finished.
    const PuzzleSource &source;
    SourceState &st;
    const LibraryStore &store;
    ImportResult &result;
    const FetchContext &context;
};

bool holds(const PuzzleTest &test, const QString &name)
{
    // A test that is not set counts as false.
    return test && test(name);
}

// Keys that would lead out of the library never count as files.
bool isLibraryFile(const LibraryStore &store, const QString &key)
{
    // store.file may throw a UserMessage for such keys; any other exception passes through.
    try {
        return QFileInfo(store.file(key)).isFile();
    } catch (const UserMessage &) {
        return false;
    }
}

QString lastSegment(const QUrl &url)
{
    const QStringList segments = url.path(QUrl::FullyDecoded).split(u'/', Qt::SkipEmptyParts);
    return segments.isEmpty() ? url.host() : segments.last();
}

// Across Lite bytes for any crossword file; an ipuz file gets `credit` in its notes.
QByteArray asPuz(const QByteArray &bytes, const QString &credit)
{
    // Across Lite files carry "ACROSS&DOWN" from byte 2. Such a file passes through unchanged once
    // it parses.
    if (bytes.size() > 13 && QByteArrayView(bytes).sliced(2, 11) == "ACROSS&DOWN") {
        // A damaged file is refused here, not in the library; its letters are not needed.
        (void)PuzFile::parse(bytes, PuzFile::LockedSolution::keepScrambled);
        return bytes;
    }
    // An ipuz file is converted, and credit goes into the conversion.
    if (looksLikeIpuz(bytes))
        return ipuzToPuz(bytes, credit);
    // savePuzzleAt treats this FormatError as "not a crossword" rather than as a failure.
    throw FormatError(QStringLiteral("not a crossword file"));
}

QCoro::Task<> save(Job &job, QByteArray bytes, QString title, std::optional<QDateTime> date,
                   QString link)
{
    // Parsed again to read the title; a parse failure propagates to the check.
    const PuzFile puzzle = PuzFile::parse(bytes, PuzFile::LockedSolution::keepScrambled);
    // A file without a date is named by the time of the check.
    const QDateTime when = date.value_or(job.context.now());
    // Naming order: the file's own title, then the feed item's title, then the source's name.
    QString shown = puzzle.title;
    if (shown.isEmpty())
        shown = title;
    if (shown.isEmpty())
        shown = job.source.name;
    const QString stem = isoDate(when.date()) + QStringLiteral(" - ") + shown;
    auto saving =
        savePuzzleBytes(job.store, std::move(bytes), stem, job.result, job.source.folder(), shown);
    const std::optional<QString> key = co_await saving;
    // The link is marked seen even when no key comes back, so it is not fetched again; files and
    // links record only an actual key.
    job.st.markSeen(link);
    if (key) {
        // files keeps the time each key was saved, which retention sorts and ages by.
        job.st.files.insert(*key, job.context.now());
        job.st.links.insert(link, *key);
    }
}

QCoro::Task<> savePuzzleAt(Job &job, QUrl address, QString title, std::optional<QDateTime> date,
                           QString credit = QString())
{
    // Download failures are not caught here; they reach the check, which counts them.
    auto fetching = download(address, SourceCap, job.context.timeouts);
    const Download fetched = co_await fetching;
    QByteArray puz;
    try {
        puz = asPuz(fetched.bytes, credit);
    } catch (const FormatError &e) {
        // Not a crossword: passed over for good, and told about, but not a failure.
        job.st.markSeen(addressText(address));
        job.result.skipped.append((title.isEmpty() ? lastSegment(address) : title)
                                  + QStringLiteral(": ") + e.message());
        co_return;
    }
    // The address text becomes the link recorded for the saved key.
    auto saving = save(job, std::move(puz), std::move(title), date, addressText(address));
    co_await saving;
}

QCoro::Task<> checkFeed(Job &job)
{
    auto fetching = download(QUrl(job.source.url), SourceCap, job.context.timeouts);
    const Download fetched = co_await fetching;
    // Relative links resolve against the address reached after redirects.
    const Feed feed = parseFeed(fetched.bytes, fetched.finalUrl, job.context.fileHost);

    // A source that has never been checked has no lastChecked.
    const bool first = !job.st.lastChecked;
    // Items dated more than 48 hours before the last check count as old; on a first check nothing
    // is old.
    const std::optional<QDateTime> cutoff = autoSince(job.st.lastChecked);
    // A first check downloads at most 4 files, and later checks at most 30. tried counts downloads
    // started, so an item with several links can go past the quota before the loop stops.
    const int quota = first ? 4 : 30;
    int tried = 0;
    int failed = 0;
    for (const FeedItem &item : feed.items) {
        const bool old = cutoff && item.date && *item.date < *cutoff;
        // A later check stops at the quota and leaves the remaining items unseen for next time.
        if (tried >= quota && !first)
            break;
        // A first check passes over everything past the quota for good; Browse still has it.
        if (old || tried >= quota) {
            // The links of old or surplus items are marked seen without being downloaded, so no
            // later check fetches them.
            for (const QUrl &link : item.links)
                job.st.markSeen(addressText(link));
            continue;
        }
        for (const QUrl &link : item.links) {
            // A link already seen, whether saved, skipped or passed over, is not tried again.
            if (job.st.seen.contains(addressText(link)))
                continue;
            try {
                auto saving = savePuzzleAt(job, link, item.title, item.date, item.summary);
                co_await saving;
            } catch (...) {
                // Not seen, so the next check tries it again.
                ++failed;
            }
            // Failed attempts also count as tried.
            ++tried;
        }
    }
    // The source is reported as failing only when every attempt failed: 3 failures out of 3
    // throws, 2 out of 3 does not, and 0 tries does not.
    if (failed >= 1 && failed == tried)
        throw UserMessage(QStringLiteral("Its puzzles couldn't be downloaded just now."));
}

QCoro::Task<> checkLatest(Job &job)
{
    auto fetching = download(QUrl(job.source.url), SourceCap, job.context.timeouts);
    const Download fetched = co_await fetching;
    // A fetched file that is not a crossword throws out of the check.
    QByteArray puz = asPuz(fetched.bytes, QString());
    // A key equal to the one saved last time means there is nothing new to save.
    const QString key = PuzFile::parse(puz, PuzFile::LockedSolution::keepScrambled).key();
    if (job.st.lastKey == key)
        co_return;
    // The source's own address is the link, and the time of the check is the date.
    auto saving = save(job, std::move(puz), QString(), job.context.now(), job.source.url);
    co_await saving;
    // Only once saved: a puzzle that could not be written is fetched again next time.
    job.st.lastKey = key;
}

QString twoDigits(int n)
{
    // Example: 7 gives "07" and 12 gives "12".
    return QString::number(n).rightJustified(2, u'0');
}

QCoro::Task<> checkDated(Job &job)
{
    const QDateTime now = job.context.now();
    // A source never checked looks back 6 days; otherwise it looks back the whole days since the
    // last check, clamped to 1..14. Example: a check 3.5 days ago gives 3, so today and the 3 days
    // before it; a check 20 days ago gives 14.
    int lookBack = 6;
    if (job.st.lastChecked)
        lookBack = int(std::clamp<qint64>(job.st.lastChecked->msecsTo(now) / DayMs, 1, 14));
    const QDate today = now.date();
    // Goes from the oldest day up to today.
    for (int i = lookBack; i >= 0; --i) {
        const QDate day = today.addDays(-i);
        // An empty day list means every day; otherwise the entries are Qt weekday numbers, Monday
        // 1 to Sunday 7.
        if (!job.source.days.isEmpty() && !job.source.days.contains(day.dayOfWeek()))
            continue;
        QString text = job.source.url;
        // Example: 2024-03-09 fills {yyyy}, {mm} and {dd} with 2024, 03 and 09, and {yy} with 24;
        // the extra +100 keeps {yy} two non-negative digits even for negative years.
        text.replace(QStringLiteral("{yyyy}"), QString::number(day.year()))
            .replace(QStringLiteral("{yy}"), twoDigits(((day.year() % 100) + 100) % 100))
            .replace(QStringLiteral("{mm}"), twoDigits(day.month()))
            .replace(QStringLiteral("{dd}"), twoDigits(day.day()));
        const QUrl address(text);
        // Seen addresses are skipped, including ones that turned out not to be crosswords.
        if (!address.isValid() || job.st.seen.contains(addressText(address)))
            continue;
        try {
            // A dated puzzle is named and dated by its day, at midnight.
            auto saving = savePuzzleAt(job, address, QString(), QDateTime(day, QTime(0, 0)));
            co_await saving;
        } catch (...) {
            // A day that is missing or broken is tried again while it is inside the window.
        }
    }
}

// "newest:10" → 10; 0 for anything without a number.
int ruleNumber(const QString &keep)
{
    return keep.section(u':', 1).toInt();
}

// Computes 32-bit FNV-1a over UTF-16 code units, so the same address text always gives the same
// custom source id.
quint32 fnv1a32(QStringView text)
{
    quint32 hash = 2166136261u;
    for (const QChar c : text) {
        hash ^= c.unicode();
        hash *= 16777619u;
    }
    return hash;
}

// What one piece of work did to a copy of a source's state (`before` → `after`), applied to the
// state as it is now: screens and other work may have changed it meanwhile.
void mergeInto(SourceState &live, const SourceState &before, const SourceState &after)
{
    // Keys the work removed are removed from the live state; keys the live state gained meanwhile
    // are left alone.
    for (auto it = before.files.cbegin(); it != before.files.cend(); ++it) {
        if (!after.files.contains(it.key()))
            live.files.remove(it.key());
    }
    // Keys the work added or re-dated are written live, overwriting the live value. Example: with
    // before {a}, after {a, b} and live {a, c}, live becomes {a, b, c}; with before {a} and after
    // {}, live {a, c} becomes {c}.
    for (auto it = after.files.cbegin(); it != after.files.cend(); ++it) {
        if (before.files.value(it.key()) != it.value() || !before.files.contains(it.key()))
            live.files.insert(it.key(), it.value());
    }
    // Links follow the same rules as files.
    for (auto it = before.links.cbegin(); it != before.links.cend(); ++it) {
        if (!after.links.contains(it.key()))
            live.links.remove(it.key());
    }
    for (auto it = after.links.cbegin(); it != after.links.cend(); ++it) {
        if (before.links.value(it.key()) != it.value() || !before.links.contains(it.key()))
            live.links.insert(it.key(), it.value());
    }
    // A merge only ever adds seen addresses; it never removes one.
    const QSet<QString> seenBefore(before.seen.cbegin(), before.seen.cend());
    for (const QString &address : after.seen) {
        if (!seenBefore.contains(address))
            live.markSeen(address);
    }
}

} // namespace

FetchContext FetchContext::fromSettings(const Settings &settings)
{
    return FetchContext {
        .catalogUrl = QUrl(settings.catalogUrl),
        .fileHost = settings.fileHostDomain,
        .builtIn = builtInSources(settings),
    };
}

QDateTime FetchContext::now() const
{
    // A set clock fixes the time for every step that asks for it; otherwise this is the system's
    // local time.
    return clock ? clock() : QDateTime::currentDateTime();
}

QString reportSummary(const SourcesReport &report)
{
    // Example: added 1, removed 2 and one error give "1 new puzzle. 2 old ones cleared out. 1
    // source couldn't be reached."
    const auto count = [](qsizetype n, const char *one, const char *many) {
        return QString::number(n) + u' ' + QString::fromLatin1(n == 1 ? one : many);
    };
    QStringList parts;
    parts.append(report.added == 0 ? QStringLiteral("No new puzzles.")
                                   : count(report.added, "new puzzle.", "new puzzles."));
    if (report.removed > 0)
        parts.append(count(report.removed, "old one cleared out.", "old ones cleared out."));
    if (!report.errors.isEmpty())
        parts.append(count(report.errors.size(), "source couldn't be reached.",
                           "sources couldn't be reached."));
    return parts.join(u' ');
}

std::optional<QDateTime> autoSince(const std::optional<QDateTime> &time)
{
    if (!time)
        return std::nullopt;
    // Two days before the given time, or none when no time is given.
    return time->addSecs(-48 * 3600);
}

QCoro::Task<SourcesReport> checkSources(QString libraryPath, SourcesState &state,
                                        PuzzleTest isFinished, PuzzleTest isStarted,
                                        KnownKeys knownKeys, StatusCallback status,
                                        std::optional<QString> only, FetchContext context)
{
    SourcesReport report;
    const LibraryStore store(std::move(libraryPath));
    // An empty catalog address skips the fetch, and a failed fetch keeps the catalog already held.
    if (!context.catalogUrl.isEmpty()) {
        auto fetching = fetchCatalog(context.catalogUrl, context.timeouts);
        std::optional<QList<PuzzleSource>> catalog = co_await fetching;
        if (catalog)
            state.catalog = std::move(*catalog);
    }

    // The list is taken once, so sources added during the run wait for the next run.
    const QList<PuzzleSource> sources = state.all(context.builtIn);
    for (const PuzzleSource &source : sources) {
        // The check works on a copy: screens may change or remove the source meanwhile.
        const SourceState before = state.of(source.id);
        SourceState working = before;
        // Switched-off sources are skipped without touching their state.
        if (!working.isOn(source))
            continue;
        // When only is set, every other source is skipped.
        if (only && source.id != *only)
            continue;
        if (status)
            status(QStringLiteral("Checking ") + source.name + QChar(0x2026));

        ImportResult result;
        if (knownKeys)
            result.known = knownKeys;
        Job job {source, working, store, result, context};
        try {
            // The kind picks the check; any kind other than Rss or Latest gets the dated check.
            auto checking = source.kind == SourceKind::Rss ? checkFeed(job)
                : source.kind == SourceKind::Latest        ? checkLatest(job)
                                                           : checkDated(job);
            co_await checking;
            // A clean run clears any earlier error.
            working.lastError.reset();
        } catch (const UserMessage &e) {
            // A UserMessage is shown as it is; any other failure gets the generic text.
            working.lastError = e.message();
        } catch (...) {
            working.lastError = QStringLiteral("Couldn't reach it just now.");
        }
        if (working.lastError)
            report.errors.append(source.name + QStringLiteral(": ") + *working.lastError);
        // lastChecked advances even after a failure, which moves the feed's cutoff and shortens
        // the dated look-back.
        working.lastChecked = context.now();
        report.added += result.added;

        // The user's switch and rule as they are now, not as they were when the check began.
        if (const auto live = state.states.find(source.id); live != state.states.end()) {
            // Takes the live switch and rule, so retention follows any change made during the
            // check.
            working.on = live->second.on;
            working.keep = live->second.keep;
        }
        // Retention runs on the working copy, so its deletions reach the live state through the
        // merge.
        auto retaining = applyRetention(working, store, isFinished, isStarted, context.now());
        report.removed += co_await retaining;
        // Only what this check did goes back: a download or deletion from a screen may have
        // changed the source's files meanwhile.
        if (const auto live = state.states.find(source.id); live != state.states.end()) {
            // If the source was removed in the meantime, nothing is written back.
            mergeInto(live->second, before, working);
            live->second.lastChecked = working.lastChecked;
            live->second.lastError = working.lastError;
            live->second.lastKey = working.lastKey;
        }
        // Saved after every source, so the sources already done are kept if a later one fails or
        // the run stops.
        state.save();
    }
    co_return report;
}

QCoro::Task<int> applyRetention(SourceState &st, LibraryStore store, PuzzleTest isFinished,
                                PuzzleTest isStarted, QDateTime now)
{
    // Entries whose file is gone, or that lead outside the library, are dropped first under every
    // rule.
    for (auto it = st.files.begin(); it != st.files.end();) {
        if (isLibraryFile(store, it.key()))
            ++it;
        else
            it = st.files.erase(it);
    }
    const QString &rule = st.keep.keep;
    // The "all" rule keeps everything.
    if (rule == u"all")
        co_return 0;

    QList<std::pair<QString, QDateTime>> saved;
    for (auto it = st.files.cbegin(); it != st.files.cend(); ++it)
        saved.append({it.key(), it.value()});
    // Newest saved first; equal times keep their order.
    std::stable_sort(saved.begin(), saved.end(),
                     [](const auto &a, const auto &b) { return a.second > b.second; });

    QStringList chosen;
    for (qsizetype index = 0; index < saved.size(); ++index) {
        const auto &[key, when] = saved.at(index);
        // The tests are asked by bare file name: "Src/2024-03-09 - X.puz" becomes "2024-03-09 -
        // X".
        QString name = key.section(u'/', -1);
        if (name.endsWith(u".puz"))
            name.chop(4);
        bool candidate = false;
        // Candidates by rule: "finished" takes finished puzzles, "newest:N" takes everything after
        // the N newest (so newest:10 takes the eleventh onward), and "days:N" takes files saved at
        // least N whole days ago. Any other rule picks nothing.
        if (rule == u"finished")
            candidate = holds(isFinished, name);
        else if (rule.startsWith(u"newest:"))
            candidate = index >= ruleNumber(rule);
        else if (rule.startsWith(u"days:"))
            candidate = when.msecsTo(now) / DayMs >= ruleNumber(rule);
        // A puzzle in progress is kept whatever the rule says.
        if (candidate && (holds(isFinished, name) || !holds(isStarted, name)))
            chosen.append(key);
    }

    int deleted = 0;
    // Removal starts only after every choice is made, so deleting does not shift the newest:N
    // count.
    for (const QString &key : std::as_const(chosen)) {
        try {
            auto removing = store.remove(key);
            co_await removing;
        } catch (const UserMessage &) {
            continue; // still listed, so the next run tries again
        }
        // A key is forgotten only after its file is really removed.
        st.files.remove(key);
        ++deleted;
    }
    // The count is of files removed, not of candidates chosen.
    co_return deleted;
}

QCoro::Task<Feed> browseFeed(PuzzleSource source, FetchContext context)
{
    auto fetching = download(QUrl(source.url), SourceCap, context.timeouts);
    const Download fetched = co_await fetching;
    // Parses the same way a check does, but nothing is marked seen or saved.
    co_return parseFeed(fetched.bytes, fetched.finalUrl, context.fileHost);
}

QCoro::Task<ImportResult> downloadFeedItem(QString libraryPath, PuzzleSource source,
                                           SourceState &st, FeedItem item, FetchContext context)
{
    ImportResult result;
    const LibraryStore store(std::move(libraryPath));
    Job job {source, st, store, result, context};
    // Every link is downloaded whether or not it was seen. The first failure stops the remaining
    // links and propagates, while earlier saves stay recorded in st.
    for (const QUrl &link : std::as_const(item.links)) {
        auto saving = savePuzzleAt(job, link, item.title, item.date, item.summary);
        co_await saving;
    }
    co_return result;
}

QSet<QString> linksInLibrary(const QString &libraryPath, const SourceState &st)
{
    const LibraryStore store(libraryPath);
    QSet<QString> present;
    for (auto it = st.links.cbegin(); it != st.links.cend(); ++it) {
        // Keeps the links whose saved file is still in the library.
        if (isLibraryFile(store, it.value()))
            present.insert(it.key());
    }
    return present;
}

QCoro::Task<std::pair<PuzzleSource, int>> probeFeed(QString text, FetchContext context)
{
    const QUrl url = webLink(text);
    auto fetching = download(url, SourceCap, context.timeouts);
    const Download fetched = co_await fetching;
    // The quick check runs first so that a web page gets a plain message; a parse failure is also
    // reworded as a UserMessage.
    if (!looksLikeFeed(fetched.bytes))
        throw UserMessage(QStringLiteral("That link isn't an RSS or Atom feed."));
    Feed feed;
    try {
        feed = parseFeed(fetched.bytes, fetched.finalUrl, context.fileHost);
    } catch (const FormatError &e) {
        throw UserMessage(e.message());
    }

    const QUrl &reached = fetched.finalUrl;
    QString homepage = reached.scheme() + QStringLiteral("://") + reached.host();
    if (reached.port() != -1)
        homepage += u':' + QString::number(reached.port());
    const QString address = url.toString();
    // The id hashes the address as given rather than the one reached, so the same link always
    // gives the same "custom-" id of eight hex digits.
    PuzzleSource source {
        .id = QStringLiteral("custom-%1").arg(fnv1a32(address), 8, 16, QChar(u'0')),
        .name = cleanText(feed.title.isEmpty() ? reached.host() : feed.title, 60),
        .kind = SourceKind::Rss,
        .url = address,
        .homepage = homepage,
        .custom = true,
    };
    co_return std::pair {std::move(source), int(feed.items.size())};
}

QCoro::Task<int> deleteSourcePuzzles(QString libraryPath, SourceState &st)
{
    const LibraryStore store(std::move(libraryPath));
    // Keys from both maps are gathered without duplicates, so a file known only through its link
    // is also removed.
    QStringList keys = st.files.keys();
    for (const QString &key : std::as_const(st.links)) {
        if (!keys.contains(key))
            keys.append(key);
    }
    int deleted = 0;
    for (const QString &key : std::as_const(keys)) {
        // Keys whose files are already gone are skipped. A failed removal throws and leaves both
        // maps as they were.
        if (!isLibraryFile(store, key))
            continue;
        auto removing = store.remove(key);
        co_await removing;
        ++deleted;
    }
    // Both maps are cleared only after every removal has succeeded.
    st.files.clear();
    st.links.clear();
    co_return deleted;
}

int sourcePuzzleCount(const SourceState &st)
{
    // Counts the distinct keys in files and links, whether or not their files still exist.
    QSet<QString> keys(st.files.keyBegin(), st.files.keyEnd());
    for (const QString &key : std::as_const(st.links))
        keys.insert(key);
    return int(keys.size());
}

QCoro::Task<ImportResult> downloadFeedItem(QString libraryPath, PuzzleSource source,
                                           std::shared_ptr<SourcesState> state, FeedItem item,
                                           FetchContext context)
{
    // Works on a copy of the source's state and merges back only what the download changed; the
    // shared_ptr keeps the state alive across the awaits.
    const SourceState before = state->of(source.id);
    SourceState working = before;
    const QString id = source.id;
    const auto merge = [&] {
        if (const auto live = state->states.find(id); live != state->states.end())
            mergeInto(live->second, before, working);
    };
    ImportResult result;
    try {
        auto downloading = downloadFeedItem(std::move(libraryPath), std::move(source), working,
                                            std::move(item), std::move(context));
        result = co_await downloading;
    } catch (...) {
        merge(); // the links saved before the failure stay known
        throw;
    }
    merge();
    co_return result;
}

QCoro::Task<int> deleteSourcePuzzles(QString libraryPath, std::shared_ptr<SourcesState> state,
                                     QString id)
{
    // An unknown id deletes nothing.
    const auto found = state->states.find(id);
    if (found == state->states.end())
        co_return 0;
    const SourceState before = found->second;
    SourceState working = before;
    auto deleting = deleteSourcePuzzles(std::move(libraryPath), working);
    const int deleted = co_await deleting;
    // Only what was deleted is forgotten: a check may have saved new puzzles meanwhile.
    if (const auto live = state->states.find(id); live != state->states.end())
        mergeInto(live->second, before, working);
    co_return deleted;
}

} // namespace tessarine
