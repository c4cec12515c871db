#include "commands.h"

#include "common/errors.h"
#include "library/crosswordfile.h"
#include "puzrenderer.h"
#include "puzzle/cleantext.h"
#include "puzzle/puzfile.h"

#include <QSaveFile>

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
    if (wantsHelp(args, QString::fromLatin1(Usage)))
        return 0;
    QStringList paths;
    QString stamp;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        if (arg == u"--stamp" && i + 1 < args.size()) {
            stamp = cleanText(args.at(++i), 120);
        } else if (arg.startsWith(u'-')) {
            err(QString::fromLatin1(Usage));
            return 2;
        } else {
            paths.append(arg);
        }
    }
    if (paths.size() != 2) {
        err(QString::fromLatin1(Usage));
        return 2;
    }
    const QString &input = paths.at(0);
    const QString &output = paths.at(1);
    QByteArray pdf;
    try {
        pdf = PuzRenderer::render(PuzFile::parse(readCrosswordFile(input)), stamp);
    } catch (const FormatError &e) {
        err(QStringLiteral("%1: %2\n").arg(input, e.message()));
        return 1;
    } catch (const UserMessage &e) {
        err(QStringLiteral("%1: %2\n").arg(input, e.message()));
        return 1;
    }
    // The whole file appears at once or not at all.
    QSaveFile file(output);
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size() || !file.commit()) {
        err(QStringLiteral("%1: %2\n").arg(output, file.errorString()));
        return 1;
    }
    return 0;
}

} // namespace tessarine::tool
