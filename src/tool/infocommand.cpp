#include "tool/commands.h"

#include "core/common/errors.h"
#include "core/game/game.h"
#include "core/library/crosswordfile.h"
#include "core/puzzle/puzfile.h"

#include <nlohmann/json.hpp>

namespace tessarine::tool {

namespace {

using Json = nlohmann::ordered_json;

const char *const Usage = R"(Usage: tessarine-tool info FILE...

Read each .puz or .ipuz file (an .ipuz is converted first, as the library reads it) and print one
JSON object per line:
  {"path":…, "error":"…"}                       for a file that cannot be read
  {"path":…, "key":…, "width":…, "height":…, "title":…, "author":…, "copyright":…,
   "notes":…, "circles":[square indexes], "answers":[one text per square, "" for blocks],
   "across":[[number, clue, [squares]], …], "down":[…]}

Squares are numbered row by row from the top left, starting at 0.

Exit status: 0 every file was read, 1 any file was refused, 2 usage error.
)";

std::string utf8(const QString &s)
{
    return s.toStdString();
}

Json wordsJson(const QList<Word> &words)
{
    Json list = Json::array();
    for (const Word &w : words) {
        Json cells = Json::array();
        for (const int i : w.cells)
            cells.push_back(i);
        list.push_back(Json::array({w.number, utf8(w.clue), std::move(cells)}));
    }
    return list;
}

Json describe(const QString &path, const PuzFile &puz)
{
    const Game game(puz);
    Json circles = Json::array();
    for (int i = 0; i < puz.circles.size(); ++i) {
        if (puz.circles.at(i))
            circles.push_back(i);
    }
    Json answers = Json::array();
    for (const QString &a : puz.answers)
        answers.push_back(utf8(a));
    return Json {{"path", utf8(path)},
                 {"key", utf8(puz.key())},
                 {"width", puz.width},
                 {"height", puz.height},
                 {"title", utf8(puz.title)},
                 {"author", utf8(puz.author)},
                 {"copyright", utf8(puz.copyright)},
                 {"notes", utf8(puz.notes)},
                 {"circles", std::move(circles)},
                 {"answers", std::move(answers)},
                 {"across", wordsJson(game.acrossWords())},
                 {"down", wordsJson(game.downWords())}};
}

} // namespace

int runInfo(const QStringList &args)
{
    if (wantsHelp(args, QString::fromUtf8(Usage)))
        return 0;
    if (args.isEmpty()) {
        err(QString::fromUtf8(Usage));
        return 2;
    }
    int status = 0;
    for (const QString &path : args) {
        Json line;
        try {
            line = describe(path, PuzFile::parse(readCrosswordFile(path)));
        } catch (const PlainError &e) {
            line = Json {{"path", utf8(path)}, {"error", utf8(e.message())}};
            status = 1;
        }
        out(QString::fromStdString(line.dump(-1, ' ', false, Json::error_handler_t::replace))
            + u'\n');
    }
    return status;
}

} // namespace tessarine::tool
