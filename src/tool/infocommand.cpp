#include "tool/commands.h"

#include "core/common/errors.h"
#include "core/library/crosswordfile.h"
#include "core/puzzle/puzfile.h"
#include "tool/jsonwriter.h"

#include <cstdio>
#include <string>

namespace tessarine::tool {

namespace {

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

// One line per file, straight into the buffer, members in this order. `down` is scratch space,
// kept by the caller from file to file so that its memory is reused.
void describe(std::string &out, std::string &down, const QString &path, const PuzFile &puz)
{
    out += "{\"path\":";
    appendJsonString(out, path);
    out += ",\"key\":";
    appendJsonString(out, puz.key());
    out += ",\"width\":";
    appendJsonInt(out, puz.width);
    out += ",\"height\":";
    appendJsonInt(out, puz.height);
    out += ",\"title\":";
    appendJsonString(out, puz.title);
    out += ",\"author\":";
    appendJsonString(out, puz.author);
    out += ",\"copyright\":";
    appendJsonString(out, puz.copyright);
    out += ",\"notes\":";
    appendJsonString(out, puz.notes);
    out += ",\"circles\":[";
    bool firstCircle = true;
    for (int i = 0; i < puz.circles.size(); ++i) {
        if (!puz.circles.at(i))
            continue;
        if (!firstCircle)
            out.push_back(',');
        firstCircle = false;
        appendJsonInt(out, i);
    }
    out += "],\"answers\":[";
    for (qsizetype i = 0; i < puz.answers.size(); ++i) {
        if (i > 0)
            out.push_back(',');
        appendJsonString(out, puz.answers.at(i));
    }
    out.push_back(']');
    // The words as the game lays them out, written while the entries are walked: across ones
    // straight into the line, down ones aside until the across list is closed.
    down.clear();
    bool firstAcross = true;
    bool firstDown = true;
    out += ",\"across\":[";
    puz.forEachEntry([&](int start, int number, bool across, const QString &clue) {
        std::string &to = across ? out : down;
        bool &first = across ? firstAcross : firstDown;
        if (!first)
            to.push_back(',');
        first = false;
        to.push_back('[');
        appendJsonInt(to, number);
        to.push_back(',');
        appendJsonString(to, clue);
        to.push_back(',');
        appendJsonSequence(to, start, across ? 1 : puz.width, puz.entryLength(start, across));
        to.push_back(']');
    });
    out += "],\"down\":[";
    out += down;
    out.push_back(']');
    out += "}\n";
}

void describeError(std::string &out, const QString &path, const QString &message)
{
    out += "{\"path\":";
    appendJsonString(out, path);
    out += ",\"error\":";
    appendJsonString(out, message);
    out += "}\n";
}

void flush(std::string &out)
{
    std::fwrite(out.data(), 1, out.size(), stdout);
    out.clear();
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
    // Lines gather in one buffer written out in large pieces, not one write per file.
    constexpr size_t FlushAt = 1 << 20;
    std::string buffer;
    buffer.reserve(FlushAt + 65536);
    std::string scratch;
    for (const QString &path : args) {
        try {
            describe(buffer, scratch, path, PuzFile::parse(readCrosswordFile(path)));
        } catch (const PlainError &e) {
            describeError(buffer, path, e.message());
            status = 1;
        }
        if (buffer.size() >= FlushAt)
            flush(buffer);
    }
    flush(buffer);
    return status;
}

} // namespace tessarine::tool
