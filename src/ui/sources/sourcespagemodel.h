#pragma once

#include "core/sources/fetcher.h"
#include "ui/sources/sourcesviewmodel.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace tessarine {

/// One group of source cards on the Puzzle sources screen.
class SourceCardsModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ANONYMOUS

public:
    enum Role {
        IdRole = Qt::UserRole + 1, ///< QString
        NameRole, ///< QString
        /// `by` (unless it is the name) and `about`, joined by " · "
        SubtitleRole,
        OnRole, ///< bool
        CustomRole, ///< bool
        FeedRole, ///< bool: an rss source, which can be browsed
        HasPuzzlesRole, ///< bool: it saved or downloaded something
        CheckingRole, ///< bool: this source is being checked on the screen
        KeepIndexRole, ///< int into SourcesPageModel::keepOptions
        StateTextRole, ///< QString
        StateErrorRole, ///< bool: the state text is the last check's error
        HomepageRole, ///< QString
    };
    Q_ENUM(Role)

    struct Card
    {
        PuzzleSource source;
        SourceState state;
        bool checking = false;
    };

    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    /// Keeps the delegates when the same sources are shown again, so switches and lists do not
    /// jump; a different set of sources rebuilds the list.
    void show(QList<Card> cards);

private:
    QList<Card> m_cards;
};

/// The Puzzle sources screen: every source with its switch and keep rule, checks of one source,
/// deleting a source's puzzles, and the user's own feeds.
class SourcesPageModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// The library screen's sources, which run the checks and hold the state.
    Q_PROPERTY(tessarine::SourcesViewModel *owner READ owner WRITE setOwner NOTIFY ownerChanged)
    Q_PROPERTY(QObject *official READ official CONSTANT)
    Q_PROPERTY(QObject *makers READ makers CONSTANT)
    Q_PROPERTY(QObject *custom READ custom CONSTANT)
    /// The line at the top: a check's progress or its result; "" for none.
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    /// The source checked from this screen; "*" while all are; "" when none is.
    Q_PROPERTY(QString checkingId READ checkingId NOTIFY statusChanged)
    /// A check is going, from this screen or the library's: checks and new feeds wait.
    Q_PROPERTY(bool busy READ busy NOTIFY statusChanged)
    /// Something was switched, re-ruled, added or removed since this screen's last check.
    Q_PROPERTY(bool changed READ isChanged NOTIFY statusChanged)
    Q_PROPERTY(QStringList keepOptions READ keepOptions CONSTANT)
    Q_PROPERTY(QString feedsPageUrl READ feedsPageUrl CONSTANT)
    /// The add-feed dialog: busy while the feed is read, and why the last try failed.
    Q_PROPERTY(bool adding READ adding NOTIFY addChanged)
    Q_PROPERTY(QString addError READ addError NOTIFY addChanged)

public:
    explicit SourcesPageModel(QObject *parent = nullptr);
    ~SourcesPageModel() override;

    [[nodiscard]] SourcesViewModel *owner() const { return m_owner; }
    void setOwner(SourcesViewModel *owner);
    [[nodiscard]] QObject *official() const { return m_official; }
    [[nodiscard]] QObject *makers() const { return m_makers; }
    [[nodiscard]] QObject *custom() const { return m_custom; }
    [[nodiscard]] QString status() const { return m_status; }
    [[nodiscard]] QString checkingId() const { return m_checkingId; }
    [[nodiscard]] bool isChanged() const { return m_changed; }
    [[nodiscard]] bool busy() const;
    [[nodiscard]] static QStringList keepOptions();
    [[nodiscard]] static QString feedsPageUrl();
    [[nodiscard]] bool adding() const { return m_adding; }
    [[nodiscard]] QString addError() const { return m_addError; }

    Q_INVOKABLE void setOn(const QString &id, bool on);
    Q_INVOKABLE void setKeep(const QString &id, int index);
    /// Checks one source; nothing while a check runs.
    Q_INVOKABLE void check(const QString &id);
    /// Checks every source that is on.
    Q_INVOKABLE void checkAll();
    /// The delete question for the source: "title" and "text".
    Q_INVOKABLE [[nodiscard]] QVariantMap deleteQuestion(const QString &id) const;
    Q_INVOKABLE void deleteAll(const QString &id);
    /// Forgets one of the user's feeds; its puzzles stay in the library.
    Q_INVOKABLE void removeFeed(const QString &id);
    /// Reads the feed at `text`; feedAccepted() closes the dialog, or addError tells why not.
    Q_INVOKABLE void addFeed(const QString &text);
    /// The add dialog was closed: a read still going is ignored when it ends.
    Q_INVOKABLE void cancelAdd();
    /// The screen is left: a full check follows when something changed.
    Q_INVOKABLE void leave();

Q_SIGNALS:
    void ownerChanged();
    void statusChanged();
    void addChanged();
    void feedAccepted();
    void toast(const QString &text);

private:
    [[nodiscard]] std::optional<PuzzleSource> sourceOf(const QString &id) const;
    void edited();
    void refresh();
    void setStatus(const QString &status);
    void runCheck(const QString &id);
    void accept(const PuzzleSource &source);

    QPointer<SourcesViewModel> m_owner;
    SourceCardsModel *m_official;
    SourceCardsModel *m_makers;
    SourceCardsModel *m_custom;
    QString m_status;
    QString m_checkingId;
    bool m_changed = false;
    bool m_adding = false;
    QString m_addError;
    int m_addGeneration = 0;
};

} // namespace tessarine
