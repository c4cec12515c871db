// tessarine-tool: the command-line front over the same core the app uses, for people who keep
// large puzzle collections.

#include "tool/commands.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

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
  host PUZZLE [--global] [--require-code] [--name NAME] [--color N]
                        host a shared game without a screen (JSON lines in and out)
  join CODE | HOST:PORT [--code DIGITS] [--name NAME] [--color N] [--spectator]
                        join a shared game without a screen (JSON lines in and out)
  games [--seconds N]   list the games announced on the local network

Options:
  -h, --help            show this help, or a command's help after its name
  --version             show the version

Run 'tessarine-tool <command> --help' for a command's details.
)";

// print, import, sources, feed, host, join and games need Qt's GUI and network libraries, which take far longer to
// load than `info` takes over a few hundred files. They live in a module that is loaded only when
// one of them runs: beside the program in the build tree, in TESSARINE_TOOL_MODULE_DIR (relative
// to the program's folder) when installed.
#ifdef _WIN32
int runInModule(int argc, char *argv[])
{
    using Entry = int (*)(int, char **);
    // Windows looks in the program's own folder first.
    HMODULE module = LoadLibraryW(L"tessarine-tool-more.dll");
    const auto entry =
        module ? reinterpret_cast<Entry>(GetProcAddress(module, "tessarineToolMore")) : nullptr;
    if (!entry) {
        std::fprintf(stderr, "tessarine-tool: the %s command is not installed\n", argv[1]);
        return 1;
    }
    return entry(argc, argv);
}
#else
int runInModule(int argc, char *argv[])
{
    using Entry = int (*)(int, char **);
    const std::string name = "libtessarine-tool-more.so";
    std::vector<std::string> candidates;
#ifdef __linux__
    // Found by path rather than by the program's run path, which dlopen ignores when a sanitizer
    // or another preloaded library makes the call on the program's behalf.
    if (char *self = realpath("/proc/self/exe", nullptr)) {
        std::string folder(self);
        std::free(self);
        folder.erase(folder.find_last_of('/') + 1);
        candidates.push_back(folder + name);
        candidates.push_back(folder + TESSARINE_TOOL_MODULE_DIR + "/" + name);
    }
#endif
    candidates.push_back(name);
    void *module = nullptr;
    for (const std::string &candidate : candidates) {
        if ((module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL)))
            break;
    }
    const auto entry =
        module ? reinterpret_cast<Entry>(dlsym(module, "tessarineToolMore")) : nullptr;
    if (!entry) {
        std::fprintf(stderr, "tessarine-tool: the %s command is not installed: %s\n", argv[1],
                     dlerror());
        return 1;
    }
    return entry(argc, argv);
}
#endif

bool inModule(const char *command)
{
    for (const char *name : {"print", "import", "sources", "feed", "host", "join", "games"}) {
        if (std::strcmp(command, name) == 0)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc > 1 && inModule(argv[1]))
        return runInModule(argc, argv);
    const QCoreApplication app(argc, argv);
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
    err(QStringLiteral("tessarine-tool: unknown command '%1'\n\n").arg(command)
        + QString::fromUtf8(Usage));
    return 2;
}
