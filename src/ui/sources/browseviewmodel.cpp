/*
 * A list model over one RSS feed's items, filtered by a case-insensitive title search, where each
 * row tells whether its item is downloading, already in the library, or available. load() finds
 * the source among the owner's sources, fetches the feed asynchronously, then rebuilds the rows
 * and the library state. get() downloads one item and refreshes the library state afterwards. Rows
 * map to items through m_shown, so an item's index stays stable across searches; that index is
 * what ItemIndexRole exposes and get() takes. The owner and source id must be set before load().
 */
#include "ui/sources/browseviewmodel.h"

#include "core/common/dates.h"
#include "core/common/errors.h"

#include <QCoroTask>

namespace tessarine {

using namespace Qt::StringLiterals;

BrowseViewModel::BrowseViewModel(QObject *parent) : QAbstractListModel(parent) { }

BrowseViewModel::~BrowseViewModel() = default;

int BrowseViewModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invalid root has rows.
    return parent.isValid() ? 0 : int(m_shown.size());
}

QVariant BrowseViewModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_shown.size())
        return {};
    // The row number picks an entry in m_shown, which holds the item's place in m_items.
    const int itemIndex = m_shown.at(index.row());
    const FeedItem &item = m_items.at(itemIndex);
    switch (role) {
    case TitleRole:
        return item.title.isEmpty() ? u"Untitled"_s : item.title;
    case DateTextRole:
        // The date is converted to local time before its day is taken.
        return item.date ? shortDate(item.date->toLocalTime().date()) : QString();
    case StateRole:
        return stateOf(itemIndex);
    case ItemIndexRole:
        return itemIndex;
    default:
        return {};
    }
}

QHash<int, QByteArray> BrowseViewModel::roleNames() const
{
    return {
        {TitleRole, "title"},
        {DateTextRole, "dateText"},
        {StateRole, "state"},
        {ItemIndexRole, "itemIndex"},
    };
}

QString BrowseViewModel::stateOf(int itemIndex) const
{
    // A running download shows as busy even when the item is already in the library.
    if (m_downloading.contains(itemIndex))
        return u"busy"_s;
    const FeedItem &item = m_items.at(itemIndex);
    // "in" needs every link in the library; an item with no links always shows "get".
    const bool allIn = !item.links.isEmpty()
        && std::all_of(item.links.cbegin(), item.links.cend(), [this](const QUrl &link) {
               return m_inLibrary.contains(addressText(link));
           });
    return allIn ? u"in"_s : u"get"_s;
}

void BrowseViewModel::setOwner(SourcesViewModel *owner)
{
    if (owner == m_owner)
        return;
    m_owner = owner;
    Q_EMIT sourceChanged();
}

void BrowseViewModel::setSourceId(const QString &id)
{
    if (id == m_sourceId)
        return;
    m_sourceId = id;
    Q_EMIT sourceChanged();
}

QString BrowseViewModel::searchHint() const
{
    return u"Search "_s + QString::number(m_items.size()) + u" puzzles"_s;
}

void BrowseViewModel::setQuery(const QString &text)
{
    // Normalising first means "  Mon " and "mon" are the same query and do not refilter.
    const QString query = text.trimmed().toLower();
    if (query == m_query)
        return;
    m_query = query;
    refilter();
    Q_EMIT queryChanged();
}

void BrowseViewModel::refilter()
{
    // A full reset, since any set of rows can appear or vanish.
    beginResetModel();
    m_shown.clear();
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_query.isEmpty() || m_items.at(i).title.toLower().contains(m_query))
            m_shown.append(i);
    }
    endResetModel();
}

void BrowseViewModel::itemChanged(int itemIndex)
{
    // An item hidden by the search has no row, so no signal is sent.
    const qsizetype row = m_shown.indexOf(itemIndex);
    if (row >= 0)
        Q_EMIT dataChanged(index(int(row)), index(int(row)), {StateRole});
}

