#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace tessarine {

class Game;

/// The clues of one direction, one row per word in number order, with each word's state.
class ClueListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the solver screen's view model")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        NumberRole = Qt::UserRole + 1, ///< int: the clue number
        LabelRole, ///< QString: e.g. "12A"
        ClueRole, ///< QString: the clue text
        CurrentRole, ///< bool: the cursor's current word
        CrossingRole, ///< bool: the word crossing the current one at the cursor
        FilledRole, ///< bool: every square of the word holds a letter
        OthersRole, ///< QVariantList: the other players on the word (initial, color, tip)
    };
    Q_ENUM(Role)

    ClueListModel(bool across, QObject *parent = nullptr);
    void setGame(Game *game);
    /// Game state changed: every row's state may have changed.
    void refresh();
    /// Which other players are on which word, by label ("12A").
    void setPresence(const QHash<QString, QVariantList> &byWord);

    [[nodiscard]] int count() const { return rowCount(); }
    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    bool m_across;
    QPointer<Game> m_game;
    QHash<QString, QVariantList> m_presence;
};

} // namespace tessarine
