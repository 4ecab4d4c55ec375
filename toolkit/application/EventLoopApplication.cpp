#include "EventLoopApplication.h"

#include "GuardedCall.h"
#include "HeldBackKeys.h"

#include <QKeyEvent>

EventLoopApplication::EventLoopApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool EventLoopApplication::notify(QObject *receiver, QEvent *event)
{
    // The last guard. The toolkit catches what the program's code throws where
    // it calls that code, so nothing of ours should come this far; should
    // anything still do (Qt's own code, a handler connected past the toolkit),
    // it is reported like the rest rather than unwind through the event
    // dispatcher's C frames, which would leave the loop's state behind.
    try {
        // Before the accessibility bridge, an application event filter, takes the key.
        const auto type = event->type();
        if (event->spontaneous() && (type == QEvent::KeyPress || type == QEvent::KeyRelease))
            HeldBackKeys::noteDelivered(static_cast<const QKeyEvent &>(*event));
        return QApplication::notify(receiver, event);
    } catch (...) {
        handOverException(std::current_exception());
    }
    return false;
}
