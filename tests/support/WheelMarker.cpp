#include "TestLog.h"

#include <QCoreApplication>
#include <QEvent>

// In the test builds a turn of the mouse wheel over a window puts the line
// "-- wheel" into the door log. The panel does nothing with the wheel, and
// events are handled in the order they come: once the line is there, every
// pointer event sent before the turn has been handled, and its door
// commands are in the log above it.
namespace {

class WheelMarker : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Seen once by the window, then by each widget it is passed to.
        if (event->type() == QEvent::Wheel && watched->isWindowType())
            appendTestLog("KELSOR_DOOR_LOG", QStringLiteral("-- wheel"));
        return false;
    }
};

void installWheelMarker()
{
    QCoreApplication *application = QCoreApplication::instance();
    application->installEventFilter(new WheelMarker(application));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installWheelMarker)
