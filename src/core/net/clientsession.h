#pragma once
// The joining side of a shared game: connects to a host (directly or through the relay), takes
// its welcome, then applies the host's messages and sends this player's edits and cursor.

#include "core/net/session.h"
#include "core/net/wire.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHostAddress>
#include <memory>

namespace tessarine {

class ClientSession : public Session
{
    Q_OBJECT
public:
    /// Edits kept while the host is away; later ones are dropped.
    static constexpr int MaxPendingEdits = 2000;

    struct Options
    {
        QString name;
        int color = 0;
        /// Join as a screen that only watches.
        bool spectator = false;
        /// The relay's address (relayUrl()), for joining by code.
        QString relayUrl;
        SessionTimings timings;
    };

    struct Joined
    {
        std::unique_ptr<ClientSession> session;
        /// The sentence for the user when joining failed.
        QString error;
    };

    /// Joins a game on the local network; `code` is what the user typed, or empty.
    static QCoro::Task<Joined> join(QHostAddress address, int port, QString code, Options options);
    /// Joins a game through the relay by its code, as typed.
    static QCoro::Task<Joined> joinCode(QString code, Options options);

    /// A session with no connection that takes frames through receive(): for replays and
    /// fuzzing. What it sends goes nowhere.
    [[nodiscard]] static std::unique_ptr<ClientSession> detached();
    /// Handles one text frame from the host, as the connection does.
    void receive(const QString &text) { onFrame(text); }

    ~ClientSession() override;

    /// Copies the host's grid into the game, then binds to it.
    void attach(Game *game) override;
    /// Leaves the game.
    void close();

    [[nodiscard]] QByteArray puzBytes() const { return m_puzBytes; }
    [[nodiscard]] int initialElapsed() const { return m_initialElapsed; }
    [[nodiscard]] bool away() const { return m_away; }
    [[nodiscard]] bool spectator() const { return m_spectator; }
    [[nodiscard]] qsizetype pendingEditCount() const { return m_pendingEdits.size(); }

Q_SIGNALS:
    void welcomeSettled();

protected:
    void sendEdit(const CellEdit &edit) override;
    void sendPresence(int cursor, bool across) override;

private:
    explicit ClientSession(std::unique_ptr<Wire> wire);
    static QCoro::Task<Joined> connectTo(QUrl url, std::optional<QString> code, Options options,
                                         QString unreachable);

    void onFrame(const QString &text);
    void onWireEnded();
    void onMessage(const Json &message);
    bool onWelcome(const Json &message);
    void onSync(const Json &message);
    void failWelcome(const QString &error);
    void send(const Json &message);

    std::unique_ptr<Wire> m_wire;
    enum class Welcome { awaited, accepted, failed } m_welcome = Welcome::awaited;
    QString m_joinError;
    QByteArray m_puzBytes;
    QStringList m_initialFill;
    QList<Mark> m_initialMarks;
    QList<qint64> m_initialPencil;
    int m_initialElapsed = 0;
    bool m_away = false;
    bool m_spectator = false;
    QList<CellEdit> m_pendingEdits;
};

} // namespace tessarine
