/*
 * Turns a stored JSON design into live components under a form. load checks the design's class
 * against the form class, then apply walks each node's properties and children recursively, and
 * create makes each child through its meta-object. Plain values are converted to the Qt property's
 * type and written at once, while "On..." entries bind a form method to a control's event. Pointer
 * properties are queued as references and written only after the whole tree exists, so a component
 * may name one defined later in the design. m_components maps names to objects across the whole
 * tree, and references are looked up there.
 */
#include "DesignLoader.h"

#include "Exception.h"
#include "TControl3D.h"
#include "TCylinder.h"
#include "TForm.h"
#include "TLabel.h"
#include "TLight.h"
#include "TLightMaterialSource.h"
#include "TViewport3D.h"

#include <QColor>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaMethod>
#include <QPointF>
#include <QQuaternion>
#include <QVector3D>
#include <array>

namespace {

// The component classes a design may name.
const QMetaObject *componentClass(const QString &name)
{
    // Only these classes can be created; any other class name fails in create. Static, so the list
    // is built once.
    static const std::array classes{
        &TViewport3D::staticMetaObject, &TCylinder::staticMetaObject, &TLight::staticMetaObject,
        &TLightMaterialSource::staticMetaObject, &TLabel::staticMetaObject};
    for (const QMetaObject *meta : classes) {
        if (name == QLatin1String(meta->className()))
            return meta;
    }
    return nullptr;
}

QString className(const QObject &object)
{
    return QString::fromLatin1(object.metaObject()->className());
}

Exception badValue(const QObject &object, const QString &property, const QJsonValue &value)
{
    // The value is wrapped in an array so that scalars serialise too, then the brackets are cut: 5
    // gives "[5]" and then "5", while a string keeps its quotes.
    return Exception(
        QStringLiteral("Invalid value %1 for the property %2 of %3")
            .arg(QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact))
                     .mid(1)
                     .chopped(1),
                 property, object.objectName()));
}

// Exactly count numbers from a JSON array; a non-array, a wrong length or any non-number item
// gives nullopt.
std::optional<std::vector<float>> numbers(const QJsonValue &value, qsizetype count)
{
    const QJsonArray array = value.toArray();
    if (!value.isArray() || array.size() != count)
        return std::nullopt;
    std::vector<float> result;
    for (const QJsonValue &item : array) {
        if (!item.isDouble())
            return std::nullopt;
        result.push_back(float(item.toDouble()));
    }
    return result;
}

// A design value as the property's own type; an invalid QVariant if it does not fit.
QVariant toPropertyValue(const QMetaProperty &property, const QJsonValue &value)
{
    // Enum properties take the key's name as a string; an unknown key, or a non-string (which
    // becomes an empty key), is rejected.
    if (property.isEnumType()) {
        bool ok = false;
        const int key = property.enumerator().keyToValue(value.toString().toLatin1(), &ok);
        return ok ? QVariant(key) : QVariant();
    }
    switch (property.metaType().id()) {
    case QMetaType::Float:
    case QMetaType::Double:
        // A Float property also receives a double QVariant; property.write converts it.
        return value.isDouble() ? QVariant(value.toDouble()) : QVariant();
    case QMetaType::Int:
    case QMetaType::Short:
        return value.isDouble() ? QVariant(value.toInt()) : QVariant();
    case QMetaType::Bool:
        return value.isBool() ? QVariant(value.toBool()) : QVariant();
    case QMetaType::QString:
        return value.isString() ? QVariant(value.toString()) : QVariant();
    case QMetaType::QColor: {
        // A non-string becomes an empty name, which gives an invalid colour and so a rejected
        // value.
        const QColor color(value.toString()); // "#AARRGGBB"
        return color.isValid() ? QVariant(color) : QVariant();
    }
    case QMetaType::QPointF:
        if (const auto n = numbers(value, 2))
            return QPointF((*n)[0], (*n)[1]);
        return {};
    case QMetaType::QVector3D:
        if (const auto n = numbers(value, 3))
            return QVector3D((*n)[0], (*n)[1], (*n)[2]);
        return {};
    case QMetaType::QQuaternion: // stored as (x, y, z, w)
        if (const auto n = numbers(value, 4))
            return QQuaternion((*n)[3], (*n)[0], (*n)[1], (*n)[2]);
        return {};
    // Any other property type cannot be set from a design.
    default:
        return {};
    }
}

} // namespace

DesignLoader::DesignLoader(TForm &form, const QMetaObject &formClass)
    : m_form(form), m_formClass(formClass)
{
}

void DesignLoader::load(const QJsonObject &design)
{
    // The top node must name the form class exactly; its properties and children are then applied
    // to the form itself, and references are resolved last.
    if (design.value("class").toString() != QLatin1String(m_formClass.className()))
        throw Exception(
            QStringLiteral("The stored design of %1 is for %2")
                .arg(QLatin1String(m_formClass.className()), design.value("class").toString()));
    // Named before apply, so errors raised while applying its properties can name the form.
    m_form.setObjectName(design.value("name").toString());
    apply(m_form, design);
    resolveReferences();
}

QJsonObject DesignLoader::storedDesign(const QMetaObject &formClass)
{
    QFile file(QStringLiteral(":/forms/%1.json").arg(formClass.className()));
    // A missing resource shows up as a failed open.
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("%1 has no stored design").arg(formClass.className()));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    // This fails both on a parse error and on a valid document whose top is an array; in the
    // second case the error string reports no error.
    if (!document.isObject())
        throw Exception(QStringLiteral("The stored design of %1 is broken: %2")
                            .arg(formClass.className(), error.errorString()));
    return document.object();
}

