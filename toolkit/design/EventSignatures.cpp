#include "EventSignatures.h"

namespace {

// A parameter that the callee may write to: passed as a non-const reference.
// (moc writes a const reference as the bare type.)
bool byReference(const QMetaMethod &method, int index)
{
    return method.parameterTypeName(index).endsWith('&');
}

// The parameter's type. moc records none for a non-const reference, whose
// type is then known by the name it was written with.
QMetaType parameterType(const QMetaMethod &method, int index)
{
    if (!byReference(method, index))
        return method.parameterMetaType(index);
    return QMetaType::fromName(method.parameterTypeName(index).chopped(1));
}

} // namespace

QMetaMethod EventSignatures::event(const QString &name)
{
    const QMetaObject &events = staticMetaObject;
    for (int i = events.methodOffset(); i < events.methodCount(); ++i) {
        if (events.method(i).name() == name.toLatin1())
            return events.method(i);
    }
    return {};
}

bool EventSignatures::fits(const QMetaMethod &handler, const QMetaMethod &event)
{
    if (handler.returnMetaType() != QMetaType::fromType<void>() ||
        handler.parameterCount() != event.parameterCount())
        return false;
    for (int i = 0; i < event.parameterCount(); ++i) {
        const QMetaType type = parameterType(handler, i);
        if (!type.isValid() || type != parameterType(event, i) ||
            byReference(handler, i) != byReference(event, i))
            return false;
    }
    return true;
}

QString EventSignatures::parameterList(const QMetaMethod &method)
{
    const QByteArray signature = method.methodSignature();
    return QString::fromLatin1(signature.mid(signature.indexOf('(')));
}
