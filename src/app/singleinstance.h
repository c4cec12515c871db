#pragma once
// One program per user and settings file: a later start hands its puzzle to the running one.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>

class QLocalServer;
class QLocalSocket;

namespace tessarine {

/// The hand-over between starts of the program over a local socket. Each start calls start():
/// the first one listens, and every later one sends its puzzle path (empty for none) to it, waits
/// for the answer and can then end. The socket is named from the user and the settings file, so
/// that two users or two settings profiles each keep their own program.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    /// Answers a hand-over: opens `path` (empty: only brings the window forward) and returns why
    /// it cannot be opened, empty when it can. `token` is the desktop's activation token the
    /// later start was given, empty for none.
    using Handler = std::function<QString(const QString &path, const QByteArray &token)>;

    enum class Role {
        /// Listening: later starts hand over to this one.
        first,
        /// A running program took the puzzle; this one is done.
        handedOver,
        /// Nobody answered and the socket could not be taken: this one runs on its own.
        alone,
    };

    explicit SingleInstance(const QString &settingsFile, QObject *parent = nullptr);
    ~SingleInstance() override;

    /// The socket's name for this user and settings file: a path in the user's runtime folder.
    [[nodiscard]] static QString serverName(const QString &settingsFile);

    /// Hands `path` over to a running program, or else starts listening. After a hand-over,
    /// `answer` holds what the running program answered (why it cannot open the file, or empty).
    [[nodiscard]] Role start(const QString &path, QString *answer = nullptr);

    void setHandler(Handler handler) { m_handler = std::move(handler); }

    /// The longest frame either side accepts; a path is far shorter.
    static constexpr qsizetype maxFrame = 64 * 1024;

private:
    enum class Sent { answered, noServer, stale, noAnswer };

    Sent handOver(const QString &path, QString *answer);
    bool listen(bool removeStale);
    void serve(QLocalSocket *socket);

    QString m_name;
    QLocalServer *m_server = nullptr;
    Handler m_handler;
};

} // namespace tessarine
