#pragma once

#include <QPolygonF>
#include <QSizeF>

class SceneCamera;
class TControl3D;

// The outline of a 3D object as the camera shows it, in the viewport's
// logical pixels: the convex hull of its mesh's corners, projected. For a
// convex mesh such as the cylinder's, that is exactly the drawn shape's edge.
// Empty for objects that draw nothing, and for any part behind the camera.
QPolygonF silhouette(const TControl3D &object, const SceneCamera &camera, const QSizeF &viewport);

// The convex hull of points, in order around its edge, no point repeated.
QPolygonF convexHull(QList<QPointF> points);
