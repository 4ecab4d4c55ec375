#pragma once

#include "CylinderMesh.h"
#include "TControl3D.h"
#include "TLightMaterialSource.h"

#include <QPointer>
#include <memory>

// A lit cylinder: the unit mesh, scaled by Width, Height and Depth. It has at
// least 3 sides, 1 segment along the axis and 1 ring per cap; a smaller count
// is refused with an Exception.
class TCylinder : public TControl3D
{
    Q_OBJECT
    Q_PROPERTY(TLightMaterialSource *MaterialSource READ materialSource WRITE setMaterialSource)
    Q_PROPERTY(int SubdivisionsAxes READ subdivisionsAxes WRITE setSubdivisionsAxes)
    Q_PROPERTY(int SubdivisionsCap READ subdivisionsCap WRITE setSubdivisionsCap)
    Q_PROPERTY(int SubdivisionsHeight READ subdivisionsHeight WRITE setSubdivisionsHeight)

public:
    Q_INVOKABLE explicit TCylinder(QObject *parent);

    TLightMaterialSource *materialSource() const { return m_materialSource; }
    void setMaterialSource(TLightMaterialSource *material);
    int subdivisionsAxes() const { return m_axes; }
    void setSubdivisionsAxes(int axes);
    int subdivisionsCap() const { return m_cap; }
    void setSubdivisionsCap(int cap);
    int subdivisionsHeight() const { return m_segments; }
    void setSubdivisionsHeight(int segments);

    // The unit mesh; a change of size or turn leaves it as it is.
    const CylinderMesh &mesh() const;
    std::optional<float> rayHit(const QVector3D &origin, const QVector3D &direction) const override;

    // Bumped whenever the mesh is built anew, so that GPU copies know to follow.
    int meshGeneration() const { return m_meshGeneration; }

private:
    void meshChanged();

    QPointer<TLightMaterialSource> m_materialSource;
    int m_axes = 12;
    int m_cap = 1;
    int m_segments = 1;
    mutable std::unique_ptr<CylinderMesh> m_mesh;
    int m_meshGeneration = 0;
};
