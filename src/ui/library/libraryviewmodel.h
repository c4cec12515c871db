#pragma once

#include "core/common/dates.h"
#include "core/game/progress.h"
#include "core/library/entry.h"
#include "core/library/libraryrules.h"

#include <QAbstractListModel>
#include <QDate>
#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace tessarine {

class AppSettings;
class JoinedGame;
class JoinViewModel;

/// The library screen: the scanned entries, the filters, the "UP NEXT" suggestion and every
/// action on an entry. Its rows are the entries that pass the filters.
class LibraryViewModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(QString libraryPath READ libraryPath NOTIFY entriesChanged)
    Q_PROPERTY(bool hasLibrary READ hasLibrary NOTIFY entriesChanged)
    Q_PROPERTY(int totalCount READ totalCount NOTIFY entriesChanged)
    Q_PROPERTY(int doneCount READ doneCount NOTIFY entriesChanged)
    Q_PROPERTY(QString countText READ countText NOTIFY entriesChanged)
    Q_PROPERTY(int shownCount READ shownCount NOTIFY entriesChanged)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY filterChanged)
    Q_PROPERTY(int ratingFilter READ ratingFilter WRITE setRatingFilter NOTIFY filterChanged)
    Q_PROPERTY(bool hideCompleted READ hideCompleted WRITE setHideCompleted NOTIFY filterChanged)
    Q_PROPERTY(QString ratingChipText READ ratingChipText NOTIFY filterChanged)
    /// "Any date" or the range's two short dates.
    Q_PROPERTY(QString dateChipText READ dateChipText NOTIFY filterChanged)
    Q_PROPERTY(bool hasDateRange READ hasDateRange NOTIFY filterChanged)
    /// The range's ends as year-month-day, "" when no range is set.
    Q_PROPERTY(QString rangeFrom READ rangeFrom NOTIFY filterChanged)
    Q_PROPERTY(QString rangeTo READ rangeTo NOTIFY filterChanged)
    /// The earliest and latest dates among all entries as year-month-day, "" when none is dated.
    Q_PROPERTY(QString earliestDate READ earliestDate NOTIFY entriesChanged)
    Q_PROPERTY(QString latestDate READ latestDate NOTIFY entriesChanged)
    /// Why the last scan failed, "" after a good one.
    Q_PROPERTY(QString scanError READ scanError NOTIFY loadingChanged)
    /// The suggestion, as a map of the same fields as a row (empty when there is none).
    Q_PROPERTY(QVariantMap card READ card NOTIFY entriesChanged)

