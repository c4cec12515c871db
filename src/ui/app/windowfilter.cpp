/*
 * Attaches this object as the event filter of at most one window at a time. The filter moves when
 * the window changes and is removed on destruction.
 */
#include "ui/app/windowfilter.h"

namespace tessarine {

WindowFilter::WindowFilter(QObject *parent) : QObject(parent) { }

WindowFilter::~WindowFilter()
{
    // The QPointer is null if the window was destroyed first, so no call reaches a dead window.
    if (m_window)
        m_window->removeEventFilter(this);
}

void WindowFilter::setWindow(QQuickWindow *window)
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

} // namespace tessarine
