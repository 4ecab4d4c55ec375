/*
 * Gives the viewport an accessible child list, built fresh on every call from its direct QObject
 * children. Scene objects that SceneFocus counts as buttons come first, then child widgets that
 * are not windows and not caption labels. Count, index, child lookup and hit-testing all go
 * through that same list, so indexes agree between calls only while the children stay unchanged.
 */
#include "AccessibleViewport.h"

#include "SceneFocus.h"
#include "TControl3D.h"
#include "TLabel.h"
#include "TViewport3D.h"

AccessibleViewport::AccessibleViewport(TViewport3D *viewport) : QAccessibleWidget(viewport) {}

TViewport3D *AccessibleViewport::viewport() const
{
    return static_cast<TViewport3D *>(widget());
}

QObjectList AccessibleViewport::children() const
{
    QObjectList buttons;
    QObjectList widgets;
    for (QObject *child : viewport()->children()) {
        if (auto *object = qobject_cast<TControl3D *>(child);
            object && SceneFocus::isButton(*object))
            buttons.append(object);
        auto *widget = qobject_cast<QWidget *>(child);
        auto *label = qobject_cast<TLabel *>(child);
        // A caption is its button's name: said once, with the button.
        if (widget && !widget->isWindow() && !(label && label->focusControl()))
            widgets.append(widget);
    }
    return buttons + widgets;
}

int AccessibleViewport::childCount() const
{
    return int(children().size());
}

QAccessibleInterface *AccessibleViewport::child(int index) const
{
    const QObjectList list = children();
    // An out-of-range index, negative included, gives null.
    return index >= 0 && index < list.size() ? QAccessible::queryAccessibleInterface(list[index])
                                             : nullptr;
}

int AccessibleViewport::indexOfChild(const QAccessibleInterface *child) const
{
    return child ? int(children().indexOf(child->object())) : -1;
}

QAccessibleInterface *AccessibleViewport::childAt(int x, int y) const
{
    const QPoint point = viewport()->mapFromGlobal(QPoint(x, y));
    // Scene buttons are tested first through the viewport's own picking, so a button wins over a
    // 2D child covering the same point.
    if (TControl3D *object = viewport()->objectAt(point); object && SceneFocus::isButton(*object))
        return QAccessible::queryAccessibleInterface(object);
    for (QObject *child : children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        if (widget && widget->isVisible() && widget->geometry().contains(point))
            return QAccessible::queryAccessibleInterface(widget);
    }
    return nullptr;
}

QAccessibleInterface *AccessibleViewport::focusChild() const
{
    if (TControl3D *object = viewport()->focus().focusedObject())
        return QAccessible::queryAccessibleInterface(object);
    return QAccessibleWidget::focusChild();
}

QAccessible::State AccessibleViewport::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    // While a 3D object holds the focus, only focusChild reports it, and the viewport itself is
    // not marked focused.
    if (viewport()->focus().focusedObject())
        state.focused = false;
    return state;
}
