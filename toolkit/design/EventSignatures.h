#pragma once

#include "ToolkitTypes.h"

#include <QMetaMethod>
#include <QObject>

// The events that a stored design binds to a form's handlers, each as a slot
// with the very parameters its handler must have. Never called: the loader
// compares a handler's parameters with these, type for type.
class EventSignatures : public QObject
{
    Q_OBJECT

public slots:
    void OnClick(TObject * /*Sender*/) {}
    void OnMouseMove(TObject * /*Sender*/, TShiftState /*Shift*/, float /*X*/, float /*Y*/,
                     QVector3D & /*RayPos*/, QVector3D & /*RayDir*/)
    {
    }

public:
    // The event of this name; an invalid method if there is none.
    static QMetaMethod event(const QString &name);

    // Whether a handler takes exactly the event's parameters (each of the same
    // type, by reference where the event passes one) and returns nothing.
    static bool fits(const QMetaMethod &handler, const QMetaMethod &event);

    // "(TObject*,TShiftState,...)": how a message shows a method's parameters.
    static QString parameterList(const QMetaMethod &method);
};
