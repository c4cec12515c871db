#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <exception>
#include <optional>

namespace tessarine {

/// An encrypted archive entry was met and no passphrase was given. Ends the import run.
class ZipPasswordNeeded : public std::exception
{
public:
    [[nodiscard]] const char *what() const noexcept override { return "passphrase needed"; }
};

/// The passphrase given failed the archive's check. Ends the import run.
class ZipPasswordWrong : public std::exception
{
public:
    [[nodiscard]] const char *what() const noexcept override { return "passphrase wrong"; }
};

/// One entry of an archive's central directory.
struct ZipEntry
{
    QString name; ///< stored name, one character per byte
    int method = 0;
    int flags = 0;
    qint64 compressedSize = 0;
    qint64 size = 0;
    qint64 offset = 0; ///< of the local header

    /// The entry's uncompressed bytes, at most `cap` of them. Throws FormatError,
    /// ZipPasswordNeeded (encrypted, no passphrase) or ZipPasswordWrong.
    [[nodiscard]] QByteArray read(QByteArrayView archive, qsizetype cap,
                                  const std::optional<QString> &password = std::nullopt) const;
};

/// Archives larger than this are refused, here and by the importer.
inline constexpr qsizetype MaxArchiveBytes = 26'214'400;

/// Reads the central directory of an archive held in memory; throws FormatError.
[[nodiscard]] QList<ZipEntry> readZipDirectory(QByteArrayView bytes);

} // namespace tessarine
