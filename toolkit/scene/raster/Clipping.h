#pragma once

#include "Private.h"

#include <QVector3D>
#include <QVector4D>
#include <array>

namespace raster {

// How far outside the viewport (in viewport sizes) a triangle may reach before
// it is cut: far enough that cutting is rare, near enough for exact integers.
constexpr float GuardBand = 8.0f;

struct ClipVertex
{
    QVector4D clip;
    QVector3D position; // in the scene
    QVector3D normal;   // in the scene, not normalised
};

// At most a triangle cut by six planes: nine corners.
struct ClipPolygon
{
    std::array<ClipVertex, 9> corners;
    int size = 0;
    void add(const ClipVertex &v) { corners[size++] = v; }
};

// Inside the near and far planes and the guard band around the viewport.
bool insideClipVolume(const QVector4D &clip);
// The part of the polygon inside the clip volume; empty (no corners) where
// less than a triangle is left.
ClipPolygon clipped(ClipPolygon polygon);

} // namespace raster
