#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMetaProperty>
#include <QString>

class TForm;

// Builds a form's components from its stored design.
//
// A design is a JSON object for the form, and one for each component below
// it: {"name": ..., "class": ..., "properties": [[name, value], ...],
// "children": [...]}. Properties are set in the order listed (an orientation
// given as a quaternion after angles replaces their turn). A value naming
// another component is resolved once all exist; a value of an "On..." event
// names a handler of the form class. Texts of properties a class lists in
// its "TranslatedProperties" class info are translated, with the form class
// as the context.
class DesignLoader
{
public:
    DesignLoader(TForm &form, const QMetaObject &formClass);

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

    TForm &m_form;
    const QMetaObject &m_formClass;
    QHash<QString, QObject *> m_components;
    QList<Reference> m_references;
};
