#pragma once

#include "ui/app/windowfilter.h"

#include <QObject>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

namespace tessarine {

/// Enter presses the focused button, check box or menu item of a window, as Space does: what
/// keyboard users expect of a desktop app, and Qt Quick's controls only take Space. Also tells
/// whether the keyboard or the pointer was used last, for the focus ring.
class KeyboardActivation : public WindowFilter
{
    Q_OBJECT
    QML_ELEMENT
    /// A key moved about the window since the last click or touch.
    Q_PROPERTY(bool keyboardUsed READ keyboardUsed NOTIFY keyboardUsedChanged)

public:
    explicit KeyboardActivation(QObject *parent = nullptr);

    [[nodiscard]] bool keyboardUsed() const { return m_keyboardUsed; }

Q_SIGNALS:
    void keyboardUsedChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setKeyboardUsed(bool used);

    bool m_keyboardUsed = false;
    bool m_pressing = false;
};

} // namespace tessarine
