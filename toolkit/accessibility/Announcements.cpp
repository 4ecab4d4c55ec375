/*
 * Implements the toolkit's Announcer with Qt accessibility events, through one static instance
 * that lives for the whole program.
 */
#include "Announcements.h"

#include "Announcer.h"
#include "AtSpiBridge.h"

#include <QAccessible>
#include <QTimer>

namespace {

class AccessibilityAnnouncer final : public Announcer
{
public:
    void nameChanged(QObject *object) override
    {
        QAccessibleEvent event(object, QAccessible::NameChanged);
        // Qt's event goes out only when the direct AT-SPI signal could not be sent.
        if (!sendAtSpiNameChange(event.accessibleInterface()))
            QAccessible::updateAccessibility(&event);
    }

    void focusMoved(QObject *object) override
    {
        // The object is the timer's context, so the focus event is dropped if it is destroyed
        // first.
        QTimer::singleShot(0, object, [object] {
            QAccessibleEvent event(object, QAccessible::Focus);
            QAccessible::updateAccessibility(&event);
        });
    }
};

} // namespace

Announcer &accessibilityAnnouncer()
{
    static AccessibilityAnnouncer announcer;
    return announcer;
}
