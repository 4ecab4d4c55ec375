/*
 * Builds a closed cylinder out of quads passed to addQuad: the side, then the bottom cap at y =
 * -0.5, then the top cap at y = +0.5. Every corner is a point on a circle in the XZ plane made by
 * ringPoint.
 */
#include "CylinderMesh.h"

#include <cmath>
#include <numbers>

namespace {

QVector3D ringPoint(int step, int steps, float radius, float y)
{
    // Step equal to steps gives a full turn, the same angle as step 0, which closes each ring.
    const double angle = 2.0 * std::numbers::pi * step / steps;
    return {float(radius * std::cos(angle)), y, float(radius * std::sin(angle))};
}

} // namespace

CylinderMesh::CylinderMesh(int axes, int height, int cap)
{
    Q_ASSERT(axes >= 3 && height >= 1 && cap >= 1);
    addSide(axes, height);
    addCap(axes, cap, -0.5f);
    addCap(axes, cap, 0.5f);
}

void CylinderMesh::addSide(int axes, int height)
{
    for (int row = 0; row < height; ++row) {
        // The height is split evenly; with height 2 the rows span -0.5 to 0 and 0 to 0.5.
        const float y0 = -0.5f + float(row) / height;
        const float y1 = -0.5f + float(row + 1) / height;
        for (int step = 0; step < axes; ++step) {
            const QVector3D p0 = ringPoint(step, axes, 0.5f, y0);
            const QVector3D p1 = ringPoint(step + 1, axes, 0.5f, y0);
            // Side normals are horizontal, one long, and shared by neighbouring quads, so the side
            // shades smoothly.
            const QVector3D n0 = ringPoint(step, axes, 1.0f, 0.0f);
            const QVector3D n1 = ringPoint(step + 1, axes, 1.0f, 0.0f);
            addQuad({p0, n0}, {p1, n1}, {{p1.x(), y1, p1.z()}, n1}, {{p0.x(), y1, p0.z()}, n0});
        }
    }
}

void CylinderMesh::addCap(int axes, int cap, float y)
{
    const QVector3D normal(0.0f, y < 0.0f ? -1.0f : 1.0f, 0.0f);
    for (int ring = 0; ring < cap; ++ring) {
        // Ring 0 starts at radius 0, so its two inner corners meet at the cap's centre.
        const float inner = 0.5f * ring / cap;
        const float outer = 0.5f * (ring + 1) / cap;
        for (int step = 0; step < axes; ++step) {
            addQuad({ringPoint(step, axes, inner, y), normal},
                    {ringPoint(step + 1, axes, inner, y), normal},
                    {ringPoint(step + 1, axes, outer, y), normal},
                    {ringPoint(step, axes, outer, y), normal});
        }
    }
}
