#pragma once
// The TV page's files, compiled into the server: /tv for a TV's web browser and /tv/receiver for
// the application a cast device runs.

#include <QByteArray>
#include <QStringView>
#include <optional>

namespace tessarine {

struct TvFile
{
    QByteArray type;
    QByteArray body;
    /// Extra header lines, each ending in CRLF.
    QByteArray headers;
};

/// The file served at `path`, or nothing when the path is not the TV page's.
[[nodiscard]] std::optional<TvFile> tvFile(QStringView path);

} // namespace tessarine
