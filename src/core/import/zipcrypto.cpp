/*
 * Opens AES-encrypted ZIP entries and inflates deflated ones. readAesExtra finds the AES extra
 * field, which gives the key strength and the real compression method. aesDecryptEntry derives
 * keys with PBKDF2-SHA1, checks a 2-byte verifier to detect a wrong passphrase and a 10-byte
 * HMAC-SHA1 code over the ciphertext to detect damage, and only then decrypts with aesCtr.
 * inflateCapped inflates raw deflate data and refuses output past a cap. The OpenSSL and zlib
 * handles are held by unique_ptr with custom deleters, so each throw releases them.
 */
#include "core/import/zipcrypto.h"

#include "core/common/errors.h"
#include "core/import/zip.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <zlib.h>

#include <QScopeGuard>

#include <array>
#include <memory>

namespace tessarine {

namespace {

// The caller must keep at + 1 inside b.
int le16(QByteArrayView b, qsizetype at)
{
    return quint8(b[at]) | (quint8(b[at + 1]) << 8);
}

// Compares every byte whatever the first difference, so the time taken says nothing about
// where a forged code went wrong.
bool same(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size())
        return false;
    unsigned diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= unsigned(quint8(a[i]) ^ quint8(b[i]));
    return diff == 0;
}

// Deleter for unique_ptr, so the cipher context is freed on every exit, including a throw.
struct CipherFree
{
    void operator()(EVP_CIPHER_CTX *c) const { EVP_CIPHER_CTX_free(c); }
};

// The archive format's counter mode: a little-endian block number from 1 in the first 8 bytes
// of the counter, which OpenSSL's big-endian CTR cannot express, so each counter block is
// encrypted with ECB and XORed in by hand.
QByteArray aesCtr(QByteArrayView key, QByteArrayView data)
{
    // The key length picks the cipher: 16, 24 or 32 bytes give AES-128, AES-192 or AES-256.
    const EVP_CIPHER *cipher = key.size() == 16 ? EVP_aes_128_ecb()
        : key.size() == 24                      ? EVP_aes_192_ecb()
                                                : EVP_aes_256_ecb();
    const std::unique_ptr<EVP_CIPHER_CTX, CipherFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx
        || EVP_EncryptInit_ex(ctx.get(), cipher, nullptr,
                              reinterpret_cast<const unsigned char *>(key.data()), nullptr)
            != 1)
        throw FormatError(QStringLiteral("damaged archive"));
    // No padding, because only whole counter blocks are encrypted and the output must be exactly
    // their length.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);

    QByteArray out(data.size(), Qt::Uninitialized);
    constexpr qsizetype Chunk = 4096; // counter blocks encrypted per call
    std::array<unsigned char, Chunk> counters {};
    std::array<unsigned char, Chunk> stream {};
    quint64 block = 1;
    for (qsizetype start = 0; start < data.size(); start += Chunk) {
        const qsizetype n = std::min(Chunk, data.size() - start);
        // Rounded up: a final chunk of 100 bytes uses 7 blocks, that is 112 stream bytes, of which
        // only the first 100 are XORed.
        const qsizetype blocks = (n + 15) / 16;
        for (qsizetype b = 0; b < blocks; ++b, ++block) {
            unsigned char *c = counters.data() + b * 16;
            // block keeps counting across chunks; block 258 gives counter bytes 02 01 followed by
            // fourteen zeros.
            for (int i = 0; i < 8; ++i)
                c[i] = static_cast<unsigned char>(block >> (8 * i));
            std::fill(c + 8, c + 16, 0);
        }
        int len = 0;
        if (EVP_EncryptUpdate(ctx.get(), stream.data(), &len, counters.data(), int(blocks * 16))
            != 1)
            throw FormatError(QStringLiteral("damaged archive"));
        for (qsizetype i = 0; i < n; ++i)
            out[start + i] = char(quint8(data[start + i]) ^ stream[size_t(i)]);
    }
    return out;
}

struct InflateEnd
{
    // The stream was allocated with new, so it is deleted after zlib releases its own state.
    void operator()(z_stream *z) const
    {
        inflateEnd(z);
        delete z;
    }
};

} // namespace

std::optional<AesExtra> readAesExtra(QByteArrayView extra)
{
    qsizetype p = 0;
    // Walks the extra fields as a 2-byte id and a 2-byte size followed by that many bytes; a field
    // that runs past the end stops the walk with no result.
    while (p + 4 <= extra.size()) {
        const int id = le16(extra, p);
        const int size = le16(extra, p + 2);
        const qsizetype next = p + 4 + size;
        if (next > extra.size())
            return std::nullopt;
        // The field needs at least 7 data bytes: the strength byte at data offset 4 and the 2-byte
        // method after it.
        if (id == 0x9901 && size > 6)
            return AesExtra {.method = le16(extra, p + 9), .strength = quint8(extra[p + 8])};
        p = next;
    }
    return std::nullopt;
}

QByteArray pbkdf2Sha1(QByteArrayView password, QByteArrayView salt, int length)
{
    QByteArray out(length, Qt::Uninitialized);
    // The iteration count is fixed at 1000 and the output length is chosen by the caller.
    if (PKCS5_PBKDF2_HMAC_SHA1(password.data(), int(password.size()),
                               reinterpret_cast<const unsigned char *>(salt.data()),
                               int(salt.size()), 1000, length,
                               reinterpret_cast<unsigned char *>(out.data()))
        != 1)
        throw FormatError(QStringLiteral("damaged archive"));
    return out;
}

