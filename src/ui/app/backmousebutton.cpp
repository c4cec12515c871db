#include "ui/app/backmousebutton.h"

#include <QMouseEvent>
#include <QQuickItem>
#include <QSet>
#include <algorithm>

namespace tessarine {

BackMouseButton::BackMouseButton(QObject *parent) : WindowFilter(parent) { }

namespace {

// Popups are not items; they hang off whatever declared them, inside a screen, the window or
// another popup, so the whole object and item tree is searched.
void collectPopups(QObject *object, QSet<QObject *> &seen, QList<QObject *> &popups)
{
    if (!object || seen.contains(object))
        return;
    seen.insert(object);
    if (object->inherits("QQuickPopup"))
        popups.append(object);
    for (QObject *child : object->children())
        collectPopups(child, seen, popups);
    if (auto *item = qobject_cast<QQuickItem *>(object)) {
        for (QQuickItem *child : item->childItems())
            collectPopups(child, seen, popups);
    }
}

bool isInside(const QQuickItem *item, const QQuickItem *ancestor)
{
    for (; item; item = item->parentItem()) {
        if (item == ancestor)
            return true;
    }
    return false;
}

constexpr int closeOnEscape = 0x10; // Popup.CloseOnEscape

} // namespace

QObject *BackMouseButton::topPopup(QQuickItem *overlay) const
{
    if (!window() || !overlay)
        return nullptr;
    QSet<QObject *> seen;
    QList<QObject *> popups;
    collectPopups(window(), seen, popups);
    collectPopups(window()->contentItem(), seen, popups);
    // The overlay stacks popups by z, later ones above earlier ones of the same z.
    QList<QQuickItem *> layers = overlay->childItems();
    std::stable_sort(layers.begin(), layers.end(),
                     [](QQuickItem *a, QQuickItem *b) { return a->z() < b->z(); });
    for (auto layer = layers.crbegin(); layer != layers.crend(); ++layer) {
        if (!(*layer)->isVisible() || (*layer)->opacity() <= 0)
            continue;
        for (QObject *popup : std::as_const(popups)) {
            // A hover hint is not something the user opened.
            if (popup->inherits("QQuickToolTip") || !popup->property("opened").toBool())
                continue;
            if (isInside(popup->property("contentItem").value<QQuickItem *>(), *layer))
                return popup;
        }
    }
    return nullptr;
}

bool BackMouseButton::popupOpen(QQuickItem *overlay) const
{
    return topPopup(overlay) != nullptr;
}

void BackMouseButton::dismissTopPopup(QQuickItem *overlay)
{
    QObject *popup = topPopup(overlay);
    if (!popup || !(popup->property("closePolicy").toInt() & closeOnEscape))
        return;
    // A dialog is rejected, as Escape does, so that its Cancel handling runs.
    if (popup->metaObject()->indexOfMethod("reject()") >= 0)
        QMetaObject::invokeMethod(popup, "reject");
    else
        QMetaObject::invokeMethod(popup, "close");
}

bool BackMouseButton::eventFilter(QObject *watched, QEvent *event)
{
    // Filtering the window itself sees presses before any item or popup can take them.
    if (watched == window() && event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent *>(event)->button() == Qt::BackButton)
        Q_EMIT pressed();
    return false;
}

} // namespace tessarine
