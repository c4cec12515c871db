// Any bytes as a feed: the reader refuses them with a format error, or gives at most 1000 items,
// newest first, each with cut texts and only absolute web links.

#include "core/common/errors.h"
#include "core/sources/feed.h"

#include <cstdint>
#include <cstdlib>

using namespace tessarine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(data, qsizetype(size));
    (void)looksLikeFeed(bytes);
    Feed feed;
    try {
        feed = parseFeed(bytes, QUrl(QStringLiteral("https://example.com/feeds/main.xml")),
                         QStringLiteral("dropbox.com"));
    } catch (const FormatError &) {
        return 0;
    }
    if (feed.items.size() > 1000 || feed.title.size() > 80)
        std::abort();
    const QDateTime undated(QDate(1970, 1, 1), QTime(0, 0));
    for (qsizetype i = 0; i < feed.items.size(); ++i) {
        const FeedItem &item = feed.items.at(i);
        if (item.title.size() > 120 || item.summary.size() > 600 || item.links.isEmpty())
            std::abort();
        if (i > 0 && feed.items.at(i - 1).date.value_or(undated) < item.date.value_or(undated))
            std::abort();
        for (const QUrl &link : item.links) {
            if ((link.scheme() != u"https" && link.scheme() != u"http") || link.host().isEmpty())
                std::abort();
        }
    }
    return 0;
}
