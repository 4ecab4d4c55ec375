#pragma once

#include <QMetaMethod>
#include <QString>

class QObject;
class TControl3D;

// The events that a stored design may bind to a form's handlers, by name:
// each sets the control's event to call the handler on the form.
struct DesignEvent
{
    const char *name;
    void (*bind)(TControl3D &control, QObject &form, const QMetaMethod &handler);
};

// The event of this name; null if a design cannot bind one.
const DesignEvent *designEvent(const QString &name);
