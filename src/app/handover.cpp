#include "app/handover.h"

#include "core/common/errors.h"
#include "core/library/crosswordfile.h"
#include "core/puzzle/puzfile.h"

#include <QWindow>

namespace tessarine {

QString puzzleFileError(const QString &path)
{
    try {
        (void)PuzFile::parse(readCrosswordFile(path));
    } catch (const PlainError &e) {
        return e.message();
    }
    return {};
}

QString openHandedOver(QWindow *window, const QString &path, const QByteArray &token)
{
    const QString error = path.isEmpty() ? QString() : puzzleFileError(path);
    if (!window)
        return error;
    if (!path.isEmpty()
        && !QMetaObject::invokeMethod(window, "openHandedOver", Q_ARG(QString, path),
                                      Q_ARG(QString, error))) {
        qWarning("tessarine: the window cannot open a handed-over puzzle");
    }
    if (window->windowStates() & Qt::WindowMinimized)
        window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    // Not show(): that may also undo a maximised or full-screen state.
    window->setVisible(true);
    // Wayland lets a window come forward only with the token of the start that asked for it,
    // which Qt takes from the environment.
    if (!token.isEmpty())
        qputenv("XDG_ACTIVATION_TOKEN", token);
    window->raise();
    window->requestActivate();
    return error;
}

} // namespace tessarine
