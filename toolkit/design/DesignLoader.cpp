/*
 * Builds a form's components from a JSON design. load checks that the design is for the form
 * class, names the form, and hands it to apply. apply sets a node's properties in order and then
 * creates each child through create, which makes the object from the given component classes,
 * registers its unique name and recurses back into apply. setProperty sends "On" names to
 * bindEvent, queues pointer-to-QObject properties as references, and converts, optionally
 * translates and writes every other value through the object's meta-call. References are resolved
 * only once the whole tree exists, and any failure throws an Exception that ends the load where it
 * stands.
 */
#include "DesignLoader.h"

#include "EventBinding.h"
#include "EventSignatures.h"
#include "Exception.h"
#include "TControl3D.h"

#include <QColor>
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaMethod>
#include <QPointF>
#include <QQuaternion>
#include <QVector3D>
#include <cfloat>
#include <climits>
#include <cmath>

namespace {

QString className(const QObject &object)
{
    return QString::fromLatin1(object.metaObject()->className());
}

Exception badValue(const QObject &object, const QString &property, const QJsonValue &value,
                   const QString &why = QString())
{
    // The value is printed as compact JSON by wrapping it in a one-element array and cutting off
    // the brackets: a string "x" shows with its quotes, 1.5 as 1.5, an object as {...}. It is
    // returned, not thrown, so callers write throw badValue(...).
    return Exception(
        QStringLiteral("Invalid value %1 for the property %2 of %3%4")
            .arg(QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact))
                     .mid(1)
                     .chopped(1),
                 property, object.objectName(), why.isEmpty() ? QString() : ": " + why));
}

// A design value as the property's own type, or why it does not fit.
struct Converted
{
    QVariant value;
    // Empty whenever value is valid; callers test value, not this text.
    QString refusal;
};

Converted refused(const QString &why = QString())
{
    // An invalid QVariant is what marks a refusal; the generic reason is used when none is given.
    return {QVariant(), why.isEmpty() ? QStringLiteral("not of the property's type") : why};
}

// A whole number within [low, high].
Converted wholeNumber(const QJsonValue &value, double low, double high)
{
    // JSON numbers are all doubles, so wholeness is tested by truncation: 3.0 passes as 3 and 3.5
    // is refused; NaN fails the comparison, infinity passes it but fails the range, and 2147483648
    // is refused for an Int by the range.
    if (!value.isDouble())
        return refused();
    const double number = value.toDouble();
    if (number != std::trunc(number))
        return refused(QStringLiteral("not a whole number"));
    if (number < low || number > high)
        return refused(QStringLiteral("out of range %1 to %2").arg(low).arg(high));
    // Held as int even for a Short property; writeProperty converts it to the property's own type
    // before writing.
    return {int(number), {}};
}

bool isSingle(double number)
{
    // Finite and within float's range, so the narrowing cast never yields infinity; magnitudes
    // below the smallest float still pass and round toward zero.
    return std::isfinite(number) && std::abs(number) <= FLT_MAX;
}

std::optional<std::vector<float>> numbers(const QJsonValue &value, qsizetype count)
{
    // toArray gives an empty array for a non-array, so without the isArray test a non-array would
    // match a count of 0.
    const QJsonArray array = value.toArray();
    if (!value.isArray() || array.size() != count)
        return std::nullopt;
    std::vector<float> result;
    for (const QJsonValue &item : array) {
        if (!item.isDouble() || !isSingle(item.toDouble()))
            return std::nullopt;
        result.push_back(float(item.toDouble()));
    }
    return result;
}

Converted toPropertyValue(const QMetaProperty &property, const QJsonValue &value)
{
    if (property.isEnumType()) {
        bool ok = false;
        // The lookup runs on the text even when the value is not a string; the key counts only
        // when the value is a string as well.
        const int key = property.enumerator().keyToValue(value.toString().toLatin1(), &ok);
        return ok && value.isString() ? Converted{key, {}} : refused();
    }
    switch (property.metaType().id()) {
    case QMetaType::Float:
        // Tested first so that 1e39, a valid JSON double, is refused as out of range instead of
        // becoming infinity as a float.
        if (value.isDouble() && !isSingle(value.toDouble()))
            return refused(QStringLiteral("out of range"));
        return value.isDouble() ? Converted{float(value.toDouble()), {}} : refused();
    case QMetaType::Double:
        return value.isDouble() ? Converted{value.toDouble(), {}} : refused();
    case QMetaType::Int:
        return wholeNumber(value, INT_MIN, INT_MAX);
    case QMetaType::Short:
        return wholeNumber(value, SHRT_MIN, SHRT_MAX);
    case QMetaType::Bool:
        return value.isBool() ? Converted{value.toBool(), {}} : refused();
    case QMetaType::QString:
        return value.isString() ? Converted{value.toString(), {}} : refused();
    case QMetaType::QColor: {
        // QColor parses the text, so any form it accepts passes; a non-string reads as empty text,
        // which QColor treats as invalid.
        const QColor color(value.toString()); // "#AARRGGBB"
        return color.isValid() && value.isString() ? Converted{color, {}} : refused();
    }
    case QMetaType::QPointF:
        if (const auto n = numbers(value, 2))
            return {QPointF((*n)[0], (*n)[1]), {}};
        return refused(QStringLiteral("needs 2 numbers of single precision"));
    case QMetaType::QVector3D:
        if (const auto n = numbers(value, 3))
            return {QVector3D((*n)[0], (*n)[1], (*n)[2]), {}};
        return refused(QStringLiteral("needs 3 numbers of single precision"));
    case QMetaType::QQuaternion: // stored as (x, y, z, w)
        // QQuaternion takes the scalar first, so the stored [0, 0, 0.7071, 0.7071] becomes
        // QQuaternion(0.7071, 0, 0, 0.7071).
        if (const auto n = numbers(value, 4))
            return {QQuaternion((*n)[3], (*n)[0], (*n)[1], (*n)[2]), {}};
        return refused(QStringLiteral("needs 4 numbers of single precision"));
    default:
        return refused(QStringLiteral("a property of this type cannot be stored"));
    }
}

