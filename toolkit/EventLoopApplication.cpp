/*
 * Wraps QApplication::notify so that an exception raised while handling one event ends there:
 * EAbort is swallowed, any other goes to Application's error box, and the event counts as not
 * handled.
 */
#include "EventLoopApplication.h"

#include "Exception.h"
#include "TApplication.h"

EventLoopApplication::EventLoopApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool EventLoopApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const EAbort &) {
    } catch (const Exception &error) {
        Application->ShowException(error);
    } catch (const std::exception &error) {
        Application->ShowException(Exception(QString::fromLocal8Bit(error.what())));
    } catch (...) {
        Application->ShowException(Exception(QString()));
    }
    return false;
}
