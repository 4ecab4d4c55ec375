/*
 * Announces name changes at once and focus changes from the event loop, and returns at once while
 * QAccessible reports nothing listening.
 */
#include "Announcements.h"

#include "AtSpiBridge.h"

#include <QAccessible>
#include <QTimer>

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
    // Queued with the object as context, so the lambda is dropped if the object is destroyed
    // first.
    QTimer::singleShot(0, object, [object] {
        QAccessibleEvent event(object, QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    });
}
