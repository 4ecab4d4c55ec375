#pragma once

#include <QVector3D>
#include <optional>
#include <vector>

struct MeshVertex
{
    QVector3D position;
    QVector3D normal;

    bool operator==(const MeshVertex &) const = default;
};

// A shape as a list of triangles in object space, vertex by vertex, ready to
// draw and to hit-test.
class TriangleMesh
{
public:
    const std::vector<MeshVertex> &vertices() const { return m_vertices; }

    // The nearest hit of a ray with the mesh, as the ray parameter t (>= 0).
    std::optional<float> intersect(const QVector3D &origin, const QVector3D &direction) const;

protected:
    // Two triangles, a-b-c and a-c-d.
    void addQuad(const MeshVertex &a, const MeshVertex &b, const MeshVertex &c,
                 const MeshVertex &d);

private:
    std::vector<MeshVertex> m_vertices;
};
