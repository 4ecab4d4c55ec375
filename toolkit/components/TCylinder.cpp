/*
 * Builds a cylinder's unit mesh on first need and keeps it until a subdivision count changes.
 * Colours come from an optional material source. Every setter ends in changed, so the scene
 * redraws.
 */
#include "TCylinder.h"

#include "Exception.h"

namespace {

// A mesh count below its least is refused, not bent into shape.
void requireAtLeast(int least, int count, const char *property, const QObject &cylinder)
{
    // Equal to the least is allowed: SubdivisionsAxes 3 is kept, 2 throws before anything is
    // stored.
    if (count < least)
        throw Exception(QStringLiteral("%1 of %2 must be at least %3, not %4")
                            .arg(QLatin1String(property), cylinder.objectName())
                            .arg(least)
                            .arg(count));
}

} // namespace

TCylinder::TCylinder(QObject *parent) : TControl3D(parent) {}

void TCylinder::setMaterialSource(TLightMaterialSource *material)
{
    // Drops the old material's links, so its later edits no longer redraw this cylinder.
    if (m_materialSource)
        disconnect(m_materialSource, nullptr, this, nullptr);
    m_materialSource = material;
    if (material) {
        // Without its material the cylinder is drawn in no colours of its own.
        connect(material, &TLightMaterialSource::changed, this, &TControl3D::changed);
        // Once the material is gone, the QPointer reads null and surface falls back to its default
        // colours.
        connect(material, &QObject::destroyed, this, &TControl3D::changed);
    }
    emit changed();
}

void TCylinder::setSubdivisionsAxes(int axes)
{
    requireAtLeast(3, axes, "SubdivisionsAxes", *this);
    m_axes = axes;
    meshChanged();
}

void TCylinder::setSubdivisionsCap(int cap)
{
    requireAtLeast(1, cap, "SubdivisionsCap", *this);
    m_cap = cap;
    meshChanged();
}

void TCylinder::setSubdivisionsHeight(int segments)
{
    requireAtLeast(1, segments, "SubdivisionsHeight", *this);
    m_segments = segments;
    meshChanged();
}

const TriangleMesh *TCylinder::mesh() const
{
    // Mutable, so const callers build the cache; meshChanged empties it.
    if (!m_mesh)
        m_mesh = std::make_unique<CylinderMesh>(m_axes, m_segments, m_cap);
    return m_mesh.get();
}

SurfaceColours TCylinder::surface() const
{
    if (!m_materialSource)
        return {};
    return m_materialSource->colours();
}

void TCylinder::meshChanged()
{
    m_mesh.reset();
    emit changed();
}
