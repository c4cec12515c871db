#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

namespace tessarine {

/// Enter presses the focused button, check box or menu item of a window, as Space does: what
/// keyboard users expect of a desktop app, and Qt Quick's controls only take Space.
class KeyboardActivation : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)

public:
    explicit KeyboardActivation(QObject *parent = nullptr);
    ~KeyboardActivation() override;

    [[nodiscard]] QQuickWindow *window() const { return m_window; }
    void setWindow(QQuickWindow *window);

Q_SIGNALS:
    void windowChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QQuickWindow> m_window;
    bool m_pressing = false;
};

} // namespace tessarine
