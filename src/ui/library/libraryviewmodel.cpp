/*
 * Serves the library's puzzles to the screen as a list model and as per-puzzle maps, and carries
 * out the actions on them. rescan loads the entries from the library folder in a coroutine.
 * applyScan rebuilds the search haystacks, the set of dates and the date bounds, and refilter then
 * computes m_shown, the indices into m_entries that the rows show. Done marks, stars and the
 * suggestion live in AppSettings and are written through writer(), while solve progress comes from
 * Progress summaries keyed by puzzle key. Deleting, restarting, marking done and joining a shared
 * game report back through notice, undoNotice and joinedReady.
 */
#include "ui/library/libraryviewmodel.h"

#include "core/common/dates.h"
#include "core/common/errors.h"
#include "core/import/importer.h"
#include "core/library/librarystore.h"
#include "core/library/scan.h"
#include "core/puzzle/puzfile.h"
#include "ui/app/appsettings.h"
#include "ui/net/joinviewmodel.h"

#include <QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QQmlEngine>

namespace tessarine {

namespace {
const QString Dot = QStringLiteral(" \u00B7 ");
} // namespace

LibraryViewModel::LibraryViewModel(QObject *parent)
    : QAbstractListModel(parent),
      m_pick([](int n) { return int(QRandomGenerator::global()->bounded(n)); })
{
    // The stored hide-completed choice is copied into the filter only when an AppSettings instance
    // exists.
    if (AppSettings *s = AppSettings::instance())
        m_filter.hideCompleted = s->settings().hideCompleted;
}

const Settings &LibraryViewModel::settings() const
{
    // The instance is used without a check, so it must exist before any call that reads settings.
    return AppSettings::instance()->settings();
}

AppSettings &LibraryViewModel::writer()
{
    return *AppSettings::instance();
}

int LibraryViewModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: only the invisible root has children, one row per shown entry.
    return parent.isValid() ? 0 : int(m_shown.size());
}

const Entry *LibraryViewModel::find(const QString &key) const
{
    // A linear search by entry key; the pointer points into m_entries and is only good until a
    // scan replaces them.
    for (const Entry &e : m_entries) {
        if (e.key == key)
            return &e;
    }
    return nullptr;
}

SolveSummary LibraryViewModel::summaryOf(const Entry &e) const
{
    // Entries without a puzzle key have no progress and get a default summary.
    return e.puzzleKey.isEmpty() ? SolveSummary {} : m_summaries.value(e.puzzleKey);
}

bool LibraryViewModel::restartable(const Entry &e) const
{
    const SolveSummary s = summaryOf(e);
    // An entry is restartable once any progress or time is recorded, or when it is marked done.
    return s.progress > 0 || s.elapsed > 0 || settings().completed.contains(e.key);
}

QString LibraryViewModel::quotedName(const Entry &e) const
{
    return e.title.isEmpty() ? QStringLiteral("this puzzle")
                             : QStringLiteral("\u201C%1\u201D").arg(e.title);
}

namespace {
// Date and author, whichever are known, joined by `separator`.
QString byline(const QString &date, const QString &author, const QString &separator)
{
    QStringList parts;
    // Empty parts are skipped: an empty author gives the date alone with no separator, and two
    // empty parts give empty text.
    for (const QString &part : {date, author}) {
        if (!part.isEmpty())
            parts.append(part);
    }
    return parts.join(separator);
}

QString percentText(double progress)
{
    // Progress is clamped to 0..1 and rounded, so 0.456 gives "46%" and 1.2 gives "100%".
    return QString::number(qRound(std::clamp(progress, 0.0, 1.0) * 100)) + u'%';
}
} // namespace

