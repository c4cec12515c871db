/*
 * Implements the scan command: the library scan runs as a coroutine on the event loop, and each
 * entry it returns is printed as one line of compact JSON, with empty strings and an absent date
 * written as null. A UserMessage thrown by the scan goes to stderr and gives status 1.
 */
#include "tool/commands.h"

#include "core/common/dates.h"
#include "core/common/errors.h"
#include "core/library/scan.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <nlohmann/json.hpp>

namespace tessarine::tool {

namespace {

using Json = nlohmann::ordered_json;

const char *const Usage = R"(Usage: tessarine-tool scan FOLDER

Scan a puzzles folder the way the library screen does and print its entries, newest first, one
JSON object per line:
  {"key":…, "title":…, "author":…, "size":…, "date":"YYYY-MM-DD" or null,
   "puzzlePath":… or null, "pdfPath":… or null, "officialPdfPath":… or null,
   "puzzleKey":… or null}

Exit status: 0 scanned (a missing folder lists nothing), 1 the folder could not be read,
2 usage error.
)";

// Empty text becomes null, so an empty field and a missing one print the same.
Json textOrNull(const QString &s)
{
    return s.isEmpty() ? Json(nullptr) : Json(s.toStdString());
}

QCoro::Task<int> scan(QString folder)
{
    QList<Entry> entries;
    try {
        entries = co_await scanLibrary(folder);
    } catch (const UserMessage &e) {
        err(e.message() + u'\n');
        co_return 1;
    }
    QString text;
    for (const Entry &e : entries) {
        // ordered_json keeps the keys in the order written here, which is the order the usage text
        // shows.
        const Json line {{"key", e.key.toStdString()},
                         {"title", e.title.toStdString()},
                         {"author", e.author.toStdString()},
                         {"size", e.size.toStdString()},
                         {"date", e.date ? Json(isoDate(*e.date).toStdString()) : Json(nullptr)},
                         {"puzzlePath", textOrNull(e.puzzlePath)},
                         {"pdfPath", textOrNull(e.pdfPath)},
                         {"officialPdfPath", textOrNull(e.officialPdfPath)},
                         {"puzzleKey", textOrNull(e.puzzleKey)}};
        // Indent -1 keeps each object on one line; ensure_ascii false leaves non-ASCII text as
        // UTF-8, and replace substitutes invalid bytes instead of throwing.
        text += QString::fromStdString(line.dump(-1, ' ', false, Json::error_handler_t::replace));
        text += u'\n';
    }
    // Every line is formatted first and the whole text is written in one call.
    out(text);
    co_return 0;
}

} // namespace

int runScan(const QStringList &args)
{
    if (wantsHelp(args, QString::fromUtf8(Usage)))
        return 0;
    // Only a single argument that is not an option is accepted.
    if (args.size() != 1 || args.at(0).startsWith(u'-')) {
        err(QString::fromUtf8(Usage));
        return 2;
    }
    // The same asynchronous scan the app runs, driven by this program's event loop.
    return runOnEventLoop([folder = args.at(0)] { return scan(folder); });
}

} // namespace tessarine::tool
