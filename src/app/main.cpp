// The Tessarine application: loads the settings, applies the theme and shows the first screen.
// With a puzzle file as its argument it opens straight into solving that puzzle. While it runs,
// a later start for the same user and settings hands its puzzle over to it and ends.

#include "app/handover.h"
#include "app/singleinstance.h"
#include "core/settings/settings.h"
#include "ui/app/appsettings.h"
#include "ui/app/theme.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QWindow>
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
    // Ties the window to the installed desktop file: its icon and name in docks and task bars.
    QGuiApplication::setDesktopFileName(QStringLiteral("app.tessarine.Tessarine"));

    const QStringList args = QGuiApplication::arguments();
    const QString startPath = args.size() > 1 ? QDir(args.at(1)).absolutePath() : QString();

    tessarine::SingleInstance instance(tessarine::Settings::file());
    QString handOverError;
    switch (instance.start(startPath, &handOverError)) {
    case tessarine::SingleInstance::Role::handedOver:
        // The running window says it too.
        if (!handOverError.isEmpty()) {
            std::fprintf(stderr, "tessarine: %s: %s\n", qPrintable(startPath),
                         qPrintable(handOverError));
            return 1;
        }
        return 0;
    case tessarine::SingleInstance::Role::alone:
        std::fprintf(
            stderr,
            "tessarine: no running window answered or could be made the one at %s; this "
            "one opens on its own\n",
            qPrintable(tessarine::SingleInstance::serverName(tessarine::Settings::file())));
        break;
    case tessarine::SingleInstance::Role::first:
        break;
    }

    QQuickStyle::setStyle(QStringLiteral("Material"));
    QFontDatabase::addApplicationFont(
        QStringLiteral(":/fonts/material-design-icons-iconfont/MaterialIcons-Regular.ttf"));

    tessarine::AppSettings settings(tessarine::Settings::load());
    tessarine::Theme theme(&settings);

    // A file that cannot be read is also reported on the terminal it was started from; the
    // window says it too, and the program then ends with a failure.
    const QString startError =
        startPath.isEmpty() ? QString() : tessarine::puzzleFileError(startPath);
    if (!startError.isEmpty())
        std::fprintf(stderr, "tessarine: %s: %s\n", qPrintable(startPath), qPrintable(startError));

    QQmlApplicationEngine engine;
    // Qt 6.4 does not look for modules compiled into the program by default.
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.setInitialProperties(
        {{QStringLiteral("startPath"), startPath}, {QStringLiteral("startError"), startError}});
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app,
        [] { QCoreApplication::exit(3); }, Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/Tessarine/app/Main.qml")));

    instance.setHandler([&engine](const QString &path, const QByteArray &token) {
        const QList<QObject *> roots = engine.rootObjects();
        return tessarine::openHandedOver(
            roots.isEmpty() ? nullptr : qobject_cast<QWindow *>(roots.first()), path, token);
    });
    return QGuiApplication::exec();
}
