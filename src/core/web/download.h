#pragma once
// core/web: the HTTP download every part that fetches from the web goes through.

#include <QByteArray>
#include <QCoroTask>
#include <QUrl>
#include <chrono>

namespace tessarine {

/// The bytes of a web resource and the address that answered with them, after redirects.
struct Download
{
    QByteArray bytes;
    QUrl finalUrl;
};

/// How long a download waits. Tests shorten them; the app keeps the defaults.
struct DownloadTimeouts
{
    std::chrono::milliseconds connect {15'000}; ///< until the request is sent
    std::chrono::milliseconds response {30'000}; ///< until the response head arrives
    std::chrono::milliseconds body {30'000}; ///< between two pieces of the body
};

/// The web address a user typed: trimmed, with scheme http or https and a host. Anything else
/// throws UserMessage "That doesn't look like a web link. It should start with https://".
[[nodiscard]] QUrl webLink(const QString &text);

/// Fetches an http or https address into memory, following at most five redirects itself and
/// refusing bodies above `cap` bytes (counted after gzip decoding). Every failure is a
/// UserMessage with one of the download sentences.
[[nodiscard]] QCoro::Task<Download> download(QUrl url, qsizetype cap,
                                             DownloadTimeouts timeouts = {});

} // namespace tessarine
