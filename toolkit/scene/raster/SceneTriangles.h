#pragma once

#include "Private.h"
#include "SceneRenderer.h"
#include "SurfaceLighting.h"
#include "TriangleSetup.h"

#include <vector>

namespace raster {

struct ClipVertex;

// Every triangle of the frame that faces the camera, clipped and set up, in
// the order drawn.
class SceneTriangles
{
public:
    explicit SceneTriangles(const SceneFrame &frame);
    SceneTriangles(const SceneTriangles &) = delete;
    SceneTriangles &operator=(const SceneTriangles &) = delete;

    const std::vector<RasterTriangle> &triangles() const { return m_triangles; }
    // The pixels any triangle touches.
    QRect bounds() const;

private:
    void addMesh(const SceneFrame &frame, const SceneMesh &mesh, const SurfaceLighting &lighting);
    ScreenVertex toScreen(const ClipVertex &v) const;

    QSize m_image;
    std::vector<SurfaceLighting> m_lightings; // one a mesh, never moved once made
    std::vector<RasterTriangle> m_triangles;
};

} // namespace raster