QVariantMap LibraryViewModel::describe(const Entry &e) const
{
    const Settings &s = settings();
    const bool done = s.completed.contains(e.key);
    const SolveSummary summary = summaryOf(e);
    const QString shortDay = e.date ? shortDate(*e.date) : QString();
    // Everything the card and the dialogs need for one entry, keyed by name; playLabel reads
    // "Continue" only for a puzzle that has progress and is not marked done.
    return {
        {QStringLiteral("key"), e.key},
        {QStringLiteral("quotedTitle"), quotedName(e)},
        {QStringLiteral("byline"),
         byline(e.date ? longDate(*e.date) : QString(), e.author, QStringLiteral("  \u00B7  "))},
        {QStringLiteral("shortByline"), byline(shortDay, e.author, QStringLiteral("  \u00B7  "))},
        {QStringLiteral("percentText"), percentText(summary.progress)},
        {QStringLiteral("playLabel"),
         summary.progress > 0 && !done ? QStringLiteral("Continue") : QStringLiteral("Play")},
        {QStringLiteral("title"), e.title},
        {QStringLiteral("author"), e.author},
        {QStringLiteral("notes"), e.notes},
        {QStringLiteral("size"), e.size},
        {QStringLiteral("dateText"), e.date ? shortDate(*e.date) : QStringLiteral("\u2014")},
        {QStringLiteral("longDate"), e.date ? longDate(*e.date) : QString()},
        {QStringLiteral("done"), done},
        {QStringLiteral("stars"), s.ratings.value(e.key, 0)},
        {QStringLiteral("status"), entryStatus(done, summary)},
        {QStringLiteral("progress"), summary.progress},
        {QStringLiteral("seconds"), summary.elapsed},
        {QStringLiteral("suggested"), s.suggestion == e.key},
        {QStringLiteral("playable"), !e.puzzlePath.isEmpty()},
        {QStringLiteral("officialPdf"), !e.officialPdfPath.isEmpty()},
        {QStringLiteral("restartable"), restartable(e)},
        {QStringLiteral("puzzlePath"), e.puzzlePath}};
}

QVariant LibraryViewModel::data(const QModelIndex &index, int role) const
{
    // Rows map through m_shown, so row 0 is the first filtered entry and not necessarily
    // m_entries[0].
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const Entry &e = m_entries.at(m_shown.at(index.row()));
    const Settings &s = settings();
    switch (role) {
    case KeyRole:
        return e.key;
    // DisplayRole gives the title as well.
    case Qt::DisplayRole:
    case TitleRole:
        return e.title;
    case AuthorRole:
        return e.author;
    case NotesRole:
        return e.notes;
    case DateTextRole:
        return e.date ? shortDate(*e.date) : QStringLiteral("\u2014");
    case DoneRole:
        return s.completed.contains(e.key);
    case StarsRole:
        return s.ratings.value(e.key, 0);
    case StatusRole:
        return entryStatus(s.completed.contains(e.key), summaryOf(e));
    case ProgressRole:
        return summaryOf(e).progress;
    case PercentTextRole:
        return percentText(summaryOf(e).progress);
    case BylineRole:
        // This byline uses a single-space separator, narrower than the two-space one in describe.
        return byline(e.date ? shortDate(*e.date) : QString(), e.author,
                      QStringLiteral(" \u00B7 "));
    case SuggestedRole:
        return s.suggestion == e.key;
    case PlayableRole:
        return !e.puzzlePath.isEmpty();
    case RestartableRole:
        return restartable(e);
    default:
        return {};
    }
}

QHash<int, QByteArray> LibraryViewModel::roleNames() const
{
    // The names QML delegates use for the roles; DisplayRole gets no name here.
    return {{KeyRole, "key"},
            {TitleRole, "title"},
            {AuthorRole, "author"},
            {NotesRole, "notes"},
            {DateTextRole, "dateText"},
            {DoneRole, "done"},
            {StarsRole, "stars"},
            {StatusRole, "status"},
            {ProgressRole, "progress"},
            {SuggestedRole, "suggested"},
            {PlayableRole, "playable"},
            {RestartableRole, "restartable"},
            {PercentTextRole, "percentText"},
            {BylineRole, "byline"}};
}

QString LibraryViewModel::libraryPath() const
{
    // Empty text when no library is set.
    return settings().libraryPath.value_or(QString());
}

bool LibraryViewModel::hasLibrary() const
{
    return settings().libraryPath.has_value();
}

int LibraryViewModel::doneCount() const
{
    int n = 0;
    // Done marks count only for current entries; marks for keys no longer in the folder are left
    // out.
    for (const Entry &e : m_entries)
        n += settings().completed.contains(e.key) ? 1 : 0;
    return n;
}

QString LibraryViewModel::countText() const
{
    if (m_entries.isEmpty())
        return QStringLiteral("No puzzles yet");
    // Example: 12 entries with 3 of them done give "12 puzzles · 3 done".
    return QStringLiteral("%1 puzzles \u00B7 %2 done").arg(m_entries.size()).arg(doneCount());
}

