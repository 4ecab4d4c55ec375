#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>

// A class of component that a stored design may name, and how one is made:
// straight through its constructor, which may refuse its parent with an
// Exception.
struct ComponentClass
{
    const QMetaObject *meta;
    QObject *(*make)(QObject &parent);
};

// The classes a loader may make, handed to it by whoever knows them.
using ComponentClasses = QList<ComponentClass>;

template <class T> ComponentClass componentClassOf()
{
    return {&T::staticMetaObject, [](QObject &parent) -> QObject * { return new T(&parent); }};
}
