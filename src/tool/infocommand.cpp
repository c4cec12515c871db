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
void describe(JsonBuffer &out, JsonBuffer &down, const QString &path, const PuzFile &puz)
{
    out.append("{\"path\":");
    appendJsonString(out, path);
    out.append(",\"key\":");
    appendJsonString(out, puz.key());
    out.append(",\"width\":");
    appendJsonInt(out, puz.width);
    out.append(",\"height\":");
    appendJsonInt(out, puz.height);
    out.append(",\"title\":");
    appendJsonString(out, puz.title);
    out.append(",\"author\":");
    appendJsonString(out, puz.author);
    out.append(",\"copyright\":");
    appendJsonString(out, puz.copyright);
    out.append(",\"notes\":");
    appendJsonString(out, puz.notes);
    out.append(",\"circles\":[");
    bool firstCircle = true;
    for (int i = 0; i < puz.circles.size(); ++i) {
        if (!puz.circles.at(i))
            continue;
        if (!firstCircle)
            out.append(',');
        firstCircle = false;
        appendJsonInt(out, i);
    }
    out.append("],\"answers\":[");
    for (qsizetype i = 0; i < puz.answers.size(); ++i) {
        if (i > 0)
            out.append(',');
        appendJsonString(out, puz.answers.at(i));
    }
    out.append(']');
    // The words as the game lays them out, written while the entries are walked: across ones
    // straight into the line, down ones aside until the across list is closed.
    down.clear();
    bool firstAcross = true;
    bool firstDown = true;
    out.append(",\"across\":[");
    puz.forEachEntry([&](int start, int number, bool across, const QString &clue) {
        JsonBuffer &to = across ? out : down;
        bool &first = across ? firstAcross : firstDown;
        if (!first)
            to.append(',');
        first = false;
        to.append('[');
        appendJsonInt(to, number);
        to.append(',');
        appendJsonString(to, clue);
        to.append(',');
        appendJsonSequence(to, start, across ? 1 : puz.width, puz.entryLength(start, across));
        to.append(']');
    });
    out.append("],\"down\":[");
    out.append(down.text());
    out.append(']');
    out.append("}\n");
}

void describeError(JsonBuffer &out, const QString &path, const QString &message)
{
    out.append("{\"path\":");
    appendJsonString(out, path);
    out.append(",\"error\":");
    appendJsonString(out, message);
    out.append("}\n");
}

void flush(JsonBuffer &out)
{
    const std::string_view text = out.text();
    std::fwrite(text.data(), 1, text.size(), stdout);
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
    JsonBuffer buffer;
    JsonBuffer scratch;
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
