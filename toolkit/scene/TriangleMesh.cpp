/*
 * Stores a mesh as a flat vertex list, three entries per triangle, which subclasses fill through
 * addQuad, and hit-tests rays against it. intersect tries each whole triangle in turn with the
 * Moeller-Trumbore test and keeps the smallest non-negative ray parameter; one or two trailing
 * vertices are ignored.
 */
#include "TriangleMesh.h"

#include <cmath>

namespace {

// Moeller-Trumbore: the ray parameter of the hit, if the ray meets the triangle.
std::optional<float> intersectTriangle(const QVector3D &origin, const QVector3D &direction,
                                       const QVector3D &a, const QVector3D &b, const QVector3D &c)
{
    constexpr float epsilon = 1e-7f;
    const QVector3D edge1 = b - a;
    const QVector3D edge2 = c - a;
    const QVector3D p = QVector3D::crossProduct(direction, edge2);
    const float determinant = QVector3D::dotProduct(edge1, p);
    // A ray parallel to the triangle's plane gives a determinant near zero and counts as a miss.
    if (std::abs(determinant) < epsilon)
        return std::nullopt;
    const float inverse = 1.0f / determinant;
    const QVector3D s = origin - a;
    const float u = QVector3D::dotProduct(s, p) * inverse;
    if (u < 0.0f || u > 1.0f)
        return std::nullopt;
    const QVector3D q = QVector3D::crossProduct(s, edge1);
    const float v = QVector3D::dotProduct(direction, q) * inverse;
    // u and v weigh b and c; the hit is inside only when both are non-negative and their sum is at
    // most 1.
    if (v < 0.0f || u + v > 1.0f)
        return std::nullopt;
    const float t = QVector3D::dotProduct(edge2, q) * inverse;
    // Hits behind the origin are dropped; t = 0, at the origin itself, counts.
    if (t < 0.0f)
        return std::nullopt;
    return t;
}

} // namespace

void TriangleMesh::addQuad(const MeshVertex &a, const MeshVertex &b, const MeshVertex &c,
                           const MeshVertex &d)
{
    // Both triangles share the diagonal a-c and keep the quad's winding.
    m_vertices.insert(m_vertices.end(), {a, b, c, a, c, d});
}

std::optional<float> TriangleMesh::intersect(const QVector3D &origin,
                                             const QVector3D &direction) const
{
    std::optional<float> nearest;
    for (std::size_t i = 0; i + 2 < m_vertices.size(); i += 3) {
        const auto t = intersectTriangle(origin, direction, m_vertices[i].position,
                                         m_vertices[i + 1].position, m_vertices[i + 2].position);
        if (t && (!nearest || *t < *nearest))
            nearest = t;
    }
    return nearest;
}
