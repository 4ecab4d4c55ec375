/*
 * Gives Qt an interface factory for the toolkit's viewport, 3D controls and forms, and sends name
 * and focus events only while accessibility is active. A name change goes to the AT-SPI bridge
 * first and falls back to Qt's own update.
 */
#include "Accessibility.h"

#include "AccessibleControl3D.h"
#include "AccessibleViewport.h"
#include "AtSpiBridge.h"
#include "TControl3D.h"
#include "TForm.h"
#include "TViewport3D.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QTimer>

namespace {

QAccessibleInterface *toolkitInterface(const QString &, QObject *object)
{
    if (auto *viewport = qobject_cast<TViewport3D *>(object))
        return new AccessibleViewport(viewport);
    if (auto *control = qobject_cast<TControl3D *>(object))
        return new AccessibleControl3D(control);
    if (auto *form = qobject_cast<TForm *>(object))
        return new QAccessibleWidget(form, QAccessible::Window); // named by its title
    // Null lets Qt use its other factories and built-in interfaces for every other object.
    return nullptr;
}

} // namespace

void installAccessibility()
{
    QAccessible::installFactory(toolkitInterface);
    keepAtSpiBridgeOn();
}

void announceNameChange(QObject *object)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent event(object, QAccessible::NameChanged);
    if (!sendAtSpiNameChange(event.accessibleInterface()))
        QAccessible::updateAccessibility(&event);
}

void announceFocus(QObject *object)
{
    if (!QAccessible::isActive())
        return;
    // Tied to object, so the call is dropped if the object dies first; the zero delay runs it
    // after the current event.
    QTimer::singleShot(0, object, [object] {
        QAccessibleEvent event(object, QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    });
}
