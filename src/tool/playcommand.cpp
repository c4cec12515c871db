// A headless player: hosts or joins a shared game and speaks JSON lines on standard input and
// output, for scripts, bots and load tests.

#include "tool/commands.h"

#include "core/common/errors.h"
#include "core/game/game.h"
#include "core/library/crosswordfile.h"
#include "core/net/clientsession.h"
#include "core/net/discovery.h"
#include "core/net/hostsession.h"
#include "core/net/playernames.h"
#include "core/puzzle/puzfile.h"
#include "core/settings/settings.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QSocketNotifier>
#include <cstdio>
#include <memory>

#ifdef _WIN32
#include <iostream>
#include <thread>
#else
#include <unistd.h>
#endif

namespace tessarine::tool {

namespace {

using namespace Qt::StringLiterals;

// Printed to standard output for --help through wantsHelp, and to standard error on a usage error,
// as JoinUsage and GamesUsage are below.
const char *const HostUsage = R"(Usage: tessarine-tool host PUZZLE [--global] [--require-code] [--name NAME] [--color N]

Host a shared game of a puzzle file (.puz or .ipuz) without a screen. Without --global the game
is on the local network (Local Wi-Fi) and announced there; with it, a room opens on the relay
server (TESSARINE_RELAY, or the relayUrl setting) and players join with its code.
--require-code makes local players give the four-digit code (Global games always need theirs).
The name and colour default to the ones in the settings.

Standard output gets one JSON object per line, flushed at once:
  {"t":"hosting","mode":"lan"|"global","port":P,"code":"…","addresses":[…]}   once started
  {"t":"edit","i":I,"v":"…","m":M,"p":false,"by":"…"}   every square change, whoever made it
  {"t":"players","players":[…]}   when the list of players changes
  {"t":"grid","fill":[…],"marks":[…],"pencil":[…]}   in answer to grid
  {"t":"ended","reason":"…"}   last
Standard input takes one JSON object per line:
  {"cmd":"type","i":I,"v":"A","p":false}   type into square I ("p" true pencils)
  {"cmd":"clear","i":I}   clear square I
  {"cmd":"grid"}   print the grid
  {"cmd":"end"}   stop hosting (so does the end of input)

Exit status: 0 after a normal end, 1 when hosting could not start or the game was lost,
2 usage error.
)";

const char *const JoinUsage = R"(Usage: tessarine-tool join CODE | HOST:PORT [--code DIGITS] [--name NAME] [--color N] [--spectator]

Join a shared game without a screen: by its game code through the relay server
(TESSARINE_RELAY, or the relayUrl setting), or by the address and port of a host on the local
network, with --code when that host asks for one. --spectator joins as a screen that only watches.

Standard output gets one JSON object per line, flushed at once:
  {"t":"joined","id":"…","players":N,"spectator":false}   after the host's welcome
  {"t":"edit","i":I,"v":"…","m":M,"p":false,"by":"…"}   every square change, whoever made it
  {"t":"players","players":[…]}   when the list of players changes
  {"t":"away"}, {"t":"back"}   the host's connection dropped / came back
  {"t":"grid","fill":[…],"marks":[…],"pencil":[…]}   in answer to grid
  {"t":"ended","reason":"…"}   last
Standard input takes the same commands as host; {"cmd":"end"} or the end of input leaves.

Exit status: 0 after a normal end, 1 when joining failed or the connection was lost,
2 usage error.
)";

const char *const GamesUsage = R"(Usage: tessarine-tool games [--seconds N]

Listen for games announced on the local network for N seconds (default 3), then print one JSON
object per game heard, sorted by host name:
  {"id":…,"host":…,"title":…,"address":…,"port":…,"players":…,"code":…,"color":…}

Exit status: 0 listened, 1 could not listen, 2 usage error.
)";

void emitLine(const Json &json)
{
    // dump(-1) keeps each object on one line. The replace handler writes invalid UTF-8 as the
    // replacement character instead of throwing, so an odd name cannot stop the output.
    const std::string text = json.dump(-1, ' ', false, Json::error_handler_t::replace) + '\n';
    std::fwrite(text.data(), 1, text.size(), stdout);
    // Flushed at once: on a pipe the line would otherwise wait in the stdio buffer, and a script
    // waiting for it would stall.
    std::fflush(stdout);
}

