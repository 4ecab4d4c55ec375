#include "Announcer.h"

#include "Exception.h"
#include "ExceptionReporter.h"

#include <QAccessible>
#include <QObject>

namespace {

Announcer *registered = nullptr;

// The announcer to tell, or none: while nobody listens, there is nothing to
// tell, and an announcement that a listener misses is an error.
Announcer *announcerFor(const QObject *object)
{
    if (!QAccessible::isActive())
        return nullptr;
    if (!registered)
        handOverException(std::make_exception_ptr(
            Exception(QStringLiteral("Assistive technology cannot be told of %1: no announcer is "
                                     "registered")
                          .arg(object ? object->objectName() : QStringLiteral("nothing")))));
    return registered;
}

} // namespace

void setAnnouncer(Announcer *announcer)
{
    registered = announcer;
}

void announceNameChange(QObject *object)
{
    if (Announcer *announcer = announcerFor(object))
        announcer->nameChanged(object);
}

void announceFocus(QObject *object)
{
    if (Announcer *announcer = announcerFor(object))
        announcer->focusMoved(object);
}