void BrowseViewModel::refreshInLibrary()
{
    if (!m_owner)
        return;
    const std::shared_ptr<SourcesState> &state = m_owner->state();
    // A source with no saved state has nothing in the library.
    const auto found = state->states.find(m_source.id);
    m_inLibrary = found == state->states.end()
        ? QSet<QString>()
        : linksInLibrary(m_owner->libraryPath(), found->second);
    // Every shown row is re-signalled, since any of them may have changed state.
    if (!m_shown.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_shown.size()) - 1), {StateRole});
}

void BrowseViewModel::load()
{
    if (!m_owner)
        return;
    const QList<PuzzleSource> sources = m_owner->sources();
    const auto found = std::find_if(sources.cbegin(), sources.cend(), [this](const auto &s) {
        // Only RSS sources can be browsed; with no match the model is left untouched.
        return s.id == m_sourceId && s.kind == SourceKind::Rss;
    });
    if (found == sources.cend())
        return;
    m_source = *found;
    Q_EMIT sourceChanged();
    m_loading = true;
    m_error.clear();
    Q_EMIT loadedChanged();
    // Each load takes a new generation, and a result from an older load is dropped when it
    // arrives.
    const int generation = ++m_loadGeneration;
    QCoro::connect(
        [](PuzzleSource source, FetchContext context) -> QCoro::Task<std::optional<Feed>> {
            // Any exception becomes nullopt, which the handler reports as an unreachable source.
            try {
                auto browsing = browseFeed(std::move(source), std::move(context));
                Feed feed = co_await browsing;
                co_return feed;
            } catch (const std::exception &) {
                co_return std::nullopt;
            }
        }(m_source, m_owner->context()),
        this,
        [this, generation](const std::optional<Feed> &feed) {
            if (generation != m_loadGeneration)
                return;
            m_loading = false;
            if (!feed) {
                m_error = u"Couldn't reach "_s + m_source.name + u" just now."_s;
                Q_EMIT loadedChanged();
                return;
            }
            // The busy set is cleared because its indices referred to the previous list.
            m_items = feed->items;
            m_downloading.clear();
            refilter();
            refreshInLibrary();
            Q_EMIT loadedChanged();
        });
}

void BrowseViewModel::get(int itemIndex)
{
    // Ignores indices out of range, items already downloading, and an owner with no library path.
    if (!m_owner || itemIndex < 0 || itemIndex >= m_items.size()
        || m_downloading.contains(itemIndex) || m_owner->libraryPath().isEmpty())
        return;
    m_downloading.insert(itemIndex);
    itemChanged(itemIndex);
    enum class Outcome { got, unreadable, failed };
    QCoro::connect(
        [](QPointer<SourcesViewModel> owner, QString library, PuzzleSource source,
           std::shared_ptr<SourcesState> state, FeedItem item,
           FetchContext context) -> QCoro::Task<Outcome> {
            Outcome outcome = Outcome::failed;
            int added = 0;
            try {
                auto downloading = downloadFeedItem(std::move(library), std::move(source), state,
                                                    std::move(item), std::move(context));
                const ImportResult result = co_await downloading;
                added = result.added;
                // Anything skipped marks the item unreadable, even if another of its links was
                // added.
                outcome = result.skipped.isEmpty() ? Outcome::got : Outcome::unreadable;
            } catch (const std::exception &) {
                outcome = Outcome::failed;
            }
            // Saved even when the screen has been left, so the library keeps knowing where the
            // puzzle came from.
            // An item with two links, one of them unreadable, still brought a puzzle.
            SourcesViewModel::saveAfterWork(owner, *state, added > 0);
            co_return outcome;
        }(m_owner, m_owner->libraryPath(), m_source, m_owner->state(), m_items.at(itemIndex),
                                 m_owner->context()),
        this,
        [this, itemIndex](Outcome outcome) {
            // Library state is refreshed before the busy mark is cleared, so the row goes straight
            // from "busy" to "in".
            refreshInLibrary();
            m_downloading.remove(itemIndex);
            itemChanged(itemIndex);
            if (outcome == Outcome::failed)
                Q_EMIT toast(u"That puzzle couldn't be downloaded just now."_s);
            else if (outcome == Outcome::unreadable)
                Q_EMIT toast(u"That puzzle couldn't be read."_s);
        });
}

} // namespace tessarine
