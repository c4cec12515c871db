#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

namespace tessarine {

/// One entry of a feed that links to at least one crossword file.
struct FeedItem
{
    QString title; ///< cleaned, at most 120 characters; may be empty
    std::optional<QDateTime> date; ///< published or updated
    QString summary; ///< without tags, at most 600 characters; only for items with an enclosure
    QList<QUrl> links; ///< absolute http(s) addresses of crossword files, no duplicates, in order
};

/// The result of reading an RSS 2.0, RSS 1.0 (RDF) or Atom document.
struct Feed
{
    QString title; ///< cleaned, at most 80 characters; may be empty
    QList<FeedItem> items; ///< newest first, undated last; at most 1000
};

/// A cheap look at the first 2048 bytes: after any byte order mark and white space the text
/// starts with "<" and mentions "<rss", "<feed" or "<rdf:RDF".
[[nodiscard]] bool looksLikeFeed(QByteArrayView bytes);

/// Reads a feed whose links are resolved against `base` (the address it was fetched from).
/// `fileHost` is the file-sharing domain whose links need "dl=1" to give the file itself.
/// Throws FormatError: "The feed is too large", "Not a readable feed" or "Not an RSS or Atom
/// feed". Everything inside a readable feed is forgiven.
[[nodiscard]] Feed parseFeed(QByteArrayView bytes, const QUrl &base, const QString &fileHost);

/// The absolute address of a crossword file that `text` links to, or none: a path ending in
/// ".puz" or ".ipuz", or a download script whose "file" parameter names such a file.
[[nodiscard]] std::optional<QUrl> crosswordLink(QStringView text, const QUrl &base,
                                                const QString &fileHost);

/// The text form of an address as kept in lists of seen and saved links.
[[nodiscard]] QString addressText(const QUrl &url);

} // namespace tessarine