public:
    enum Role {
        KeyRole = Qt::UserRole + 1, ///< QString
        TitleRole, ///< QString
        AuthorRole, ///< QString
        NotesRole, ///< QString
        DateTextRole, ///< QString: short date or "—"
        DoneRole, ///< bool
        StarsRole, ///< int 0..5
        StatusRole, ///< QString
        ProgressRole, ///< double 0..1
        SuggestedRole, ///< bool
        PlayableRole, ///< bool: has a puzzle file
        RestartableRole, ///< bool
        PercentTextRole, ///< QString: "42%"
        BylineRole, ///< QString: short date and author, whichever are known
    };
    Q_ENUM(Role)

    explicit LibraryViewModel(QObject *parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] QString libraryPath() const;
    [[nodiscard]] bool hasLibrary() const;
    [[nodiscard]] int totalCount() const { return int(m_entries.size()); }
    [[nodiscard]] int doneCount() const;
    [[nodiscard]] QString countText() const;
    [[nodiscard]] int shownCount() const { return int(m_shown.size()); }
    [[nodiscard]] QString search() const { return m_filter.search; }
    void setSearch(const QString &text);
    [[nodiscard]] int ratingFilter() const { return m_filter.rating; }
    void setRatingFilter(int rating);
    [[nodiscard]] bool hideCompleted() const;
    void setHideCompleted(bool on);
    [[nodiscard]] QString ratingChipText() const;
    [[nodiscard]] QString dateChipText() const;
    [[nodiscard]] bool hasDateRange() const { return m_filter.from.has_value(); }
    [[nodiscard]] QString rangeFrom() const;
    [[nodiscard]] QString rangeTo() const;
    [[nodiscard]] QString earliestDate() const { return isoDate(m_earliest); }
    [[nodiscard]] QString latestDate() const { return isoDate(m_latest); }
    [[nodiscard]] QString scanError() const { return m_scanError; }
    [[nodiscard]] QVariantMap card() const;
    [[nodiscard]] const QList<Entry> &entries() const { return m_entries; }
    /// The saved progress of the entry's puzzle; nothing for an unreadable one.
    [[nodiscard]] SolveSummary summaryOf(const Entry &e) const;
    /// The entry with this key, or null.
    [[nodiscard]] const Entry *find(const QString &key) const;

    /// Whether the folder dialog must come first: no folder yet, or the folder is gone.
    Q_INVOKABLE [[nodiscard]] bool needsFolder() const;
    /// What the folder dialog shows first.
    Q_INVOKABLE [[nodiscard]] QString folderSuggestion() const;
    /// The folder dialog's rule: an existing or newly created folder's absolute path, or "".
    Q_INVOKABLE QString useFolder(const QString &text) const;
    /// A folder was chosen: store it, forget the suggestion and scan it.
    Q_INVOKABLE void changeLibrary(const QString &path);
    Q_INVOKABLE void rescan();
    Q_INVOKABLE void reloadSummaries();

    /// Shows only entries dated from `from` to `to` (year-month-day, both included, either order),
    /// kept within the entries' dates. Unreadable dates leave the filter alone.
    Q_INVOKABLE void setDateRange(const QString &from, const QString &to);
    Q_INVOKABLE void clearDateRange();
    /// The short form ("Mar 5, 2024") of a year-month-day text, "" when it is not one.
    Q_INVOKABLE [[nodiscard]] static QString shortDateOf(const QString &iso);
    /// Whether some entry is dated `iso` (year-month-day); the picker marks those days.
    Q_INVOKABLE [[nodiscard]] bool hasPuzzleOn(const QString &iso) const;

    Q_INVOKABLE void suggest(const QString &key);
    Q_INVOKABLE void randomize(bool silent = false);
    Q_INVOKABLE void setDone(const QString &key, bool done);
    Q_INVOKABLE void setStars(const QString &key, int stars);
    /// Mark Done from the rating dialog; announces an Undo notice.
    Q_INVOKABLE void markDone(int stars);
    Q_INVOKABLE void undoMarkDone();
    Q_INVOKABLE void restart(const QString &key);
    Q_INVOKABLE void remove(const QString &key);
    /// The puzzle file to open for `key` (the suggestion when empty); announces the PDF-only
    /// notice and returns "" when it cannot be played.
    Q_INVOKABLE QString playPath(const QString &key = QString());
    Q_INVOKABLE [[nodiscard]] QString titleOf(const QString &key) const;
    /// The title in quotation marks, or "this puzzle" when it has none.
    Q_INVOKABLE [[nodiscard]] QString quotedTitleOf(const QString &key) const;

    /// Takes the join dialog's session: finds the host's puzzle in the library or keeps a copy of
    /// it under "Shared", then announces joinedReady(). A puzzle that cannot be read ends the
    /// session with a notice.
    Q_INVOKABLE void acceptJoin(tessarine::JoinViewModel *join);

    /// Picks from 0..n-1; tests replace it.
    void setPicker(std::function<int(int)> pick) { m_pick = std::move(pick); }

Q_SIGNALS:
    void loadingChanged();
    void entriesChanged();
    void filterChanged();
    void notice(const QString &text);
    /// A notice that stays until dismissed, with an Undo action.
    void undoNotice(const QString &text);
    /// A joined game is ready to be solved; the receiver owns it.
    void joinedReady(tessarine::JoinedGame *joined);

private:
    [[nodiscard]] const Settings &settings() const;
    [[nodiscard]] static AppSettings &writer();
    void refreshEntry(const QString &key);
    void applyScan(QList<Entry> entries);
    void refilter();
    [[nodiscard]] QVariantMap describe(const Entry &e) const;
    [[nodiscard]] bool restartable(const Entry &e) const;
    [[nodiscard]] QString quotedName(const Entry &e) const;

    QList<Entry> m_entries;
    QList<int> m_shown;
    QStringList m_haystacks; ///< per entry, built once per scan
    QSet<QDate> m_dates; ///< every entry's date, for the picker
    QDate m_earliest;
    QDate m_latest;
    QString m_scanError;
    QMap<QString, SolveSummary> m_summaries;
    LibraryFilter m_filter;
    bool m_loading = false;
    int m_scanGeneration = 0;
    std::optional<MarkDoneUndo> m_undo;
    std::function<int(int)> m_pick;
};

} // namespace tessarine