// Sets a property through the object's own meta-call rather than
// QMetaProperty::write: a setter that refuses a value throws, and its
// exception must not unwind through Qt's code (tests/panel/NoQtFrameTest.cpp).
// The arguments are the ones QMetaProperty::write passes. False if the value
// cannot be made the property's type, if no class of the object took the call
// (it comes back non-negative then), or if the object refused it (a status of
// 0, as QMetaProperty::write reads it).
bool writeProperty(QObject &object, const QMetaProperty &property, QVariant value)
{
    // The value is converted in place so that its data pointer holds exactly the property's type,
    // which moc's write code casts argv[0] to.
    if (!property.isWritable() || !value.convert(property.metaType()))
        return false;
    // Starting at -1, a setter that leaves the status untouched counts as accepted; only an
    // explicit 0 means refused.
    int status = -1;
    int flags = 0;
    void *argv[] = {value.data(), &value, &status, &flags};
    // A negative return means some class in the object's chain handled the property index.
    return object.qt_metacall(QMetaObject::WriteProperty, property.propertyIndex(), argv) < 0 &&
           status != 0;
}

// A text shown to the user in their language: the class names its translated
// properties in its "TranslatedProperties" class info.
bool isTranslated(const QObject &object, const QMetaProperty &property)
{
    const QMetaObject *meta = object.metaObject();
    const int index = meta->indexOfClassInfo("TranslatedProperties");
    // The class info is split on commas with no trimming, so the names must be listed without
    // spaces to match.
    return index >= 0 && QByteArray(meta->classInfo(index).value())
                             .split(',')
                             .contains(QByteArray(property.name()));
}

} // namespace

// Only references are held: the form, its class and the class list must outlive the loader. Names
// and references are never cleared, so one loader serves one load.
DesignLoader::DesignLoader(QObject &form, const QMetaObject &formClass,
                           const ComponentClasses &classes)
    : m_form(form), m_formClass(formClass), m_classes(classes)
{
}

const ComponentClass *DesignLoader::componentClass(const QString &name) const
{
    // Matched by the meta-object's class name; the first listed class of that name is the one
    // used.
    for (const ComponentClass &component : m_classes) {
        if (name == QLatin1String(component.meta->className()))
            return &component;
    }
    return nullptr;
}

void DesignLoader::load(const QJsonObject &design)
{
    // A design for another class is refused before anything is set, so the form is left untouched.
    if (design.value("class").toString() != QLatin1String(m_formClass.className()))
        throw Exception(
            QStringLiteral("The stored design of %1 is for %2")
                .arg(QLatin1String(m_formClass.className()), design.value("class").toString()));
    m_form.setObjectName(design.value("name").toString());
    apply(m_form, design);
    // Run last, after every component of the tree is created and registered by name.
    resolveReferences();
}

QJsonObject DesignLoader::storedDesign(const QMetaObject &formClass)
{
    QFile file(QStringLiteral(":/forms/%1.json").arg(formClass.className()));
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("%1 has no stored design").arg(formClass.className()));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    // Valid JSON whose root is an array fails this check as well.
    if (!document.isObject())
        throw Exception(QStringLiteral("The stored design of %1 is broken: %2")
                            .arg(formClass.className(), error.errorString()));
    return document.object();
}

void DesignLoader::apply(QObject &object, const QJsonObject &node)
{
    // A missing "properties" or "children" key reads as an empty array. All properties are set
    // before any child is made.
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
    const ComponentClass *component = componentClass(type);
    if (!component)
        throw Exception(QStringLiteral("Class %1 not found (component %2)").arg(type, name));
    // Names are unique across the whole design, not per parent, because references look them up in
    // one table; the form's own name is not in that table.
    if (name.isEmpty() || m_components.contains(name))
        throw Exception(QStringLiteral("A component of class %1 has a missing or repeated name "
                                       "\"%2\"")
                            .arg(type, name));

    // make may throw, for instance when it refuses the parent; nothing is registered then.
    QObject *object = component->make(parent);
    object->setObjectName(name);
    // Registered before its properties and children are applied, so a child cannot reuse this
    // name.
    m_components.insert(name, object);
    apply(*object, node);
    return object;
}

