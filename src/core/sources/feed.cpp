/*
 * Reads RSS and Atom documents into a Feed whose items link to crossword files. parseFeed chooses
 * how to hand the bytes to QXmlStreamReader. Reader then walks the token stream once: it appends
 * every text token to one buffer, and its start and end handlers track the open element names, the
 * feed title and a stack of open items. For each item it remembers the wanted direct children as
 * ranges of that buffer. When an item closes, finish turns those children into links, summary,
 * date and title, and read sorts the kept items newest first. crosswordLink decides which
 * addresses count and follows the "file" parameter of download scripts.
 */
#include "core/sources/feed.h"

#include "core/common/errors.h"
#include "core/puzzle/cleantext.h"
#include "core/sources/datetimes.h"

#include <QRegularExpression>
#include <QSet>
#include <QUrlQuery>
#include <QXmlStreamReader>
#include <algorithm>
#include <array>

namespace tessarine {

namespace {

// Input longer than 2 MiB is refused before any parsing.
constexpr qsizetype MaxFeedBytes = 2'097'152;
// Only the first 1000 item or entry elements are read; the ones after them are walked but never
// collected.
constexpr int MaxItems = 1000;
// Real feeds are a handful of levels deep; the cap keeps hostile nesting from multiplying the
// text each item looks at.
constexpr qsizetype MaxDepth = 100;
// Qt expands entities declared in a document's DTD. Each may stand for at most this many
// characters, so a 2 MiB document can never grow past a few tens of MB of text.
constexpr int MaxEntityExpansion = 32;
// A download script's "file" parameter is followed this many times at most.
constexpr int MaxFileHops = 4;

// XML errors and nesting beyond MaxDepth both end here, so callers see one message for them.
[[noreturn]] void unreadable()
{
    throw FormatError(QStringLiteral("Not a readable feed"));
}

// The name without its namespace prefix: the part after the first ":".
QStringView localName(QStringView qualified)
{
    // Example: "content:encoded" gives "encoded" and "dc:date" gives "date"; a name without a
    // colon comes back whole.
    const qsizetype colon = qualified.indexOf(u':');
    return colon < 0 ? qualified : qualified.mid(colon + 1);
}

bool endsWithCrosswordExtension(const QString &text)
{
    // Case is ignored, so "Daily.PUZ" counts, as does ".ipuz".
    const QString lower = text.toLower();
    return lower.endsWith(u".puz") || lower.endsWith(u".ipuz");
}

// Sets "dl" to "1" in place (or appends it), keeping every other parameter as it was written.
QUrl withDownloadFlag(QUrl url)
{
    // Works on the encoded query split at "&", so each parameter keeps its own escaping; the empty
    // pieces that "&&" leaves are dropped.
    QStringList parts;
    bool replaced = false;
    const QString query = url.query(QUrl::FullyEncoded);
    for (const QString &part : query.split(u'&', Qt::SkipEmptyParts)) {
        // Only the name before the first "=" is compared, so a bare "dl" also counts. The first dl
        // becomes dl=1 where it stands, and later ones are dropped. Example: "a=1&dl=0&b=2&dl=3"
        // becomes "a=1&dl=1&b=2".
        if (part.section(u'=', 0, 0) != u"dl") {
            parts.append(part);
        } else if (!replaced) {
            parts.append(QStringLiteral("dl=1"));
            replaced = true;
        }
    }
    // With no dl at all the flag goes at the end: "a=1" becomes "a=1&dl=1".
    if (!replaced)
        parts.append(QStringLiteral("dl=1"));
    url.setQuery(parts.join(u'&'), QUrl::StrictMode);
    return url;
}

// Addresses taken out of escaped HTML can still carry "&amp;" or its numeric forms between
// parameters. Each becomes a plain "&" so that the query splits correctly.
QString unescapeAmpersands(QString text)
{
    return text.replace(QStringLiteral("&amp;"), QStringLiteral("&"))
        .replace(QStringLiteral("&#038;"), QStringLiteral("&"))
        .replace(QStringLiteral("&#38;"), QStringLiteral("&"));
}

std::optional<QDateTime> parseDate(QStringView raw)
{
    // A blank date gives none without any parse attempt.
    const QStringView text = raw.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // ISO forms, as used by Atom and dc:date, are tried first; the day-month-year pattern below
    // covers RSS pubDate.
    if (auto iso = parseIsoDateTime(text))
        return iso;
    // The pattern has no anchor, so a leading weekday such as "Sat, " is passed over. Months match
    // on their first three letters, so "March" and "Mar" both give 3.
    static const QRegularExpression rfc822(QStringLiteral(
        "(\\d{1,2})\\s+([A-Za-z]{3})[a-z]*\\s+(\\d{4})(?:\\s+(\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?"));
    static constexpr std::array<const char16_t *, 12> Months {u"jan", u"feb", u"mar", u"apr",
                                                              u"may", u"jun", u"jul", u"aug",
                                                              u"sep", u"oct", u"nov", u"dec"};
    const QRegularExpressionMatch m = rfc822.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QString month = m.captured(2).toLower();
    const auto found = std::find_if(Months.begin(), Months.end(),
                                    [&month](const char16_t *name) { return month == name; });
    if (found == Months.end())
        return std::nullopt;
    // Example: "Sat, 09 Mar 2024 14:30 GMT" gives 2024-03-09, because "mar" sits at index 2 and
    // the month is index plus one.
    const QDate date(m.capturedView(3).toInt(), int(found - Months.begin()) + 1,
                     m.capturedView(1).toInt());
    // A date without a time reads as midnight.
    const QTime time(m.capturedView(4).toInt(), m.capturedView(5).toInt());
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    // The result is marked UTC.
    return QDateTime(date, time, Qt::UTC);
}

// Set from the root element. Other stops all item reading, and the parse then fails once the
// document ends.
enum class Format { Atom, Rss, Other };

// A direct child of an item that the reader may need. Its text content (all text and CDATA
// inside it) is a range of the one text buffer, so nesting never copies text.
struct Child
{
    // A local name, always one that isInteresting accepts.
    QString name;
    qsizetype textStart = 0;
    // Stays -1 until the child's end tag. finish only reads the text after the item has closed,
    // and in a well-formed document its children have closed by then.
    qsizetype textEnd = -1;
    // The url attribute, which RSS enclosures use.
    QString url;
    // The href attribute, which Atom links use.
    QString href;
    // Atom's way of marking a link as an enclosure.
    bool relEnclosure = false;
};

struct OpenItem
{
    // Depth of the item element itself; its direct children sit at depth + 1.
    qsizetype depth = 0;
    int order = 0; // position among the item elements, in document order
    QList<Child> children;
    // Index in children of the wanted child that is still open, or -1 if none is; only one direct
    // child can be open at a time.
    qsizetype openChild = -1;
};

// Compared against local names, so "content:encoded" and "dc:date" arrive as "encoded" and "date".
// Children whose names are not listed are never recorded.
bool isInteresting(QStringView name)
{
    static const QSet<QString> names {
        QStringLiteral("enclosure"), QStringLiteral("link"),    QStringLiteral("description"),
        QStringLiteral("encoded"),   QStringLiteral("content"), QStringLiteral("summary"),
        QStringLiteral("title"),     QStringLiteral("updated"), QStringLiteral("pubDate"),
        QStringLiteral("published"), QStringLiteral("date")};
    return names.contains(name.toString());
}

class Reader
{
public:
    // Both are kept as references, so the Reader must not outlive the arguments it was built from.
    Reader(const QUrl &base, const QString &fileHost) : m_base(base), m_fileHost(fileHost) { }

