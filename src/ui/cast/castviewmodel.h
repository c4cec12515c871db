#pragma once

#include "core/cast/caster.h"
#include "ui/net/sessionviewmodel.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace tessarine {

/// "Show on a TV" for one solver screen: the TV link with its code, the cast devices found on
/// the network, casting to one of them, and the view the TV shows. A game that is not shared yet
/// is hosted for the TV alone.
class CastViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        tessarine::SessionViewModel *session READ session WRITE setSession NOTIFY sessionChanged)
    Q_PROPERTY(bool searching READ searching NOTIFY changed)
    /// Each with "id", "name" and "detail".
    Q_PROPERTY(QVariantList targets READ targets NOTIFY changed)
    /// The device being connected to, "" when none is.
    Q_PROPERTY(QString connectingId READ connectingId NOTIFY changed)
    Q_PROPERTY(bool casting READ casting NOTIFY changed)
    Q_PROPERTY(QString targetName READ targetName NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    /// "party" or "mirror", kept in the settings.
    Q_PROPERTY(QString view READ view NOTIFY changed)
    Q_PROPERTY(QString viewDescription READ viewDescription NOTIFY changed)
    /// The code a TV page enters, "" until asked for.
    Q_PROPERTY(QString code READ code NOTIFY changed)
    Q_PROPERTY(bool codeBusy READ codeBusy NOTIFY changed)
    /// The code with one blank between characters, and the same as dots.
    Q_PROPERTY(QString spacedCode READ spacedCode NOTIFY changed)
    Q_PROPERTY(QString maskedCode READ maskedCode NOTIFY changed)
    /// Streamer mode: the code shows as dots unless peeked at.
    Q_PROPERTY(bool hideCode READ hideCode NOTIFY changed)
    /// The TV page as people type it ("tessarine.app/tv").
    Q_PROPERTY(QString tvPage READ tvPage CONSTANT)

public:
    explicit CastViewModel(QObject *parent = nullptr);
    ~CastViewModel() override;

    [[nodiscard]] SessionViewModel *session() const { return m_session; }
    void setSession(SessionViewModel *session);
    [[nodiscard]] bool searching() const { return m_caster->searching(); }
    [[nodiscard]] QVariantList targets() const;
    [[nodiscard]] QString connectingId() const { return m_connectingId; }
    [[nodiscard]] bool casting() const { return m_caster->target().has_value(); }
    [[nodiscard]] QString targetName() const;
    [[nodiscard]] QString error() const { return m_error; }
    [[nodiscard]] QString view() const;
    [[nodiscard]] QString viewDescription() const;
    [[nodiscard]] QString code() const { return m_code; }
    [[nodiscard]] bool codeBusy() const { return m_codeBusy; }
    [[nodiscard]] bool hideCode() const;
    [[nodiscard]] static QString tvPage();

    /// The dialog opened: a search starts unless something is being cast.
    Q_INVOKABLE void opened();
    Q_INVOKABLE void search();
    /// Casts to a listed device and sends it the game; pickDone() closes the dialog.
    Q_INVOKABLE void pick(const QString &id);
    Q_INVOKABLE void chooseView(const QString &view);
    /// Stops casting; a game hosted only for the TV ends with it.
    Q_INVOKABLE void stop();
    /// Asks for the TV page's code, hosting the game for the TV when it is not shared.
    Q_INVOKABLE void getCode();
    [[nodiscard]] QString spacedCode() const;
    [[nodiscard]] QString maskedCode() const;
    /// The solver screen is closing: casting stops.
    Q_INVOKABLE void dispose();

    /// Where devices are looked for; tests keep it on loopback. Applies to models made later.
    static void setDefaultOptions(std::optional<Caster::Options> options);

Q_SIGNALS:
    void sessionChanged();
    void changed();
    /// A pick succeeded; the dialog closes.
    void pickDone();
    /// Casting stopped by itself; the screen says "Casting stopped.".
    void castEnded();

private:
    struct Code
    {
        QString code;
        QString error;
    };
    [[nodiscard]] QCoro::Task<Code> hostedCode(QString refusal);
    [[nodiscard]] QCoro::Task<> sendToTv();
    void onSessionChanged();
    [[nodiscard]] bool tvOnlyGame() const;
    /// Ends a game hosted only for a cast device once casting to it is over.
    void endTvOnlyGame();
    void setError(const QString &error);

    Caster *m_caster;
    QPointer<SessionViewModel> m_session;
    QString m_connectingId;
    QString m_error;
    QString m_code;
    bool m_codeBusy = false;
    /// The TV page's code was asked for in this game ("Get a code").
    bool m_codeAsked = false;
    bool m_sending = false;
    /// What the TV was last told to watch, so that a new session or room is told again.
    QPointer<HostSession> m_watchedHost;
    QString m_watchedRoom;
};

} // namespace tessarine
