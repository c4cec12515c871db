/*
 * Reads a ZIP archive held in memory. readZipDirectory finds the end record and lists the central
 * directory's entries; ZipEntry::read then finds one entry's local header, decrypts an AES entry
 * through zipcrypto, and returns its stored or deflated bytes within a cap. Every number is read
 * little-endian by le16 and le32, which check no bounds, so each read is preceded by a size check.
 */
#include "core/import/zip.h"

#include "core/common/errors.h"
#include "core/import/zipcrypto.h"

namespace tessarine {

namespace {

// The caller must ensure that at + 1, or at + 3 for le32, lies inside b.
quint32 le16(QByteArrayView b, qsizetype at)
{
    return quint32(quint8(b[at])) | (quint32(quint8(b[at + 1])) << 8);
}

quint32 le32(QByteArrayView b, qsizetype at)
{
    return le16(b, at) | (le16(b, at + 2) << 16);
}

[[noreturn]] void damaged()
{
    throw FormatError(QStringLiteral("damaged archive"));
}

} // namespace

QList<ZipEntry> readZipDirectory(QByteArrayView bytes)
{
    if (bytes.size() > MaxArchiveBytes)
        throw FormatError(QStringLiteral("archive is too large"));
    // 22 is the end record's fixed size; the search goes backwards past an archive comment of up
    // to 65535 bytes. With fewer than 22 bytes, last is negative, the loop never runs, and the
    // archive is called unreadable.
    const qsizetype last = bytes.size() - 22;
    qsizetype end = -1;
    for (qsizetype at = last; at >= std::max<qsizetype>(0, last - 65535); --at) {
        if (le32(bytes, at) == 0x06054b50) {
            end = at;
            break;
        }
    }
    if (end < 0)
        throw FormatError(QStringLiteral("not a readable .zip"));
    const quint32 count = le16(bytes, end + 10);
    const quint32 directorySize = le32(bytes, end + 12);
    const quint32 directoryOffset = le32(bytes, end + 16);
    // These all-ones values mean the real numbers are in 64-bit records, which are not read.
    if (count == 0xFFFF || directoryOffset == 0xFFFFFFFF)
        throw FormatError(QStringLiteral("archive format not supported"));
    if (count > 2000)
        throw FormatError(QStringLiteral("archive has too many files"));
    // Checked in 64 bits so a large offset plus a large size cannot wrap around.
    if (qint64(directoryOffset) + qint64(directorySize) > bytes.size())
        damaged();

    QList<ZipEntry> entries;
    // count is at most 2000 here, so this reservation stays small.
    entries.reserve(count);
    qint64 p = directoryOffset;
    for (quint32 i = 0; i < count; ++i) {
        // Each central header has 46 fixed bytes followed by the name, extra and comment fields;
        // the loop moves past all three.
        if (p + 46 > bytes.size() || le32(bytes, p) != 0x02014b50)
            damaged();
        const qint64 nameLength = le16(bytes, p + 28);
        if (p + 46 + nameLength > bytes.size())
            damaged();
        ZipEntry e;
        e.flags = int(le16(bytes, p + 8));
        e.method = int(le16(bytes, p + 10));
        e.compressedSize = le32(bytes, p + 20);
        e.size = le32(bytes, p + 24);
        e.offset = le32(bytes, p + 42);
        e.name = QString::fromLatin1(bytes.sliced(p + 46, nameLength));
        entries.append(std::move(e));
        p += 46 + nameLength + le16(bytes, p + 30) + le16(bytes, p + 32);
    }
    return entries;
}

QByteArray ZipEntry::read(QByteArrayView archive, qsizetype cap,
                          const std::optional<QString> &password) const
{
    // The local header has its own name and extra lengths, which may differ from the central ones,
    // so they are read again to find where the data starts.
    if (offset + 30 > archive.size() || le32(archive, offset) != 0x04034b50)
        damaged();
    const qint64 nameLength = le16(archive, offset + 26);
    const qint64 extraLength = le16(archive, offset + 28);
    const qint64 start = offset + 30 + nameLength + extraLength;
    if (start + compressedSize > archive.size())
        damaged();
    QByteArrayView data = archive.sliced(start, compressedSize);

    int realMethod = method;
    // Declared outside the branch because `data` becomes a view of it and must not dangle after
    // the if.
    QByteArray decrypted;
    // Flag bit 0 marks an encrypted entry; only AES entries with method 99 and a readable AES
    // extra field are accepted.
    if (flags & 1) {
        const std::optional<AesExtra> aes = method == 99
            ? readAesExtra(archive.sliced(offset + 30 + nameLength, extraLength))
            : std::nullopt;
        if (!aes)
            throw FormatError(QStringLiteral("uses old-style ZipCrypto encryption, which is easily "
                                             "broken; re-create it with AES-256"));
        if (!password)
            throw ZipPasswordNeeded();
        decrypted = aesDecryptEntry(data, *password, aes->strength);
        data = decrypted;
        // For an AES entry the compression method is taken from its extra field.
        realMethod = aes->method;
    }
    // Method 8 is deflate and method 0 is stored; a deflated entry is capped while it inflates and
    // a stored one by its size.
    if (realMethod == 8)
        return inflateCapped(data, cap);
    if (realMethod == 0) {
        if (data.size() > cap)
            throw FormatError(QStringLiteral("too large to be a crossword"));
        return data.toByteArray();
    }
    throw FormatError(QStringLiteral("unsupported compression"));
}

} // namespace tessarine
