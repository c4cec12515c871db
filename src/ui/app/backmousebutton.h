#pragma once

#include "ui/app/windowfilter.h"

#include <QObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

namespace tessarine {

/// Watches a window for the fourth mouse button ("back") anywhere over it, dialogs included, and
/// reports it. The press still reaches whatever is under the pointer.
class BackMouseButton : public WindowFilter
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit BackMouseButton(QObject *parent = nullptr);

    /// Whether a dialog or menu is open in `overlay` (hover hints do not count).
    Q_INVOKABLE [[nodiscard]] bool popupOpen(QQuickItem *overlay) const;
    /// Closes the topmost open dialog or menu in `overlay` as Escape would (a dialog is rejected);
    /// one that Escape cannot close stays open.
    Q_INVOKABLE void dismissTopPopup(QQuickItem *overlay);

Q_SIGNALS:
    void pressed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    [[nodiscard]] QObject *topPopup(QQuickItem *overlay) const;
};

} // namespace tessarine
