// The commands that need Qt's GUI or network libraries (printing, importing, sources, playing), built as a module the program loads only
// when one of them runs (see main.cpp).

#include "tool/commands.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <memory>

extern "C" Q_DECL_EXPORT int tessarineToolMore(int argc, char *argv[])
{
    using namespace tessarine::tool;
    // Printing measures and embeds fonts, which takes Qt's GUI side but never a display.
    const bool printing = argc > 1 && qstrcmp(argv[1], "print") == 0;
    if (printing && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::unique_ptr<QCoreApplication> app = printing
        ? std::make_unique<QGuiApplication>(argc, argv)
        : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tessarine-tool"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TESSARINE_VERSION));

    QStringList args = QCoreApplication::arguments().mid(1);
    const QString command = args.takeFirst();
    if (command == u"print")
        return runPrint(args);
    if (command == u"import")
        return runImport(args);
    if (command == u"sources")
        return runSources(args);
    if (command == u"feed")
        return runFeed(args);
    if (command == u"host")
        return runHost(args);
    if (command == u"join")
        return runJoin(args);
    if (command == u"games")
        return runGames(args);
    return 2;
}
