/*
 * Reads properties from the panel's stored design, a JSON tree of components, each with a name, an
 * array of children and a properties array of [name, value] pairs. storedValue searches the tree
 * depth-first for the named component and returns the value of its first matching pair. The colour
 * and quaternion readers convert that value.
 */
#include "StoredDesign.h"

#include "DesignLoader.h"
#include "Unit1.h"

#include <QJsonArray>
#include <QJsonObject>
#include <optional>
#include <stdexcept>

namespace {

std::optional<QJsonObject> findComponent(const QJsonObject &node, const QString &name)
{
    if (node.value("name").toString() == name)
        return node;
    for (const QJsonValue &child : node.value("children").toArray()) {
        if (auto found = findComponent(child.toObject(), name))
            return found;
    }
    return std::nullopt;
}

} // namespace

QJsonValue storedValue(const QString &component, const QString &property)
{
    // Loaded on the first call and kept for the rest of the process.
    static const QJsonObject design = DesignLoader::storedDesign(TForm1::staticMetaObject);
    if (const auto node = findComponent(design, component)) {
        for (const QJsonValue &entry : node->value("properties").toArray()) {
            if (entry.toArray().at(0).toString() == property)
                return entry.toArray().at(1);
        }
    }
    // Reached both when no component has the name and when that component has no such property.
    throw std::runtime_error(
        QStringLiteral("the design sets no %1.%2").arg(component, property).toStdString());
}

QColor storedColor(const QString &component, const QString &property)
{
    return QColor(storedValue(component, property).toString());
}

QQuaternion storedQuaternion(const QString &component, const QString &property)
{
    const QJsonArray xyzw = storedValue(component, property).toArray();
    return QQuaternion(float(xyzw.at(3).toDouble()), float(xyzw.at(0).toDouble()),
                       float(xyzw.at(1).toDouble()), float(xyzw.at(2).toDouble()));
}
