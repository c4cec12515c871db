/*
 * Drives the Puzzle sources screen by reading the owner SourcesViewModel's sources and their
 * per-source state and splitting them into three SourceCardsModel lists (custom, official, makers)
 * for QML. Edits such as a switch, a keep rule, or adding or removing a feed write into the
 * owner's shared state, save through the owner and set the changed flag. The owner's stateChanged
 * then calls refresh, which rebuilds the card lists. Checks started here run as the owner's check
 * task, and m_checkingId marks them so busy() holds back others until the outcome handler clears
 * it. Feed reads carry a generation number so a result arriving after cancelAdd is dropped.
 */
#include "ui/sources/sourcespagemodel.h"

#include "core/common/errors.h"
#include "ui/app/appsettings.h"

#include <QCoroTask>
#include <QSet>

namespace tessarine {

using namespace Qt::StringLiterals;

namespace {

// Only exactly one takes the singular, so a count of 0 reads "0 puzzles".
QString plural(qsizetype n, const QString &one, const QString &many)
{
    return n == 1 ? one : many;
}

} // namespace

// ---- SourceCardsModel ----

int SourceCardsModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : int(m_cards.size());
}

QVariant SourceCardsModel::data(const QModelIndex &index, int role) const
{
    // Rejects an index from before a reset that now points past the end.
    if (!index.isValid() || index.row() >= m_cards.size())
        return {};
    const Card &card = m_cards.at(index.row());
    const PuzzleSource &s = card.source;
    const SourceState &st = card.state;
    switch (role) {
    case IdRole:
        return s.id;
    case NameRole:
        return s.name;
    case SubtitleRole: {
        QStringList parts;
        // The maker is left out when empty or equal to the name; e.g. by "Ann", about "daily"
        // gives "Ann · daily", while by equal to the name gives just "daily".
        if (!s.by.isEmpty() && s.by != s.name)
            parts.append(s.by);
        if (!s.about.isEmpty())
            parts.append(s.about);
        return parts.join(u" \u00B7 "_s);
    }
    case OnRole:
        return st.isOn(s);
    case CustomRole:
        return s.custom;
    case FeedRole:
        return s.kind == SourceKind::Rss;
    case HasPuzzlesRole:
        // Either saved files or known links count, so a source can have puzzles before anything is
        // downloaded.
        return !st.files.isEmpty() || !st.links.isEmpty();
    case CheckingRole:
        return card.checking;
    case KeepIndexRole:
        // indexOf gives -1 for a rule not among the options; clamping to 0 selects the first
        // option instead of none.
        return int(std::max<qsizetype>(0, Retention::options().indexOf(st.keep)));
    case StateTextRole:
        // The last check's error wins over everything; then a never-checked source says so;
        // otherwise the file count, e.g. "3 in your library".
        if (st.lastError)
            return *st.lastError;
        if (!st.lastChecked)
            return u"Not checked yet"_s;
        return QString::number(st.files.size()) + u" in your library"_s;
    case StateErrorRole:
        return st.lastError.has_value();
    case HomepageRole:
        return s.homepage;
    default:
        return {};
    }
}

QHash<int, QByteArray> SourceCardsModel::roleNames() const
{
    // These names are the properties QML delegates read.
    return {
        {IdRole, "sourceId"},           {NameRole, "name"},
        {SubtitleRole, "subtitle"},     {OnRole, "on"},
        {CustomRole, "custom"},         {FeedRole, "feed"},
        {HasPuzzlesRole, "hasPuzzles"}, {CheckingRole, "checking"},
        {KeepIndexRole, "keepIndex"},   {StateTextRole, "stateText"},
        {StateErrorRole, "stateError"}, {HomepageRole, "homepage"},
    };
}

