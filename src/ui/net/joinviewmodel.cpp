/*
 * Drives joining a networked game from the join dialog. Games heard by the browser are forwarded
 * as `changed()`. A game can be joined by a six-character code, by its card, or by a host:port
 * address; the address is resolved, probed over HTTP, and then treated like a heard game. A game
 * that needs a code waits in `m_pending` until `answerCode` or `cancelCode`. Each attempt sets
 * busy, and `joinWith` then either stores the session for `takeSession()` and emits `joined()`, or
 * shows the error. `m_stopped` marks a closed dialog, so a session that arrives late is closed.
 */
#include "ui/net/joinviewmodel.h"

#include "core/net/playernames.h"
#include "core/net/wire.h"
#include "ui/app/appsettings.h"

#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QHostInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QUrl>
#include <nlohmann/json.hpp>

namespace tessarine {

using namespace Qt::StringLiterals;

JoinViewModel::JoinViewModel(QObject *parent) : QObject(parent)
{
    connect(&m_browser, &GameBrowser::changed, this, &JoinViewModel::changed);
}

JoinViewModel::~JoinViewModel()
{
    m_stopped = true;
}

QVariantList JoinViewModel::games() const
{
    const Settings &settings = AppSettings::current();
    QVariantList list;
    for (const GameAnnouncement &game : m_browser.games()) {
        // Worked: 1 gives "1 player"; 0 and 2 give "0 players" and "2 players".
        const qsizetype n = game.players;
        list.append(QVariantMap {
            {u"title"_s, game.title.isEmpty() ? u"Untitled puzzle"_s : game.title},
            {u"host"_s, shownName(settings, game.host)},
            {u"initial"_s, avatarLetter(game.host)},
            {u"color"_s, game.color},
            {u"playersText"_s, QString::number(n) + (n == 1 ? u" player"_s : u" players"_s)},
            {u"code"_s, game.code},
        });
    }
    return list;
}

QString JoinViewModel::codeTitle() const
{
    return m_pending
        ? u"Code for "_s + shownName(AppSettings::current(), m_pending->host) + u"'s game"_s
        : QString();
}

void JoinViewModel::start()
{
    // Clears the flag left by an earlier `stop()`, so new joins are kept again.
    m_stopped = false;
    m_browser.start();
    Q_EMIT changed();
}

void JoinViewModel::stop()
{
    m_stopped = true;
    m_browser.dispose();
    m_pending.reset();
    if (m_session) {
        m_session->close();
        m_session.reset();
    }
}

std::unique_ptr<ClientSession> JoinViewModel::takeSession()
{
    // Leaves `m_session` empty, so a second call returns null and `stop()` won't close the session
    // that was handed over.
    return std::move(m_session);
}

ClientSession::Options JoinViewModel::options() const
{
    const Settings &settings = AppSettings::current();
    ClientSession::Options options;
    options.name = settings.playerName;
    options.color = settings.colorIndex();
    options.relayUrl = relayUrl(settings.relayUrl);
    options.timings = m_timings;
    return options;
}

void JoinViewModel::setBusy(bool busy, const QString &error)
{
    m_busy = busy;
    m_error = error;
    Q_EMIT changed();
}

void JoinViewModel::joinByCode(const QString &typed)
{
    if (m_busy)
        return;
    // Worked: " k7pm2x " becomes "K7PM2X". Only the length is checked here, not the characters.
    const QString code = typed.trimmed().toUpper();
    if (code.size() != 6) {
        setBusy(false, u"Game codes are 6 letters and numbers, like K7PM2X."_s);
        return;
    }
    setBusy(true);
    joinWith(ClientSession::joinCode(code, options()));
}

void JoinViewModel::joinGame(int index)
{
    // A local copy, so the index check and the reference taken below refer to the same list.
    const QList<GameAnnouncement> heard = m_browser.games();
    if (m_busy || index < 0 || index >= heard.size())
        return;
    const GameAnnouncement &game = heard.at(index);
    // The announcement's code field becomes `needsCode`.
    joinLocal(LocalGame {game.address, game.port, game.code, game.host});
}

void JoinViewModel::joinLocal(const LocalGame &game)
{
    // No join starts yet. The dialog asks for the code through `codeTitle`, and `answerCode`
    // resumes from here.
    if (game.needsCode) {
        m_pending = game;
        Q_EMIT changed();
        return;
    }
    setBusy(true);
    joinWith(ClientSession::join(game.address, game.port, QString(), options()));
}

void JoinViewModel::answerCode(const QString &code)
{
    if (!m_pending || m_busy)
        return;
    // Clearing `m_pending` first closes the prompt and makes a repeated answer a no-op. An empty
    // code is passed through as typed.
    const LocalGame game = *std::exchange(m_pending, std::nullopt);
    setBusy(true);
    joinWith(ClientSession::join(game.address, game.port, code, options()));
}

void JoinViewModel::cancelCode()
{
    m_pending.reset();
    Q_EMIT changed();
}

// Every join path ends here; busy stays true until this resumes.
QCoro::Task<> JoinViewModel::joinWith(QCoro::Task<ClientSession::Joined> joining)
{
    QPointer<JoinViewModel> self(this);
    ClientSession::Joined result = co_await joining;
    // `self` is null if this model was destroyed, and `m_stopped` is set if the dialog closed.
    if (!self || m_stopped) {
        // The dialog went away meanwhile: nobody will play this session.
        if (result.session)
            result.session->close();
        co_return;
    }
    if (!result.session) {
        setBusy(false, result.error);
        co_return;
    }
    m_session = std::move(result.session);
    setBusy(false);
    Q_EMIT joined();
}

void JoinViewModel::joinByAddress(const QString &typed)
{
    if (m_busy)
        return;
    static const QRegularExpression pattern(
        uR"(^\s*([0-9.]+|[A-Za-z0-9.-]+)\s*:\s*(\d{1,5})\s*$)"_s);
    const QRegularExpressionMatch match = pattern.match(typed);
    const int port = match.hasMatch() ? match.captured(2).toInt() : 0;
    if (!match.hasMatch() || port < 1 || port > 65535) {
        setBusy(
            false,
            u"Enter the address shown on the host's Players screen, like 192.168.1.20:52814."_s);
        return;
    }
    setBusy(true);
    askAddress(match.captured(1), port);
}

QCoro::Task<> JoinViewModel::askAddress(QString host, int port)
{
    QPointer<JoinViewModel> self(this);
    const QString noGame = u"No Tessarine game answered at that address."_s;
    // A literal IP address parses directly; anything else is null here and is resolved as a name.
    QHostAddress address(host);
    if (address.isNull()) {
        // Names are looked up without blocking the screen.
        auto info = std::make_shared<std::optional<QHostInfo>>();
        QHostInfo::lookupHost(host, this, [this, info](const QHostInfo &result) {
            *info = result;
            Q_EMIT hostLookedUp();
        });
        // The loop re-checks the result, because `hostLookedUp` is a shared signal. If the result
        // is already set, no wait happens.
        while (!*info) {
            co_await qCoro(this, &JoinViewModel::hostLookedUp);
            if (!self)
                co_return;
        }
        if ((*info)->error() != QHostInfo::NoError || (*info)->addresses().isEmpty()) {
            setBusy(false, noGame);
            co_return;
        }
        // Only the first resolved address is tried.
        address = (*info)->addresses().first();
    }

    QNetworkAccessManager manager;
    QUrl url;
    url.setScheme(u"http"_s);
    url.setHost(address.toString());
    url.setPort(port);
    url.setPath(u"/"_s);
    QNetworkRequest request(url);
    // After 5 seconds the reply fails, the body stays empty, and "no game" is shown.
    request.setTransferTimeout(5000);
    QNetworkReply *reply = manager.get(request);
    co_await qCoro(reply).waitForFinished();
    if (!self) {
        reply->deleteLater();
        co_return;
    }
    const QByteArray body =
        reply->error() == QNetworkReply::NoError ? reply->read(65536) : QByteArray();
    reply->deleteLater();
    const Json answer = Json::parse(body.cbegin(), body.cend(), nullptr, false);
    // Only a JSON object whose "app" is "tessarine" counts as a game.
    if (answer.is_discarded() || !answer.is_object() || textOf(answer, "app") != u"tessarine"_s) {
        setBusy(false, noGame);
        co_return;
    }
    const std::optional<QString> hostName = textOf(answer, "host");
    // Busy is cleared before `joinLocal`. That call sets busy again for a game without a code, or
    // leaves it clear while the code prompt shows. A missing "code" field counts as needing one.
    setBusy(false);
    joinLocal(LocalGame {address, port, boolOr(answer, "code", true),
                         hostName ? cleanName(*hostName) : u"the host"_s});
}

} // namespace tessarine