/// Reads standard input one line at a time on the event loop.
class LineReader : public QObject
{
    Q_OBJECT
public:
    // Reading starts as soon as the reader exists. HeadlessPlayer holds one as a member, so
    // commands are read from the moment the player is built.
    LineReader()
    {
#ifdef _WIN32
        // Console and pipe handles cannot be watched by the event loop on Windows.
        std::thread([this] {
            // The thread blocks in getline. Each line is posted to this object's thread with a
            // queued call, so line and ended are emitted on the event loop as in the notifier
            // version, with ended after the last line.
            std::string line;
            while (std::getline(std::cin, line))
                QMetaObject::invokeMethod(this, [this, line] { Q_EMIT this->line(QString::fromStdString(line)); },
                                          Qt::QueuedConnection);
            QMetaObject::invokeMethod(this, [this] { Q_EMIT ended(); }, Qt::QueuedConnection);
        }).detach();
#else
        // The notifier fires when standard input has bytes; readSome takes what is there without
        // waiting for a whole line.
        m_notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &LineReader::readSome);
#endif
    }

Q_SIGNALS:
    void line(const QString &text);
    void ended();

private:
#ifndef _WIN32
    void readSome()
    {
        // Up to 64 KiB per read; one read may hold several lines, part of one, or both.
        char buffer[65536];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // Zero means end of input and a negative count means a read error; both end the reader.
        // The notifier is switched off so it stops firing on the closed input. Text after the last
        // newline still goes out as a line: input of "a", a newline and "b" with no final newline
        // gives lines "a" and "b", then ended.
        if (n <= 0) {
            m_notifier->setEnabled(false);
            if (!m_pending.isEmpty())
                Q_EMIT line(QString::fromUtf8(std::exchange(m_pending, {})));
            Q_EMIT ended();
            return;
        }
        m_pending.append(buffer, n);
        qsizetype newline;
        // Each complete line is emitted without its newline; the rest stays in m_pending for the
        // next read.
        while ((newline = m_pending.indexOf('\n')) >= 0) {
            const QByteArray text = m_pending.left(newline);
            m_pending.remove(0, newline + 1);
            Q_EMIT line(QString::fromUtf8(text));
        }
    }

    QSocketNotifier *m_notifier = nullptr;
    // Bytes after the last newline seen. Only whole lines are decoded, so a UTF-8 character split
    // between two reads is joined before decoding.
    QByteArray m_pending;
#endif
};

/// Options both host and join take.
struct PlayerArgs
{
    QString name;
    // Colour index, kept in 0..7 by takePlayerArgs.
    int color = 0;
};

/// Reads --name and --color out of `args`; false on a usage error.
bool takePlayerArgs(QStringList &args, PlayerArgs &player)
{
    // Defaults come from the settings, with a random name when none is saved, so host and join
    // work with no options.
    const Settings settings = Settings::load();
    player.name = settings.playerName.isEmpty() ? randomPlayerName() : settings.playerName;
    player.color = settings.colorIndex();
    // Recognised pairs are removed and i stays put, so what remains is the positional arguments. A
    // --name or --color with no value after it is left in place for the caller's checks to refuse.
    for (qsizetype i = 0; i < args.size();) {
        if (args.at(i) == u"--name"_s && i + 1 < args.size()) {
            player.name = args.at(i + 1);
            args.remove(i, 2);
        } else if (args.at(i) == u"--color"_s && i + 1 < args.size()) {
            bool ok = false;
            player.color = args.at(i + 1).toInt(&ok);
            // A colour that is not a number or lies outside 0..7, such as --color 9, is a usage
            // error.
            if (!ok || player.color < 0 || player.color > 7)
                return false;
            args.remove(i, 2);
        } else {
            ++i;
        }
    }
    return true;
}

Json gridJson(const Game &game)
{
    return Json {{"t", "grid"},
                 {"fill", fillJson(game.fill())},
                 {"marks", marksJson(game.marks())},
                 {"pencil", pencilJson(game.fill(), game.pencil())}};
}

