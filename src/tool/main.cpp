// tessarine-tool: the command-line front over the same core the app uses, for people who keep
// large puzzle collections.

#include "tool/commands.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>
#include <cstdio>
#include <memory>

namespace tessarine::tool {

void out(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

void err(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
}

int runOnEventLoop(const std::function<QCoro::Task<int>()> &start)
{
    int status = 1;
    QTimer::singleShot(0, [&status, &start]() {
        QCoro::connect(start(), QCoreApplication::instance(), [&status](int result) {
            status = result;
            QCoreApplication::quit();
        });
    });
    QCoreApplication::exec();
    return status;
}

bool wantsHelp(const QStringList &args, const QString &usage)
{
    if (!args.contains(QStringLiteral("--help")) && !args.contains(QStringLiteral("-h")))
        return false;
    out(usage);
    return true;
}

} // namespace tessarine::tool

namespace {

const char *const Usage = R"(Usage: tessarine-tool <command> [arguments]

Work with crossword files from the command line.

Commands:
  info FILE...          print each puzzle as one line of JSON
  convert IN.ipuz OUT.puz
                        convert an ipuz crossword into an Across Lite file
  scan FOLDER           list a puzzles folder as the library sees it
  print FILE OUT.pdf [--stamp TEXT]
                        lay out a puzzle on US Letter pages as a PDF document
  import LIBRARY_FOLDER FILE_OR_LINK...
                        add puzzle files, archives and links to a library
  sources check LIBRARY_FOLDER [--only ID]
                        fetch new puzzles from the puzzle sources into a library
  feed URL              print the crossword links of an RSS or Atom feed

Options:
  -h, --help            show this help, or a command's help after its name
  --version             show the version

Run 'tessarine-tool <command> --help' for a command's details.
)";

} // namespace

int main(int argc, char *argv[])
{
    // Printing measures and embeds fonts, which takes Qt's GUI side but never a display.
    const bool printing = argc > 1 && qstrcmp(argv[1], "print") == 0;
    if (printing && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::unique_ptr<QCoreApplication> app = printing
        ? std::make_unique<QGuiApplication>(argc, argv)
        : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tessarine-tool"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TESSARINE_VERSION));
    using namespace tessarine::tool;

    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty()) {
        err(QString::fromUtf8(Usage));
        return 2;
    }
    const QString command = args.takeFirst();
    if (command == u"-h" || command == u"--help" || command == u"help") {
        out(QString::fromUtf8(Usage));
        return 0;
    }
    if (command == u"--version") {
        out(QStringLiteral("tessarine-tool %1\n").arg(QCoreApplication::applicationVersion()));
        return 0;
    }
    if (command == u"info")
        return runInfo(args);
    if (command == u"convert")
        return runConvert(args);
    if (command == u"scan")
        return runScan(args);
    if (command == u"print")
        return runPrint(args);
    if (command == u"import")
        return runImport(args);
    if (command == u"sources")
        return runSources(args);
    if (command == u"feed")
        return runFeed(args);
    err(QStringLiteral("tessarine-tool: unknown command '%1'\n\n").arg(command)
        + QString::fromUtf8(Usage));
    return 2;
}
