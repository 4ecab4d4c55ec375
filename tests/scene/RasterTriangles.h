#pragma once

#include "raster/SurfaceLighting.h"
#include "raster/TriangleSetup.h"

#include <optional>

// Triangles set up straight from corners on screen, in subpixels (1/256
// pixel) from the picture's top left corner, for the rasteriser's own tests.
class RasterTriangles
{
public:
    explicit RasterTriangles(QSize picture = QSize(64, 64)) : m_picture(picture) {}

    std::optional<raster::RasterTriangle> make(QPoint a, QPoint b, QPoint c) const
    {
        return raster::setUpTriangle(corner(a), corner(b), corner(c), m_picture, m_lighting);
    }
    const QSize &picture() const { return m_picture; }

private:
    static raster::ScreenVertex corner(QPoint p) { return {p.x(), p.y(), 1.0f, {}, {}}; }

    QSize m_picture;
    raster::SurfaceLighting m_lighting{SceneFrame{}, SurfaceColours{}};
};