/// Runs one session: prints its events, applies the commands, and finishes with its end.
class HeadlessPlayer : public QObject
{
    Q_OBJECT
public:
    HeadlessPlayer(Session *session, Game *game, std::function<void()> end)
        : m_session(session)
        , m_game(game)
        , m_end(std::move(end))
    {
        // Edits are printed as the session reports them, local and remote alike.
        connect(session, &Session::edited, this, [](const CellEdit &edit, const QString &by) {
            emitLine(editMessage(edit, by));
        });
        connect(session, &Session::changed, this, &HeadlessPlayer::onChanged);
        connect(&m_input, &LineReader::line, this, &HeadlessPlayer::onCommand);
        // The end of standard input stops the game just as an end command does.
        connect(&m_input, &LineReader::ended, this, [this] { m_end(); });
        // Seeded with the current roster, so the first changed signal prints the players only if
        // they differ.
        m_lastPlayers = roster(session->players());
    }

Q_SIGNALS:
    void finished();

private:
    /// Who plays, without where their cursors are: cursors move all the time.
    static Json roster(const QList<tessarine::Player> &players)
    {
        // Only id, name and colour are compared, so a change that leaves these alone, such as a
        // cursor move, prints nothing. The printed line itself is built by playersJson.
        Json ids = Json::array();
        for (const tessarine::Player &p : players)
            ids.push_back(Json {p.id.toStdString(), p.name.toStdString(), p.color});
        return ids;
    }

    // changed carries no detail, so each kind of news is found by comparing with what was last
    // printed.
    void onChanged()
    {
        const Json players = roster(m_session->players());
        if (players != m_lastPlayers) {
            m_lastPlayers = players;
            emitLine(Json {{"t", "players"}, {"players", playersJson(m_session->players())}});
        }
        // Only a joined session has an away state; away and back are printed on each change of it,
        // never twice in a row.
        if (auto *client = qobject_cast<ClientSession *>(m_session); client && client->away() != m_away) {
            m_away = client->away();
            emitLine(Json {{"t", m_away ? "away" : "back"}});
        }
        // finished is emitted at most once, on the first change after the session has an end
        // reason.
        if (!m_session->ended().isEmpty() && !m_finished) {
            m_finished = true;
            Q_EMIT finished();
        }
    }

    void onCommand(const QString &text)
    {
        if (text.trimmed().isEmpty())
            return;
        const std::optional<Json> command = decode(text);
        // Text that is not JSON, or that has no text cmd, leaves cmd empty and falls through to
        // the not-a-command message.
        const QString cmd = command ? textOf(*command, "cmd").value_or(QString()) : QString();
        const int squares = m_game->puz().size();
        if (cmd == u"type"_s || cmd == u"clear"_s) {
            // intIn bounds the index to 0..squares-1, so 225 on a 15×15 grid is refused like a
            // black square. The message goes to standard error and nothing reaches standard
            // output.
            const std::optional<qint64> i = intIn(*command, "i", 0, squares - 1);
            if (!i || m_game->isBlack(int(*i))) {
                err(u"tessarine-tool: no open square: %1\n"_s.arg(text));
                return;
            }
            // Selecting the square the cursor is on would turn the direction instead.
            if (m_game->cursor() != int(*i))
                m_game->selectCell(int(*i));
            if (cmd == u"clear"_s) {
                m_game->clearSquare();
                return;
            }
            // Pencil mode changes only when the command asks for the other mode, and it stays set
            // on the game for later commands; a missing "p" means pen.
            const bool pencil = boolOr(*command, "p", false);
            if (m_game->pencilMode() != pencil)
                m_game->setPencilMode(pencil);
            // A missing "v" types an empty string.
            m_game->type(textOf(*command, "v").value_or(QString()));
        } else if (cmd == u"grid"_s) {
            emitLine(gridJson(*m_game));
        } else if (cmd == u"end"_s) {
            m_end();
        } else {
            err(u"tessarine-tool: not a command: %1\n"_s.arg(text));
        }
    }

    // Neither pointer is owned: host and join keep the session and game alive while playUntilEnd
    // runs.
    Session *m_session;
    Game *m_game;
    // Called on an end command or at end of input; host and join pass a call to session.close().
    std::function<void()> m_end;
    LineReader m_input;
    Json m_lastPlayers;
    // The last away state printed. It starts false, so the first away state seen is printed as
    // away.
    bool m_away = false;
    bool m_finished = false;
};

