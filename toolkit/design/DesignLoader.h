#pragma once

#include "ComponentClass.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMetaProperty>
#include <QString>

// Builds a form's components from its stored design.
//
// A design is a JSON object for the form, and one for each component below
// it: {"name": ..., "class": ..., "properties": [[name, value], ...],
// "children": [...]}. Properties are set in the order listed (an orientation
// given as a quaternion after angles replaces their turn). A value naming
// another component is resolved once all exist; a value of an "On..." event
// names a handler of the form class. The component classes a design may name
// are the ones the loader is given. Texts of properties a class lists in its
// "TranslatedProperties" class info are translated, with the form class as
// the context.
class DesignLoader
{
public:
    // `form` is the object being built as `formClass`: while its constructor
    // runs, it is not yet of that class.
    DesignLoader(QObject &form, const QMetaObject &formClass, const ComponentClasses &classes);

    // The design kept as the resource ":/forms/<class name>.json".
    static QJsonObject storedDesign(const QMetaObject &formClass);
    void load(const QJsonObject &design);

private:
    struct Reference
    {
        QObject *target;
        QMetaProperty property;
        QString componentName;
    };

    void apply(QObject &object, const QJsonObject &node);
    QObject *create(const QJsonObject &node, QObject &parent);
    void setProperty(QObject &object, const QString &name, const QJsonValue &value);
    void bindEvent(QObject &object, const QString &event, const QString &handler);
    void resolveReferences();

    const ComponentClass *componentClass(const QString &name) const;

    QObject &m_form;
    const QMetaObject &m_formClass;
    const ComponentClasses &m_classes;
    QHash<QString, QObject *> m_components;
    QList<Reference> m_references;
};
