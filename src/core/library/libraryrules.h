#pragma once

#include "core/game/progress.h"
#include "core/library/entry.h"
#include "core/settings/settings.h"

#include <QDate>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace tessarine {

/// What the library list is narrowed to. Nothing here is stored but hideCompleted, which the
/// screen reads from the settings.
struct LibraryFilter
{
    QString search;
    std::optional<QDate> from; ///< with `to`: the date range, both ends included
    std::optional<QDate> to;
    int rating = 0; ///< 0 any, 1..5 at least that many stars, -1 unrated only
    bool hideCompleted = false;
};

/// The lower-case text a search looks in: title, author, notes and, for a dated entry, the date
/// as year-month-day and in the long form.
[[nodiscard]] QString searchHaystack(const Entry &entry);

/// `haystack` is the entry's searchHaystack(), when the caller keeps them.
[[nodiscard]] bool passesFilter(const Entry &entry, const LibraryFilter &filter,
                                const Settings &settings, const QString *haystack = nullptr);

/// Indexes into `entries` of those that pass, in order. `haystacks`, when given, holds each
/// entry's searchHaystack() so that typing does not rebuild them for every keystroke.
[[nodiscard]] QList<int> filterEntries(const QList<Entry> &entries, const LibraryFilter &filter,
                                       const Settings &settings,
                                       const QStringList *haystacks = nullptr);

/// The short progress text of a row: "", a time, or a percentage with the time.
[[nodiscard]] QString entryStatus(bool done, const SolveSummary &summary);

/// A new suggestion: an unfinished entry other than the current one, from the shown entries when
/// any qualifies, else from all. `pick(n)` returns a uniform index below n. None when every entry
/// is done (or is the current suggestion).
[[nodiscard]] std::optional<QString> pickSuggestion(const QList<Entry> &entries,
                                                    const QList<int> &shown,
                                                    const Settings &settings,
                                                    const std::function<int(int)> &pick);

/// Marks the entry done on `today`, or clears its done mark.
void setDone(Settings &settings, const QString &key, bool done, QDate today);

/// Stores the stars, kept within 0..5 (0 removes the rating).
void setStars(Settings &settings, const QString &key, int stars);

/// What Mark Done changed, so that Undo can put it back.
struct MarkDoneUndo
{
    QString key;
    int previousStars = 0;
    bool wasDone = false;
};

/// Stores the stars (0 removes the rating) and marks the entry done on `today`.
MarkDoneUndo markDone(Settings &settings, const QString &key, int stars, QDate today);

/// Puts the stars and done state back and makes the entry the suggestion again; an entry that was
/// done before is marked done again on `today`.
void undoMarkDone(Settings &settings, const MarkDoneUndo &undo, QDate today);

} // namespace tessarine
