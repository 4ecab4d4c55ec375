/*
 * Turns a frame's meshes into set-up screen triangles: each vertex triple goes to clip space, is
 * culled when it faces away from the eye, is clipped only when a corner leaves the clip volume,
 * then mapped to subpixel screen positions and split into a fan of triangles.
 */
#include "SceneTriangles.h"

#include "Clipping.h"

#include <algorithm>
#include <cmath>

namespace raster {

namespace {

float dot(const QVector3D &a, const QVector3D &b)
{
    return a.x() * b.x() + a.y() * b.y() + a.z() * b.z();
}

} // namespace

SceneTriangles::SceneTriangles(const SceneFrame &frame) : m_image(frame.pixels)
{
    // Reserving room for every mesh up front keeps emplace_back from reallocating, which would
    // leave the lighting pointers held by earlier triangles dangling.
    m_lightings.reserve(frame.meshes.size());
    for (const SceneMesh &mesh : frame.meshes)
        addMesh(frame, mesh, m_lightings.emplace_back(frame, mesh.surface));
}

QRect SceneTriangles::bounds() const
{
    QRect bounds;
    for (const RasterTriangle &triangle : m_triangles)
        bounds |= triangle.pixels;
    return bounds;
}

ScreenVertex SceneTriangles::toScreen(const ClipVertex &v) const
{
    const float inverseW = 1.0f / v.clip.w();
    const float width = float(m_image.width());
    const float height = float(m_image.height());
    // OpenGL's viewport mapping, y counted up; the image counts rows down.
    const float x = (v.clip.x() * inverseW * 0.5f + 0.5f) * width;
    const float yUp = (v.clip.y() * inverseW * 0.5f + 0.5f) * height;
    // Rounded to 1/256 pixel; the guard band of 8 keeps x/w within -8..8, so x lies between -3.5
    // and 4.5 image widths.
    return {std::llround(x * Subpixels),
            m_image.height() * Subpixels - std::llround(yUp * Subpixels), inverseW, v.position,
            v.normal};
}

void SceneTriangles::addMesh(const SceneFrame &frame, const SceneMesh &mesh,
                             const SurfaceLighting &lighting)
{
    const QMatrix4x4 toClip = frame.viewProjection * mesh.model;
    const QMatrix3x3 normalMatrix = mesh.model.normalMatrix();
    const auto &vertices = mesh.vertices;
    // Takes the vertices three at a time as separate triangles; one or two left over at the end
    // are ignored.
    for (std::size_t i = 0; i + 2 < vertices.size(); i += 3) {
        std::array<ClipVertex, 3> corners;
        QVector3D outward;
        for (int k = 0; k < 3; ++k) {
            const MeshVertex &v = vertices[i + k];
            // Multiplies by the normal matrix by hand: column-major storage puts row 0 at elements
            // 0, 3 and 6.
            const float *n = normalMatrix.constData(); // column-major
            const QVector3D normal(n[0] * v.normal.x() + n[3] * v.normal.y() + n[6] * v.normal.z(),
                                   n[1] * v.normal.x() + n[4] * v.normal.y() + n[7] * v.normal.z(),
                                   n[2] * v.normal.x() + n[5] * v.normal.y() + n[8] * v.normal.z());
            corners[k] = {toClip * QVector4D(v.position, 1.0f), mesh.model.map(v.position), normal};
            outward += normal;
        }
        // Whatever the order of its corners, a face looks the way its vertex
        // normals do; it is drawn when it looks at the camera.
        QVector3D face = QVector3D::crossProduct(corners[1].position - corners[0].position,
                                                 corners[2].position - corners[0].position);
        if (dot(face, outward) < 0.0f)
            face = -face;
        if (dot(face, frame.eye - corners[0].position) <= 0.0f)
            continue;

        std::array<ScreenVertex, 9> screen;
        int count = 3;
        // Triangles wholly inside skip clipping and keep their three corners; otherwise the
        // clipped polygon may have up to nine, or none when less than a triangle is left.
        if (std::all_of(corners.begin(), corners.end(),
                        [](const ClipVertex &v) { return insideClipVolume(v.clip); })) {
            for (int k = 0; k < 3; ++k)
                screen[k] = toScreen(corners[k]);
        } else {
            ClipPolygon polygon;
            for (const ClipVertex &v : corners)
                polygon.add(v);
            polygon = clipped(polygon);
            count = polygon.size;
            for (int k = 0; k < count; ++k)
                screen[k] = toScreen(polygon.corners[k]);
        }
        // Fans the polygon from its first corner: five corners give (0,1,2), (0,2,3), (0,3,4);
        // zero-area or off-image ones are dropped.
        for (int k = 1; k + 1 < count; ++k) {
            if (auto triangle =
                    setUpTriangle(screen[0], screen[k], screen[k + 1], m_image, lighting))
                m_triangles.push_back(*triangle);
        }
    }
}

} // namespace raster
