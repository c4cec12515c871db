/*
 * Implements the print command: the arguments are split into exactly two paths and an optional
 * stamp, then writeOutput gets a job that reads the crossword file, parses it and renders it with
 * the stamp, and its result is the exit status.
 */
#include "tool/commands.h"
#include "tool/outputfile.h"

#include "core/common/errors.h"
#include "core/library/crosswordfile.h"
#include "core/puzzle/cleantext.h"
#include "core/puzzle/puzfile.h"
#include "print/puzrenderer.h"

namespace tessarine::tool {

namespace {
const char *const Usage = R"(Usage: tessarine-tool print FILE.puz|FILE.ipuz OUT.pdf [--stamp TEXT]

Lay out a puzzle on US Letter pages (title and credits, the grid, the clues) and write it as a
PDF document with its fonts embedded. OUT is written only when printing succeeds; a failure
leaves any existing OUT as it was.

Options:
  --stamp TEXT          print TEXT (a date, say) at the right of the title line

Exit status: 0 printed, 1 the file could not be read or the PDF could not be written,
2 usage error.
)";
} // namespace

int runPrint(const QStringList &args)
{
    if (wantsHelp(args, QString::fromUtf8(Usage)))
        return 0;
    QStringList paths;
    QString stamp;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        // A trailing --stamp with nothing after it fails this test, falls to the dash check below
        // and is a usage error.
        if (arg == u"--stamp" && i + 1 < args.size()) {
            stamp = cleanText(args.at(++i), 120);
        } else if (arg.startsWith(u'-')) {
            err(QString::fromUtf8(Usage));
            return 2;
        } else {
            paths.append(arg);
        }
    }
    // Anything but exactly one input and one output is a usage error with status 2; three bare
    // arguments, for example, are rejected.
    if (paths.size() != 2) {
        err(QString::fromUtf8(Usage));
        return 2;
    }
    const QString &input = paths.at(0);
    const QString &output = paths.at(1);
    // Reading, parsing and rendering all run inside this job, so any failure among them is
    // reported through writeOutput.
    return writeOutput(input, output, [&input, &stamp]() {
        return PuzRenderer::render(PuzFile::parse(readCrosswordFile(input)), stamp);
    });
}

} // namespace tessarine::tool
