#pragma once
// What the host's and a joiner's side of a shared game have in common: the player list, the
// assists flags, the binding to a Game, presence and the checks on received edits.

#include "core/game/gametypes.h"
#include "core/net/messages.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <functional>

namespace tessarine {

class Game;

/// How long a session waits for the network. The defaults are the product's; tests shorten them.
struct SessionTimings
{
    /// Opening a connection to a host or to the relay.
    std::chrono::milliseconds connect {10'000};
    /// A host's welcome, or the relay's room.
    std::chrono::milliseconds answer {10'000};
    /// How long a host tries to resume its relay room after the connection dropped.
    std::chrono::milliseconds resumeFor {50'000};
    /// The first wait between resume attempts; each later one doubles up to maxRetryWait.
    std::chrono::milliseconds firstRetryWait {1'000};
    std::chrono::milliseconds maxRetryWait {8'000};
    /// The relay is closed this long after the end message was handed to it.
    std::chrono::milliseconds relayCloseDelay {3'000};
    /// Wrong codes count against an address for this long.
    std::chrono::milliseconds wrongCodeWindow {60'000};
};

class Session : public QObject
{
    Q_OBJECT
public:
    ~Session() override;

    /// Every player, the host first, then in joining order. Spectators are not players.
    [[nodiscard]] const QList<Player> &players() const { return m_players; }
    [[nodiscard]] QString myId() const { return m_myId; }
    [[nodiscard]] bool assists() const { return m_assists; }
    [[nodiscard]] bool autocheck() const { return m_autocheck; }
    /// Why the session ended; empty while it runs. Set once.
    [[nodiscard]] QString ended() const { return m_ended; }
    /// Whether the session ended because something failed (a lost connection), rather than by
    /// someone's choice.
    [[nodiscard]] bool endedInFailure() const { return m_endedInFailure; }
    [[nodiscard]] Game *game() const;
    [[nodiscard]] bool disposed() const { return m_disposed; }

    /// The name of the first player marked as host, or of the first player.
    [[nodiscard]] QString hostName() const;
    /// Every player but this side's own, in order.
    [[nodiscard]] QList<Player> others() const;
    [[nodiscard]] const Player *player(const QString &id) const;

    /// Binds the session to a game: this side's edits go to the peers, its cursor is announced.
    virtual void attach(Game *game);
    /// Stops notifying and lets go of the game.
    void dispose();

    void notifyListeners();

Q_SIGNALS:
    /// Something a screen may show has changed.
    void changed();
    /// A square changed on this side, by this side's player or a received edit; `by` is the id of
    /// the player who made it when known.
    void edited(const tessarine::CellEdit &edit, const QString &by);

protected:
    explicit Session(QObject *parent = nullptr);

    /// A square this side changed, to be sent to the peers.
    virtual void sendEdit(const CellEdit &edit) = 0;
    /// This side's cursor moved; the host sends it to every peer, a player to the host.
    virtual void sendPresence(int cursor, bool across) = 0;

    /// Applies a received edit when it is valid for the attached game; returns what was applied.
    std::optional<CellEdit> applyEdit(const Json &message);
    /// A received cursor when it is valid for the attached game: -1 to the last square.
    [[nodiscard]] std::optional<int> cursorOf(const Json &message) const;
    void setPlayers(QList<Player> players) { m_players = std::move(players); }
    Player *findPlayer(const QString &id);
    void setEnded(const QString &reason, bool failure = false);
    void onGameChanged();

    QList<Player> m_players;
    QString m_myId;
    bool m_assists = false;
    bool m_autocheck = false;
    int m_lastCursor = -2;
    bool m_lastAcross = true;

private:
    void detachGame();

    QPointer<Game> m_game;
    QString m_ended;
    bool m_endedInFailure = false;
    bool m_disposed = false;
};

} // namespace tessarine
