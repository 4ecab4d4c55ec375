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
    explicit TCylinder(QObject *parent);

    TLightMaterialSource *materialSource() const { return m_materialSource; }
    void setMaterialSource(TLightMaterialSource *material);
    int subdivisionsAxes() const { return m_axes; }
    void setSubdivisionsAxes(int axes);
    int subdivisionsCap() const { return m_cap; }
    void setSubdivisionsCap(int cap);
    int subdivisionsHeight() const { return m_segments; }
    void setSubdivisionsHeight(int segments);

    // The unit mesh; a change of size or turn leaves it as it is.
    const TriangleMesh *mesh() const override;
    // Its material's colours; unlit black without one.
    SurfaceColours surface() const override;

private:
    void meshChanged();

    QPointer<TLightMaterialSource> m_materialSource;
    int m_axes = 12;
    int m_cap = 1;
    int m_segments = 1;
    mutable std::unique_ptr<CylinderMesh> m_mesh;
};
