/*
 * Filters one window's events for two purposes: Enter on a focused button becomes the Space press
 * that Qt Quick buttons respond to, and the filter tracks whether navigation keys or the pointer
 * were used last. A pointer press, touch or wheel clears keyboardUsed; Tab, Backtab, F6 and the
 * arrows set it. An Enter press on a button is swallowed and resent to the focused item as a Space
 * press. m_pressing ties that press to its later release.
 */
#include "ui/app/keyboardactivation.h"

#include <QKeyEvent>
#include <QQuickItem>

namespace tessarine {

KeyboardActivation::KeyboardActivation(QObject *parent) : WindowFilter(parent) { }

void KeyboardActivation::setKeyboardUsed(bool used)
{
    if (used == m_keyboardUsed)
        return;
    m_keyboardUsed = used;
    Q_EMIT keyboardUsedChanged();
}

bool KeyboardActivation::eventFilter(QObject *watched, QEvent *event)
{
    // Only the window's own events are handled; anything else passes on.
    if (watched != window())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
    case QEvent::Wheel:
        setKeyboardUsed(false);
        // Pointer input is only noted, never consumed.
        return false;
    case QEvent::KeyPress:
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_F6:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Left:
        case Qt::Key_Right:
            setKeyboardUsed(true);
            break;
        default:
            break;
        }
        // Key presses and releases go on to the Enter handling below; every other event type has
        // already returned.
        break;
    case QEvent::KeyRelease:
        break;
    default:
        return false;
    }
    auto *key = static_cast<QKeyEvent *>(event);
    // Only plain Enter or Return is handled, keypad Enter included. Any other modifier, such as
    // Shift+Enter, lets the key through unchanged.
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        || (key->modifiers() & ~Qt::KeypadModifier))
        return false;
    QQuickItem *focused = window()->activeFocusItem();
    // inherits() walks the meta-object hierarchy, so controls derived from QQuickAbstractButton
    // qualify as well.
    const bool button = focused && focused->isEnabled() && focused->isVisible()
        && focused->inherits("QQuickAbstractButton");
    if (event->type() == QEvent::KeyPress) {
        if (!button)
            return false;
        // An auto-repeated Enter is swallowed without a new press, so holding Enter presses the
        // button only once.
        if (!key->isAutoRepeat()) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
            QCoreApplication::sendEvent(focused, &press);
            m_pressing = true;
        }
        return true;
    }
    // The release of an Enter that pressed a button lets it go, wherever the focus went since.
    if (!m_pressing || key->isAutoRepeat())
        return false;
    // m_pressing is cleared first, so a second release is ignored. If focus has left any button,
    // the release is still consumed but nothing is sent.
    m_pressing = false;
    if (button) {
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QCoreApplication::sendEvent(focused, &release);
    }
    return true;
}

} // namespace tessarine