void LibraryViewModel::refreshEntry(const QString &key)
{
    // A row that stays in the list is redrawn alone, so a long list keeps its place.
    const QList<int> shown = filterEntries(m_entries, m_filter, settings(), &m_haystacks);
    // The fresh filter result is compared with the current rows: if any row would appear, vanish
    // or move, the whole model is reset; otherwise only the rows with this key emit dataChanged.
    if (shown != m_shown) {
        refilter();
        return;
    }
    for (int row = 0; row < m_shown.size(); ++row) {
        if (m_entries.at(m_shown.at(row)).key == key)
            Q_EMIT dataChanged(index(row), index(row));
    }
    // entriesChanged fires on both paths, so the counts and the card refresh either way.
    Q_EMIT entriesChanged();
}

void LibraryViewModel::refilter()
{
    // The reset wraps the recomputation so that views never see m_shown change under them;
    // hideCompleted is read again from settings each time.
    beginResetModel();
    m_filter.hideCompleted = settings().hideCompleted;
    m_shown = filterEntries(m_entries, m_filter, settings(), &m_haystacks);
    endResetModel();
    Q_EMIT entriesChanged();
}

void LibraryViewModel::setSearch(const QString &text)
{
    if (text == m_filter.search)
        return;
    m_filter.search = text;
    refilter();
    Q_EMIT filterChanged();
}

void LibraryViewModel::setRatingFilter(int rating)
{
    // 0 means any rating, a negative value unrated, and a positive value that many stars and up,
    // as ratingChipText reads it.
    if (rating == m_filter.rating)
        return;
    m_filter.rating = rating;
    refilter();
    Q_EMIT filterChanged();
}

bool LibraryViewModel::hideCompleted() const
{
    return settings().hideCompleted;
}

void LibraryViewModel::setHideCompleted(bool on)
{
    if (on == settings().hideCompleted)
        return;
    // The choice is stored in settings, which refilter reads, so the write must come first.
    writer().setHideCompleted(on);
    refilter();
    Q_EMIT filterChanged();
}

QString LibraryViewModel::ratingChipText() const
{
    if (m_filter.rating == 0)
        return QStringLiteral("Any rating");
    if (m_filter.rating < 0)
        return QStringLiteral("Unrated");
    return QStringLiteral("%1\u2605 & up").arg(m_filter.rating);
}

QString LibraryViewModel::dateChipText() const
{
    // setDateRange sets both ends together and clearDateRange clears them together, so a missing
    // end means no range.
    if (!m_filter.from || !m_filter.to)
        return QStringLiteral("Any date");
    return shortDate(*m_filter.from) + QStringLiteral(" \u2013 ") + shortDate(*m_filter.to);
}

QString LibraryViewModel::rangeFrom() const
{
    return m_filter.from ? isoDate(*m_filter.from) : QString();
}

QString LibraryViewModel::rangeTo() const
{
    return m_filter.to ? isoDate(*m_filter.to) : QString();
}

void LibraryViewModel::setDateRange(const QString &from, const QString &to)
{
    QDate start = QDate::fromString(from, Qt::ISODate);
    QDate end = QDate::fromString(to, Qt::ISODate);
    // Nothing happens when either text is not a full ISO date, or when no entry has a date and
    // there are no bounds to clamp to.
    if (!start.isValid() || !end.isValid() || !m_earliest.isValid())
        return;
    // Reversed ends are swapped, then both are clamped into the dated span: with entries from Mar
    // 1 to Mar 31, a pick of Apr 10 to Feb 20 becomes Mar 1 to Mar 31.
    if (end < start)
        std::swap(start, end);
    start = std::clamp(start, m_earliest, m_latest);
    end = std::clamp(end, m_earliest, m_latest);
    // An unchanged range causes no refilter and emits nothing.
    if (m_filter.from == start && m_filter.to == end)
        return;
    m_filter.from = start;
    m_filter.to = end;
    refilter();
    Q_EMIT filterChanged();
}

void LibraryViewModel::clearDateRange()
{
    if (!m_filter.from && !m_filter.to)
        return;
    m_filter.from.reset();
    m_filter.to.reset();
    refilter();
    Q_EMIT filterChanged();
}

QString LibraryViewModel::shortDateOf(const QString &iso)
{
    return shortDate(QDate::fromString(iso, Qt::ISODate));
}

