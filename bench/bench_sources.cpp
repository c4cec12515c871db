// Reading a feed at the size cap: 2 MiB of RSS with 1000 items written like a blog's feed
// (CDATA descriptions, content:encoded with anchors, enclosures, RFC 822 dates).

#include "core/sources/feed.h"

#include <QDateTime>
#include <QLocale>
#include <benchmark/benchmark.h>

using namespace tessarine;

namespace {

QByteArray blogFeed()
{
    // `Size` is 2 MiB.
    constexpr qsizetype Size = 2'097'152;
    constexpr int Items = 1000;
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\" "
                            "xmlns:content=\"http://purl.org/rss/1.0/modules/content/\" "
                            "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><channel>"
                            "<title>Bench Grids</title><link>https://bench.example.com</link>\n";
    const QByteArray tail = "</channel></rss>\n";
    QList<QByteArray> items;
    qsizetype used = head.size() + tail.size();
    // Each item's pubDate is 7 hours earlier than the one before it.
    const QDateTime start(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC);
    for (int i = 0; i < Items; ++i) {
        const QByteArray n = QByteArray::number(i);
        const QByteArray date =
            QLocale::c()
                .toString(start.addSecs(-3600LL * 7 * i), u"ddd, dd MMM yyyy HH:mm:ss"_qs)
                .toLatin1();
        QByteArray item = "<item><title>Puzzle #" + n + ": &#8220;Theme " + n
            + "&#8221;</title><link>https://bench.example.com/" + n
            + "/</link><dc:creator><![CDATA[Sam]]></dc:creator><pubDate>" + date
            + " +0000</pubDate><description><![CDATA[<p>This week&#8217;s grid, number " + n
            + ". @PAD@</p>]]></description><content:encoded><![CDATA[<p>Solve it: <a "
              "href=\"https://bench.example.com/get.php?file=p"
            + n + ".puz&amp;id=" + n + "\">.puz</a> | <a href='https://bench.example.com/p" + n
            + ".pdf'>PDF</a></p>]]></content:encoded><enclosure url=\"https://bench.example.com/p"
            + n + ".ipuz\" length=\"2048\" type=\"application/octet-stream\"/></item>\n";
        // The "@PAD@" placeholder is 5 bytes and is replaced later, so it is left out of the
        // running size.
        used += item.size() - 5;
        items.append(item);
    }
    // Spread the rest of the 2 MiB over the descriptions as ordinary words.
    const qsizetype perItem = (Size - used) / Items;
    QByteArray out = head;
    for (qsizetype i = 0; i < items.size(); ++i) {
        // The remainder of the division goes to item 0, so the total comes to exactly `Size`. For
        // example, 1,500,123 spare bytes give 1,500 per item and 1,623 to the first.
        const qsizetype pad = perItem + (i == 0 ? (Size - used) % Items : 0);
        // Repeats the 11-byte phrase pad/11 + 1 times, which is always at least `pad` bytes, then
        // cuts the result to exactly `pad`.
        QByteArray words = QByteArray("clue words ").repeated(pad / 11 + 1).left(pad);
        out += items[i].replace("@PAD@", words);
    }
    return out + tail;
}

void BM_ParseFeed(benchmark::State &state)
{
    // Built once outside the loop, so only parsing is timed.
    const QByteArray feed = blogFeed();
    if (feed.size() != 2'097'152)
        state.SkipWithError("the feed is not 2 MiB");
    const QUrl base(QStringLiteral("https://bench.example.com/feed/"));
    const QString host = QStringLiteral("dropbox.com");
    for (auto _ : state) {
        const Feed parsed = parseFeed(feed, base, host);
        // Each parse is checked to find all 1,000 items.
        if (parsed.items.size() != 1000)
            state.SkipWithError("expected 1000 items");
        benchmark::DoNotOptimize(parsed);
    }
    // Reports throughput as feed bytes times iterations.
    state.SetBytesProcessed(state.iterations() * feed.size());
}
BENCHMARK(BM_ParseFeed)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
