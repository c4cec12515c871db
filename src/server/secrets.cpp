/*
 * Makes a relay room's two secrets, room codes and resume tokens, from the system's secure random
 * generator, and hashes and compares resume tokens. The functions share no state.
 */
#include "server/secrets.h"

#include <QRandomGenerator>
#include <openssl/crypto.h>
#include <openssl/sha.h>

namespace tessarine {

QString randomRoomCode()
{
    QString code(RoomCodeLength, Qt::Uninitialized);
    // Each character gets its own uniform draw below the alphabet's size, which is 31 symbols, so
    // every symbol is equally likely.
    for (QChar &c : code)
        c = QLatin1Char(RoomCodeAlphabet[QRandomGenerator::system()->bounded(
            quint32(RoomCodeAlphabet.size()))]);
    return code;
}

QByteArray randomResumeToken()
{
    // Three 32-bit words make 12 random bytes, and toHex turns them into the 24 lower-case digits.
    quint32 words[3];
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex();
}

QByteArray resumeTokenHash(const QByteArray &token)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char *>(token.constData()), size_t(token.size()),
           digest);
    return QByteArray(reinterpret_cast<const char *>(digest), SHA256_DIGEST_LENGTH).toHex();
}

bool sameSecret(const QByteArray &a, const QByteArray &b)
{
    // Lengths are not secret: every token has 24 digits.
    return a.size() == b.size()
        && CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

} // namespace tessarine