bool LibraryViewModel::hasPuzzleOn(const QString &iso) const
{
    // True only for days on which some entry is dated.
    return m_dates.contains(QDate::fromString(iso, Qt::ISODate));
}

QVariantMap LibraryViewModel::card() const
{
    // An empty map when there is no suggestion or when the suggested key is not among the entries.
    const Entry *e = find(settings().suggestion.value_or(QString()));
    return e ? describe(*e) : QVariantMap {};
}

bool LibraryViewModel::needsFolder() const
{
    const auto &path = settings().libraryPath;
    // A folder is needed when none is set or when the stored path is not an existing directory.
    return !path || !QFileInfo(*path).isDir();
}

QString LibraryViewModel::folderSuggestion() const
{
    // Offers the stored path, or the default one when none is set, with the platform's separators.
    return QDir::toNativeSeparators(
        settings().libraryPath.value_or(Settings::defaultLibraryPath()));
}

QString LibraryViewModel::useFolder(const QString &text) const
{
    const QString path = text.trimmed();
    // mkpath creates the folder and any missing parents; empty text or a failed creation gives an
    // empty result.
    if (path.isEmpty() || !QDir().mkpath(path))
        return QString();
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

void LibraryViewModel::changeLibrary(const QString &path)
{
    // rescan reads the new path from settings, so the path must be written first.
    writer().setLibraryPath(path);
    rescan();
}

void LibraryViewModel::rescan()
{
    // With no folder set, no scan runs and loading is cleared, while the current entries stay as
    // they are.
    if (!settings().libraryPath) {
        m_loading = false;
        Q_EMIT loadingChanged();
        return;
    }
    m_loading = true;
    Q_EMIT loadingChanged();
    // Each scan takes a new generation number, and only the latest scan's result is applied.
    const int generation = ++m_scanGeneration;
    QPointer<LibraryViewModel> self(this);
    QCoro::connect(
        [](QString path) -> QCoro::Task<std::pair<QList<Entry>, QString>> {
            try {
                auto scanning = scanLibrary(path); // GCC 12: no temporaries in co_await
                QList<Entry> entries = co_await scanning;
                co_return std::make_pair(std::move(entries), QString());
            } catch (const UserMessage &e) {
                co_return std::make_pair(QList<Entry>(), e.message());
            }
        }(*settings().libraryPath),
        this,
        [self, generation](std::pair<QList<Entry>, QString> result) {
            // A newer scan, or a closed screen, wins over this one.
            if (!self || generation != self->m_scanGeneration)
                return;
            self->m_loading = false;
            self->m_scanError = result.second;
            Q_EMIT self->loadingChanged();
            // After a failure nothing stale stays listed; with no entries the stored suggestion
            // is left as it is.
            self->applyScan(std::move(result.first));
        });
}

// All entries are replaced, and the haystacks are rebuilt in the same order so that m_haystacks[i]
// belongs to m_entries[i].
void LibraryViewModel::applyScan(QList<Entry> entries)
{
    m_entries = std::move(entries);
    m_haystacks.clear();
    m_haystacks.reserve(m_entries.size());
    m_dates.clear();
    for (const Entry &e : m_entries) {
        m_haystacks.append(searchHaystack(e));
        if (e.date)
            m_dates.insert(*e.date);
    }
    // The bounds are the earliest and latest dates among the entries; both are invalid when no
    // entry is dated.
    m_earliest = m_dates.isEmpty() ? QDate() : *std::min_element(m_dates.begin(), m_dates.end());
    m_latest = m_dates.isEmpty() ? QDate() : *std::max_element(m_dates.begin(), m_dates.end());
    // A range outside what the folder now holds would hide everything without showing why.
    if (m_filter.from
        && (!m_earliest.isValid() || *m_filter.to < m_earliest || *m_filter.from > m_latest)) {
        // Example: a filter from Jan 1 to Jan 31 is dropped when the entries are now dated only in
        // March, because its end lies before the new earliest date.
        m_filter.from.reset();
        m_filter.to.reset();
        Q_EMIT filterChanged();
    }
    // Progress is reloaded with every scan so that the summaries match the new entries.
    m_summaries = Progress::summaries();
    refilter();
    // A stored suggestion that is no longer among the entries is replaced by a random one, without
    // a notice.
    if (!find(settings().suggestion.value_or(QString())))
        randomize(true);
}

void LibraryViewModel::reloadSummaries()
{
    // refilter resets the model, so every row picks up the reloaded progress.
    m_summaries = Progress::summaries();
    refilter();
}

void LibraryViewModel::suggest(const QString &key)
{
    // Both the old and the new suggestion's rows are refreshed, so only one row shows as
    // suggested.
    if (settings().suggestion == key)
        return;
    const QString previous = settings().suggestion.value_or(QString());
    writer().setSuggestion(key);
    refreshEntry(previous);
    refreshEntry(key);
}

void LibraryViewModel::randomize(bool silent)
{
    // The choice is drawn from the shown rows through m_pick; when pickSuggestion gives nothing,
    // the "every puzzle is marked done" notice is emitted unless silent is set.
    const auto next = pickSuggestion(m_entries, m_shown, settings(), m_pick);
    if (!next) {
        if (!silent)
            Q_EMIT notice(QStringLiteral("Every puzzle is marked done. Nicely solved!"));
        return;
    }
    suggest(*next);
}

void LibraryViewModel::setDone(const QString &key, bool done)
{
    // Refreshing by key redraws the row alone when it stays in the list.
    writer().setDone(key, done);
    refreshEntry(key);
}

void LibraryViewModel::setStars(const QString &key, int stars)
{
    writer().setStars(key, stars);
    refreshEntry(key);
}

void LibraryViewModel::markDone(int stars)
{
    // Acts only on the current suggestion.
    const Entry *e = find(settings().suggestion.value_or(QString()));
    if (!e)
        return;
    const QString title = e->title;
    const QString key = e->key;
    // The token is kept for a single undoMarkDone; marking another puzzle replaces it.
    m_undo = writer().markDone(key, stars);
    refilter();
    randomize(true);
    const Entry *next = find(settings().suggestion.value_or(QString()));
    QString text = QStringLiteral("Marked \u201C%1\u201D done.").arg(title);
    // "Up next" is added only when a different puzzle became the suggestion.
    if (next && next->key != key)
        text += QStringLiteral(" Up next: \u201C%1\u201D.").arg(next->title);
    Q_EMIT undoNotice(text);
}

void LibraryViewModel::undoMarkDone()
{
    // Undo works once, after which the token is dropped.
    if (!m_undo)
        return;
    writer().undoMarkDone(*m_undo);
    m_undo.reset();
    refilter();
}

void LibraryViewModel::restart(const QString &key)
{
    const Entry *e = find(key);
    if (!e)
        return;
    // Progress is cleared only for entries with a puzzle key, while the done mark is cleared in
    // every case.
    if (!e->puzzleKey.isEmpty())
        Progress::clear(e->puzzleKey);
    writer().setDone(key, false);
    m_summaries = Progress::summaries();
    refilter();
    Q_EMIT notice(QStringLiteral("Restarted %1.").arg(quotedName(*e)));
}

void LibraryViewModel::remove(const QString &key)
{
    const Entry *found = find(key);
    if (!found)
        return;
    // The entry is copied, because a scan may replace the entries before the deletion ends.
    const Entry e = *found;
    QPointer<LibraryViewModel> self(this);
    QCoro::connect(
        [](Entry entry, QString library) -> QCoro::Task<QString> {
            try {
                // The files are deleted in a coroutine; a UserMessage becomes the text that the
                // callback shows through notice, and other exceptions are not caught.
                co_await deleteEntryFiles(entry, library);
            } catch (const UserMessage &err) {
                co_return err.message();
            }
            co_return QString();
        }(e, libraryPath()),
        this,
        [self, e](const QString &error) {
            if (!self)
                return;
            if (!error.isEmpty()) {
                Q_EMIT self->notice(error);
                return;
            }
            // The suggestion is cleared when it named the deleted entry, and the rescan that
            // follows picks a new one through applyScan.
            if (self->settings().suggestion == e.key)
                self->writer().setSuggestion(std::nullopt);
            Q_EMIT self->notice(QStringLiteral("Deleted %1.").arg(self->quotedName(e)));
            self->rescan();
        });
}

void LibraryViewModel::acceptJoin(JoinViewModel *join)
{
    // Takes the session from the join screen; without one there is nothing to do.
    std::unique_ptr<ClientSession> taken = join ? join->takeSession() : nullptr;
    if (!taken)
        return;
    // The session sits in a shared holder so that both callbacks can reach it, and whichever one
    // runs hand moves it out.
    auto session = std::make_shared<std::unique_ptr<ClientSession>>(std::move(taken));
    const QByteArray bytes = (*session)->puzBytes();
    // What the entry says when the copy cannot be written.
    Entry unsaved;
    // The bytes are parsed here only to fill a fallback entry keyed "Shared puzzle"; bytes that
    // cannot be read close the session and stop.
    try {
        const PuzFile puz = PuzFile::parse(bytes);
        unsaved.key = QStringLiteral("Shared puzzle");
        unsaved.title = puz.title.isEmpty() ? unsaved.key : puz.title;
        unsaved.author = puz.author;
        unsaved.copyright = puz.copyright;
        unsaved.puzzleKey = puz.key();
    } catch (const PlainError &) {
        (*session)->close();
        Q_EMIT notice(QStringLiteral("The host's puzzle could not be read."));
        return;
    }
    QPointer<LibraryViewModel> self(this);
    const auto hand = [self, session, bytes](Entry entry) {
        if (!self) {
            (*session)->close();
            return;
        }
        // JavaScript ownership lets the QML side free the JoinedGame once nothing refers to it.
        auto *joined = new JoinedGame;
        QQmlEngine::setObjectOwnership(joined, QQmlEngine::JavaScriptOwnership);
        joined->dateLabel = entry.date ? longDate(*entry.date) : QString();
        joined->entry = std::move(entry);
        joined->puzBytes = bytes;
        joined->session = std::move(*session);
        Q_EMIT self->joinedReady(joined);
    };
    // A playable copy already in the library, matched by puzzle key, is used as it is, and nothing
    // is saved.
    for (const Entry &e : std::as_const(m_entries)) {
        if (!e.puzzlePath.isEmpty() && e.puzzleKey == unsaved.puzzleKey) {
            hand(e);
            return;
        }
    }
    // With no folder set, the copy is saved under the default library path and no rescan follows.
    const bool hasFolder = settings().libraryPath.has_value();
    const LibraryStore store(settings().libraryPath.value_or(Settings::defaultLibraryPath()));
    QCoro::connect(
        [](LibraryStore into, QByteArray puzzle, QString title) -> QCoro::Task<QString> {
            try {
                // Gives the saved file's path, or empty text when saving throws a UserMessage.
                co_return into.file(co_await saveSharedPuzzle(into, puzzle, title));
            } catch (const UserMessage &) {
                co_return QString();
            }
        }(store, bytes, unsaved.title),
        this,
        [self, hand, bytes, hasFolder, unsaved](const QString &path) {
            // Starts from the fallback entry; a saved copy is described from its own file and the
            // host's bytes instead.
            Entry entry = unsaved;
            if (!path.isEmpty()) {
                // groupPaths on one path yields that file's entry, and value(0) gives a default
                // entry if it yields none.
                entry = groupPaths({path}).value(0);
                describeEntry(entry, bytes);
            } else if (self) {
                // The game is still played, from the host's bytes.
                Q_EMIT self->notice(
                    QStringLiteral("The host's puzzle could not be kept in your library."));
            }
            // The host's bytes are attached whether or not the copy was saved.
            entry.bytes = bytes;
            if (self && hasFolder && !path.isEmpty())
                self->rescan();
            // hand runs even when the model is gone, and in that case it only closes the session.
            hand(std::move(entry));
        });
}

QString LibraryViewModel::playPath(const QString &key)
{
    // An empty key means the current suggestion.
    const Entry *e = find(key.isEmpty() ? settings().suggestion.value_or(QString()) : key);
    if (!e)
        return QString();
    // An entry with only a PDF cannot be played, so a notice is emitted and no path is returned.
    if (e->puzzlePath.isEmpty()) {
        Q_EMIT notice(
            QStringLiteral("\u201C%1\u201D is a PDF only, so it can be printed but not played.")
                .arg(e->title));
        return QString();
    }
    // Playing a puzzle makes it the suggestion.
    suggest(e->key);
    return e->puzzlePath;
}

QString LibraryViewModel::titleOf(const QString &key) const
{
    const Entry *e = find(key);
    return e ? e->title : QString();
}

QString LibraryViewModel::quotedTitleOf(const QString &key) const
{
    const Entry *e = find(key);
    return e ? quotedName(*e) : QStringLiteral("this puzzle");
}

} // namespace tessarine
