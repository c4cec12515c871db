#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

namespace tessarine {

/// A QML helper that sees every event of one window before the window's items do: set `window`
/// and override eventFilter().
class WindowFilter : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)

public:
    explicit WindowFilter(QObject *parent = nullptr);
    ~WindowFilter() override;

    [[nodiscard]] QQuickWindow *window() const { return m_window; }
    void setWindow(QQuickWindow *window);

Q_SIGNALS:
    void windowChanged();

private:
    QPointer<QQuickWindow> m_window;
};

} // namespace tessarine
