#include "commands.h"

#include "common/errors.h"
#include "library/crosswordfile.h"
#include "puzzle/ipuz.h"

#include <QSaveFile>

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
    if (wantsHelp(args, QString::fromLatin1(Usage)))
        return 0;
    if (args.size() != 2 || args.at(0).startsWith(u'-') || args.at(1).startsWith(u'-')) {
        err(QString::fromLatin1(Usage));
        return 2;
    }
    const QString &input = args.at(0);
    const QString &output = args.at(1);
    QByteArray puz;
    try {
        puz = ipuzToPuz(readCrosswordBytes(input));
    } catch (const FormatError &e) {
        err(QStringLiteral("%1: %2\n").arg(input, e.message()));
        return 1;
    } catch (const UserMessage &e) {
        err(QStringLiteral("%1: %2\n").arg(input, e.message()));
        return 1;
    }
    // The whole file appears at once or not at all.
    QSaveFile file(output);
    if (!file.open(QIODevice::WriteOnly) || file.write(puz) != puz.size() || !file.commit()) {
        err(QStringLiteral("%1: %2\n").arg(output, file.errorString()));
        return 1;
    }
    return 0;
}

} // namespace tessarine::tool
