/*
 * Implements the feed command: it downloads one feed, parses it the way puzzle sources do, and
 * prints JSON lines. runFeed checks the arguments, then runs the read coroutine on the event loop
 * until it finishes. read builds all of its output before printing, so a failure partway through
 * prints nothing on standard output.
 */
#include "tool/commands.h"

#include "core/common/errors.h"
#include "core/settings/settings.h"
#include "core/sources/feed.h"
#include "core/web/download.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <nlohmann/json.hpp>

namespace tessarine::tool {

namespace {

using Json = nlohmann::ordered_json;

const char *const Usage = R"(Usage: tessarine-tool feed URL

Download an RSS or Atom feed and read it the way puzzle sources do. Prints one JSON object per
line: first the feed,
  {"title":…, "url": the address it finally came from, "items": count}
then each item that links to crossword files, newest first:
  {"title":…, "date": ISO 8601 or null, "summary":…, "links":[addresses]}

Exit status: 0 read, 1 the feed could not be downloaded or read, 2 usage error.
)";

std::string utf8(const QString &s)
{
    return s.toStdString();
}

QString line(const Json &json)
{
    // An indent of -1 keeps each object on one line. The replace handler substitutes invalid UTF-8
    // instead of throwing, so odd feed text cannot stop the listing.
    return QString::fromStdString(json.dump(-1, ' ', false, Json::error_handler_t::replace))
        + u'\n';
}

// text is taken by value, so the coroutine frame holds its own copy across the co_await.
QCoro::Task<int> read(QString text)
{
    // Loaded for fileHostDomain, which parseFeed uses to pick out crossword file links.
    const Settings settings = Settings::load();
    try {
        const QUrl url = webLink(text);
        auto fetching = download(url, 2'097'152);
        const Download fetched = co_await fetching;
        const Feed feed = parseFeed(fetched.bytes, fetched.finalUrl, settings.fileHostDomain);
        QString output = line({{"title", utf8(feed.title)},
                               {"url", utf8(addressText(fetched.finalUrl))},
                               {"items", feed.items.size()}});
        for (const FeedItem &item : feed.items) {
            Json links = Json::array();
            for (const QUrl &link : item.links)
                links.push_back(utf8(addressText(link)));
            output += line(
                {{"title", utf8(item.title)},
                 {"date", item.date ? Json(utf8(item.date->toString(Qt::ISODate))) : Json(nullptr)},
                 {"summary", utf8(item.summary)},
                 {"links", std::move(links)}});
        }
        out(output);
    } catch (const PlainError &e) {
        err(e.message() + u'\n');
        co_return 1;
    }
    co_return 0;
}

} // namespace

int runFeed(const QStringList &args)
{
    if (wantsHelp(args, QString::fromUtf8(Usage)))
        return 0;
    if (args.size() != 1 || args.at(0).startsWith(u'-')) {
        err(QString::fromUtf8(Usage));
        return 2;
    }
    // The event loop runs inside this call, and the coroutine's exit status becomes the command's.
    return runOnEventLoop([args] { return read(args.at(0)); });
}

} // namespace tessarine::tool
