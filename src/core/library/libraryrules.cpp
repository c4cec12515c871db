/*
 * Filters, labels and suggests library entries, and records done and star state in Settings.
 * filterEntries splits the search into lower-case words once, then runs each entry through passes,
 * which checks done state, rating and date range before matching the words against the entry's
 * haystack. pickSuggestion chooses among unfinished entries. markDone returns the stars and done
 * state it replaced so that undoMarkDone can put them back.
 */
#include "core/library/libraryrules.h"

#include "core/common/dates.h"
#include "core/game/formattime.h"

#include <QRegularExpression>
#include <algorithm>

namespace tessarine {

QString searchHaystack(const Entry &entry)
{
    // The spaces keep the end of one field and the start of the next from forming a match, since
    // no search word contains a blank.
    QString text = entry.title + u' ' + entry.author + u' ' + entry.notes + u' ';
    if (entry.date)
        text += isoDate(*entry.date) + u' ' + longDate(*entry.date);
    return text.toLower();
}

namespace {

QStringList searchWords(const QString &search)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // "  Sunday  Puzzle " gives ["sunday", "puzzle"]; a blank search gives an empty list, which
    // lets every entry through.
    return search.trimmed().toLower().split(blanks, Qt::SkipEmptyParts);
}

bool passes(const Entry &entry, const LibraryFilter &filter, const Settings &settings,
            const QStringList &words, const QString *haystack)
{
    const bool done = settings.completed.contains(entry.key);
    if (filter.hideCompleted && done)
        return false;
    if (filter.rating != 0) {
        const int stars = settings.ratings.value(entry.key, 0);
        // A rating of -1 keeps only entries with no stars; a rating of 3 drops an entry with 2
        // stars.
        if (filter.rating == -1 ? stars != 0 : stars < filter.rating)
            return false;
    }
    if (filter.from || filter.to) {
        // Either date bound alone drops every undated entry.
        if (!entry.date)
            return false;
        if ((filter.from && *entry.date < *filter.from) || (filter.to && *entry.date > *filter.to))
            return false;
    }
    if (words.isEmpty())
        return true;
    // When a haystack is given, `built` stays empty and `text` refers to the caller's string.
    // Every word must appear somewhere in it.
    const QString built = haystack ? QString() : searchHaystack(entry);
    const QString &text = haystack ? *haystack : built;
    for (const QString &word : words) {
        if (!text.contains(word))
            return false;
    }
    return true;
}

} // namespace

bool passesFilter(const Entry &entry, const LibraryFilter &filter, const Settings &settings,
                  const QString *haystack)
{
    return passes(entry, filter, settings, searchWords(filter.search), haystack);
}

QList<int> filterEntries(const QList<Entry> &entries, const LibraryFilter &filter,
                         const Settings &settings, const QStringList *haystacks)
{
    const QStringList words = searchWords(filter.search);
    QList<int> shown;
    for (int i = 0; i < entries.size(); ++i) {
        // If `haystacks` is shorter than `entries`, the remaining entries build their own.
        const QString *haystack = haystacks && i < haystacks->size() ? &haystacks->at(i) : nullptr;
        if (passes(entries.at(i), filter, settings, words, haystack))
            shown.append(i);
    }
    return shown;
}

QString entryStatus(bool done, const SolveSummary &summary)
{
    // An untouched puzzle shows nothing.
    if (summary.progress <= 0 && summary.elapsed == 0)
        return QString();
    // Under one second shows no time. A done or fully filled row shows only the time.
    const QString time = summary.elapsed >= 1 ? formatTime(summary.elapsed) : QString();
    if (done || summary.progress >= 1)
        return time;
    // A progress of 0.426 with a time gives "43% · " followed by the time.
    QString text = QStringLiteral("%1%").arg(qRound(summary.progress * 100));
    if (!time.isEmpty())
        text += QStringLiteral(" \u00B7 ") + time;
    return text;
}

std::optional<QString> pickSuggestion(const QList<Entry> &entries, const QList<int> &shown,
                                      const Settings &settings, const std::function<int(int)> &pick)
{
    const QString current = settings.suggestion.value_or(QString());
    const auto candidate = [&](const Entry &e) {
        return !settings.completed.contains(e.key) && e.key != current;
    };
    QStringList keys;
    for (const int i : shown) {
        if (candidate(entries.at(i)))
            keys.append(entries.at(i).key);
    }
    if (keys.isEmpty()) {
        for (const Entry &e : entries) {
            if (candidate(e))
                keys.append(e.key);
        }
    }
    if (keys.isEmpty())
        return std::nullopt;
    // The clamp keeps a `pick` that returns out of range inside the list.
    return keys.at(std::clamp(pick(int(keys.size())), 0, int(keys.size()) - 1));
}

void setDone(Settings &settings, const QString &key, bool done, QDate today)
{
    if (done)
        settings.completed.insert(key, isoDate(today));
    else
        settings.completed.remove(key);
}

void setStars(Settings &settings, const QString &key, int stars)
{
    settings.setRating(key, std::clamp(stars, 0, 5));
}

MarkDoneUndo markDone(Settings &settings, const QString &key, int stars, QDate today)
{
    // The stars and done state are captured before either is changed.
    MarkDoneUndo undo {key, settings.ratings.value(key, 0), settings.completed.contains(key)};
    setStars(settings, key, stars);
    setDone(settings, key, true, today);
    return undo;
}

void undoMarkDone(Settings &settings, const MarkDoneUndo &undo, QDate today)
{
    setStars(settings, undo.key, undo.previousStars);
    // An entry that was done before is marked done again with `today`, not its earlier date.
    setDone(settings, undo.key, undo.wasDone, today);
    settings.suggestion = undo.key;
}

} // namespace tessarine
