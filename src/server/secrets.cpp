#include "server/secrets.h"

#include <QRandomGenerator>
#include <openssl/crypto.h>

namespace tessarine {

QString randomRoomCode()
{
    QString code(RoomCodeLength, Qt::Uninitialized);
    for (QChar &c : code)
        c = QLatin1Char(RoomCodeAlphabet[QRandomGenerator::system()->bounded(
            quint32(RoomCodeAlphabet.size()))]);
    return code;
}

QByteArray randomResumeToken()
{
    quint32 words[3];
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex();
}

bool sameSecret(const QByteArray &a, const QByteArray &b)
{
    // Lengths are not secret: every token has 24 digits.
    return a.size() == b.size()
        && CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

} // namespace tessarine
