#pragma once

#include "TriangleMesh.h"

#include <QMatrix4x4>
#include <QPolygonF>
#include <QSizeF>
#include <vector>

class SceneCamera;

// The outline of a mesh placed in the scene by `model`, as the camera shows
// it, in the viewport's logical pixels: the convex hull of its corners,
// projected. For a convex mesh such as the cylinder's, that is exactly the
// drawn shape's edge. Empty for an empty viewport, and for a mesh with any
// part behind the camera.
QPolygonF silhouette(const std::vector<MeshVertex> &vertices, const QMatrix4x4 &model,
                     const SceneCamera &camera, const QSizeF &viewport);

// The convex hull of points, in order around its edge, no point repeated.
QPolygonF convexHull(QList<QPointF> points);
