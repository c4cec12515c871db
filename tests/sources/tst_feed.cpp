// Reading feeds: the three formats as publishers write them, links, dates, order and the limits
// that keep hostile documents bounded.

#include "core/common/errors.h"
#include "core/sources/datetimes.h"
#include "core/sources/feed.h"

#include <QFile>
#include <QTest>

using namespace tessarine;

namespace {

// Checks the feed reader from core/sources. looksLikeFeed sniffs raw bytes. parseFeed turns RSS
// 2.0, RSS 1.0 and Atom documents into a Feed whose title and items are compared through the
// describe helpers. crosswordLink picks a download address from one link text, and
// parseIsoDateTime and storedDateTime cover date text. Every parse here resolves relative links
// against Base and passes FileHost as the sharing host whose links are rewritten to dl=1; refusals
// are read as FormatError messages through refusal(), where an empty string means the document was
// accepted.
const QString FileHost = QStringLiteral("dropbox.com");
const QUrl Base(QStringLiteral("https://example.com/feeds/main.xml"));

QByteArray readData(const QString &name)
{
    // TESSARINE_TEST_DATA is a string literal naming the data folder; a missing file aborts the
    // whole run through qFatal instead of failing one test.
    QFile f(QStringLiteral(TESSARINE_TEST_DATA "/") + name);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(name));
    return f.readAll();
}

QByteArray rss(const QString &inner)
{
    // Wraps inner in a UTF-8 RSS 2.0 channel titled Test, so items placed in inner are read as
    // channel items.
    return (u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel>"
            u"<title>Test</title>"_qs
            + inner + u"</channel></rss>\n"_qs)
        .toUtf8();
}

QByteArray atom(const QString &inner)
{
    // Atom counterpart of rss(): a feed in the default Atom namespace titled Test, with inner
    // holding entries.
    return (u"<feed xmlns=\"http://www.w3.org/2005/Atom\"><title>Test</title>"_qs + inner
            + u"</feed>"_qs)
        .toUtf8();
}

// Local times are written as such, so a reader that mixes up local and UTC fails here.
QString describeDate(const std::optional<QDateTime> &date)
{
    if (!date)
        return u"undated"_qs;
    // Local times keep their wall clock and get a "local " prefix; any other spec is converted to
    // UTC and suffixed Z, so 09:00 at -05:00 prints as 14:00:00Z.
    if (date->timeSpec() == Qt::LocalTime)
        return u"local "_qs + date->toString(u"yyyy-MM-ddTHH:mm:ss"_qs);
    return date->toUTC().toString(u"yyyy-MM-ddTHH:mm:ss"_qs) + u'Z';
}

QString describe(const FeedItem &item)
{
    QStringList links;
    for (const QUrl &link : item.links)
        links.append(addressText(link));
    // Fields are joined by " | ", so an empty summary shows as two blanks between bars, as the
    // expected strings below spell out.
    return item.title + u" | "_qs + describeDate(item.date) + u" | "_qs + item.summary + u" | "_qs
        + links.join(u' ');
}

QStringList describe(const Feed &feed)
{
    QStringList lines;
    for (const FeedItem &item : feed.items)
        lines.append(describe(item));
    return lines;
}

QString refusal(const QByteArray &bytes)
{
    // Only FormatError is caught; any other exception escapes and fails the calling test.
    try {
        (void)parseFeed(bytes, Base, FileHost);
    } catch (const FormatError &e) {
        return e.message();
    }
    return QString();
}

// One item with one link, dated by the given elements.
std::optional<QDateTime> dateOf(const QByteArray &document)
{
    const Feed feed = parseFeed(document, Base, FileHost);
    // A wrong item count aborts the run, so every dates row must yield exactly one linked item.
    if (feed.items.size() != 1)
        qFatal("expected one item, got %d", int(feed.items.size()));
    return feed.items.first().date;
}