/// Waits for the session to end and prints how it ended.
QCoro::Task<int> playUntilEnd(Session *session, Game *game, std::function<void()> end)
{
    HeadlessPlayer player(session, game, std::move(end));
    // finished is emitted only from a changed signal after construction, so a session that is
    // already over skips the wait.
    if (session->ended().isEmpty())
        co_await qCoro(&player, &HeadlessPlayer::finished);
    emitLine(Json {{"t", "ended"}, {"reason", session->ended().toStdString()}});
    // The exit status is 1 when the session says it ended in failure, 0 otherwise.
    co_return session->endedInFailure() ? 1 : 0;
}

QCoro::Task<int> host(QString path, bool global, bool requireCode, PlayerArgs me)
{
    const Settings settings = Settings::load();
    PuzFile puz;
    QByteArray bytes;
    try {
        // Both the raw bytes and the parsed puzzle are kept: the bytes go to players as
        // options.puzBytes, and the parsed one gives the title and the local game.
        bytes = readCrosswordFile(path);
        puz = PuzFile::parse(bytes);
    } catch (const PlainError &e) {
        err(e.message() + u'\n');
        co_return 1;
    }
    HostSession::Options options;
    options.name = me.name;
    options.color = me.color;
    options.requireCode = requireCode;
    options.global = global;
    // Exactly one of the two modes is on.
    options.lan = !global;
    options.puzBytes = bytes;
    options.title = puz.title;
    options.relayUrl = relayUrl(settings.relayUrl);
    options.siteName = settings.siteName();
    HostSession session(std::move(options));
    Game game(puz);
    session.attach(&game);
    co_await session.start();
    // A start error gives status 1 before any JSON line, so a script sees either a hosting line or
    // nothing on standard output.
    if (!session.startError().isEmpty()) {
        err(session.startError() + u'\n');
        co_return 1;
    }
    Json addresses = Json::array();
    for (const QString &address : session.addresses())
        addresses.push_back(address.toStdString());
    emitLine(Json {{"t", "hosting"},
                         {"mode", global ? "global" : "lan"},
                         {"port", session.port()},
                         {"code", session.code().toStdString()},
                         {"addresses", addresses}});
    // The end callback holds session by reference; this frame waits for playUntilEnd to finish, so
    // session outlives the callback.
    const int status = co_await playUntilEnd(&session, &game, [&session] { session.close(); });
    session.dispose();
    // The relay is handed the end message before the program quits.
    if (global)
        co_await QCoro::sleepFor(std::chrono::milliseconds(200));
    co_return status;
}

QCoro::Task<int> join(QString target, QString code, bool spectator, PlayerArgs me)
{
    const Settings settings = Settings::load();
    ClientSession::Options options;
    options.name = me.name;
    options.color = me.color;
    options.spectator = spectator;
    options.relayUrl = relayUrl(settings.relayUrl);
    ClientSession::Joined joined;
    // The last colon splits the address from the port, so a bracketed IPv6 target works:
    // "[fe80::1]:4000" gives address fe80::1 and port 4000. A target with no colon, or with its
    // only colon at the start, is joined as a relay game code.
    const qsizetype colon = target.lastIndexOf(u':');
    if (colon > 0) {
        QString address = target.left(colon);
        if (address.startsWith(u'[') && address.endsWith(u']'))
            address = address.mid(1, address.size() - 2);
        bool ok = false;
        const int port = target.mid(colon + 1).toInt(&ok);
        const QHostAddress host(address);
        // A port outside 1..65535 or an address QHostAddress cannot parse is a usage error with
        // status 2, not a failed join.
        if (!ok || port < 1 || port > 65535 || host.isNull()) {
            err(QString::fromUtf8(JoinUsage));
            co_return 2;
        }
        joined = co_await ClientSession::join(host, port, code, std::move(options));
    } else {
        joined = co_await ClientSession::joinCode(target, std::move(options));
    }
    if (!joined.session) {
        err(joined.error + u'\n');
        co_return 1;
    }
    ClientSession &session = *joined.session;
    PuzFile puz;
    try {
        // The puzzle comes from the host's bytes, not from a local file; if they cannot be parsed,
        // the session is closed and the run fails.
        puz = PuzFile::parse(session.puzBytes());
    } catch (const PlainError &) {
        session.close();
        err(u"The host sent a game Tessarine couldn't read.\n"_s);
        co_return 1;
    }
    Game game(puz);
    session.attach(&game);
    emitLine(Json {{"t", "joined"},
                         {"id", session.myId().toStdString()},
                         {"players", session.players().size()},
                         {"spectator", session.spectator()}});
    const int status = co_await playUntilEnd(&session, &game, [&session] { session.close(); });
    session.dispose();
    co_return status;
}

