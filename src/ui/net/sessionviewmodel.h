#pragma once

#include "core/net/clientsession.h"
#include "core/net/hostsession.h"

#include <QColor>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>

namespace tessarine {

class Game;

/// The solver screen's shared game: starting, switching and ending a hosted game, a joined
/// player's session, the toasts about both, the players dialog's contents and where the other
/// players are on the grid.
class SessionViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the solver screen's view model")
    Q_PROPERTY(bool active READ active NOTIFY changed)
    Q_PROPERTY(bool isClient READ isClient NOTIFY changed)
    Q_PROPERTY(bool isHost READ isHost NOTIFY changed)
    /// "offline", "local" or "global".
    Q_PROPERTY(QString mode READ mode NOTIFY changed)
    Q_PROPERTY(int playerCount READ playerCount NOTIFY changed)
    /// A game others can be in is running: the players badge turns green.
    Q_PROPERTY(bool sharing READ sharing NOTIFY changed)
    Q_PROPERTY(QString headerStatus READ headerStatus NOTIFY changed)
    Q_PROPERTY(QString compactStatus READ compactStatus NOTIFY changed)

    // The players dialog.
    Q_PROPERTY(QString dialogTitle READ dialogTitle NOTIFY changed)
    Q_PROPERTY(QString explanation READ explanation NOTIFY changed)
    Q_PROPERTY(QString startError READ startError NOTIFY changed)
    /// A Global game whose room has not opened yet.
    Q_PROPERTY(bool waitingForRoom READ waitingForRoom NOTIFY changed)
    Q_PROPERTY(bool showCodeCard READ showCodeCard NOTIFY changed)
    Q_PROPERTY(bool requireCode READ requireCode NOTIFY changed)
    Q_PROPERTY(QString codeCaption READ codeCaption NOTIFY changed)
    /// The code spaced out ("K 7 P M 2 X"), or "Open to your network" without a code.
    Q_PROPERTY(QString codeText READ codeText NOTIFY changed)
    /// As many spaced dots as the code has characters; "" without a code.
    Q_PROPERTY(QString hiddenCodeText READ hiddenCodeText NOTIFY changed)
    Q_PROPERTY(QString addressLine READ addressLine NOTIFY changed)
    Q_PROPERTY(QString endedText READ endedText NOTIFY changed)
    Q_PROPERTY(QString playersHeading READ playersHeading NOTIFY changed)
    /// One map per player: id, name (as shown), avatar, color, host, self, removable.
    Q_PROPERTY(QVariantList players READ players NOTIFY changed)

public:
    explicit SessionViewModel(QObject *parent = nullptr);
    ~SessionViewModel() override;

    /// What the screen is solving: hosting shares these bytes under this title.
    void setGame(Game *game, const QByteArray &puzBytes, const QString &title);
    /// Makes a joined player's session the screen's and binds it to the game.
    void attachJoined(std::unique_ptr<ClientSession> session);

    /// Makes the sessions hosting starts; tests keep them on loopback.
    using HostFactory = std::function<std::unique_ptr<HostSession>(HostSession::Options)>;
    void setHostFactory(HostFactory factory) { m_hostFactory = std::move(factory); }
    /// The factory every view model made from now on starts with; an empty one restores the
    /// real sessions. Tests of whole screens use it.
    static void setDefaultHostFactory(HostFactory factory);

    [[nodiscard]] HostSession *host() const;
    [[nodiscard]] ClientSession *client() const;

    [[nodiscard]] bool active() const { return m_session != nullptr; }
    [[nodiscard]] bool isClient() const { return client() != nullptr; }
    [[nodiscard]] bool isHost() const { return host() != nullptr; }
    [[nodiscard]] QString mode() const;
    [[nodiscard]] int playerCount() const;
    [[nodiscard]] bool sharing() const;
    [[nodiscard]] QString headerStatus() const;
    [[nodiscard]] QString compactStatus() const;
    /// Whether a joined player's host allows check and reveal; for anyone else the settings say.
    [[nodiscard]] std::optional<bool> hostAssists() const;
    [[nodiscard]] std::optional<bool> hostAutocheck() const;

    [[nodiscard]] QString dialogTitle() const;
    [[nodiscard]] QString explanation() const;
    [[nodiscard]] QString startError() const;
    [[nodiscard]] bool waitingForRoom() const;
    [[nodiscard]] bool showCodeCard() const;
    [[nodiscard]] bool requireCode() const;
    [[nodiscard]] QString codeCaption() const;
    [[nodiscard]] QString codeText() const;
    [[nodiscard]] QString hiddenCodeText() const;
    [[nodiscard]] QString addressLine() const;
    [[nodiscard]] QString endedText() const;
    [[nodiscard]] QString playersHeading() const;
    [[nodiscard]] QVariantList players() const;

    /// Other players' cursor squares and the squares of their words, in their colours.
    [[nodiscard]] const QHash<int, QColor> &otherCursors() const { return m_otherCursors; }
    [[nodiscard]] const QHash<int, QColor> &wordTints() const { return m_wordTints; }
    /// Per word label ("12A"): the badges of the other players on it (initial, color, tip).
    [[nodiscard]] const QHash<QString, QVariantList> &playersByWord() const
    {
        return m_playersByWord;
    }

    /// Starts hosting unless a session exists; a TV-only game with neither flag.
    Q_INVOKABLE void startHosting(bool global, bool lan = true);
    /// Starts hosting as the hostMode setting says, unless it says "offline".
    Q_INVOKABLE void startByMode();
    /// The question to ask before switching to `mode`: title, text and action, or an empty map
    /// when none is needed.
    Q_INVOKABLE [[nodiscard]] QVariantMap modeQuestion(const QString &mode) const;
    /// Switches between "offline", "local" and "global" (ask modeQuestion() first).
    Q_INVOKABLE void setMode(const QString &mode);
    Q_INVOKABLE void setRequireCode(bool value);
    Q_INVOKABLE [[nodiscard]] QVariantMap removeQuestion(const QString &id) const;
    Q_INVOKABLE void removePlayer(const QString &id);
    /// The question before going back to the library, or an empty map when none is needed.
    Q_INVOKABLE [[nodiscard]] QVariantMap leaveQuestion() const;
    /// The players dialog's "Leave game".
    Q_INVOKABLE void leave();
    /// Ends and forgets the session.
    Q_INVOKABLE void endSession();
    Q_INVOKABLE [[nodiscard]] QString inviteText() const;
    /// Puts the invite on the clipboard.
    Q_INVOKABLE void copyInvite() const;
    /// A new e-mail to the support address.
    Q_INVOKABLE [[nodiscard]] QString reportProblemUrl() const;
    /// The settings changed: a host tells its players the assists and its name and colour.
    void settingsChanged();

Q_SIGNALS:
    void changed();
    /// The other players' cursors or words changed.
    void remoteChanged();
    void toast(const QString &text);

private:
    void adopt(std::unique_ptr<Session> session);
    void sessionChanged();
    void rebuildRemote();
    void keepHostingAlive() const;
    [[nodiscard]] bool trouble() const;
    [[nodiscard]] QString shown(const QString &text) const;

    QPointer<Game> m_game;
    QByteArray m_puzBytes;
    QString m_title;
    std::unique_ptr<Session> m_session;
    bool m_trouble = false;
    HostFactory m_hostFactory;
    QHash<int, QColor> m_otherCursors;
    QHash<int, QColor> m_wordTints;
    QHash<QString, QVariantList> m_playersByWord;
};

} // namespace tessarine
