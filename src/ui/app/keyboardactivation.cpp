#include "ui/app/keyboardactivation.h"

#include <QKeyEvent>
#include <QQuickItem>

namespace tessarine {

KeyboardActivation::KeyboardActivation(QObject *parent) : QObject(parent) { }

KeyboardActivation::~KeyboardActivation()
{
    if (m_window)
        m_window->removeEventFilter(this);
}

void KeyboardActivation::setWindow(QQuickWindow *window)
{
    if (window == m_window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (m_window)
        m_window->installEventFilter(this);
    Q_EMIT windowChanged();
}

bool KeyboardActivation::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window
        || (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease))
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        || (key->modifiers() & ~Qt::KeypadModifier))
        return false;
    QQuickItem *focused = m_window->activeFocusItem();
    const bool button = focused && focused->isEnabled() && focused->isVisible()
        && focused->inherits("QQuickAbstractButton");
    if (event->type() == QEvent::KeyPress) {
        if (!button)
            return false;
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
    m_pressing = false;
    if (button) {
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QCoreApplication::sendEvent(focused, &release);
    }
    return true;
}

} // namespace tessarine