void DesignLoader::setProperty(QObject &object, const QString &name, const QJsonValue &value)
{
    // Every name beginning with "On" is taken as an event, even if a property of that name exists.
    if (name.startsWith(QLatin1String("On"))) {
        // A non-string value becomes an empty handler name, which no method matches.
        bindEvent(object, name, value.toString());
        return;
    }
    const QMetaObject *meta = object.metaObject();
    const int index = meta->indexOfProperty(name.toLatin1().constData());
    if (index < 0)
        throw Exception(
            QStringLiteral("Property %1 does not exist in %2").arg(name, className(object)));
    const QMetaProperty property = meta->property(index);

    // A property pointing to a QObject class holds a component name, which is queued because that
    // component may appear later in the design.
    if (const QMetaObject *target = property.metaType().metaObject();
        target && (property.metaType().flags() & QMetaType::PointerToQObject)) {
        if (!value.isString())
            throw badValue(object, name, value);
        m_references.append({&object, property, value.toString()});
        return;
    }
    Converted converted = toPropertyValue(property, value);
    if (!converted.value.isValid())
        throw badValue(object, name, value, converted.refusal);
    // Translated in the form class's context, as its own code's texts are.
    if (isTranslated(object, property))
        converted.value = QCoreApplication::translate(m_formClass.className(),
                                                      value.toString().toUtf8().constData());
    // A read-only property and a setter's refusal both get the invalid-value message, with no
    // reason given.
    if (!writeProperty(object, property, converted.value))
        throw badValue(object, name, value);
}

void DesignLoader::bindEvent(QObject &object, const QString &event, const QString &handler)
{
    // Events bind only to TControl3D: an "On" name on any other class is reported as an event that
    // does not exist.
    auto *control = qobject_cast<TControl3D *>(&object);
    const DesignEvent *binding = designEvent(event);
    const QMetaMethod signature = EventSignatures::event(event);
    if (!control || !binding || !signature.isValid())
        throw Exception(
            QStringLiteral("Event %1 does not exist in %2").arg(event, className(object)));

    QMetaMethod method;
    QStringList misfits;
    // Only methods declared in the form class itself, from methodOffset on, are searched; a
    // handler of a base class is not found.
    for (int i = m_formClass.methodOffset(); i < m_formClass.methodCount(); ++i) {
        const QMetaMethod candidate = m_formClass.method(i);
        // Anything but a signal may serve as a handler, so slots and invokable methods both count.
        if (candidate.name() != handler.toLatin1() || candidate.methodType() == QMetaMethod::Signal)
            continue;
        // Among overloads the last one that fits wins; those that do not fit are reported only
        // when none fits.
        if (EventSignatures::fits(candidate, signature))
            method = candidate;
        else
            misfits.append(QString::fromLatin1(candidate.methodSignature()));
    }
    // For example: "Handler Click of TForm1 does not fit the event Sphere1.OnClick: it is
    // Click(int), the event is Sphere1.OnClick(TObject*)".
    if (!method.isValid() && !misfits.isEmpty())
        throw Exception(QStringLiteral("Handler %1 of %2 does not fit the event %3.%4: it is %5, "
                                       "the event is %3.%4%6")
                            .arg(handler, QLatin1String(m_formClass.className()),
                                 object.objectName(), event, misfits.join(QLatin1String(", ")),
                                 EventSignatures::parameterList(signature)));
    if (!method.isValid())
        throw Exception(
            QStringLiteral("Handler %1 for %2.%3 not found in %4")
                .arg(handler, object.objectName(), event, QLatin1String(m_formClass.className())));

    // The binding keeps the form by reference and the method by value; the handler runs only when
    // the event fires.
    binding->bind(*control, m_form, method);
}

void DesignLoader::resolveReferences()
{
    // References are resolved in the order their properties were met; the first failure throws and
    // leaves later ones unset.
    for (const Reference &reference : m_references) {
        QObject *component = m_components.value(reference.componentName);
        const QMetaObject *expected = reference.property.metaType().metaObject();
        // A component found with the wrong class gets the same not-found message as a missing one.
        if (!component || !component->metaObject()->inherits(expected))
            throw Exception(QStringLiteral("Component %1 not found for %2.%3")
                                .arg(reference.componentName, reference.target->objectName(),
                                     QLatin1String(reference.property.name())));
        // writeProperty converts the QObject pointer to the property's own pointer type before
        // writing.
        if (!writeProperty(*reference.target, reference.property, QVariant::fromValue(component)))
            throw Exception(QStringLiteral("Component %1 cannot be set as %2.%3")
                                .arg(reference.componentName, reference.target->objectName(),
                                     QLatin1String(reference.property.name())));
    }
}
