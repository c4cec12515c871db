#pragma once

#include "core/library/entry.h"
#include "core/net/clientsession.h"
#include "core/net/discovery.h"

#include <QCoroTask>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace tessarine {

/// A joined game on its way from the library screen to the solver screen: the library entry of
/// the host's puzzle and the session. A session nobody took is closed.
class JoinedGame : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the library screen after a join")
public:
    using QObject::QObject;
    ~JoinedGame() override
    {
        if (session)
            session->close();
    }

    Entry entry;
    QByteArray puzBytes;
    QString dateLabel;
    std::unique_ptr<ClientSession> session;
};

/// The join dialog: the games heard on the local network, and joining by game code, by a card or
/// by address. A joined session is kept until the library screen takes it.
class JoinViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QString browserError READ browserError NOTIFY changed)
    Q_PROPERTY(QVariantList games READ games NOTIFY changed)
    Q_PROPERTY(bool askingCode READ askingCode NOTIFY changed)
    Q_PROPERTY(QString codeTitle READ codeTitle NOTIFY changed)

public:
    explicit JoinViewModel(QObject *parent = nullptr);
    ~JoinViewModel() override;

    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] QString error() const { return m_error; }
    [[nodiscard]] QString browserError() const { return m_browser.error(); }
    /// One map per game, sorted by host: title, host (as it may be shown), initial, color,
    /// playersText, code (a code is needed).
    [[nodiscard]] QVariantList games() const;
    [[nodiscard]] bool askingCode() const { return m_pending.has_value(); }
    /// "Code for Ann's game".
    [[nodiscard]] QString codeTitle() const;

    /// The listener, so that tests can keep it on loopback before start().
    [[nodiscard]] GameBrowser &browser() { return m_browser; }
    /// Where sessions connect; tests shorten the waits.
    void setTimings(const SessionTimings &timings) { m_timings = timings; }

    /// Starts listening for games; the dialog calls it when it opens.
    Q_INVOKABLE void start();
    /// Stops listening and closes a session nobody took; the dialog calls it when it closes.
    Q_INVOKABLE void stop();
    Q_INVOKABLE void joinByCode(const QString &typed);
    Q_INVOKABLE void joinByAddress(const QString &typed);
    /// Joins the game of the card at `index` in games().
    Q_INVOKABLE void joinGame(int index);
    /// The code the user typed for a local game that asks for one (empty is allowed).
    Q_INVOKABLE void answerCode(const QString &code);
    Q_INVOKABLE void cancelCode();

    /// The joined session, handed over once.
    [[nodiscard]] std::unique_ptr<ClientSession> takeSession();

Q_SIGNALS:
    void changed();
    /// A game was joined; takeSession() hands it over.
    void joined();
    /// Internal: a host name lookup finished.
    void hostLookedUp();

private:
    struct LocalGame
    {
        QHostAddress address;
        int port = 0;
        bool needsCode = false;
        QString host;
    };

    void joinLocal(const LocalGame &game);
    QCoro::Task<> joinWith(QCoro::Task<ClientSession::Joined> joining);
    QCoro::Task<> askAddress(QString host, int port);
    void setBusy(bool busy, const QString &error = QString());
    [[nodiscard]] ClientSession::Options options() const;

    GameBrowser m_browser;
    SessionTimings m_timings;
    bool m_busy = false;
    bool m_stopped = false;
    QString m_error;
    std::optional<LocalGame> m_pending;
    std::unique_ptr<ClientSession> m_session;
};

} // namespace tessarine
