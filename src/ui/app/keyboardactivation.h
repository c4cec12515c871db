#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

namespace tessarine {

/// Enter presses the focused button, check box or menu item of a window, as Space does: what
/// keyboard users expect of a desktop app, and Qt Quick's controls only take Space. Also tells
/// whether the keyboard or the pointer was used last, for the focus ring.
class KeyboardActivation : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)
    /// A key moved about the window since the last click or touch.
    Q_PROPERTY(bool keyboardUsed READ keyboardUsed NOTIFY keyboardUsedChanged)

public:
    explicit KeyboardActivation(QObject *parent = nullptr);
    ~KeyboardActivation() override;

    [[nodiscard]] QQuickWindow *window() const { return m_window; }
    void setWindow(QQuickWindow *window);
    [[nodiscard]] bool keyboardUsed() const { return m_keyboardUsed; }

Q_SIGNALS:
    void windowChanged();
    void keyboardUsedChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setKeyboardUsed(bool used);

    QPointer<QQuickWindow> m_window;
    bool m_keyboardUsed = false;
    bool m_pressing = false;
};

} // namespace tessarine
