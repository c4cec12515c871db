/*
 * Implements the convert command. After checking for help and exactly two non-option paths, it
 * hands writeOutput a lambda that reads the ipuz file and converts it to .puz bytes. Writing OUT
 * is left to writeOutput.
 */
#include "tool/commands.h"
#include "tool/outputfile.h"

#include "core/common/errors.h"
#include "core/library/crosswordfile.h"
#include "core/puzzle/ipuz.h"

namespace tessarine::tool {

namespace {
const char *const Usage = R"(Usage: tessarine-tool convert IN.ipuz OUT.puz

Convert an ipuz crossword into an Across Lite .puz file. OUT is written only when the
conversion succeeds; a failed conversion leaves any existing OUT as it was.

Exit status: 0 converted, 1 the file could not be read or converted, 2 usage error.
)";
} // namespace

int runConvert(const QStringList &args)
{
    if (wantsHelp(args, QString::fromUtf8(Usage)))
        return 0;
    // An argument starting with '-' is treated as an unknown option, not a file name, so it gives
    // usage status 2.
    if (args.size() != 2 || args.at(0).startsWith(u'-') || args.at(1).startsWith(u'-')) {
        err(QString::fromUtf8(Usage));
        return 2;
    }
    const QString &input = args.at(0);
    const QString &output = args.at(1);
    return writeOutput(input, output, [&input]() { return ipuzToPuz(readCrosswordBytes(input)); });
}

} // namespace tessarine::tool