    Feed read(QXmlStreamReader &xml)
    {
        xml.setNamespaceProcessing(false); // prefixes are dropped by hand, declared or not
        // A declared entity that expands past the limit makes the reader stop with an error, and
        // read then reports "Not a readable feed".
        xml.setEntityExpansionLimit(MaxEntityExpansion);
        while (!xml.atEnd()) {
            switch (xml.readNext()) {
            case QXmlStreamReader::StartElement:
                start(xml);
                break;
            case QXmlStreamReader::EndElement:
                end();
                break;
            case QXmlStreamReader::Characters:
                // CDATA also arrives as Characters, so it lands in the same buffer in document
                // order.
                m_text += xml.text();
                break;
            default:
                break;
            }
        }
        // An error ends the loop early, and items finished before it are thrown away along with
        // the exception.
        if (xml.hasError())
            unreadable();
        if (m_format == Format::Other)
            throw FormatError(QStringLiteral("Not an RSS or Atom feed"));

        Feed feed;
        // RSS takes the first channel's title. Atom, and RSS without a channel, take the root's
        // own title child.
        const bool fromChannel = m_format == Format::Rss && m_channelSeen;
        feed.title = cleanText(fromChannel ? m_channelTitle : m_rootTitle, 80);
        // Puts items back in document order first, because finish runs when an item closes and a
        // nested item closes before its parent.
        std::sort(m_items.begin(), m_items.end(),
                  [](const auto &a, const auto &b) { return a.first < b.first; });
        // Undated items count as 1970-01-01, so they sort after dated ones; stable_sort keeps
        // document order among equal dates.
        static const QDateTime undated(QDate(1970, 1, 1), QTime(0, 0));
        std::stable_sort(m_items.begin(), m_items.end(), [](const auto &a, const auto &b) {
            return a.second.date.value_or(undated) > b.second.date.value_or(undated);
        });
        for (auto &[order, item] : m_items)
            feed.items.append(std::move(item));
        return feed;
    }

private:
    void start(const QXmlStreamReader &xml)
    {
        const QString name = localName(xml.qualifiedName()).toString();
        m_names.append(name);
        // The root has depth 1.
        const qsizetype depth = m_names.size();
        // Nesting past 100 levels makes the whole feed unreadable; the deep part is not just
        // skipped.
        if (depth > MaxDepth)
            unreadable();
        // The root decides the format: feed means Atom, and rss or RDF (what rdf:RDF becomes once
        // its prefix is dropped) means RSS.
        if (depth == 1) {
            m_format = name == u"feed"               ? Format::Atom
                : (name == u"rss" || name == u"RDF") ? Format::Rss
                                                     : Format::Other;
            return;
        }
        if (m_format == Format::Other)
            return;

        // The feed's title: a child of the root, or of the first channel.
        if (depth == 2 && name == u"channel" && !m_channelSeen) {
            // Only the first channel under the root counts; later channels never supply the title.
            m_channelSeen = true;
            m_inFirstChannel = true;
        }
        // Records where the title's text will start in m_text. Only the first such title in each
        // place is taken, and m_titleDepth tells end which title is closing.
        if (name == u"title"
            && ((depth == 2 && !m_rootTitleStart)
                || (depth == 3 && m_inFirstChannel && !m_channelTitleStart))) {
            (depth == 2 ? m_rootTitleStart : m_channelTitleStart) = m_text.size();
            m_titleDepth = depth;
        }

        // Only the innermost open item records children, and only its direct children.
        if (!m_open.isEmpty()) {
            OpenItem &item = m_open.last();
            if (depth == item.depth + 1 && isInteresting(name)) {
                const QXmlStreamAttributes attributes = xml.attributes();
                item.children.append(Child {
                    .name = name,
                    .textStart = m_text.size(),
                    .url = attributes.value(QLatin1StringView("url")).toString(),
                    .href = attributes.value(QLatin1StringView("href")).toString(),
                    .relEnclosure = attributes.value(QLatin1StringView("rel")) == u"enclosure",
                });
                // Marks the child as open so that its end tag can close its text range.
                item.openChild = item.children.size() - 1;
            }
        }
        // Atom items are entry elements and RSS items are item elements, at any depth below the
        // root.
        const bool isItem = m_format == Format::Atom ? name == u"entry" : name == u"item";
        // The counter grows for every item element, so order starts at 1, and the 1001st item
        // onward is never opened.
        if (isItem && m_itemCount++ < MaxItems)
            m_open.append(OpenItem {.depth = depth, .order = m_itemCount});
    }

