/*
 * Implements the part of a host's or joiner's session that both sides share: lookups over the
 * player list, the binding to a Game, the end state, and the checks on received edits and cursors.
 * attach() routes the game's local edits to the subclass's sendEdit and its changed signal to
 * onGameChanged, which turns cursor or direction moves into sendPresence calls. detachGame()
 * undoes both hooks and runs on reattach, on dispose and on destruction. Once dispose() has run,
 * notifyListeners() emits nothing.
 */
#include "core/net/session.h"

#include "core/game/game.h"

namespace tessarine {

Session::Session(QObject *parent)
    : QObject(parent)
{
}

Session::~Session()
{
    // Removes the game's edit callback, which captures this, so the game cannot call into a
    // destroyed session.
    detachGame();
}

Game *Session::game() const
{
    return m_game;
}

QString Session::hostName() const
{
    for (const Player &p : m_players) {
        if (p.host)
            return p.name;
    }
    // With no player marked as host, the first player is used instead; with no players at all, the
    // result is empty.
    return m_players.isEmpty() ? QString() : m_players.first().name;
}

QList<Player> Session::others() const
{
    QList<Player> result;
    for (const Player &p : m_players) {
        if (p.id != m_myId)
            result.append(p);
    }
    return result;
}

const Player *Session::player(const QString &id) const
{
    for (const Player &p : m_players) {
        if (p.id == id)
            return &p;
    }
    return nullptr;
}

Player *Session::findPlayer(const QString &id)
{
    for (Player &p : m_players) {
        if (p.id == id)
            return &p;
    }
    return nullptr;
}

void Session::attach(Game *game)
{
    // Lets go of any earlier game first, so only one game's callback and signal lead to this
    // session.
    detachGame();
    m_game = game;
    if (!game)
        return;
    game->setOnLocalEdit([this](const CellEdit &edit) { sendEdit(edit); });
    connect(game, &Game::changed, this, &Session::onGameChanged);
    // Announces the current cursor at once. m_lastCursor starts at -2, below any cursor cursorOf
    // accepts, so this first call is not skipped as unchanged.
    onGameChanged();
}

void Session::detachGame()
{
    if (m_game) {
        m_game->setOnLocalEdit({});
        // Drops every connection from the game to this session, including changed → onGameChanged.
        m_game->disconnect(this);
    }
    m_game = nullptr;
}

void Session::dispose()
{
    m_disposed = true;
    detachGame();
}

void Session::notifyListeners()
{
    if (!m_disposed)
        Q_EMIT changed();
}

void Session::setEnded(const QString &reason, bool failure)
{
    // Only the first reason counts: later calls change neither the reason nor the failure flag.
    if (!m_ended.isEmpty())
        return;
    m_ended = reason;
    m_endedInFailure = failure;
}

std::optional<CellEdit> Session::applyEdit(const Json &message)
{
    if (!m_game)
        return std::nullopt;
    // The index must lie between 0 and size - 1. A missing or out-of-range index rejects the
    // message, and so does a missing or invalid value or mark, or a black square.
    const std::optional<qint64> index = intIn(message, "i", 0, m_game->puz().size() - 1);
    const auto v = message.find("v");
    const std::optional<QString> value = v == message.end() ? std::nullopt : cellValue(*v);
    const auto m = message.find("m");
    const std::optional<Mark> mark = m == message.end() ? std::nullopt : markOf(*m);
    if (!index || !value || !mark || m_game->isBlack(int(*index)))
        return std::nullopt;
    // The "p" flag is kept only when a value is present, so clearing a square never carries it.
    const CellEdit edit {int(*index), *value, *mark, boolOr(message, "p", false) && !value->isEmpty()};
    m_game->applyRemote(edit);
    return edit;
}

std::optional<int> Session::cursorOf(const Json &message) const
{
    if (!m_game)
        return std::nullopt;
    // Besides any square index, -1 is accepted.
    const std::optional<qint64> cursor = intIn(message, "cursor", -1, m_game->puz().size() - 1);
    return cursor ? std::optional<int>(int(*cursor)) : std::nullopt;
}

void Session::onGameChanged()
{
    // Nothing is announced once the session has ended.
    if (!m_game || !m_ended.isEmpty())
        return;
    const int cursor = m_game->cursor();
    const bool across = m_game->across();
    // Only a change of square or direction is sent on, not every changed signal.
    if (cursor == m_lastCursor && across == m_lastAcross)
        return;
    m_lastCursor = cursor;
    m_lastAcross = across;
    if (Player *own = findPlayer(m_myId)) {
        own->cursor = cursor;
        own->across = across;
    }
    sendPresence(cursor, across);
}

} // namespace tessarine
