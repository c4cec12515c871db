#pragma once

#include <QNetworkReply>
#include <QObject>
#include <QTimer>

namespace tessarine {

/// Rings once, on the next turn of the event loop, after a reply reports anything: one timed
/// wait then covers every signal of the reply, and the reply is never handled inside its own
/// signal. Internal to the download.
class ReplyWaker : public QObject
{
    Q_OBJECT
public:
    explicit ReplyWaker(QNetworkReply *reply)
    {
        m_kick.setSingleShot(true);
        m_kick.setInterval(0);
        connect(&m_kick, &QTimer::timeout, this, &ReplyWaker::rang);
        const auto kick = [this] { m_kick.start(); };
        connect(reply, &QNetworkReply::requestSent, this, kick);
        connect(reply, &QNetworkReply::metaDataChanged, this, kick);
        connect(reply, &QNetworkReply::readyRead, this, kick);
        connect(reply, &QNetworkReply::finished, this, kick);
    }

Q_SIGNALS:
    void rang();

private:
    QTimer m_kick;
};

} // namespace tessarine