// A well-formed document of exactly `size` bytes with one linked item.
QByteArray feedOfSize(qsizetype size)
{
    // The empty comment gives a place for padding that keeps the document well-formed and its item
    // linked.
    QByteArray document = rss(u"<item><link>a.puz</link></item><!---->"_qs);
    // Pads the comment just before "-->" with size minus the current length of 'x's, so the total
    // is exactly size, for example 2,097,152 bytes.
    document.insert(document.indexOf("-->"), QByteArray(size - document.size(), 'x'));
    return document;
}

} // namespace

class TestFeed : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void looksLikeFeed_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("feed");
        QTest::newRow("rss") << QByteArray("<?xml version=\"1.0\"?><rss version=\"2.0\">") << true;
        // A UTF-8 byte order mark and blanks, tabs and line breaks before the first tag are
        // skipped.
        QTest::newRow("byte order mark and white space")
            << QByteArray("\xEF\xBB\xBF \r\n\t<rss>") << true;
        QTest::newRow("atom") << QByteArray("<feed xmlns=\"http://www.w3.org/2005/Atom\">") << true;
        QTest::newRow("rdf") << QByteArray("<?xml?>\n<rdf:RDF xmlns:rdf=\"x\">") << true;
        QTest::newRow("html page") << QByteArray("<!DOCTYPE html><html><head>") << false;
        // Any text before the first tag rejects the document even though an rss marker follows.
        QTest::newRow("text first") << QByteArray("feed me <rss>") << false;
        QTest::newRow("json") << QByteArray("{\"rss\": \"<rss>\"}") << false;
        // The 21-byte declaration plus 2048 blanks put "<rss>" after byte 2069, outside the first
        // 2048 bytes.
        QTest::newRow("marker past 2048 bytes")
            << (QByteArray("<?xml version=\"1.0\"?>") + QByteArray(2048, ' ') + "<rss>") << false;
        // One "<" and 2043 blanks fill 2044 bytes, so "<rss" takes bytes 2045 to 2048 and still
        // counts without its closing ">".
        QTest::newRow("marker ends at byte 2048")
            << (QByteArray("<") + QByteArray(2043, ' ') + "<rss") << true;
        QTest::newRow("empty") << QByteArray() << false;
    }

    void looksLikeFeed()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, feed);
        QCOMPARE(tessarine::looksLikeFeed(bytes), feed);
    }

    void refusals_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message"); // empty: the document is read

        // The size limit is inclusive: 2,097,152 bytes (2 MiB) are read, 2,097,153 are refused
        // with their own message.
        QTest::newRow("exactly 2 MiB") << feedOfSize(2'097'152) << QString();
        QTest::newRow("one byte more") << feedOfSize(2'097'153) << u"The feed is too large"_qs;
        QTest::newRow("not closed") << QByteArray("<rss><channel>") << u"Not a readable feed"_qs;
        QTest::newRow("not XML") << QByteArray("{\"items\": []}") << u"Not a readable feed"_qs;
        QTest::newRow("undeclared entity")
            << rss(u"<item><title>a&nbsp;b</title></item>"_qs) << u"Not a readable feed"_qs;
        // Malformed markup is refused as unreadable, while a well-formed document with a non-feed
        // root gets the separate "Not an RSS or Atom feed" message.
        QTest::newRow("html, broken")
            << QByteArray("<html><body><p>hi</body></html>") << u"Not a readable feed"_qs;
        QTest::newRow("html") << QByteArray("<html><body/></html>")
                              << u"Not an RSS or Atom feed"_qs;
        QTest::newRow("byte order mark")
            << QByteArray("\xEF\xBB\xBF<?xml version=\"1.0\"?><rss/>") << QString();
        // Roots are recognized by local name regardless of prefix or namespace, and an empty root
        // still parses as a feed.
        QTest::newRow("prefixed rss root") << QByteArray("<x:rss xmlns:x=\"u\"/>") << QString();
        QTest::newRow("rdf without prefix") << QByteArray("<RDF/>") << QString();

        // About 1.4 million bytes (200,000 opening and closing tags), below the size limit, so the
        // refusal comes from the nesting depth alone.
        QByteArray deep = "<rss>";
        for (int i = 0; i < 200'000; ++i)
            deep += "<a>";
        for (int i = 0; i < 200'000; ++i)
            deep += "</a>";
        QTest::newRow("200,000 levels deep") << deep + "</rss>" << u"Not a readable feed"_qs;
    }

    void refusals()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        QCOMPARE(refusal(bytes), message);
    }

    // Qt expands entities a document declares; a few letters are fine, growth is refused.
    void declaredEntities()
    {
        // A declared entity that expands to a few letters is substituted into the title.
        const Feed small = parseFeed(
            "<!DOCTYPE rss [<!ENTITY site \"Grid Club\">]><rss><channel><title>&site; daily"
            "</title></channel></rss>",
            Base, FileHost);
        QCOMPARE(small.title, u"Grid Club daily"_qs);

        // Each entity lN holds ten references to l(N-1): l0 is 3 letters, l1 30, and l9 would
        // expand to 3,000,000,000.
        QByteArray laughs = "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY l0 \"lol\">";
        for (int i = 1; i <= 9; ++i) {
            laughs += "<!ENTITY l" + QByteArray::number(i) + " \"";
            for (int k = 0; k < 10; ++k)
                laughs += "&l" + QByteArray::number(i - 1) + ';';
            laughs += "\">";
        }
        laughs += "]><rss><channel><title>&l9;</title></channel></rss>";
        QCOMPARE(refusal(laughs), u"Not a readable feed"_qs);

        // Few levels, but one big entity used everywhere: 700,000 uses of 4,000 letters each.
        QByteArray wide = "<!DOCTYPE rss [<!ENTITY w \"" + QByteArray(4000, 'w') + "\">]><rss><a>";
        // Each reference is three bytes, so the document stays under the 2 MiB size limit and only
        // the growth of its expansion can cause the refusal.
        wide += QByteArray("&w;").repeated(600'000) + "</a></rss>";
        QCOMPARE(refusal(wide), u"Not a readable feed"_qs);
    }

    void readAsUtf8Whatever_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("title");
        QTest::newRow("declared UTF-8") << QByteArray(
            "<?xml version=\"1.0\" encoding=\"utf-8\"?><rss><title>Caf\xC3\xA9</title></rss>")
                                        << u"Caf\u00E9"_qs;
        // The declared encoding is ignored: the bytes are decoded as UTF-8, so C3 A9 still reads
        // as é.
        QTest::newRow("declared Latin-1, written in UTF-8") << QByteArray(
            "<?xml version='1.0' encoding='ISO-8859-1'?><rss><title>Caf\xC3\xA9</title></rss>")
                                                            << u"Caf\u00E9"_qs;
        // The cleaner then drops the replacement characters.
        QTest::newRow("Latin-1 bytes are malformed UTF-8") << QByteArray(
            "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><rss><title>Caf\xE9</title></rss>")
                                                           << u"Caf"_qs;
        // FF and FE are never valid UTF-8; their replacement characters are dropped, leaving "ab".
        QTest::newRow("malformed, no declaration") << QByteArray("<rss><title>a\xFF\xFE"
                                                                 "b</title></rss>")
                                                   << u"ab"_qs;
    }

    void readAsUtf8Whatever()
    {
        QFETCH(QByteArray, document);
        QFETCH(QString, title);
        QCOMPARE(parseFeed(document, Base, FileHost).title, title);
    }

    void publisherFeeds_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QUrl>("base");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("items");

        // Items are expected newest first; the link on the sharing host gains dl=1 while the other
        // hosts' links are kept as written.
        QTest::newRow("RSS 2.0 from a blog")
            << u"weekly-grid.rss"_qs << QUrl(u"https://weeklygrid.example.com/feed/"_qs)
            << u"The Weekly Grid"_qs
            << QStringList {
                   u"Puzzle #112: \u201CTall Orders\u201D | 2024-03-12T13:00:00Z |  | "
                   u"https://weeklygrid.example.com/wp-content/plugins/download-monitor/"
                   u"puzzles/tall-orders.puz"_qs,
                   u"Puzzle #111: Mini Monday | 2024-03-05T13:00:00Z | A little one for the "
                   u"weekend, by Sam . | https://weeklygrid.example.com/wp-content/uploads/2024/"
                   u"03/mini-monday.ipuz"_qs,
                   u"Holiday bonus from the vault | 2024-02-27T13:00:00Z |  | "
                   u"https://www.dropbox.com/s/k2v9x/holiday-bonus.puz?dl=1"_qs,
               };
        // The third date carries no zone and so stays local; the upper-case .PUZ extension is
        // still accepted.
        QTest::newRow("RSS 1.0 (RDF)")
            << u"daily-across.rdf"_qs << QUrl(u"https://dailyacross.example.org/feeds/daily.rdf"_qs)
            << u"Daily Across"_qs
            << QStringList {
                   u"Daily Across for Monday, March 11 | 2024-03-11T06:00:00Z |  | "
                   u"https://dailyacross.example.org/puzzles/da-2024-03-11.puz"_qs,
                   u"Daily Across for Friday, March 8 | 2024-03-08T06:00:00Z |  | "
                   u"https://dailyacross.example.org/puzzles/da-2024-03-08.puz"_qs,
                   u"Daily Across for Thursday, March 7 (from the archive) | "
                   u"local 2024-03-07T00:00:00 |  | "
                   u"https://dailyacross.example.org/archive/DA-2024-03-07.PUZ"_qs,
               };
        // The undated entry is listed after the dated ones.
        QTest::newRow("Atom")
            << u"crossword-corner.atom"_qs << QUrl(u"https://corner.example.net/feed.atom"_qs)
            << u"Crossword Corner"_qs
            << QStringList {
                   u"Sunday Stumper | 2024-03-10T18:30:00Z | A tough one to end the week. | "
                   u"https://corner.example.net/files/sunday-stumper.puz"_qs,
                   u"Midweek Mini | 2024-03-06T12:00:00Z |  | "
                   u"https://corner.example.net/files/midweek-mini.ipuz"_qs,
                   u"Bonus grid | undated |  | https://corner.example.net/files/bonus.puz"_qs,
               };
    }

    void publisherFeeds()
    {
        QFETCH(QString, file);
        QFETCH(QUrl, base);
        QFETCH(QString, title);
        QFETCH(QStringList, items);
        const QByteArray bytes = readData(file);
        // Every publisher file must also pass the byte sniffing that precedes parsing.
        QVERIFY(tessarine::looksLikeFeed(bytes));
        const Feed feed = parseFeed(bytes, base, FileHost);
        QCOMPARE(feed.title, title);
        QCOMPARE(describe(feed), items);
    }

    void feedTitle_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("title");
        // The channel's title wins over one on the rss root and even when it follows the items;
        // item titles never become the feed title.
        QTest::newRow("rss channel")
            << QByteArray("<rss><title>Root</title><channel><item><title>Item</title></item>"
                          "<title>Channel</title></channel></rss>")
            << u"Channel"_qs;
        // Without a channel, a title directly under rss is used, again skipping the item's title.
        QTest::newRow("rss without channel")
            << QByteArray("<rss><item><title>Item</title></item><title>Root</title></rss>")
            << u"Root"_qs;
        // Only the first channel is read; it has no title, so the result is empty although the
        // second channel has one.
        QTest::newRow("second channel ignored")
            << QByteArray("<rss><channel/><channel><title>Two</title></channel></rss>")
            << QString();
        // The title is trimmed and the tab and newline collapse to single blanks: "A long " is 7
        // characters, plus 73 of the 100 x's makes 80.
        QTest::newRow("atom, cleaned and cut to 80")
            << atom(u"<entry><title>E</title></entry>"_qs)
                   .replace("<title>Test</title>",
                            "<title>  A\tlong\n" + QByteArray(100, 'x') + "</title>")
            << (u"A long "_qs + QString(73, u'x'));
        // A feed without any title yields an empty string rather than a refusal.
        QTest::newRow("none") << QByteArray("<feed/>") << QString();
    }

    void feedTitle()
    {
        QFETCH(QByteArray, document);
        QFETCH(QString, title);
        QCOMPARE(parseFeed(document, Base, FileHost).title, title);
    }

    void crosswordLink_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("link"); // empty: none

        // The text is trimmed before it is resolved against Base's folder, and the extension
        // matches without regard to case while the path keeps its case.
        QTest::newRow("relative, upper case kept")
            << u" puzzles/Daily.PUZ "_qs << u"https://example.com/feeds/puzzles/Daily.PUZ"_qs;
        QTest::newRow("root-relative ipuz")
            << u"/x/mini.ipuz"_qs << u"https://example.com/x/mini.ipuz"_qs;
        QTest::newRow("query after the file")
            << u"http://cdn.example.org/a.puz?v=2"_qs << u"http://cdn.example.org/a.puz?v=2"_qs;
        QTest::newRow("download script")
            << u"/get.php?file=mini.ipuz&v=2"_qs << u"https://example.com/mini.ipuz"_qs;
        // The parameter is percent-decoded before resolving, so 2024%2Fmar.puz becomes the folder
        // path dl/2024/mar.puz; the other parameter is dropped.
        QTest::newRow("script file parameter with a folder")
            << u"https://example.com/dl/get.php?id=4&file=2024%2Fmar.puz"_qs
            << u"https://example.com/dl/2024/mar.puz"_qs;
        QTest::newRow("script without a crossword") << u"/get.php?file=notes.pdf"_qs << QString();
        QTest::newRow("sharing link gets dl=1")
            << u"https://www.dropbox.com/s/abc/mini.puz?dl=0&rlkey=x"_qs
            << u"https://www.dropbox.com/s/abc/mini.puz?dl=1&rlkey=x"_qs;
        // Without a query, dl=1 is added.
        QTest::newRow("sharing link without query")
            << u"https://dropbox.com/s/abc/mini.puz"_qs
            << u"https://dropbox.com/s/abc/mini.puz?dl=1"_qs;
        QTest::newRow("other hosts keep their dl") << u"https://files.example.com/mini.puz?dl=0"_qs
                                                   << u"https://files.example.com/mini.puz?dl=0"_qs;
        // Addresses without a crossword extension, schemes other than http and https, a missing
        // host and blank text all give no link.
        QTest::newRow("web page") << u"https://example.com/puzzle/"_qs << QString();
        QTest::newRow("ftp") << u"ftp://example.com/a.puz"_qs << QString();
        QTest::newRow("mailto") << u"mailto:ed@example.com?subject=a.puz"_qs << QString();
        QTest::newRow("no host") << u"http:///a.puz"_qs << QString();
        QTest::newRow("javascript") << u"javascript:get('a.puz')"_qs << QString();
        QTest::newRow("empty") << u"   "_qs << QString();
        // Reaching g.puz needs six hops through file parameters (a to b to c to d to e to f to
        // g.puz), which is more than the reader follows.
        QTest::newRow("scripts within scripts are followed a few times only")
            << u"/a?file=b?file=c?file=d?file=e?file=f?file=g.puz"_qs << QString();
    }

    void crosswordLink()
    {
        QFETCH(QString, text);
        QFETCH(QString, link);
        const std::optional<QUrl> found = tessarine::crosswordLink(text, Base, FileHost);
        QCOMPARE(found ? addressText(*found) : QString(), link);
    }

    void linksOfAnItem()
    {
        // Enclosure, link and anchors in both HTML children, in that order, each once; the
        // escaped ampersand of the anchor is undone before the script's parameter is read.
        const Feed feed = parseFeed(
            rss(u"<item><enclosure url=\"a.puz\" length=\"1\"/><link>a.puz</link>"
                u"<description>&lt;a HREF = 'b.puz'&gt;b&lt;/a&gt; "
                u"&lt;a href=\"get?x=1&amp;amp;file=c.ipuz\"&gt;c&lt;/a&gt;</description>"
                u"<content:encoded xmlns:content=\"urn:c\"><![CDATA[<a href=\"b.puz\">again</a>"
                u"<a href=\"d.puz\">d</a>]]></content:encoded><guid>e.puz</guid>"
                u"<comments>f.puz</comments></item>"_qs),
            Base, FileHost);
        QCOMPARE(feed.items.size(), 1);
        // The repeated a.puz and b.puz appear once, guid and comments links are ignored, and the
        // summary "b c" is the description with its anchor tags turned into blanks; the &amp;amp;
        // is undone twice (XML, then HTML) before file=c.ipuz is read.
        QCOMPARE(
            describe(feed.items.first()),
            u" | undated | b c | https://example.com/feeds/a.puz https://example.com/feeds/b.puz "
            u"https://example.com/feeds/c.ipuz https://example.com/feeds/d.puz"_qs);
    }

    void summaries_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("summary");
        // The description becomes a summary only when the item has an enclosure.
        QTest::newRow("rss without enclosure")
            << rss(u"<item><description>About it</description><link>a.puz</link></item>"_qs)
            << QString();
        QTest::newRow("rss enclosure, tags become blanks")
            << rss(u"<item><description>&lt;p&gt;About&lt;br/&gt;it&lt;/p&gt;</description>"
                   u"<enclosure url=\"a.puz\"/></item>"_qs)
            << u"About it"_qs;
        // Text between < and > that runs longer than 200 characters is not treated as a tag and is
        // kept literally.
        QTest::newRow("a tag longer than 200 stays")
            << rss(u"<item><description>&lt;"_qs + QString(201, u'x')
                   + u"&gt;</description><enclosure url=\"a.puz\"/></item>"_qs)
            << (u"<"_qs + QString(201, u'x') + u'>');
        // A 700-letter description is cut to its first 600 letters.
        QTest::newRow("cut to 600") << rss(u"<item><description>"_qs + QString(700, u'y')
                                           + u"</description><enclosure url=\"a.puz\"/></item>"_qs)
                                    << QString(600, u'y');
        // An Atom link with rel="enclosure" counts as an enclosure, and summary is preferred over
        // content.
        QTest::newRow("atom summary, not content")
            << atom(u"<entry><content>Body</content><summary>Short</summary>"
                    u"<link rel=\"enclosure\" href=\"a.puz\"/></entry>"_qs)
            << u"Short"_qs;
    }

    void summaries()
    {
        QFETCH(QByteArray, document);
        QFETCH(QString, summary);
        const Feed feed = parseFeed(document, Base, FileHost);
        QCOMPARE(feed.items.size(), 1);
        QCOMPARE(feed.items.first().summary, summary);
    }

    void dates_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("date");

        // The dc namespace is declared on the item here; the "undeclared prefix" row below omits
        // it.
        const auto rssDated = [](const QString &children) {
            return rss(u"<item xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><link>a.puz</link>"_qs
                       + children + u"</item>"_qs);
        };
        const auto atomDated = [](const QString &children) {
            return atom(u"<entry><link href=\"a.puz\"/>"_qs + children + u"</entry>"_qs);
        };
        // The numeric offset is discarded: 14:30 at +0100 is reported as 14:30 UTC, not 13:30.
        QTest::newRow("RFC 822, offset ignored")
            << rssDated(u"<pubDate>Tue, 5 Mar 2024 14:30:00 +0100</pubDate>"_qs)
            << u"2024-03-05T14:30:00Z"_qs;
        QTest::newRow("day, month word and year only")
            << rssDated(u"<pubDate>5 March 2024</pubDate>"_qs) << u"2024-03-05T00:00:00Z"_qs;
        // A zone name is ignored the same way, and a one-digit hour without seconds is read.
        QTest::newRow("RFC 822 without seconds, zone name")
            << rssDated(u"<pubDate>Wed, 06 Mar 2024 7:05 EST</pubDate>"_qs)
            << u"2024-03-06T07:05:00Z"_qs;
        QTest::newRow("unknown month word")
            << rssDated(u"<pubDate>5 Mab 2024</pubDate>"_qs) << u"undated"_qs;
        QTest::newRow("no such day")
            << rssDated(u"<pubDate>31 Feb 2024</pubDate>"_qs) << u"undated"_qs;
        QTest::newRow("garbage") << rssDated(u"<pubDate>soon</pubDate>"_qs) << u"undated"_qs;
        // A blank pubDate counts as missing, so dc:date is used instead.
        QTest::newRow("dc:date when pubDate is empty")
            << rssDated(u"<pubDate> </pubDate><dc:date>2024-03-05T06:00:00Z</dc:date>"_qs)
            << u"2024-03-05T06:00:00Z"_qs;
        // pubDate is preferred over dc:date whatever their order in the item.
        QTest::newRow("pubDate before dc:date")
            << rssDated(u"<dc:date>2024-01-01</dc:date><pubDate>5 Mar 2024</pubDate>"_qs)
            << u"2024-03-05T00:00:00Z"_qs;
        QTest::newRow("undeclared prefix")
            << rss(u"<item><link>a.puz</link><dc:date>2024-03-05T06:00:00Z</dc:date></item>"_qs)
            << u"2024-03-05T06:00:00Z"_qs;
        // Atom offsets are applied: 09:00 at -05:00 becomes 14:00 UTC.
        QTest::newRow("atom published only")
            << atomDated(u"<published>2024-03-05T09:00:00-05:00</published>"_qs)
            << u"2024-03-05T14:00:00Z"_qs;
        // updated is preferred over published.
        QTest::newRow("atom updated wins")
            << atomDated(u"<published>2024-03-01T00:00:00Z</published>"
                         u"<updated>2024-03-05T10:00:00Z</updated>"_qs)
            << u"2024-03-05T10:00:00Z"_qs;
        QTest::newRow("ISO without zone is local")
            << atomDated(u"<updated>2024-03-05T10:00</updated>"_qs)
            << u"local 2024-03-05T10:00:00"_qs;
    }

    void dates()
    {
        QFETCH(QByteArray, document);
        QFETCH(QString, date);
        QCOMPARE(describeDate(dateOf(document)), date);
    }

    void isoDateTimes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("date");
        QTest::newRow("date") << u"2024-03-05"_qs << u"local 2024-03-05T00:00:00"_qs;
        QTest::newRow("no hyphens") << u"20240305"_qs << u"local 2024-03-05T00:00:00"_qs;
        QTest::newRow("stored form")
            << u"2024-03-09T14:30:00.000"_qs << u"local 2024-03-09T14:30:00"_qs;
        QTest::newRow("microseconds, blank separator")
            << u"2024-03-09 14:30:00.123456"_qs << u"local 2024-03-09T14:30:00"_qs;
        QTest::newRow("hour only") << u"2024-03-09T14"_qs << u"local 2024-03-09T14:00:00"_qs;
        // The offset is subtracted: 14:30 at +01:30 is 13:00 UTC.
        QTest::newRow("compact with zone")
            << u"20240309T143000+0130"_qs << u"2024-03-09T13:00:00Z"_qs;
        QTest::newRow("blank before Z") << u"2024-03-09T14:30 Z"_qs << u"2024-03-09T14:30:00Z"_qs;
        // A sign and six-digit year are read as the ordinary year 2024.
        QTest::newRow("six-digit year") << u"+002024-03-09"_qs << u"local 2024-03-09T00:00:00"_qs;
        QTest::newRow("month 13") << u"2024-13-01"_qs << u"undated"_qs;
        QTest::newRow("hour 25") << u"2024-03-09T25:00"_qs << u"undated"_qs;
        // A two-digit year, a bare number or trailing words give no date.
        QTest::newRow("two-digit year") << u"24-03-09"_qs << u"undated"_qs;
        QTest::newRow("a number") << u"42"_qs << u"undated"_qs;
        QTest::newRow("trailing text") << u"2024-03-09 or so"_qs << u"undated"_qs;
    }

    void isoDateTimes()
    {
        QFETCH(QString, text);
        QFETCH(QString, date);
        QCOMPARE(describeDate(parseIsoDateTime(text)), date);
    }

    void storedDateTimesReadBack()
    {
        // Seven milliseconds appear as ".007" in the stored form, which carries no zone.
        const QDateTime time(QDate(2024, 3, 9), QTime(14, 30, 0, 7));
        QCOMPARE(storedDateTime(time), u"2024-03-09T14:30:00.007"_qs);
        QCOMPARE(parseIsoDateTime(storedDateTime(time)), std::optional<QDateTime>(time));
        const QDateTime utc(QDate(2024, 3, 9), QTime(23, 0), Qt::UTC);
        // A stored UTC time is compared only as an instant, not by its time spec.
        QCOMPARE(parseIsoDateTime(storedDateTime(utc))->toUTC(), utc);
    }

    void orderAndItemCap()
    {
        // 1500 items: dated from 1 January 2024 on in document order, every seventh undated,
        // and items 12 and 13 on the same day.
        QString items;
        for (int i = 0; i < 1500; ++i) {
            // Item i is dated i days after 1 January, except item 13, which shares item 12's day.
            const QDate day = QDate(2024, 1, 1).addDays(i == 13 ? 12 : i);
            // Items with i % 7 == 3 (3, 10, ..., 997 among the first 1000) carry no pubDate.
            const QString date = i % 7 == 3
                ? QString()
                : u"<pubDate>"_qs + day.toString(u"d MMM yyyy"_qs) + u"</pubDate>"_qs;
            items += u"<item><title>%1</title><link>p%1.puz</link>%2</item>"_qs.arg(i).arg(date);
        }
        const Feed feed = parseFeed(rss(items), Base, FileHost);
        // Only 1000 of the 1500 items are kept, and they are the first 1000 in document order:
        // "999" leads and "1000" is absent.
        QCOMPARE(feed.items.size(), 1000);
        QStringList titles;
        for (const FeedItem &item : feed.items)
            titles.append(item.title);
        QCOMPARE(titles.first(), u"999"_qs);
        QVERIFY(!titles.contains(u"1000"_qs));
        // Equal dates keep document order.
        QCOMPARE(titles.indexOf(u"13"_qs), titles.indexOf(u"12"_qs) + 1);
        // Undated items sink to the end, in document order.
        const qsizetype firstUndated = titles.indexOf(u"3"_qs);
        // Among items 0 to 999 there are 143 with i % 7 == 3 (3 + 7·k for k from 0 to 142), so the
        // first undated one sits at index 857.
        QCOMPARE(firstUndated, 1000 - 143);
        for (qsizetype i = firstUndated; i < titles.size(); ++i)
            QVERIFY(!feed.items.at(i).date);
        // The last undated item in document order, 997, ends the list.
        QCOMPARE(titles.last(), u"997"_qs);
    }

    void itemsWithoutCrosswordsAreDropped()
    {
        // The only link is a web page with no crossword extension, so the item is dropped while
        // the channel title is still read.
        const Feed feed = parseFeed(
            rss(u"<item><title>News</title><link>https://example.com/news</link></item>"_qs), Base,
            FileHost);
        QCOMPARE(feed.title, u"Test"_qs);
        QVERIFY(feed.items.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestFeed)
#include "tst_feed.moc"
