#include "AtSpiBridge.h"

#include <QAccessible>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QtGlobal>

// Qt 6.4's bridge reads the session's accessibility switch (org.a11y.Status,
// IsEnabled / ScreenReaderEnabled) once, when the accessibility bus shows up,
// and never follows its changes; and it sends the name-changed event with the
// object where AT-SPI expects the new name's text, which screen readers then
// speak as garbage or not at all. Qt's later bridge does both right (it
// follows the switch's PropertiesChanged and sends the name); Qt 6.8's has
// both, the release that brought them is not pinned down here. Both
// workarounds stay correct on a fixed bridge, so they are built for every
// version before 6.8, checked at build time.
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
#define KELSOR_ATSPI_WORKAROUNDS 1
#else
#define KELSOR_ATSPI_WORKAROUNDS 0
#endif

void keepAtSpiBridgeOn()
{
    // Following the switch later takes Qt's private bridge objects; instead
    // the bridge is told at start that it is always on (a variable Qt reads
    // for that purpose), so the program joins the accessibility bus whenever
    // there is one, as GTK programs do. Qt sends its events there only while
    // a screen reader listens for them.
    if (KELSOR_ATSPI_WORKAROUNDS && !qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"))
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
}

bool sendAtSpiNameChange(QAccessibleInterface *interface)
{
    if (!KELSOR_ATSPI_WORKAROUNDS || !interface)
        return false;
    // The bridge's own connection to the accessibility bus (Qt names it
    // "a11y"): the event must come from the program's unique name on that bus
    // and the object's path there, as Qt's own events do.
    QDBusConnection bus(QStringLiteral("a11y"));
    if (!bus.isConnected())
        return false;
    const QString path =
        QStringLiteral("/org/a11y/atspi/accessible/%1").arg(QAccessible::uniqueId(interface));
    QDBusMessage signal = QDBusMessage::createSignal(
        path, QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("PropertyChange"));
    signal << QStringLiteral("accessible-name") << 0 << 0
           << QVariant::fromValue(QDBusVariant(interface->text(QAccessible::Name)))
           << QVariantMap();
    return bus.send(signal);
}
