/*
 * Hooks the toolkit into Qt's accessibility at start-up. It installs one factory that picks an
 * interface by the object's type, an announcer that turns component announcements into
 * accessibility events, and the switch that keeps the AT-SPI bridge on.
 */
#include "Accessibility.h"

#include "AccessibleControl3D.h"
#include "AccessibleLabel.h"
#include "AccessibleViewport.h"
#include "Announcements.h"
#include "Announcer.h"
#include "AtSpiBridge.h"
#include "TControl3D.h"
#include "TForm.h"
#include "TLabel.h"
#include "TViewport3D.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace {

QAccessibleInterface *toolkitInterface(const QString &, QObject *object)
{
    if (auto *viewport = qobject_cast<TViewport3D *>(object))
        return new AccessibleViewport(viewport);
    if (auto *control = qobject_cast<TControl3D *>(object))
        return new AccessibleControl3D(control);
    if (auto *label = qobject_cast<TLabel *>(object))
        return new AccessibleLabel(label);
    if (auto *form = qobject_cast<TForm *>(object))
        return new QAccessibleWidget(form, QAccessible::Window); // named by its title
    // Any other object gets a null result, which lets Qt fall back to its other factories and its
    // own interfaces.
    return nullptr;
}

} // namespace

void installAccessibility()
{
    QAccessible::installFactory(toolkitInterface);
    setAnnouncer(&accessibilityAnnouncer());
    keepAtSpiBridgeOn();
}