    void end()
    {
        // The depth of the element that is closing, taken before it is popped.
        const qsizetype depth = m_names.size();
        m_names.removeLast();
        // Leaving any child of the root ends the first channel, so titles in later channels are
        // not taken.
        if (depth == 2)
            m_inFirstChannel = false;
        // The title's text is everything appended since its start, including text from any nested
        // elements.
        if (depth == m_titleDepth) {
            const qsizetype from = depth == 2 ? *m_rootTitleStart : *m_channelTitleStart;
            (depth == 2 ? m_rootTitle : m_channelTitle) = m_text.mid(from);
            m_titleDepth = 0;
        }
        if (m_open.isEmpty())
            return;
        OpenItem &item = m_open.last();
        // Closing the recorded child seals its text range; closing any other direct child changes
        // nothing.
        if (depth == item.depth + 1 && item.openChild >= 0) {
            item.children[item.openChild].textEnd = m_text.size();
            item.openChild = -1;
        } else if (depth == item.depth) {
            finish(item);
            m_open.removeLast();
        }
    }

    QStringView textOf(const Child &child) const
    {
        // The view points into m_text. It is used only inside finish, while nothing is being
        // appended.
        return QStringView(m_text).mid(child.textStart, child.textEnd - child.textStart);
    }

    // The first child with that local name in document order, or null.
    const Child *first(const OpenItem &item, QStringView name) const
    {
        for (const Child &child : item.children) {
            if (child.name == name)
                return &child;
        }
        return nullptr;
    }

