#pragma once

// RSS documents for the tests of feeds and sources: items with titles, dates and links to
// crossword files, as links in the item's text or as enclosures.

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <optional>

namespace testing {

using namespace Qt::StringLiterals;

struct FeedEntry
{
    QString title;
    std::optional<QDateTime> date;
    QStringList links;
    QString summary = QString(); // with a summary the links are enclosures
};

inline QByteArray rss(const QString &title, const QList<FeedEntry> &items)
{
    QString out = u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\" "
                  u"xmlns:content=\"http://purl.org/rss/1.0/modules/content/\"><channel>"
                  u"<title>"_s
        + title + u"</title>\n"_s;
    for (const FeedEntry &item : items) {
        out += u"<item><title>"_s + item.title + u"</title>"_s;
        if (item.date)
            out += u"<pubDate>"_s
                + QLocale::c().toString(item.date->toUTC(), u"ddd, dd MMM yyyy HH:mm:ss"_s)
                + u" GMT</pubDate>"_s;
        if (!item.summary.isEmpty()) {
            out += u"<description><![CDATA[<p>"_s + item.summary + u"</p>]]></description>"_s;
            for (const QString &link : item.links)
                out += u"<enclosure url=\""_s + link + u"\" type=\"application/x-crossword\"/>"_s;
        } else {
            out += u"<content:encoded><![CDATA["_s;
            for (const QString &link : item.links)
                out += u"<a href=\""_s + link + u"\">Get it</a> "_s;
            out += u"]]></content:encoded>"_s;
        }
        out += u"</item>\n"_s;
    }
    return (out + u"</channel></rss>\n"_s).toUtf8();
}

} // namespace testing
