/*
 * Projects a mesh's vertices through the camera's view-projection and the model matrix into
 * viewport pixels, then takes their convex hull as the outline. convexHull sorts and deduplicates
 * the points, then builds a lower and an upper chain, dropping points that don't turn, so only
 * hull corners remain, in one turning direction.
 */
#include "Silhouette.h"

#include "SceneCamera.h"

#include <QVector4D>
#include <algorithm>

namespace {

// > 0 when o -> a -> b turns one way, < 0 the other, 0 on a line.
qreal cross(const QPointF &o, const QPointF &a, const QPointF &b)
{
    return (a.x() - o.x()) * (b.y() - o.y()) - (a.y() - o.y()) * (b.x() - o.x());
}

} // namespace

QPolygonF convexHull(QList<QPointF> points)
{
    // Andrew's monotone chain.
    std::sort(points.begin(), points.end(), [](const QPointF &a, const QPointF &b) {
        return a.x() < b.x() || (a.x() == b.x() && a.y() < b.y());
    });
    points.erase(std::unique(points.begin(), points.end()), points.end());
    // Fewer than three distinct points enclose no area and come back as they are.
    if (points.size() < 3)
        return QPolygonF(points);

    QList<QPointF> hull(2 * points.size());
    qsizetype k = 0;
    for (const QPointF &p : points) { // lower chain
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], p) <= 0)
            --k;
        hull[k++] = p;
    }
    // `lower` keeps the whole lower chain from being popped while the upper chain walks back from
    // the next-to-last point.
    for (qsizetype i = points.size() - 2, lower = k + 1; i >= 0; --i) { // upper chain
        while (k >= lower && cross(hull[k - 2], hull[k - 1], points[i]) <= 0)
            --k;
        hull[k++] = points[i];
    }
    // For the unit square the chains give (0,0),(1,0),(1,1),(0,1),(0,0) with k = 5, and four
    // corners remain.
    hull.resize(k - 1); // the last point is the first again
    return QPolygonF(hull);
}

QPolygonF silhouette(const std::vector<MeshVertex> &vertices, const QMatrix4x4 &model,
                     const SceneCamera &camera, const QSizeF &viewport)
{
    if (viewport.isEmpty())
        return {};
    const QMatrix4x4 toClip = camera.viewProjection(viewport) * model;
    QList<QPointF> corners;
    for (const MeshVertex &vertex : vertices) {
        const QVector4D clip = toClip * QVector4D(vertex.position, 1.0f);
        // A vertex at or behind the camera has no usable projection, so no outline is given.
        if (clip.w() <= 0.0f)
            return {};
        const qreal x = clip.x() / clip.w();
        const qreal y = clip.y() / clip.w();
        // x and y run from -1 to 1 and map to pixels, with y flipped to grow downward: (0, 0)
        // lands at the viewport's centre.
        corners.append({(x + 1.0) / 2.0 * viewport.width(), (1.0 - y) / 2.0 * viewport.height()});
    }
    return convexHull(std::move(corners));
}