void SourceCardsModel::show(QList<Card> cards)
{
    // Sources are compared pairwise in order, so a reorder, a size change or any changed source
    // field counts as different.
    const auto sameSources = [&] {
        if (cards.size() != m_cards.size())
            return false;
        for (qsizetype i = 0; i < cards.size(); ++i) {
            if (cards.at(i).source != m_cards.at(i).source)
                return false;
        }
        return true;
    };
    if (!sameSources()) {
        // A reset drops and rebuilds every delegate, which is why it is kept for a changed set of
        // sources.
        beginResetModel();
        m_cards = std::move(cards);
        endResetModel();
        return;
    }
    // Rows are found before the move because the comparison needs both lists; signals go out after
    // it so views read the new cards.
    QList<int> changedRows;
    for (qsizetype i = 0; i < cards.size(); ++i) {
        const Card &now = cards.at(i);
        const Card &was = m_cards.at(i);
        // Sources already match here, so only state and the checking mark can differ.
        if (now.state != was.state || now.checking != was.checking)
            changedRows.append(int(i));
    }
    m_cards = std::move(cards);
    // One signal per changed row, not one range; e.g. rows 1 and 4 give two signals and leave rows
    // 2 and 3 alone.
    for (int row : std::as_const(changedRows))
        Q_EMIT dataChanged(index(row), index(row));
}

// ---- SourcesPageModel ----

SourcesPageModel::SourcesPageModel(QObject *parent)
    : QObject(parent),
      m_official(new SourceCardsModel(this)),
      m_makers(new SourceCardsModel(this)),
      m_custom(new SourceCardsModel(this))
{ }

SourcesPageModel::~SourcesPageModel() = default;

void SourcesPageModel::setOwner(SourcesViewModel *owner)
{
    if (owner == m_owner)
        return;
    // Drops every connection from the old owner to this object, so its state changes no longer
    // repaint this screen.
    if (m_owner)
        disconnect(m_owner, nullptr, this, nullptr);
    m_owner = owner;
    if (owner) {
        connect(owner, &SourcesViewModel::stateChanged, this, &SourcesPageModel::refresh);
        // Re-emitting statusChanged makes busy re-read the owner's checking flag, so a
        // library-started run also disables this screen's buttons.
        connect(owner, &SourcesViewModel::checkingChanged, this, &SourcesPageModel::statusChanged);
    }
    // Runs even when the owner becomes null, which empties all three lists.
    refresh();
    Q_EMIT ownerChanged();
}

QStringList SourcesPageModel::keepOptions()
{
    QStringList labels;
    // Labels follow the order of Retention::options, so KeepIndexRole and setKeep use the same
    // indices.
    for (const Retention &rule : Retention::options())
        labels.append(rule.label);
    return labels;
}

QString SourcesPageModel::feedsPageUrl()
{
    return AppSettings::current().feedsPageUrl();
}

// A linear search by id over the owner's current sources; edits use it to ignore ids the owner
// does not list.
std::optional<PuzzleSource> SourcesPageModel::sourceOf(const QString &id) const
{
    if (!m_owner)
        return std::nullopt;
    for (const PuzzleSource &source : m_owner->sources()) {
        if (source.id == id)
            return source;
    }
    return std::nullopt;
}

void SourcesPageModel::refresh()
{
    QList<SourceCardsModel::Card> official;
    QList<SourceCardsModel::Card> makers;
    QList<SourceCardsModel::Card> custom;
    if (m_owner) {
        const std::shared_ptr<SourcesState> &state = m_owner->state();
        for (const PuzzleSource &source : m_owner->sources()) {
            // A source with no entry in the state map gets a default SourceState for its card.
            const auto found = state->states.find(source.id);
            SourceCardsModel::Card card {
                source, found == state->states.end() ? SourceState() : found->second,
                m_checkingId == source.id};
            (source.custom ? custom : source.official ? official : makers).append(std::move(card));
        }
    }
    m_official->show(std::move(official));
    m_makers->show(std::move(makers));
    m_custom->show(std::move(custom));
}

void SourcesPageModel::setStatus(const QString &status)
{
    m_status = status;
    Q_EMIT statusChanged();
}

void SourcesPageModel::edited()
{
    if (m_owner)
        m_owner->save(); // repaints through stateChanged
    // statusChanged goes out only when the flag first turns true; only a finished check here
    // resets it.
    if (!m_changed) {
        m_changed = true;
        Q_EMIT statusChanged();
    }
}

void SourcesPageModel::setOn(const QString &id, bool on)
{
    // An unknown id returns before anything is written into the state.
    if (!m_owner || !sourceOf(id))
        return;
    m_owner->state()->of(id).on = on;
    edited();
}

