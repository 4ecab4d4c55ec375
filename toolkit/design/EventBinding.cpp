#include "EventBinding.h"

#include "Exception.h"
#include "TControl3D.h"

#include <array>

namespace {

// Calls a handler of the form through the form's own meta-call rather than
// QMetaMethod::invoke: the handler then runs from moc's code, with no frame of
// Qt's between it and the toolkit's dispatch that catches what it throws.
// `argv` holds the event's arguments, exactly the handler's parameter types.
// The form is called once finished: only then is it of the class that has
// the handler.
void callHandler(QObject &form, const QMetaMethod &handler, void **argv)
{
    if (!form.metaObject()->inherits(handler.enclosingMetaObject()) ||
        form.qt_metacall(QMetaObject::InvokeMetaMethod, handler.methodIndex(), argv) >= 0)
        throw Exception(QStringLiteral("The handler %1 of %2 could not be called")
                            .arg(QLatin1String(handler.methodSignature()), form.objectName()));
}

void bindClick(TControl3D &control, QObject &form, const QMetaMethod &handler)
{
    control.OnClick = [&form, handler](TObject *sender) {
        void *argv[] = {nullptr, &sender};
        callHandler(form, handler, argv);
    };
}

void bindMouseMove(TControl3D &control, QObject &form, const QMetaMethod &handler)
{
    control.OnMouseMove = [&form, handler](TObject *sender, TShiftState shift, float x, float y,
                                           QVector3D &rayPos, QVector3D &rayDir) {
        void *argv[] = {nullptr, &sender, &shift, &x, &y, &rayPos, &rayDir};
        callHandler(form, handler, argv);
    };
}

constexpr std::array designEvents{
    DesignEvent{"OnClick", bindClick},
    DesignEvent{"OnMouseMove", bindMouseMove},
};

} // namespace

const DesignEvent *designEvent(const QString &name)
{
    for (const DesignEvent &event : designEvents) {
        if (name == QLatin1String(event.name))
            return &event;
    }
    return nullptr;
}
