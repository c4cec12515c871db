#pragma once

#include "core/sources/fetcher.h"
#include "ui/sources/sourcesviewmodel.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QSet>
#include <QtQml/qqmlregistration.h>

namespace tessarine {

/// The browse screen of one feed: all its puzzles, which of them are in the library, and getting
/// any of them. Its rows are the items whose title matches the search.
class BrowseViewModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tessarine::SourcesViewModel *owner READ owner WRITE setOwner NOTIFY sourceChanged)
    Q_PROPERTY(QString sourceId READ sourceId WRITE setSourceId NOTIFY sourceChanged)
    Q_PROPERTY(QString name READ name NOTIFY sourceChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadedChanged)
    /// "Couldn't reach … just now." after a failed load, else "".
    Q_PROPERTY(QString error READ error NOTIFY loadedChanged)
    Q_PROPERTY(QString searchHint READ searchHint NOTIFY loadedChanged)
    /// How many puzzles the feed lists.
    Q_PROPERTY(int itemCount READ itemCount NOTIFY loadedChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)

public:
    enum Role {
        TitleRole = Qt::UserRole + 1, ///< QString: "Untitled" for none
        DateTextRole, ///< QString: the short date, "" for none
        /// QString: "busy" while downloading, "in" when every link is in the library, else "get"
        StateRole,
        ItemIndexRole, ///< int: the item's place in the feed, for get()
    };
    Q_ENUM(Role)

    explicit BrowseViewModel(QObject *parent = nullptr);
    ~BrowseViewModel() override;

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] SourcesViewModel *owner() const { return m_owner; }
    void setOwner(SourcesViewModel *owner);
    [[nodiscard]] QString sourceId() const { return m_sourceId; }
    void setSourceId(const QString &id);
    [[nodiscard]] QString name() const { return m_source.name; }
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] QString error() const { return m_error; }
    [[nodiscard]] QString searchHint() const;
    [[nodiscard]] int itemCount() const { return int(m_items.size()); }
    [[nodiscard]] QString query() const { return m_query; }
    /// Trimmed and lower-cased.
    void setQuery(const QString &text);

    /// Reads the feed and what of it is in the library.
    Q_INVOKABLE void load();
    /// Downloads the item at `itemIndex` of the feed into the library.
    Q_INVOKABLE void get(int itemIndex);

Q_SIGNALS:
    void sourceChanged();
    void loadedChanged();
    void queryChanged();
    void toast(const QString &text);

private:
    void refilter();
    void refreshInLibrary();
    void itemChanged(int itemIndex);
    [[nodiscard]] QString stateOf(int itemIndex) const;

    QPointer<SourcesViewModel> m_owner;
    QString m_sourceId;
    PuzzleSource m_source;
    bool m_loading = false;
    bool m_loaded = false;
    QString m_error;
    QString m_query;
    QList<FeedItem> m_items;
    QList<int> m_shown;
    QSet<QString> m_inLibrary;
    QSet<int> m_downloading;
    int m_loadGeneration = 0;
};

} // namespace tessarine
