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

// A closed unit cylinder around the Y axis: Y from -0.5 to +0.5, radius 0.5,
// `axes` sides, `height` segments along the axis, `cap` rings per cap.
// Triangles are listed vertex by vertex, ready to draw and to hit-test.
class CylinderMesh
{
public:
    CylinderMesh(int axes, int height, int cap);

    const std::vector<MeshVertex> &vertices() const { return m_vertices; }

    // The nearest hit of a ray with the mesh, as the ray parameter t (>= 0).
    std::optional<float> intersect(const QVector3D &origin, const QVector3D &direction) const;

private:
    void addSide(int axes, int height);
    void addCap(int axes, int cap, float y);
    void addQuad(const MeshVertex &a, const MeshVertex &b, const MeshVertex &c,
                 const MeshVertex &d);

    std::vector<MeshVertex> m_vertices;
};
