/*
 * Shows one TControl3D as a button through Qt's object and action interfaces, with every answer
 * read live from the control and its parent viewport. The name comes from the TLabel whose
 * focusControl is this control, and focus from the viewport's focus. The rect comes from the
 * viewport's drawn silhouette, in screen coordinates. Once the control is no longer a child of a
 * TViewport3D, isValid turns false; the other methods use viewport() unchecked, so they assume
 * validity holds.
 */
#include "AccessibleControl3D.h"

#include "SceneFocus.h"
#include "TControl3D.h"
#include "TLabel.h"
#include "TViewport3D.h"

#include <QTimer>

namespace {

// The label over the viewport that captions this object, if any.
TLabel *captionOf(const TControl3D &control, const TViewport3D &viewport)
{
    // Only the viewport's direct children are scanned, and the first matching label wins if
    // several caption the same control.
    for (QObject *child : viewport.children()) {
        auto *label = qobject_cast<TLabel *>(child);
        if (label && label->focusControl() == &control)
            return label;
    }
    return nullptr;
}

} // namespace

AccessibleControl3D::AccessibleControl3D(TControl3D *control) : QAccessibleObject(control) {}

TControl3D *AccessibleControl3D::control() const
{
    return static_cast<TControl3D *>(object());
}

TViewport3D *AccessibleControl3D::viewport() const
{
    // Null when the control is gone or its parent is not a viewport.
    return object() ? qobject_cast<TViewport3D *>(object()->parent()) : nullptr;
}

bool AccessibleControl3D::isValid() const
{
    return QAccessibleObject::isValid() && viewport();
}

QWindow *AccessibleControl3D::window() const
{
    const TViewport3D *view = viewport();
    return view ? view->window()->windowHandle() : nullptr;
}

QAccessibleInterface *AccessibleControl3D::parent() const
{
    return QAccessible::queryAccessibleInterface(viewport());
}

QString AccessibleControl3D::text(QAccessible::Text t) const
{
    switch (t) {
    case QAccessible::Name:
        if (const TLabel *caption = captionOf(*control(), *viewport()))
            return caption->text();
        return {};
    case QAccessible::Description:
        return control()->accessibleDescription();
    default:
        return {};
    }
}

QAccessible::Role AccessibleControl3D::role() const
{
    return QAccessible::Button;
}

QAccessible::State AccessibleControl3D::state() const
{
    QAccessible::State state;
    const TViewport3D *view = viewport();
    if (!view->isVisible() || !control()->isVisible())
        state.invisible = true;
    if (!view->isEnabled())
        state.disabled = true;
    state.focusable = SceneFocus::isButton(*control());
    state.focused = view->focus().focusedObject() == control();
    return state;
}

QRect AccessibleControl3D::rect() const
{
    const TViewport3D *view = viewport();
    if (!view->isVisible())
        return {};
    // The silhouette's bounding box is in viewport pixels and is moved by the viewport's global
    // origin. For example, a box at (10,20) in a viewport whose top-left sits at (100,50) on
    // screen becomes (110,70).
    const QRect box = view->silhouetteOf(*control()).boundingRect().toAlignedRect();
    return box.isEmpty() ? QRect() : box.translated(view->mapToGlobal(QPoint(0, 0)));
}

void *AccessibleControl3D::interface_cast(QAccessible::InterfaceType type)
{
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this)
                                                : nullptr;
}

QStringList AccessibleControl3D::actionNames() const
{
    return {pressAction(), setFocusAction()};
}

void AccessibleControl3D::doAction(const QString &actionName)
{
    TControl3D *object = control();
    // A disabled viewport takes neither action.
    if (!viewport()->isEnabled())
        return;
    if (actionName == pressAction()) {
        // The control is the timer's context, so the click is dropped if the control is destroyed
        // first. The parent is looked up again when the click runs.
        QTimer::singleShot(0, object, [object] {
            if (auto *view = qobject_cast<TViewport3D *>(object->parent()))
                view->clickObject(object);
        });
    } else if (actionName == setFocusAction()) {
        viewport()->focus().setFocusTo(object);
    }
}

QStringList AccessibleControl3D::keyBindingsForAction(const QString &) const
{
    // Space and Return work every focused button: they are no shortcut of
    // this one, and a screen reader would name them at each focus.
    return {};
}
