/*
 * Presents either the across or the down clues of a Game as a list model, chosen once at
 * construction. Rows are read from the game's word list on every data() call, so the model holds
 * no copies. setGame resets the whole model, while refresh() and setPresence() only signal that
 * per-row roles changed and never change the row count. Presence is a hash keyed by word label
 * that data() looks up per row.
 */
#include "ui/game/cluelistmodel.h"

#include "core/game/game.h"

namespace tessarine {

ClueListModel::ClueListModel(bool across, QObject *parent)
    : QAbstractListModel(parent), m_across(across)
{ }

void ClueListModel::setGame(Game *game)
{
    // A reset is used rather than row inserts or removals, because the new game may have any
    // number of words.
    beginResetModel();
    m_game = game;
    endResetModel();
    Q_EMIT countChanged();
}

void ClueListModel::refresh()
{
    // With no rows, index(0) would be invalid, so nothing is signalled. Only the cursor and fill
    // roles are named, since number, label and clue stay fixed for a game.
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0), index(rowCount() - 1),
                           {CurrentRole, CrossingRole, FilledRole});
}

void ClueListModel::setPresence(const QHash<QString, QVariantList> &byWord)
{
    m_presence = byWord;
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0), index(rowCount() - 1), {OthersRole});
}

int ClueListModel::rowCount(const QModelIndex &parent) const
{
    // The model is flat, so a valid parent has no children. With no game, the list is empty.
    if (parent.isValid() || !m_game)
        return 0;
    return int((m_across ? m_game->acrossWords() : m_game->downWords()).size());
}

QVariant ClueListModel::data(const QModelIndex &index, int role) const
{
    if (!m_game || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const Word &word = (m_across ? m_game->acrossWords() : m_game->downWords()).at(index.row());
    switch (role) {
    case NumberRole:
        return word.number;
    case LabelRole:
        return word.label();
    case Qt::DisplayRole:
    case ClueRole:
        return word.clue;
    case CurrentRole: {
        const Word *current = m_game->currentWord();
        // Both direction and number are compared, because an across word and a down word can share
        // a number, as 12A and 12D do.
        return current && current->across == m_across && current->number == word.number;
    }
    case CrossingRole: {
        const Word *crossing = m_game->crossingWord();
        return crossing && crossing->across == m_across && crossing->number == word.number;
    }
    case FilledRole:
        return m_game->wordFilled(word);
    case OthersRole:
        // A word with no entry yields an empty list.
        return m_presence.value(word.label());
    default:
        return {};
    }
}

QHash<int, QByteArray> ClueListModel::roleNames() const
{
    return {{NumberRole, "number"},   {LabelRole, "label"},       {ClueRole, "clue"},
            {CurrentRole, "current"}, {CrossingRole, "crossing"}, {FilledRole, "filled"},
            {OthersRole, "others"}};
}

} // namespace tessarine