void SourcesPageModel::setKeep(const QString &id, int index)
{
    const QList<Retention> &rules = Retention::options();
    // An index outside the option list, such as -1 from an empty selection, is ignored.
    if (!m_owner || !sourceOf(id) || index < 0 || index >= rules.size())
        return;
    m_owner->state()->of(id).keep = rules.at(index);
    edited();
}

bool SourcesPageModel::busy() const
{
    // Covers this screen's own check through m_checkingId and any run the owner has going,
    // automatic or not.
    return !m_checkingId.isEmpty() || (m_owner && m_owner->checking());
}

// A run of the library's own would refuse this one and report nothing found, so the screen
// waits for it instead.
void SourcesPageModel::check(const QString &id)
{
    // A refused check is silent; the screen learns of it only through busy.
    if (busy() || !sourceOf(id))
        return;
    runCheck(id);
}

void SourcesPageModel::checkAll()
{
    // "*" marks a full check, so no single card shows as checking.
    if (!busy())
        runCheck(u"*"_s);
}

void SourcesPageModel::runCheck(const QString &id)
{
    if (!m_owner)
        return;
    // Set before refresh so the checked card shows its checking mark at once.
    m_checkingId = id;
    setStatus(u"Checking\u2026"_s);
    refresh();
    // The progress callback may outlive this object; the QPointer turns it into a no-op once it is
    // gone.
    QPointer<SourcesPageModel> self(this);
    StatusCallback status = [self](const QString &text) {
        if (self)
            self->setStatus(text);
    };
    std::optional<QString> only;
    // "*" becomes no filter for the owner's check.
    if (id != u"*")
        only = id;
    // The wrapper turns a PlainError into text, so the handler always gets a report and an error
    // string; an empty string means success.
    QCoro::connect(
        [](QCoro::Task<SourcesReport> run) -> QCoro::Task<std::pair<SourcesReport, QString>> {
            try {
                SourcesReport report = co_await run;
                co_return std::pair {std::move(report), QString()};
            } catch (const PlainError &e) {
                co_return std::pair {SourcesReport {}, e.message()};
            }
        }(m_owner->check(false, std::move(only), std::move(status))),
        this,
        [this](const std::pair<SourcesReport, QString> &outcome) {
            // A check has now run, so earlier edits no longer call for a full check on leaving.
            m_changed = false;
            m_checkingId.clear();
            setStatus(outcome.second.isEmpty() ? reportSummary(outcome.first)
                                               : SourcesViewModel::saveFailure(outcome.second));
            // Clearing m_checkingId before this refresh removes the card's checking mark.
            refresh();
        });
}

QVariantMap SourcesPageModel::deleteQuestion(const QString &id) const
{
    const std::optional<PuzzleSource> source = sourceOf(id);
    if (!source)
        return {};
    // sourceOf succeeded, so m_owner is set; e.g. count 1 reads "the puzzle", 5 reads "the 5
    // puzzles".
    const int count = sourcePuzzleCount(m_owner->state()->of(id));
    return {
        {u"title"_s, u"Delete all "_s + source->name + u" puzzles?"_s},
        {u"text"_s,
         u"This removes the "_s
             + (count == 1 ? u"puzzle"_s : QString::number(count) + u" puzzles"_s)
             + u" it added to your library. Your progress and ratings are kept, so if you get one "
               u"again from Browse it picks up where you left off. They won't download again on "
               u"their own."_s},
    };
}

void SourcesPageModel::deleteAll(const QString &id)
{
    const std::optional<PuzzleSource> source = sourceOf(id);
    // Without a library folder there is nothing to delete from.
    if (!source || m_owner->libraryPath().isEmpty())
        return;
    // The coroutine takes the owner as a QPointer, the path by value and the state as a
    // shared_ptr, so its work does not depend on this screen staying open.
    QCoro::connect(
        [](QPointer<SourcesViewModel> owner, QString library, std::shared_ptr<SourcesState> state,
           QString sourceId) -> QCoro::Task<std::pair<int, QString>> {
            std::pair<int, QString> outcome;
            try {
                auto deleting = deleteSourcePuzzles(std::move(library), state, std::move(sourceId));
                outcome.first = co_await deleting;
            } catch (const PlainError &e) {
                // -1 tells the handler the deletion failed and the second field holds why.
                outcome = {-1, e.message()};
            }
            // Saved and shown even when the screen has been left meanwhile.
            SourcesViewModel::saveAfterWork(owner, *state, true);
            co_return outcome;
        }(m_owner, m_owner->libraryPath(), m_owner->state(), id),
        this,
        [this, name = source->name](const std::pair<int, QString> &outcome) {
            // A failure shows only the error message.
            if (outcome.first < 0) {
                setStatus(outcome.second);
                return;
            }
            // E.g. n = 1 gives "Deleted 1 puzzle from Name."
            const int n = outcome.first;
            setStatus(u"Deleted "_s + QString::number(n) + u' '
                      + plural(n, u"puzzle"_s, u"puzzles"_s) + u" from "_s + name + u'.');
        });
}