void DesignLoader::apply(QObject &object, const QJsonObject &node)
{
    // A missing "properties" or "children" key gives an empty array, so a node may omit either. A
    // node's properties are set before its children are created.
    for (const QJsonValue &entry : node.value("properties").toArray()) {
        const QJsonArray pair = entry.toArray();
        if (pair.size() != 2 || !pair[0].isString())
            throw Exception(QStringLiteral("A property of %1 is not a [name, value] pair")
                                .arg(object.objectName()));
        setProperty(object, pair[0].toString(), pair[1]);
    }
    for (const QJsonValue &child : node.value("children").toArray())
        create(child.toObject(), object);
}

QObject *DesignLoader::create(const QJsonObject &node, QObject &parent)
{
    const QString type = node.value("class").toString();
    const QString name = node.value("name").toString();
    const QMetaObject *meta = componentClass(type);
    if (!meta)
        throw Exception(QStringLiteral("Class %1 not found (component %2)").arg(type, name));
    // Names are unique across the whole tree, not per parent, because references look them up in
    // one table. The form's own name is never in the table, so a component may share it and no
    // reference can name the form.
    if (name.isEmpty() || m_components.contains(name))
        throw Exception(QStringLiteral("A component of class %1 has a missing or repeated name "
                                       "\"%2\"")
                            .arg(type, name));

    // Needs a Q_INVOKABLE constructor taking a QObject *; newInstance gives null when the class
    // has none.
    QObject *object = meta->newInstance(Q_ARG(QObject *, &parent));
    if (!object)
        throw Exception(QStringLiteral("Class %1 cannot be created").arg(type));
    object->setObjectName(name);
    // Registered before its own properties and children are applied, so a repeat of its name
    // anywhere in its subtree is already caught.
    m_components.insert(name, object);
    apply(*object, node);
    return object;
}

void DesignLoader::setProperty(QObject &object, const QString &name, const QJsonValue &value)
{
    // Any name starting with "On" is treated as an event and never as a property, whatever its
    // value.
    if (name.startsWith(QLatin1String("On"))) {
        bindEvent(object, name, value.toString());
        return;
    }
    const QMetaObject *meta = object.metaObject();
    const int index = meta->indexOfProperty(name.toLatin1().constData());
    if (index < 0)
        throw Exception(
            QStringLiteral("Property %1 does not exist in %2").arg(name, className(object)));
    const QMetaProperty property = meta->property(index);

    // A QObject-pointer property such as MaterialSource or FocusControl takes a component's name
    // as a string. It is queued rather than written, so the named component may appear later in
    // the design.
    if (const QMetaObject *target = property.metaType().metaObject();
        target && (property.metaType().flags() & QMetaType::PointerToQObject)) {
        if (!value.isString())
            throw badValue(object, name, value);
        m_references.append({&object, property, value.toString()});
        return;
    }
    const QVariant converted = toPropertyValue(property, value);
    // A value of the wrong JSON kind and a write that the property refuses raise the same error.
    if (!converted.isValid() || !property.write(&object, converted))
        throw badValue(object, name, value);
}

void DesignLoader::bindEvent(QObject &object, const QString &event, const QString &handler)
{
    auto *control = qobject_cast<TControl3D *>(&object);
    // Only two events exist, each with its handler's parameter count: OnClick passes the sender;
    // OnMouseMove passes the sender, the shift state, x, y and the two ray vectors.
    const int arity = event == QLatin1String("OnClick")       ? 1
                      : event == QLatin1String("OnMouseMove") ? 6
                                                              : -1;
    if (!control || arity < 0)
        throw Exception(
            QStringLiteral("Event %1 does not exist in %2").arg(event, className(object)));

    QMetaMethod method;
    // Only methods declared in the form class itself are searched, not inherited ones. Matching is
    // by name and parameter count only, and among several matches the last one wins.
    for (int i = m_formClass.methodOffset(); i < m_formClass.methodCount(); ++i) {
        const QMetaMethod candidate = m_formClass.method(i);
        if (candidate.name() == handler.toLatin1() && candidate.parameterCount() == arity)
            method = candidate;
    }
    if (!method.isValid())
        throw Exception(
            QStringLiteral("Handler %1 for %2.%3 not found in %4")
                .arg(handler, object.objectName(), event, QLatin1String(m_formClass.className())));

    // Invoked on the finished form: only then is it of the class that has the handler.
    TForm *form = &m_form;
    // Assigning replaces any handler bound earlier to the same event of this control.
    if (arity == 1) {
        control->OnClick = [form, method](TObject *sender) {
            // DirectConnection runs the handler at once, on the thread that raised the event.
            method.invoke(form, Qt::DirectConnection, Q_ARG(TObject *, sender));
        };
    } else {
        control->OnMouseMove = [form, method](TObject *sender, TShiftState shift, float x, float y,
                                              QVector3D &rayPos, QVector3D &rayDir) {
            method.invoke(form, Qt::DirectConnection, Q_ARG(TObject *, sender),
                          Q_ARG(TShiftState, shift), Q_ARG(float, x), Q_ARG(float, y),
                          Q_ARG(QVector3D &, rayPos), Q_ARG(QVector3D &, rayDir));
        };
    }
}

void DesignLoader::resolveReferences()
{
    // Checked in design order. The first unknown name, or a component of the wrong class (a TLabel
    // named as a MaterialSource, say), stops the load.
    for (const Reference &reference : m_references) {
        QObject *component = m_components.value(reference.componentName);
        const QMetaObject *expected = reference.property.metaType().metaObject();
        if (!component || !component->metaObject()->inherits(expected))
            throw Exception(QStringLiteral("Component %1 not found for %2.%3")
                                .arg(reference.componentName, reference.target->objectName(),
                                     QLatin1String(reference.property.name())));
        reference.property.write(reference.target, QVariant::fromValue(component));
    }
}
