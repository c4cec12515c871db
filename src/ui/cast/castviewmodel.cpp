/*
 * Drives the cast dialog. It wraps a Caster for finding and connecting to TV targets, and links it
 * to the SessionViewModel whose hosted game the TV watches. Picking a target connects, makes sure
 * the game is hosted to get its room code, then sends the TV a watch message with that code, the
 * relay URL and the view; getCode() fetches the same code for a TV browser instead.
 * onSessionChanged() clears a code whose room is gone and resends when the game moves to another
 * host or room. Async steps run as QCoro tasks whose callbacks run on this object.
 */
#include "ui/cast/castviewmodel.h"

#include "core/common/errors.h"
#include "core/net/wire.h"
#include "ui/app/appsettings.h"

#include <QCoroTask>

namespace tessarine {

using namespace Qt::StringLiterals;

namespace {

// A process-wide override for the Caster options, empty until setDefaultOptions() fills it; the
// function-local static is created on first use.
std::optional<Caster::Options> &defaultOptions()
{
    static std::optional<Caster::Options> options;
    return options;
}

Caster::Options optionsFromSettings()
{
    // An override, when set, is used as is. Otherwise only the app id comes from the current
    // settings, and the other options keep their defaults.
    if (defaultOptions())
        return *defaultOptions();
    Caster::Options options;
    options.appId = AppSettings::current().castAppId;
    return options;
}

} // namespace

CastViewModel::CastViewModel(QObject *parent)
    : QObject(parent), m_caster(new Caster(optionsFromSettings(), this))
{
    connect(m_caster, &Caster::changed, this, &CastViewModel::changed);
    // When the cast ends from the Caster's side, a game hosted only for the TV is ended before QML
    // hears castEnded.
    connect(m_caster, &Caster::ended, this, [this] {
        endTvOnlyGame();
        Q_EMIT castEnded();
    });
    // view() and hideCode() read the settings, so any settings change re-notifies them.
    if (AppSettings *settings = AppSettings::instance())
        connect(settings, &AppSettings::changed, this, &CastViewModel::changed);
}

CastViewModel::~CastViewModel() = default;

void CastViewModel::setDefaultOptions(std::optional<Caster::Options> options)
{
    defaultOptions() = std::move(options);
}

void CastViewModel::setSession(SessionViewModel *session)
{
    if (session == m_session)
        return;
    // Every connection from the old session to this object is dropped, so its changes no longer
    // reach onSessionChanged.
    if (m_session)
        disconnect(m_session, nullptr, this, nullptr);
    m_session = session;
    if (session)
        connect(session, &SessionViewModel::changed, this, &CastViewModel::onSessionChanged);
    Q_EMIT sessionChanged();
}

QVariantList CastViewModel::targets() const
{
    QVariantList list;
    for (const CastTarget &t : m_caster->targets())
        list.append(QVariantMap {{u"id"_s, t.id}, {u"name"_s, t.name}, {u"detail"_s, t.detail}});
    return list;
}

QString CastViewModel::targetName() const
{
    return m_caster->target() ? m_caster->target()->name : QString();
}

QString CastViewModel::view() const
{
    // Anything but "mirror", including an empty or unknown setting, reads as party.
    return AppSettings::current().castView == u"mirror" ? u"mirror"_s : u"party"_s;
}

QString CastViewModel::viewDescription() const
{
    return view() == u"mirror"
        ? u"Follows your cursor and clue, like your own screen."_s
        : u"The whole board, with everyone's clue and cursor in their color."_s;
}

bool CastViewModel::hideCode() const
{
    return AppSettings::current().streamerMode;
}

QString CastViewModel::tvPage()
{
    return AppSettings::current().tvPageName();
}

QString CastViewModel::spacedCode() const
{
    QStringList characters;
    for (const QChar c : m_code)
        characters.append(QString(c));
    // "AB12" becomes "A B 1 2".
    return characters.join(u' ');
}

QString CastViewModel::maskedCode() const
{
    // One bullet per character, so a four-character code shows four spaced bullets.
    return QStringList(m_code.size(), u"\u2022"_s).join(u' ');
}

void CastViewModel::setError(const QString &error)
{
    m_error = error;
    Q_EMIT changed();
}

void CastViewModel::opened()
{
    setError(QString());
    // Opening the dialog clears the last error and starts a search unless a cast is already
    // running.
    if (!casting())
        search();
}

void CastViewModel::search()
{
    // A call made while a search is running is ignored.
    if (searching())
        return;
    QPointer<CastViewModel> self(this);
    QCoro::connect(
        [](Caster *caster) -> QCoro::Task<QString> {
            try {
                auto searching = caster->search();
                co_await searching;
            } catch (const PlainError &e) {
                co_return e.message();
            }
            co_return QString();
        }(m_caster),
        this,
        [this](const QString &failure) {
            if (!failure.isEmpty())
                setError(failure);
        });
}

// The code of the game's relay room; a game not shared yet is hosted for the TV alone.
QCoro::Task<CastViewModel::Code> CastViewModel::hostedCode(QString refusal)
{
    // Without a session there is nothing to host, so the caller's refusal text becomes the error.
    if (!m_session)
        co_return Code {QString(), refusal};
    if (!m_session->active())
        m_session->startHosting(false, false);
    HostSession *host = m_session->host();
    // If starting the host left no host, the refusal is returned.
    if (!host)
        co_return Code {QString(), refusal};
    // The host may be destroyed during the await; the QPointer detects that, and a vanished host
    // yields the refusal rather than its answer.
    QPointer<HostSession> guard(host);
    auto asking = host->castCode();
    const HostSession::CastCode answer = co_await asking;
    if (!guard)
        co_return Code {QString(), refusal};
    // Callers check error first and use code only when error is empty.
    co_return Code {answer.code, answer.error};
}

void CastViewModel::getCode()
{
    // m_codeBusy turns a repeated request into a no-op until the answer arrives. It also keeps
    // onSessionChanged from clearing the code in the meantime.
    if (m_codeBusy)
        return;
    m_error.clear();
    m_codeBusy = true;
    Q_EMIT changed();
    QCoro::connect(hostedCode(u"Could not share this puzzle with a TV."_s), this,
                   [this](const Code &answer) {
                       m_codeBusy = false;
                       if (answer.error.isEmpty()) {
                           m_code = answer.code;
                           // m_codeAsked records that the code was shown for a TV browser, which
                           // keeps a TV-only game alive in endTvOnlyGame().
                           m_codeAsked = true;
                       } else {
                           m_error = answer.error;
                       }
                       Q_EMIT changed();
                   });
}

QCoro::Task<> CastViewModel::sendToTv()
{
    // If this object is destroyed while the code is awaited, nothing else is touched afterwards.
    QPointer<CastViewModel> self(this);
    // m_sending holds off onSessionChanged while hosting may itself change the session. It is
    // cleared before any error is thrown.
    m_sending = true;
    auto asking = hostedCode(u"Could not share this puzzle with the TV."_s);
    const Code answer = co_await asking;
    if (!self)
        co_return;
    m_sending = false;
    if (!answer.error.isEmpty())
        throw UserMessage(answer.error);
    m_code = answer.code;
    // The host and room just sent are remembered, so onSessionChanged resends only when either of
    // them changes.
    m_watchedHost = m_session ? m_session->host() : nullptr;
    m_watchedRoom = m_watchedHost ? m_watchedHost->roomCode() : QString();
    const Settings &settings = AppSettings::current();
    // The watch message tells the TV which room to join, through which relay and in which view.
    m_caster->send({{"t", "watch"},
                    {"code", answer.code.toStdString()},
                    {"relay", relayUrl(settings.relayUrl).toStdString()},
                    {"view", view().toStdString()}});
    Q_EMIT changed();
}

void CastViewModel::pick(const QString &id)
{
    // Only one connection attempt runs at a time; m_connectingId also tells QML which target is
    // connecting.
    if (!m_connectingId.isEmpty())
        return;
    m_connectingId = id;
    m_error.clear();
    Q_EMIT changed();
    QCoro::connect(
        [](QPointer<CastViewModel> self, QString target) -> QCoro::Task<QString> {
            try {
                auto connecting = self->m_caster->connectTo(target);
                co_await connecting;
                // The screen closed meanwhile: nothing is cast, nothing is hosted for it.
                if (!self || !self->casting())
                    co_return QString();
                try {
                    auto sending = self->sendToTv();
                    co_await sending;
                } catch (...) {
                    if (self)
                        self->m_caster->disconnect();
                    throw;
                }
            } catch (const PlainError &e) {
                co_return e.message();
            } catch (const std::exception &e) {
                // Exceptions other than PlainError become a general message carrying the exception
                // text.
                co_return u"Could not cast: "_s + QString::fromLocal8Bit(e.what());
            }
            co_return QString();
        }(this, id),
        this,
        [this](const QString &failure) {
            m_connectingId.clear();
            m_error = failure;
            // A failed pick that left nothing cast ends a TV-only game. An empty failure means
            // success and signals pickDone.
            if (!failure.isEmpty() && !casting())
                endTvOnlyGame();
            Q_EMIT changed();
            if (failure.isEmpty())
                Q_EMIT pickDone();
        });
}

void CastViewModel::chooseView(const QString &view)
{
    // Unknown view names are ignored, leaving both the settings and the TV as they are.
    if (view != u"party" && view != u"mirror")
        return;
    if (AppSettings *settings = AppSettings::instance())
        settings->update([&](Settings &s) { s.castView = view; });
    // The connected TV is told directly, so it switches without a new watch message.
    m_caster->send({{"t", "view"}, {"view", view.toStdString()}});
    Q_EMIT changed();
}

void CastViewModel::stop()
{
    m_caster->disconnect();
    m_watchedHost = nullptr;
    // A game hosted only for the TV has nobody left to serve.
    if (tvOnlyGame()) {
        // Unlike endTvOnlyGame(), stopping ends a TV-only game even when its code was asked for,
        // and it forgets that code.
        m_session->endSession();
        m_code.clear();
        m_codeAsked = false;
    }
    Q_EMIT changed();
}

bool CastViewModel::tvOnlyGame() const
{
    HostSession *host = m_session ? m_session->host() : nullptr;
    // A hosted game counts as TV-only when it is shared neither globally nor on the LAN.
    return host && !host->global() && !host->lan();
}

void CastViewModel::endTvOnlyGame()
{
    // A TV's browser may be watching with the code the user asked for; then the game stays.
    if (!tvOnlyGame() || m_codeAsked)
        return;
    m_session->endSession();
    m_code.clear();
}

void CastViewModel::onSessionChanged()
{
    // A code stays good only while its room lasts.
    HostSession *current = m_session ? m_session->host() : nullptr;
    // Skipped while a code request or a send is in flight, since those may change the session
    // before the new code is stored.
    if (!m_code.isEmpty() && !m_sending && !m_codeBusy
        && (!current || current->roomCode() != m_code)) {
        m_code.clear();
        m_codeAsked = false;
        Q_EMIT changed();
    }
    // A game being hosted for the TV right now is sent once it is ready.
    if (!casting() || !m_session || m_sending)
        return;
    HostSession *host = m_session->host();
    const QString room = host ? host->roomCode() : QString();
    // Nothing has changed since the last send: the host and the room code are the same.
    if (host == m_watchedHost && room == m_watchedRoom)
        return;
    m_watchedHost = host;
    m_watchedRoom = room;
    // With no host, the watch state is reset so that a later host is sent as new.
    if (!host)
        return;
    // The TV follows the game to its new session or room.
    QCoro::connect(
        [](QPointer<CastViewModel> self) -> QCoro::Task<> {
            try {
                auto sending = self->sendToTv();
                co_await sending;
            } catch (const PlainError &) {
                // The TV keeps what it showed; the dialog tells about failures when opened.
            }
        }(this),
        this, [] {});
}

void CastViewModel::dispose()
{
    // Passes disposal on to the Caster.
    m_caster->dispose();
}

} // namespace tessarine
