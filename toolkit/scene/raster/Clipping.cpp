#include "Clipping.h"

#include <algorithm>
#include <tuple>

namespace raster {

namespace {

// The clip volume's planes as p with dot(p, clip) >= 0 inside: near and far,
// and the guard band around the viewport's sides.
constexpr std::array<QVector4D, 6> ClipPlanes{{
    {0.0f, 0.0f, 1.0f, 1.0f},
    {0.0f, 0.0f, -1.0f, 1.0f},
    {1.0f, 0.0f, 0.0f, GuardBand},
    {-1.0f, 0.0f, 0.0f, GuardBand},
    {0.0f, 1.0f, 0.0f, GuardBand},
    {0.0f, -1.0f, 0.0f, GuardBand},
}};

// The point of the edge from a to b where dot(plane, clip) is zero. It is
// worked out from the same end whichever way round the edge is walked, so that
// two triangles that share the edge are cut at the same point to the last bit
// and leave no sample between them.
ClipVertex cutPoint(const ClipVertex &a, const ClipVertex &b, const QVector4D &plane)
{
    const auto key = [](const ClipVertex &v) {
        return std::tuple(v.clip.x(), v.clip.y(), v.clip.z(), v.clip.w());
    };
    const bool forward = !(key(b) < key(a));
    const ClipVertex &from = forward ? a : b;
    const ClipVertex &to = forward ? b : a;
    const float dFrom = QVector4D::dotProduct(plane, from.clip);
    const float dTo = QVector4D::dotProduct(plane, to.clip);
    const float t = dFrom / (dFrom - dTo);
    return {from.clip + (to.clip - from.clip) * t,
            from.position + (to.position - from.position) * t,
            from.normal + (to.normal - from.normal) * t};
}

} // namespace

bool insideClipVolume(const QVector4D &clip)
{
    return std::all_of(ClipPlanes.begin(), ClipPlanes.end(), [&](const QVector4D &plane) {
        return QVector4D::dotProduct(plane, clip) >= 0.0f;
    });
}

// Sutherland-Hodgman: the part of the polygon on the inner side of each plane.
ClipPolygon clipped(ClipPolygon polygon)
{
    for (const QVector4D &plane : ClipPlanes) {
        ClipPolygon inside;
        for (int i = 0; i < polygon.size; ++i) {
            const ClipVertex &a = polygon.corners[i];
            const ClipVertex &b = polygon.corners[(i + 1) % polygon.size];
            const float da = QVector4D::dotProduct(plane, a.clip);
            const float db = QVector4D::dotProduct(plane, b.clip);
            if (da >= 0.0f)
                inside.add(a);
            if ((da >= 0.0f) != (db >= 0.0f))
                inside.add(cutPoint(a, b, plane));
        }
        polygon = inside;
        if (polygon.size < 3)
            return {};
    }
    return polygon;
}

} // namespace raster