    void finish(const OpenItem &item)
    {
        // href pulls quoted values of up to 2000 characters out of the HTML in body text. tag
        // matches tags of up to 200 characters so the summary can lose them.
        static const QRegularExpression href(
            QStringLiteral("href\\s*=\\s*[\"']([^\"'<>]{1,2000})[\"']"),
            QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression tag(QStringLiteral("<[^>]{0,200}>"));

        FeedItem out;
        QSet<QString> known;
        // Each candidate goes through crosswordLink. Accepted links keep the order they were first
        // seen in, and a later link with the same address text is dropped.
        const auto add = [&](QStringView text) {
            if (const std::optional<QUrl> link = crosswordLink(text, m_base, m_fileHost)) {
                if (!known.contains(addressText(*link))) {
                    known.insert(addressText(*link));
                    out.links.append(*link);
                }
            }
        };
        const bool atom = m_format == Format::Atom;
        bool enclosure = false;
        // Links come from enclosures, from link elements and from href values in body text, in the
        // order the children appear.
        for (const Child &child : item.children) {
            if (child.name == u"enclosure") {
                enclosure = true;
                add(child.url);
            } else if (child.name == u"link") {
                // An Atom link with rel="enclosure" also counts as an enclosure, so the item gets
                // a summary.
                enclosure = enclosure || child.relEnclosure;
                // Atom puts the address in the href attribute, and RSS puts it in the element's
                // text.
                add(atom ? QStringView(child.href) : textOf(child).trimmed());
            } else if (child.name == u"description" || child.name == u"encoded"
                       || child.name == u"content" || child.name == u"summary") {
                QRegularExpressionMatchIterator it = href.globalMatch(textOf(child));
                while (it.hasNext())
                    add(unescapeAmpersands(it.next().captured(1)));
            }
        }
        // An item with no crossword link is dropped entirely. It has still used up an order number
        // and one of the 1000 item slots.
        if (out.links.isEmpty())
            return;

        // Only an item with an enclosure gets a summary. Its tags become spaces before cleaning,
        // so "<p>Theme</p>" becomes " Theme ".
        if (enclosure) {
            if (const Child *summary = first(item, atom ? u"summary" : u"description"))
                out.summary =
                    cleanText(textOf(*summary).toString().replace(tag, QStringLiteral(" ")), 600);
        }
        // updated or pubDate comes first; if it is missing or blank, published or dc:date is used.
        // A date that fails to parse leaves the item undated.
        const Child *dated = first(item, atom ? u"updated" : u"pubDate");
        if (!dated || textOf(*dated).trimmed().isEmpty())
            dated = first(item, atom ? u"published" : u"date");
        if (dated)
            out.date = parseDate(textOf(*dated));
        if (const Child *title = first(item, u"title"))
            out.title = cleanText(textOf(*title).toString(), 120);
        // Stored with its order so that read can restore document order before sorting by date.
        m_items.append({item.order, std::move(out)});
    }

    const QUrl &m_base;
    const QString &m_fileHost;
    Format m_format = Format::Other;
    QString m_text; // every piece of text in the document, in order
    QStringList m_names; // the open elements' local names, root first
    // Set once the first channel opens as a child of the root.
    bool m_channelSeen = false;
    // True only while inside that first channel.
    bool m_inFirstChannel = false;
    // Where the root's own title text begins in m_text; set only once.
    std::optional<qsizetype> m_rootTitleStart;
    // Where the first channel's title text begins in m_text; set only once.
    std::optional<qsizetype> m_channelTitleStart;
    // Depth of the title element that is currently open, or 0.
    qsizetype m_titleDepth = 0;
    QString m_rootTitle;
    QString m_channelTitle;
    // Counts every item element seen, including those past MaxItems.
    int m_itemCount = 0;
    QList<OpenItem> m_open; // items being read, outermost first
    // Finished items, each paired with its order.
    QList<std::pair<int, FeedItem>> m_items;
};

// Whether the XML declaration names an encoding other than UTF-8.
bool declaresOtherEncoding(QByteArrayView bytes)
{
    // A UTF-8 byte order mark before the declaration is skipped.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    if (!bytes.startsWith("<?xml"))
        return false;
    // Only the declaration is searched, up to 256 bytes, so an "encoding=" later in the document
    // is never taken.
    const qsizetype end = bytes.indexOf("?>");
    static const QRegularExpression encoding(
        QStringLiteral("encoding\\s*=\\s*[\"']([^\"']*)[\"']"));
    const QRegularExpressionMatch m = encoding.match(
        QString::fromLatin1(bytes.first(std::min<qsizetype>(end < 0 ? bytes.size() : end, 256))));
    if (!m.hasMatch())
        return false;
    const QString name = m.captured(1).toLower();
    // Case is ignored: "UTF-8" and "utf8" count as UTF-8, and any other name, such as
    // "ISO-8859-1", counts as other.
    return name != u"utf-8" && name != u"utf8";
}

} // namespace

bool looksLikeFeed(QByteArrayView bytes)
{
    // A character cut off at byte 2048 only spoils the end of this text, which is only searched
    // for markers.
    const QString head = QString::fromUtf8(bytes.first(std::min<qsizetype>(bytes.size(), 2048)));
    qsizetype from = 0;
    // U+FEFF is a byte order mark that has been decoded as a character.
    while (from < head.size() && (head.at(from).isSpace() || head.at(from) == QChar(0xFEFF)))
        ++from;
    const QStringView text = QStringView(head).mid(from);
    // The markers may appear anywhere in the head, so a document that begins with "<?xml" or a
    // comment still counts.
    return text.startsWith(u'<')
        && (text.contains(u"<rss") || text.contains(u"<feed") || text.contains(u"<rdf:RDF"));
}

Feed parseFeed(QByteArrayView bytes, const QUrl &base, const QString &fileHost)
{
    // The size is checked on the raw bytes, before any decoding.
    if (bytes.size() > MaxFeedBytes)
        throw FormatError(QStringLiteral("The feed is too large"));
    Reader reader(base, fileHost);
    // Feeds are read as UTF-8 whatever they declare. Given bytes, Qt would follow a declared
    // encoding; given text, it ignores it but first turns the text back into UTF-8. So valid
    // UTF-8 that declares nothing else goes in as it is, and anything else as text.
    if (bytes.isValidUtf8() && !declaresOtherEncoding(bytes)) {
        // Valid UTF-8 that declares no other encoding is handed over as bytes.
        QXmlStreamReader xml(bytes.toByteArray());
        return reader.read(xml);
    }
    // Invalid sequences become replacement characters during decoding, so a feed in another
    // encoding still parses, with wrong characters where its bytes were not UTF-8.
    QXmlStreamReader xml(QString::fromUtf8(bytes));
    return reader.read(xml);
}

std::optional<QUrl> crosswordLink(QStringView text, const QUrl &base, const QString &fileHost)
{
    // Each turn resolves the current reference against the address it came from, so a relative
    // "file" value is read relative to the script that named it.
    QString current = text.trimmed().toString();
    QUrl against = base;
    for (int hop = 0; hop <= MaxFileHops; ++hop) {
        if (current.isEmpty())
            return std::nullopt;
        const QUrl reference(current);
        // A malformed reference gives none; it is not repaired.
        if (!reference.isValid())
            return std::nullopt;
        const QUrl url = against.resolved(reference);
        const QString scheme = url.scheme();
        // Only absolute http or https results with a host are accepted, so a mailto: link, or a
        // relative link with no base to resolve it against, gives none.
        if ((scheme != u"https" && scheme != u"http") || url.host().isEmpty())
            return std::nullopt;
        // The path is decoded first, so "x%2Epuz" still counts as a .puz file.
        if (endsWithCrosswordExtension(url.path(QUrl::FullyDecoded))) {
            // The host only has to end with the file host, so subdomains also match; such
            // addresses get dl=1.
            if (!fileHost.isEmpty() && url.host().endsWith(fileHost.toLower()))
                return withDownloadFlag(url);
            return url;
        }
        // Any other page counts only when its "file" parameter itself names a .puz or .ipuz file.
        const QString file =
            QUrlQuery(url).queryItemValue(QStringLiteral("file"), QUrl::FullyDecoded);
        if (!endsWithCrosswordExtension(file))
            return std::nullopt;
        current = file.trimmed();
        against = url;
    }
    // Reached only when every hop named yet another script.
    return std::nullopt;
}

QString addressText(const QUrl &url)
{
    // Seen sets and link maps key on this fully encoded form.
    return url.toString(QUrl::FullyEncoded);
}

} // namespace tessarine
