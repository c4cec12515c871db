#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace tessarine {

/// The AES record of an entry's local extra field: the entry's real compression method and the
/// key strength (1, 2, 3 for AES-128, AES-192, AES-256).
struct AesExtra
{
    int method = 0;
    int strength = 0;
};

/// Finds the AES record in an extra field; none when the field holds none or is malformed.
[[nodiscard]] std::optional<AesExtra> readAesExtra(QByteArrayView extra);

/// Checks and decrypts one AES-protected entry (salt, verifier, data, authentication code) and
/// returns its still-compressed bytes. Throws ZipPasswordWrong when the passphrase fails the
/// verifier, FormatError for an unknown strength, short data or a failed authentication code.
/// The code is checked before anything is decrypted.
[[nodiscard]] QByteArray aesDecryptEntry(QByteArrayView data, const QString &password,
                                         int strength);

/// PBKDF2 with HMAC-SHA1 and 1000 iterations.
[[nodiscard]] QByteArray pbkdf2Sha1(QByteArrayView password, QByteArrayView salt, int length);

/// Inflates a raw deflate stream; output past `cap` bytes is never kept and ends the work with
/// FormatError "too large to be a crossword".
[[nodiscard]] QByteArray inflateCapped(QByteArrayView data, qsizetype cap);

} // namespace tessarine
