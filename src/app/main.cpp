// The Tessarine application: loads the settings, applies the theme and shows the first screen.
// With a puzzle file as its argument it opens straight into solving that puzzle.

#include "core/common/errors.h"
#include "core/library/crosswordfile.h"
#include "core/puzzle/puzfile.h"
#include "core/settings/settings.h"
#include "ui/app/appsettings.h"
#include "ui/app/theme.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(TessarinePlugin)

int main(int argc, char *argv[])
{
    // A QApplication, because the system print dialog is a widget.
    QApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Tessarine"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Tessarine"));
    QGuiApplication::setOrganizationName(QStringLiteral("Tessarine"));
    QGuiApplication::setApplicationVersion(QStringLiteral(TESSARINE_VERSION));
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QFontDatabase::addApplicationFont(
        QStringLiteral(":/fonts/material-design-icons-iconfont/MaterialIcons-Regular.ttf"));

    tessarine::AppSettings settings(tessarine::Settings::load());
    tessarine::Theme theme(&settings);

    const QStringList args = QGuiApplication::arguments();
    const QString startPath = args.size() > 1 ? QDir(args.at(1)).absolutePath() : QString();

    // A file that cannot be read is also reported on the terminal it was started from; the
    // window says it too, and the program then ends with a failure.
    QString startError;
    if (!startPath.isEmpty()) {
        try {
            (void)tessarine::PuzFile::parse(tessarine::readCrosswordFile(startPath));
        } catch (const tessarine::PlainError &e) {
            startError = e.message();
            std::fprintf(stderr, "tessarine: %s: %s\n", qPrintable(startPath),
                         qPrintable(e.message()));
        }
    }

    QQmlApplicationEngine engine;
    // Qt 6.4 does not look for modules compiled into the program by default.
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.setInitialProperties(
        {{QStringLiteral("startPath"), startPath}, {QStringLiteral("startError"), startError}});
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app,
        [] { QCoreApplication::exit(3); }, Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/Tessarine/app/Main.qml")));
    return QGuiApplication::exec();
}