void SourcesPageModel::removeFeed(const QString &id)
{
    if (!m_owner)
        return;
    SourcesState &state = *m_owner->state();
    const qsizetype before = state.custom.size();
    // Only the user's own feeds are searched, so an official or maker id changes nothing.
    state.custom.removeIf([&](const PuzzleSource &s) { return s.id == id; });
    // Nothing removed means nothing is saved and the changed flag stays as it was.
    if (state.custom.size() == before)
        return;
    // Its per-source state goes too, so a feed added again later starts fresh.
    state.states.erase(id);
    edited();
}

void SourcesPageModel::addFeed(const QString &text)
{
    // One feed read at a time; a second call while one runs is ignored.
    if (m_adding || !m_owner)
        return;
    m_adding = true;
    m_addError.clear();
    Q_EMIT addChanged();
    // Numbers this read; cancelAdd bumps the counter so this result no longer matches.
    const int generation = ++m_addGeneration;
    QCoro::connect(
        [](QString address, FetchContext context)
            -> QCoro::Task<std::pair<std::optional<std::pair<PuzzleSource, int>>, QString>> {
            try {
                auto probing = probeFeed(std::move(address), std::move(context));
                // The int is the count the handler tests for zero puzzle links.
                std::pair<PuzzleSource, int> found = co_await probing;
                co_return std::pair {std::optional(std::move(found)), QString()};
            } catch (const UserMessage &e) {
                co_return std::pair {std::nullopt, e.message()};
            } catch (const std::exception &) {
                co_return std::pair {std::nullopt, u"Couldn't read that feed."_s};
            }
        }(text, m_owner->context()),
        this,
        [this, generation](
            const std::pair<std::optional<std::pair<PuzzleSource, int>>, QString> &outcome) {
            if (generation != m_addGeneration || !m_adding)
                return; // the dialog was closed meanwhile
            m_adding = false;
            if (!outcome.first) {
                m_addError = outcome.second;
            } else if (outcome.first->second == 0) {
                m_addError = u"That feed has no .puz or .ipuz links right now. Check the "
                             u"address, or try again when it has a puzzle."_s;
            }
            Q_EMIT addChanged();
            // feedAccepted goes out before accept, so the dialog closes before any "already in
            // your list" toast.
            if (outcome.first && outcome.first->second > 0) {
                Q_EMIT feedAccepted();
                accept(outcome.first->first);
            }
        });
}

void SourcesPageModel::cancelAdd()
{
    // Bumped even when idle, so any read still outstanding is ignored when it ends.
    ++m_addGeneration;
    if (m_adding || !m_addError.isEmpty()) {
        m_adding = false;
        m_addError.clear();
        Q_EMIT addChanged();
    }
}

void SourcesPageModel::accept(const PuzzleSource &source)
{
    if (!m_owner)
        return;
    for (const PuzzleSource &known : m_owner->sources()) {
        // Duplicates are found by address among all sources, built-in ones included.
        if (known.url == source.url) {
            Q_EMIT toast(u"That feed is already in your list."_s);
            return;
        }
    }
    SourcesState &state = *m_owner->state();
    state.custom.append(source);
    state.of(source.id).on = true;
    edited();
    // The new feed is switched on, saved and checked at once; if a check is already going, check
    // does nothing and the changed flag leaves it to leave().
    check(source.id);
}

void SourcesPageModel::leave()
{
    // Only when something changed; the owner queues the full check behind a run already going.
    if (m_changed && m_owner)
        m_owner->checkAll();
}

} // namespace tessarine