QCoro::Task<int> listen(int seconds)
{
    GameBrowser browser;
    browser.start();
    if (!browser.error().isEmpty()) {
        err(browser.error() + u'\n');
        co_return 1;
    }
    co_await QCoro::sleepFor(std::chrono::seconds(seconds));
    // The list is read once, after the whole wait; with no game heard, nothing is printed and the
    // status is still 0.
    for (const GameAnnouncement &game : browser.games()) {
        emitLine(Json {{"id", game.id.toStdString()},
                             {"host", game.host.toStdString()},
                             {"title", game.title.toStdString()},
                             {"address", game.address.toString().toStdString()},
                             {"port", game.port},
                             {"players", game.players},
                             {"code", game.code},
                             {"color", game.color}});
    }
    browser.dispose();
    co_return 0;
}

} // namespace

int runHost(const QStringList &arguments)
{
    if (wantsHelp(arguments, QString::fromUtf8(HostUsage)))
        return 0;
    QStringList args = arguments;
    PlayerArgs me;
    // Flags are removed wherever they stand. After --name and --color are taken, exactly one
    // argument, the puzzle path, must be left.
    const bool global = args.removeAll(u"--global"_s) > 0;
    const bool requireCode = args.removeAll(u"--require-code"_s) > 0;
    if (!takePlayerArgs(args, me) || args.size() != 1 || args.at(0).startsWith(u'-')) {
        err(QString::fromUtf8(HostUsage));
        return 2;
    }
    // The lambda copies the arguments and player options, so the coroutine owns its own copies.
    return runOnEventLoop([=] { return host(args.at(0), global, requireCode, me); });
}

int runJoin(const QStringList &arguments)
{
    if (wantsHelp(arguments, QString::fromUtf8(JoinUsage)))
        return 0;
    QStringList args = arguments;
    PlayerArgs me;
    const bool spectator = args.removeAll(u"--spectator"_s) > 0;
    QString code;
    // Only the first --code is taken; one with nothing after it is a usage error.
    const qsizetype codeAt = args.indexOf(u"--code"_s);
    if (codeAt >= 0) {
        if (codeAt + 1 >= args.size()) {
            err(QString::fromUtf8(JoinUsage));
            return 2;
        }
        code = args.at(codeAt + 1);
        args.remove(codeAt, 2);
    }
    if (!takePlayerArgs(args, me) || args.size() != 1 || args.at(0).startsWith(u'-')) {
        err(QString::fromUtf8(JoinUsage));
        return 2;
    }
    return runOnEventLoop([=] { return join(args.at(0), code, spectator, me); });
}

int runGames(const QStringList &arguments)
{
    if (wantsHelp(arguments, QString::fromUtf8(GamesUsage)))
        return 0;
    int seconds = 3;
    // Only no arguments, or exactly "--seconds N" with N in 1..3600, are accepted; "--seconds 0"
    // or any extra argument gives the usage text and status 2.
    if (arguments.size() == 2 && arguments.at(0) == u"--seconds"_s) {
        bool ok = false;
        seconds = arguments.at(1).toInt(&ok);
        if (!ok || seconds < 1 || seconds > 3600) {
            err(QString::fromUtf8(GamesUsage));
            return 2;
        }
    } else if (!arguments.isEmpty()) {
        err(QString::fromUtf8(GamesUsage));
        return 2;
    }
    return runOnEventLoop([=] { return listen(seconds); });
}

} // namespace tessarine::tool

#include "playcommand.moc"
