/*
 * Holds at most one Session for the solver screen, either a hosted game built by the host factory
 * or a joined ClientSession handed to attachJoined(), and turns its state into the strings, maps
 * and flags the screen binds to. Both ways in go through adopt(), which binds the session to the
 * game and routes its changed signal to sessionChanged(). Every way out goes through endSession().
 * sessionChanged() watches for the game ending and for connection trouble, and toasts on each
 * transition. rebuildRemote() recomputes where the other players sit on the grid. setGame() must
 * come first, because startHosting() does nothing without a game and puzzle bytes.
 */
#include "ui/net/sessionviewmodel.h"

#include "core/game/game.h"
#include "core/net/keepalive.h"
#include "core/net/playernames.h"
#include "core/net/wire.h"
#include "core/settings/settings.h"
#include "ui/app/appsettings.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

namespace tessarine {

using namespace Qt::StringLiterals;

namespace {

// The only three values mode() reports and setMode() accepts; the hostMode setting stores the same
// words.
const QString Offline = u"offline"_s;
const QString Local = u"local"_s;
const QString Global = u"global"_s;

// Puts one space between characters, so "K7P" becomes "K 7 P"; an empty text gives an empty
// string.
QString spaced(const QString &text)
{
    QStringList letters;
    for (const QChar c : text)
        letters.append(QString(c));
    return letters.join(u' ');
}

// Every player's name in the session, or an empty list without one; shown() hands these to
// shownText.
QStringList namesOf(const Session *session)
{
    QStringList names;
    if (session) {
        for (const Player &p : session->players())
            names.append(p.name);
    }
    return names;
}

// Process-wide factory that each new view model copies when it is built; it starts empty, so the
// constructor falls back to real HostSessions.
SessionViewModel::HostFactory &defaultHostFactory()
{
    static SessionViewModel::HostFactory factory;
    return factory;
}

} // namespace

SessionViewModel::SessionViewModel(QObject *parent) : QObject(parent)
{
    // The default is copied, so a later setDefaultHostFactory() changes only view models built
    // after it.
    m_hostFactory = defaultHostFactory();
    if (!m_hostFactory) {
        m_hostFactory = [](HostSession::Options options) {
            return std::make_unique<HostSession>(std::move(options));
        };
    }
}

void SessionViewModel::setDefaultHostFactory(HostFactory factory)
{
    defaultHostFactory() = std::move(factory);
}

SessionViewModel::~SessionViewModel()
{
    // Destroying the view model ends a running session the same way leaving does, deferred
    // deletion included.
    endSession();
}

void SessionViewModel::setGame(Game *game, const QByteArray &puzBytes, const QString &title)
{
    m_game = game;
    m_puzBytes = puzBytes;
    m_title = title;
}

HostSession *SessionViewModel::host() const
{
    return qobject_cast<HostSession *>(m_session.get());
}

ClientSession *SessionViewModel::client() const
{
    return qobject_cast<ClientSession *>(m_session.get());
}

void SessionViewModel::attachJoined(std::unique_ptr<ClientSession> session)
{
    // A null session is ignored.
    if (!session)
        return;
    if (m_session) { // one session per screen: a second one is not kept
        // The rejected session is closed here and then destroyed when the unique_ptr goes out of
        // scope.
        session->close();
        return;
    }
    adopt(std::move(session));
}

// Callers check that no session is held before calling. m_trouble is reset so the first trouble
// check compares against a healthy state.
void SessionViewModel::adopt(std::unique_ptr<Session> session)
{
    m_session = std::move(session);
    m_trouble = false;
    if (m_game)
        m_session->attach(m_game);
    connect(m_session.get(), &Session::changed, this, &SessionViewModel::sessionChanged);
    // Remote markers are built right away, since the session may already list other players.
    rebuildRemote();
    Q_EMIT changed();
}

void SessionViewModel::startByMode()
{
    // Any other value, offline included, starts nothing.
    const QString mode = AppSettings::current().hostMode;
    if (mode == Local || mode == Global)
        startHosting(mode == Global);
}

void SessionViewModel::startHosting(bool global, bool lan)
{
    // Needs the game from setGame() and no current session; otherwise this is a no-op.
    if (m_session || !m_game)
        return;
    if (m_puzBytes.isEmpty()) {
        Q_EMIT toast(u"Could not read this puzzle's file to share it."_s);
        return;
    }
    const Settings &s = AppSettings::current();
    HostSession::Options options;
    options.name = s.playerName;
    options.color = s.colorIndex();
    options.requireCode = s.requireCode;
    options.global = global;
    options.lan = lan;
    options.puzBytes = m_puzBytes;
    options.title = m_title;
    options.relayUrl = relayUrl(s.relayUrl);
    options.siteName = s.siteName();
    // Assists are set on the new session before it is adopted.
    std::unique_ptr<HostSession> session = m_hostFactory(std::move(options));
    session->setAssists(s.assistsEnabled, s.autocheck);
    HostSession *raw = session.get();
    adopt(std::move(session));
    // start() finishes later. The guards check that the view model still exists and still holds
    // this very session, because it may have been ended or replaced while starting.
    QPointer<SessionViewModel> self(this);
    QPointer<HostSession> started(raw);
    raw->start().then([self, started] {
        if (self && started && self->m_session.get() == started) {
            self->keepHostingAlive();
            Q_EMIT self->changed();
        }
    });
}

QString SessionViewModel::mode() const
{
    const HostSession *h = host();
    // A host with neither the global nor the lan flag is a TV-only game and reports offline, as do
    // no session and a client.
    if (!h || (!h->global() && !h->lan()))
        return Offline;
    return h->global() ? Global : Local;
}

QVariantMap SessionViewModel::modeQuestion(const QString &mode) const
{
    const HostSession *h = host();
    // No question is needed for a client, for the current mode, or when nobody else is connected.
    // With two others, asking about local gives "Switch to Local Wi-Fi?" and "2 other players will
    // be disconnected."
    if (!h || mode == this->mode())
        return {};
    const qsizetype others = h->others().size();
    if (others < 1)
        return {};
    const QString title = mode == Offline
        ? u"Stop hosting?"_s
        : u"Switch to "_s + (mode == Global ? u"Global"_s : u"Local Wi-Fi"_s) + u"?"_s;
    const QString text = u"%1 other %2 will be disconnected."_s.arg(others).arg(
        others == 1 ? u"player"_s : u"players"_s);
    return {{u"title"_s, title},
            {u"text"_s, text},
            {u"action"_s, mode == Offline ? u"Stop hosting"_s : u"Switch"_s}};
}

void SessionViewModel::setMode(const QString &mode)
{
    // Clients cannot change mode. Unknown strings are rejected before anything is torn down.
    if (isClient() || mode == this->mode())
        return;
    if (mode != Offline && mode != Local && mode != Global)
        return;
    // Switching ends the hosted game and starts a fresh one, so its code and players do not carry
    // over.
    if (host())
        endSession();
    // The choice is saved so startByMode() repeats it; without an AppSettings instance only the
    // running game changes.
    if (AppSettings *app = AppSettings::instance())
        app->update([&mode](Settings &s) { s.hostMode = mode; });
    if (mode != Offline)
        startHosting(mode == Global);
    Q_EMIT changed();
}

void SessionViewModel::setRequireCode(bool value)
{
    if (AppSettings *app = AppSettings::instance())
        app->update([value](Settings &s) { s.requireCode = value; });
    // The setting is saved even with no host running, so the next hosted game picks it up.
    if (HostSession *h = host())
        h->setCodeRequired(value);
    Q_EMIT changed();
}

QVariantMap SessionViewModel::removeQuestion(const QString &id) const
{
    // An unknown id gives an empty map.
    const Player *p = m_session ? m_session->player(id) : nullptr;
    if (!p)
        return {};
    return {{u"title"_s, u"Remove "_s + shownName(AppSettings::current(), p->name) + u"?"_s},
            {u"text"_s, u"They leave the game right away and can't join it again."_s},
            {u"action"_s, u"Remove"_s}};
}

void SessionViewModel::removePlayer(const QString &id)
{
    // Only a host can remove players; for a client this does nothing.
    if (HostSession *h = host())
        h->removePlayer(id);
}

QVariantMap SessionViewModel::leaveQuestion() const
{
    // A client is always asked. A host is asked only while others are connected and the game has
    // not ended.
    if (isClient()) {
        return {{u"title"_s, u"Leave the game?"_s},
                {u"text"_s, u"Your progress on this puzzle stays saved on this device."_s},
                {u"action"_s, u"Leave"_s}};
    }
    const HostSession *h = host();
    if (h && !h->ended().isEmpty())
        return {};
    if (h && !h->others().isEmpty()) {
        return {{u"title"_s, u"End the game for everyone?"_s},
                {u"text"_s,
                 u"Going back to the library stops hosting and disconnects the other players."_s},
                {u"action"_s, u"End game"_s}};
    }
    return {};
}

void SessionViewModel::leave()
{
    endSession();
    Q_EMIT toast(u"You left the game. Keep solving on your own."_s);
}

void SessionViewModel::endSession()
{
    if (!m_session)
        return;
    // The session is moved out first, so m_session is already null while it closes.
    // disconnect(this) also stops its signals from reaching sessionChanged() during teardown.
    std::unique_ptr<Session> session = std::move(m_session);
    session->disconnect(this);
    if (auto *c = qobject_cast<ClientSession *>(session.get()))
        c->close();
    else if (auto *h = qobject_cast<HostSession *>(session.get()))
        h->close();
    session->dispose();
    // A session may be ending from inside one of its own signals.
    session.release()->deleteLater();
    // Clearing m_session makes rebuildRemote() empty all remote markers.
    m_trouble = false;
    rebuildRemote();
    Q_EMIT changed();
}

void SessionViewModel::sessionChanged()
{
    Session *s = m_session.get();
    if (!s)
        return;
    // The ended session is torn down on a zero-delay timer. The QPointer and identity check skip
    // that work if the session is gone or replaced by the time it fires. The toast text is built
    // before endSession(), because shown() reads the session's player names.
    if (!s->ended().isEmpty()) {
        // Ended by the host, the relay or a lost connection: let the current event finish first.
        QPointer<Session> ended(s);
        QTimer::singleShot(0, this, [this, ended] {
            if (!ended || m_session.get() != ended)
                return;
            const QString text = shown(ended->ended()) + u" You can keep solving on your own."_s;
            endSession();
            Q_EMIT toast(text);
        });
        // Until the timer fires, endedText already reports the reason.
        Q_EMIT changed();
        return;
    }
    // Toasts only when the trouble state flips, so a long reconnect shows one message as it starts
    // and one as it recovers.
    const bool now = trouble();
    if (now != m_trouble) {
        m_trouble = now;
        if (isHost()) {
            Q_EMIT toast(now ? u"Lost the connection to the Tessarine server. Reconnecting\u2026"_s
                             : u"Reconnected. Everyone is back in the game."_s);
        } else {
            Q_EMIT toast(
                now ? u"The host's connection dropped. Waiting for them to come back\u2026"_s
                    : u"The host is back."_s);
        }
    }
    rebuildRemote();
    // The keep-alive notice is refreshed on every change, so its text follows the host's state.
    keepHostingAlive();
    Q_EMIT changed();
}

// A host reports its own reconnecting; a client reports whether its host is away; with no session
// there is no trouble.
bool SessionViewModel::trouble() const
{
    if (const HostSession *h = host())
        return h->reconnecting();
    if (const ClientSession *c = client())
        return c->away();
    return false;
}

QString SessionViewModel::shown(const QString &text) const
{
    return shownText(AppSettings::current(), text, namesOf(m_session.get()));
}

void SessionViewModel::keepHostingAlive() const
{
    const HostSession *h = host();
    // Does nothing for clients, for no session, or for an ended game.
    if (!h || !h->ended().isEmpty())
        return;
    HostKeepAlive::show(HostKeepAlive::title(h->title()),
                        HostKeepAlive::text(*h, AppSettings::current().streamerMode));
}

void SessionViewModel::settingsChanged()
{
    HostSession *h = host();
    // Only a running host that has not ended passes settings on.
    if (!h || !h->ended().isEmpty())
        return;
    const Settings &s = AppSettings::current();
    h->setAssists(s.assistsEnabled, s.autocheck);
    h->renameSelf(s.playerName, s.colorIndex());
}

void SessionViewModel::rebuildRemote()
{
    QHash<int, QColor> cursors;
    QHash<int, QColor> tints;
    QHash<QString, QVariantList> byWord;
    const Game *game = m_game;
    if (m_session && game) {
        // Valid cursor squares are 0 to squares - 1; a negative cursor or one past the grid is
        // skipped.
        const int squares = int(game->fill().size());
        for (const Player &p : m_session->others()) {
            if (p.cursor < 0 || p.cursor >= squares)
                continue;
            const QColor color = AppSettings::playerColorAt(p.color);
            cursors.insert(p.cursor, color);
            const Word *across = game->acrossWordAt(p.cursor);
            const Word *down = game->downWordAt(p.cursor);
            // Picks the word in the player's direction and falls back to the other one. A player
            // going down on a square with only an across word gets that across word tinted.
            const Word *word = p.across ? (across ? across : down) : (down ? down : across);
            if (!word)
                continue;
            // Where words overlap, the player listed later overwrites the earlier tint.
            for (const int square : word->cells)
                tints.insert(square, color);
            byWord[word->label()].append(QVariantMap {
                {u"initial"_s, avatarLetter(p.name)},
                {u"color"_s, color},
                {u"tip"_s, shownName(AppSettings::current(), p.name) + u" is here"_s},
            });
        }
    }
    // remoteChanged is emitted only when something differs, so repeated identical updates cause no
    // repaint.
    if (cursors == m_otherCursors && tints == m_wordTints && byWord == m_playersByWord)
        return;
    m_otherCursors = std::move(cursors);
    m_wordTints = std::move(tints);
    m_playersByWord = std::move(byWord);
    Q_EMIT remoteChanged();
}

int SessionViewModel::playerCount() const
{
    // A game that only serves a TV has the host alone as its player.
    if (!m_session || (isHost() && mode() == Offline))
        return 1;
    // Counts every entry in the session's player list, which includes this player.
    return int(m_session->players().size());
}

bool SessionViewModel::sharing() const
{
    // A client shares until its game ends; a host shares only while not offline.
    return m_session && m_session->ended().isEmpty() && (isClient() || mode() != Offline);
}

QString SessionViewModel::headerStatus() const
{
    // Only reached with a client, so m_session is non-null here. An offline host gets an empty
    // string.
    if (isClient())
        return u"Playing in "_s + shownName(AppSettings::current(), m_session->hostName())
            + u"'s game"_s;
    const QString m = mode();
    return m == Global ? u"Hosting online"_s : m == Local ? u"Hosting on Wi-Fi"_s : QString();
}

QString SessionViewModel::compactStatus() const
{
    if (isClient())
        return u"in "_s + shownName(AppSettings::current(), m_session->hostName()) + u"'s game"_s;
    const QString m = mode();
    return m == Global ? u"hosting online"_s : m == Local ? u"hosting on Wi-Fi"_s : QString();
}

std::optional<bool> SessionViewModel::hostAssists() const
{
    // Non-clients get nullopt and follow their own settings.
    if (const ClientSession *c = client())
        return c->assists();
    return std::nullopt;
}

std::optional<bool> SessionViewModel::hostAutocheck() const
{
    if (const ClientSession *c = client())
        return c->autocheck();
    return std::nullopt;
}

QString SessionViewModel::dialogTitle() const
{
    if (isClient())
        return u"Playing in "_s + shownName(AppSettings::current(), m_session->hostName())
            + u"'s game"_s;
    return u"Players"_s;
}

QString SessionViewModel::explanation() const
{
    const QString m = mode();
    if (m == Global)
        return u"Anyone with the code can join from anywhere: Join game in their library, then enter the code."_s;
    if (m == Local)
        return u"Players on your network can find this game under Join game in their library."_s;
    return u"Only you are solving."_s;
}

QString SessionViewModel::startError() const
{
    const HostSession *h = host();
    // Errors from starting are hidden once the host is offline.
    return h && mode() != Offline ? h->startError() : QString();
}

bool SessionViewModel::waitingForRoom() const
{
    const HostSession *h = host();
    // A global host without an error counts as waiting until its code has at least six characters.
    return h && h->global() && h->startError().isEmpty() && h->code().size() < 6;
}

bool SessionViewModel::showCodeCard() const
{
    return mode() != Offline && startError().isEmpty() && !waitingForRoom();
}

bool SessionViewModel::requireCode() const
{
    const HostSession *h = host();
    // Without a host, the saved setting answers.
    return h ? h->requireCode() : AppSettings::current().requireCode;
}

QString SessionViewModel::codeCaption() const
{
    const QString m = mode();
    if (m == Global)
        return u"GAME CODE"_s;
    // A global game always shows a code; offline and open local games both read "NO CODE NEEDED".
    return m == Local && requireCode() ? u"ROOM CODE"_s : u"NO CODE NEEDED"_s;
}

QString SessionViewModel::codeText() const
{
    const HostSession *h = host();
    if (!h)
        return QString();
    return h->requireCode() ? spaced(h->code()) : u"Open to your network"_s;
}

QString SessionViewModel::hiddenCodeText() const
{
    const HostSession *h = host();
    if (!h || !h->requireCode())
        return QString();
    // One bullet per code character, spaced out; a six-character code gives six dots with spaces
    // between them.
    return spaced(QString(h->code().size(), u'\u2022'));
}

QString SessionViewModel::addressLine() const
{
    const HostSession *h = host();
    // Shown only for a local host with known addresses, and never in streamer mode. Each address
    // gets the host's port, and they are joined with " or ".
    if (!h || mode() != Local || h->addresses().isEmpty() || AppSettings::current().streamerMode)
        return QString();
    QStringList withPort;
    for (const QString &address : h->addresses())
        withPort.append(address + u":"_s + QString::number(h->port()));
    return u"Can't find it? Join by address: "_s + withPort.join(u" or "_s);
}

QString SessionViewModel::endedText() const
{
    return m_session ? shown(m_session->ended()) : QString();
}

QString SessionViewModel::playersHeading() const
{
    // With no session, the heading counts the local player alone.
    const int count = m_session ? int(m_session->players().size()) : 1;
    return QString::number(count) + (count == 1 ? u" PLAYER"_s : u" PLAYERS"_s);
}

QVariantList SessionViewModel::players() const
{
    const Settings &s = AppSettings::current();
    QVariantList rows;
    // With no session, a single row built from the settings stands for the local player, marked as
    // host and self.
    if (!m_session) {
        rows.append(QVariantMap {
            {u"id"_s, QString()},
            {u"name"_s, s.playerName + u" (you)"_s},
            {u"avatar"_s, avatarLetter(s.playerName)},
            {u"color"_s, AppSettings::playerColorAt(s.colorIndex())},
            {u"host"_s, true},
            {u"self"_s, true},
            {u"removable"_s, false},
        });
        return rows;
    }
    const bool hosting = isHost();
    for (const Player &p : m_session->players()) {
        const bool self = p.id == m_session->myId();
        QString avatar = avatarLetter(p.name);
        // In streamer mode, other players' avatars come from their initials rather than their
        // names.
        if (!self && s.streamerMode)
            avatar = avatarLetter(initials(p.name));
        rows.append(QVariantMap {
            {u"id"_s, p.id},
            {u"name"_s, self ? p.name + u" (you)"_s : shownName(s, p.name)},
            {u"avatar"_s, avatar},
            {u"color"_s, AppSettings::playerColorAt(p.color)},
            {u"host"_s, p.host},
            {u"self"_s, self},
            {u"removable"_s, hosting && !self},
        });
    }
    return rows;
}

QString SessionViewModel::inviteText() const
{
    const HostSession *h = host();
    return h ? tessarine::inviteText(*h, AppSettings::current().siteUrl) : QString();
}

void SessionViewModel::copyInvite() const
{
    // The clipboard may be absent, in which case nothing is copied.
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(inviteText());
}

QString SessionViewModel::reportProblemUrl() const
{
    // FullyEncoded percent-encodes the subject, so the address and query survive as one URL.
    QUrl url(u"mailto:"_s + AppSettings::current().supportEmail);
    QUrlQuery query;
    query.addQueryItem(u"subject"_s, u"Tessarine: a problem to report"_s);
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

} // namespace tessarine
