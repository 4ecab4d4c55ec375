#include "EventBinding.h"

#include "Exception.h"
#include "TControl3D.h"

#include <array>
#include <memory>

namespace {

// Calls a handler of the form through the form's own meta-call rather than
// QMetaMethod::invoke: the handler then runs from moc's code, with no frame of
// Qt's between it and the toolkit's dispatch that catches what it throws
// (tests/panel/NoQtFrameTest.cpp). `arguments` are the event's, exactly the
// handler's parameter types (the loader checked them), each passed by address
// as moc's code reads them. The form is called once finished: only then is it
// of the class that has the handler.
template <class... Arguments>
void callHandler(QObject &form, const QMetaMethod &handler, Arguments &...arguments)
{
    void *argv[] = {nullptr, std::addressof(arguments)...};
    if (!form.metaObject()->inherits(handler.enclosingMetaObject()) ||
        form.qt_metacall(QMetaObject::InvokeMetaMethod, handler.methodIndex(), argv) >= 0)
        throw Exception(QStringLiteral("The handler %1 of %2 could not be called")
                            .arg(QLatin1String(handler.methodSignature()), form.objectName()));
}

void bindClick(TControl3D &control, QObject &form, const QMetaMethod &handler)
{
    control.OnClick = [&form, handler](TObject *sender) { callHandler(form, handler, sender); };
}

void bindMouseMove(TControl3D &control, QObject &form, const QMetaMethod &handler)
{
    control.OnMouseMove = [&form, handler](TObject *sender, TShiftState shift, float x, float y,
                                           QVector3D &rayPos, QVector3D &rayDir) {
        callHandler(form, handler, sender, shift, x, y, rayPos, rayDir);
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
