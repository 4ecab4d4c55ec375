#pragma once

#include <QColor>
#include <QJsonValue>
#include <QQuaternion>
#include <QString>

// What the panel's stored design (Unit1.json) gives a property of one of its
// components ("Form1" for the form): the tests take their expectations from
// the design itself, not from copies of it. Throws std::runtime_error if the
// design does not set it.
QJsonValue storedValue(const QString &component, const QString &property);
QColor storedColor(const QString &component, const QString &property);
// A quaternion as the design stores it, (x, y, z, w).
QQuaternion storedQuaternion(const QString &component, const QString &property);
