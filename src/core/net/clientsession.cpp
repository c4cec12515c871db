/*
 * Carries the joining side of a shared game from connection to end. join and joinCode build a
 * WebSocket address and hand it to connectTo. connectTo opens the Wire, sends a hello, then waits
 * until onFrame moves m_welcome to accepted or failed, and returns either the session or a
 * sentence for the user. Once the welcome is accepted, every frame goes through onMessage, which
 * updates players, settings, the away flag and the game's cells. While the host is away, sendEdit
 * queues this player's edits, and onSync replays them.
 */
#include "core/net/clientsession.h"

#include "core/game/game.h"
#include "core/net/playernames.h"

#include <QCoroSignal>
#include <QElapsedTimer>
#include <QPointer>

namespace tessarine {

using namespace Qt::StringLiterals;

namespace {

/// A host's frame may not exceed MaxHostFrame UTF-16 units, at most three UTF-8 bytes each.
constexpr qint64 MaxHostMessageBytes = MaxHostFrame * 3 + 16;

// Shown when a welcome fails onWelcome's checks or a frame is longer than MaxHostFrame.
const QString UnreadableGame = u"The host sent a game Tessarine couldn't read."_s;

} // namespace

// Both joins hand their work to connectTo without awaiting it, so that no temporary of theirs
// lives across a suspension.
QCoro::Task<ClientSession::Joined> ClientSession::join(QHostAddress address, int port, QString code,
                                                       Options options)
{
    QUrl url;
    url.setScheme(u"ws"_s);
    // Clearing the scope id keeps any IPv6 zone suffix out of the host part of the URL.
    address.setScopeId(QString());
    url.setHost(address.toString());
    url.setPort(port);
    url.setPath(u"/"_s);
    // An empty code becomes no code at all in the hello, rather than an empty one.
    std::optional<QString> given;
    if (!code.isEmpty())
        given = code;
    return connectTo(
        url, given, std::move(options),
        u"Could not reach that game. Make sure both devices are on the same network."_s);
}

QCoro::Task<ClientSession::Joined> ClientSession::joinCode(QString code, Options options)
{
    // The same normalized code goes into the relay path and into the hello.
    const QString room = normalizeGameCode(code);
    const QUrl url(options.relayUrl + u"/join/"_s + room);
    return connectTo(url, room, std::move(options),
                     u"Could not reach the Tessarine server. Check your internet connection."_s);
}

QCoro::Task<ClientSession::Joined> ClientSession::connectTo(QUrl url, std::optional<QString> code,
                                                            Options options, QString unreachable)
{
    // A null Wire means the connection failed. Frames above MaxHostMessageBytes are the Wire's to
    // refuse: three bytes per UTF-16 unit covers any text, since a surrogate pair of two units
    // takes four UTF-8 bytes.
    std::unique_ptr<Wire> wire =
        co_await Wire::connect(url, options.timings.connect, MaxHostMessageBytes);
    if (!wire)
        co_return Joined {nullptr, unreachable};
    // The constructor is private, so the session is built with new rather than std::make_unique.
    std::unique_ptr<ClientSession> session(new ClientSession(std::move(wire)));
    ClientSession *s = session.get();
    // Masking with 7 keeps the color within 0..7; for example, 9 becomes 1.
    s->send(helloMessage(cleanName(options.name), options.color & 7, code, options.spectator));

    QElapsedTimer waited;
    waited.start();
    const qint64 limit = options.timings.answer.count();
    // The time limit counts from before the first wait, so the whole welcome shares one answer
    // limit. With a limit of 5000 ms and 1200 ms already gone, the next wait lasts at most 3800
    // ms. The loop checks the state again after each wake, because the wait also returns on
    // timeout.
    while (s->m_welcome == Welcome::awaited) {
        const qint64 left = limit - waited.elapsed();
        if (left <= 0)
            break;
        co_await qCoro(s, &ClientSession::welcomeSettled, std::chrono::milliseconds(left));
    }
    if (s->m_welcome == Welcome::accepted)
        co_return Joined {std::move(session), {}};
    // A settled failure keeps the reason onFrame or onWireEnded gave. Running out of time leaves
    // the state awaited and gives the generic sentence.
    const QString error =
        s->m_welcome == Welcome::failed ? s->m_joinError : u"The host did not answer."_s;
    // The wire is closed before the session is dropped with the returned null.
    s->m_wire->close();
    co_return Joined {nullptr, error};
}

ClientSession::ClientSession(std::unique_ptr<Wire> wire) : m_wire(std::move(wire))
{
    // A detached session has no wire and so no connections; its frames arrive only through
    // receive().
    if (!m_wire)
        return;
    connect(m_wire.get(), &Wire::frame, this, &ClientSession::onFrame);
    connect(m_wire.get(), &Wire::ended, this, &ClientSession::onWireEnded);
}

std::unique_ptr<ClientSession> ClientSession::detached()
{
    return std::unique_ptr<ClientSession>(new ClientSession(nullptr));
}

ClientSession::~ClientSession()
{
    // m_wire is destroyed only after this body. Disconnecting first stops anything the Wire emits
    // while it is torn down from reaching this half-destroyed session.
    if (m_wire)
        m_wire->disconnect(this);
}

void ClientSession::failWelcome(const QString &error)
{
    // Only the first outcome counts. Later calls change nothing, so the specific reason set first
    // survives the generic reasons that follow.
    if (m_welcome != Welcome::awaited)
        return;
    m_welcome = Welcome::failed;
    m_joinError = error;
    Q_EMIT welcomeSettled();
}

void ClientSession::onFrame(const QString &text)
{
    // The limit counts UTF-16 units. Going past it ends the session, fails a pending welcome, and
    // closes the connection.
    if (text.size() > MaxHostFrame) {
        setEnded(u"The host sent something Tessarine couldn't read, so you left the game."_s, true);
        failWelcome(UnreadableGame);
        if (m_wire)
            m_wire->close();
        notifyListeners();
        return;
    }
    const std::optional<Json> message = decode(text);
    // Frames that do not decode are dropped without ending the session.
    if (!message)
        return;
    if (m_welcome == Welcome::accepted) {
        onMessage(*message);
        return;
    }
    // After a failed welcome, every frame is ignored.
    if (m_welcome != Welcome::awaited)
        return;
    // Before acceptance, only welcome and refused frames matter; all others are dropped.
    const QString type = typeOf(*message);
    if (type == u"welcome"_s) {
        if (onWelcome(*message)) {
            m_welcome = Welcome::accepted;
            Q_EMIT welcomeSettled();
        } else {
            failWelcome(UnreadableGame);
        }
    } else if (type == u"refused"_s) {
        failWelcome(refusalReason(*message));
    }
}

void ClientSession::onWireEnded()
{
    // For an oversized frame, the specific reason is recorded first, so the failWelcome call that
    // follows is a no-op.
    if (m_wire->endedTooLarge()) {
        setEnded(u"The host sent something Tessarine couldn't read, so you left the game."_s, true);
        failWelcome(UnreadableGame);
    }
    failWelcome(u"The host closed the connection."_s);
    setEnded(u"Lost the connection to the host."_s, true);
    notifyListeners();
}

bool ClientSession::onWelcome(const Json &message)
{
    const std::optional<QString> id = textOf(message, "id");
    const std::optional<QString> puz = textOf(message, "puz");
    const auto fill = message.find("fill");
    const auto players = message.find("players");
    // id, puz, fill and players are required, and every member is assigned only after all checks
    // pass, so a rejected welcome changes nothing. marks, pencil, elapsed and the flags are
    // optional and have defaults.
    if (!id || !isValidId(*id) || !puz || fill == message.end() || !fill->is_array()
        || players == message.end() || !players->is_array())
        return false;
    const QByteArray::FromBase64Result bytes = QByteArray::fromBase64Encoding(
        puz->toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    // The decoder refuses anything outside Base64's alphabet, and toLatin1 turns every
    // character beyond Latin-1 into '?'.
    if (!bytes)
        return false;
    m_puzBytes = *bytes;
    m_myId = *id;
    m_initialFill = readFill(*fill);
    const auto marks = message.find("marks");
    m_initialMarks = marks == message.end() ? QList<Mark>() : readMarks(*marks);
    const auto pencil = message.find("pencil");
    m_initialPencil = pencil == message.end() ? QList<qint64>() : readPencil(*pencil);
    // A missing elapsed value, or one outside 0..MaxWelcomeElapsed, gives 0 whenever intIn yields
    // nothing.
    m_initialElapsed = int(intIn(message, "elapsed", 0, MaxWelcomeElapsed).value_or(0));
    m_assists = boolOr(message, "assists", false);
    m_autocheck = boolOr(message, "autocheck", false);
    m_spectator = boolOr(message, "spectator", false);
    setPlayers(parsePlayers(*players));
    return true;
}

void ClientSession::attach(Game *game)
{
    if (game) {
        const int squares = game->puz().size();
        // The host's grid is copied only when fill and marks both match the puzzle's square count.
        // A welcome without marks therefore leaves the game's own cells as they are. Elapsed time
        // is set either way.
        if (m_initialFill.size() == squares && m_initialMarks.size() == squares) {
            game->setFill(m_initialFill);
            game->setMarks(m_initialMarks);
            QList<bool> pencil(squares, false);
            // Pencil indices are checked against the fill just copied in. With 225 squares and the
            // list {3, 300, -1}, only square 3 is marked, and only if it holds a letter.
            for (const qint64 i : std::as_const(m_initialPencil)) {
                if (i >= 0 && i < squares && !game->fill().at(i).isEmpty())
                    pencil[i] = true;
            }
            game->setPencil(pencil);
        }
        game->setElapsedSeconds(m_initialElapsed);
    }
    Session::attach(game);
}

void ClientSession::onMessage(const Json &message)
{
    const QString type = typeOf(message);
    if (type == u"edit"_s) {
        // An edit that applyEdit accepts is announced with its author, or with an empty author
        // when by is missing.
        if (const std::optional<CellEdit> edit = applyEdit(message))
            Q_EMIT edited(*edit, textOf(message, "by").value_or(QString()));
    } else if (type == u"presence"_s) {
        const std::optional<QString> id = textOf(message, "id");
        const std::optional<int> cursor = cursorOf(message);
        // Presence for this player's own id, for an unknown id, or without a cursor is ignored.
        // across defaults to true.
        Player *p = id && *id != m_myId ? findPlayer(*id) : nullptr;
        if (!p || !cursor)
            return;
        p->cursor = *cursor;
        p->across = boolOr(message, "across", true);
        notifyListeners();
    } else if (type == u"players"_s) {
        const auto players = message.find("players");
        if (players == message.end() || !players->is_array())
            return;
        setPlayers(parsePlayers(*players));
        notifyListeners();
    } else if (type == u"settings"_s) {
        // A settings message that lacks a key switches that setting off.
        m_assists = boolOr(message, "assists", false);
        m_autocheck = boolOr(message, "autocheck", false);
        notifyListeners();
    } else if (type == u"away"_s) {
        // While away is set, sendEdit queues edits instead of sending them.
        m_away = true;
        notifyListeners();
    } else if (type == u"back"_s) {
        m_away = false;
        notifyListeners();
    } else if (type == u"sync"_s) {
        onSync(message);
    } else if (type == u"end"_s) {
        setEnded(endReason(message));
        notifyListeners();
    }
}

void ClientSession::onSync(const Json &message)
{
    Game *g = game();
    const auto fill = message.find("fill");
    const auto marks = message.find("marks");
    // The whole sync is dropped unless a game is attached and fill and marks are arrays with
    // exactly one element per square. In that case pending edits stay queued and m_away keeps its
    // value.
    if (!g || fill == message.end() || marks == message.end() || !fill->is_array()
        || !marks->is_array() || qsizetype(fill->size()) != g->puz().size()
        || qsizetype(marks->size()) != g->puz().size())
        return;
    const auto pencilEntry = message.find("pencil");
    const QList<qint64> pencilled =
        pencilEntry == message.end() ? QList<qint64>() : readPencil(*pencilEntry);
    const QSet<qint64> pencilSet(pencilled.cbegin(), pencilled.cend());
    const int squares = g->puz().size();
    // Black squares are skipped. Only cells that differ in letter, mark or pencil are applied and
    // announced as coming from the host. Pencil holds only on squares that have a letter.
    for (int i = 0; i < squares; ++i) {
        if (g->isBlack(i))
            continue;
        const QString value = cellValue((*fill)[std::size_t(i)]).value_or(QString());
        const Mark mark = markOf((*marks)[std::size_t(i)]).value_or(Mark::none);
        const bool pencil = pencilSet.contains(i) && !value.isEmpty();
        if (value != g->fill().at(i) || mark != g->marks().at(i) || pencil != g->pencil().at(i)) {
            const CellEdit edit {i, value, mark, pencil};
            g->applyRemote(edit);
            Q_EMIT edited(edit, u"host"_s);
        }
    }
    const auto players = message.find("players");
    if (players != message.end() && players->is_array())
        setPlayers(parsePlayers(*players));
    // The away flag is cleared before the replay; otherwise sendEdit would queue each replayed
    // edit again.
    m_away = false;
    // Each queued edit is applied over the host's values and then sent, so the player's own
    // changes win over the synced state.
    const QList<CellEdit> pending = std::exchange(m_pendingEdits, {});
    for (const CellEdit &edit : pending) {
        g->applyRemote(edit);
        sendEdit(edit);
    }
    notifyListeners();
}

void ClientSession::sendEdit(const CellEdit &edit)
{
    // Listeners hear of the edit even when it is only queued.
    Q_EMIT edited(edit, m_myId);
    if (m_away) {
        // Once 2000 edits are queued, any further edits are dropped while the host stays away.
        if (m_pendingEdits.size() < MaxPendingEdits)
            m_pendingEdits.append(edit);
        return;
    }
    send(editMessage(edit));
}

void ClientSession::sendPresence(int cursor, bool across)
{
    send(presenceMessage(std::nullopt, cursor, across));
}

void ClientSession::send(const Json &message)
{
    // After the session has ended, or without a wire (detached), messages are discarded.
    if (!ended().isEmpty() || !m_wire)
        return;
    m_wire->add(encode(message));
}

void ClientSession::close()
{
    // The reason is set before the wire closes, so send() stops at once.
    setEnded(u"You left the game."_s);
    if (m_wire)
        m_wire->close();
    notifyListeners();
}

} // namespace tessarine