QByteArray aesDecryptEntry(QByteArrayView data, const QString &password, int strength)
{
    if (strength < 1 || strength > 3)
        throw FormatError(QStringLiteral("unsupported encryption strength"));
    // Strength 1, 2 or 3 gives a 16-, 24- or 32-byte key and a salt of half that; strength 3 thus
    // needs at least 16 + 2 + 10 = 28 bytes.
    const qsizetype keyLength = 8 + 8 * strength;
    const qsizetype saltLength = keyLength / 2;
    if (data.size() < saltLength + 12)
        throw FormatError(QStringLiteral("damaged archive"));
    // Layout: salt, 2-byte verifier, ciphertext, then the 10-byte authentication code at the end.
    const QByteArrayView salt = data.first(saltLength);
    const QByteArrayView verifier = data.sliced(saltLength, 2);
    const QByteArrayView encrypted = data.sliced(saltLength + 2, data.size() - saltLength - 12);
    const QByteArrayView code = data.last(10);

    // One derivation per entry gives the AES key, the HMAC key and the verifier together.
    QByteArray utf8 = password.toUtf8();
    // For strength 3 this gives 66 bytes: the AES key in 0–31, the HMAC key in 32–63 and the
    // verifier in 64–65.
    QByteArray derived = pbkdf2Sha1(utf8, salt, int(keyLength * 2 + 2));
    // The UTF-8 copy of the passphrase is wiped as soon as the derivation no longer needs it.
    OPENSSL_cleanse(utf8.data(), size_t(utf8.size()));
    // The guard wipes the derived keys on every exit, including the throws below.
    const auto wipe =
        qScopeGuard([&derived] { OPENSSL_cleanse(derived.data(), size_t(derived.size())); });
    // A mismatch means a wrong passphrase; since only 2 bytes are compared, a wrong passphrase can
    // pass by chance and then fail the code check as a damaged archive.
    if (!same(QByteArrayView(derived).last(2), verifier))
        throw ZipPasswordWrong();

    std::array<unsigned char, EVP_MAX_MD_SIZE> mac {};
    unsigned macLength = 0;
    // The code is computed over the ciphertext with the second key, so an altered entry is refused
    // before any decrypting.
    if (!HMAC(EVP_sha1(), derived.constData() + keyLength, int(keyLength),
              reinterpret_cast<const unsigned char *>(encrypted.data()), size_t(encrypted.size()),
              mac.data(), &macLength)
        || macLength < 10)
        throw FormatError(QStringLiteral("damaged archive"));
    // Only the first 10 of the 20 SHA-1 bytes are stored in the archive, so only those are
    // compared.
    if (!same(QByteArrayView(reinterpret_cast<const char *>(mac.data()), 10), code))
        throw FormatError(QStringLiteral("damaged or altered archive"));
    return aesCtr(QByteArrayView(derived).first(keyLength), encrypted);
}

QByteArray inflateCapped(QByteArrayView data, qsizetype cap)
{
    const std::unique_ptr<z_stream, InflateEnd> z(new z_stream {});
    // Window bits of -15 select raw deflate with no zlib header, which is how archive entries
    // store it.
    if (inflateInit2(z.get(), -15) != Z_OK)
        throw FormatError(QStringLiteral("damaged archive"));
    QByteArray out;
    std::array<char, 16384> piece {};
    constexpr qsizetype Slice = 1024;
    bool ended = false;
    const auto drain = [&](int flush) {
        do {
            z->next_out = reinterpret_cast<Bytef *>(piece.data());
            z->avail_out = uInt(piece.size());
            const int rc = inflate(z.get(), flush);
            if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR)
                throw FormatError(QStringLiteral("damaged archive: %1")
                                      .arg(QString::fromLatin1(z->msg ? z->msg : "bad data")));
            if (rc == Z_MEM_ERROR)
                throw FormatError(QStringLiteral("damaged archive"));
            const qsizetype produced = qsizetype(piece.size()) - qsizetype(z->avail_out);
            // Checked before appending; with a cap of 1,048,576 and 1,040,000 bytes already out, a
            // 16,384-byte piece would exceed it and throws.
            if (produced > cap - out.size())
                throw FormatError(QStringLiteral("too large to be a crossword"));
            out.append(piece.data(), produced);
            if (rc == Z_STREAM_END) {
                ended = true;
                return;
            }
            if (rc == Z_BUF_ERROR)
                return; // no progress possible until more input arrives
        } while (z->avail_out == 0 || z->avail_in > 0);
    };
    // Input is fed in 1 KiB slices, each drained fully before the next; once the stream ends, any
    // bytes left are ignored.
    for (qsizetype at = 0; at < data.size() && !ended; at += Slice) {
        const qsizetype n = std::min(Slice, data.size() - at);
        z->next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data() + at));
        z->avail_in = uInt(n);
        drain(Z_NO_FLUSH);
    }
    // At the end of input, Z_FINISH flushes what is left; a stream that still has not ended was
    // cut short and counts as damaged.
    if (!ended) {
        z->next_in = nullptr;
        z->avail_in = 0;
        drain(Z_FINISH);
        if (!ended)
            throw FormatError(QStringLiteral("damaged archive"));
    }
    return out;
}

} // namespace tessarine
