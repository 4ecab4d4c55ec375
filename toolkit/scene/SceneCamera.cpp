/*
 * Works out the fixed camera's matrices. cameraToScene places the camera, view inverts that
 * placement and flips it into OpenGL eye space, and projection adds the perspective. rayThrough
 * unprojects one viewport point at the near depth and at the far depth.
 */
#include "SceneCamera.h"

#include <QRect>

namespace {
constexpr float PivotTilt = -20.0f;
constexpr float Distance = 20.0f;
constexpr float FieldOfView = 45.0f;
constexpr float NearPlane = 1.0f;
constexpr float FarPlane = 1000.0f;
} // namespace

QMatrix4x4 SceneCamera::cameraToScene() const
{
    QMatrix4x4 pivot;
    pivot.rotate(PivotTilt, 1.0f, 0.0f, 0.0f);
    // After the tilt, the camera is moved 20 units back along its own Z, away from the pivot.
    pivot.translate(0.0f, 0.0f, -Distance);
    return pivot;
}

QMatrix4x4 SceneCamera::view() const
{
    QMatrix4x4 toEyeSpace; // scene frame -> OpenGL frame: a half turn about X
    toEyeSpace.scale(1.0f, -1.0f, -1.0f);
    return toEyeSpace * cameraToScene().inverted();
}

QMatrix4x4 SceneCamera::projection(const QSizeF &viewport) const
{
    QMatrix4x4 projection;
    // A viewport with no height gets aspect 1 instead of a division by zero.
    const qreal aspect = viewport.height() > 0 ? viewport.width() / viewport.height() : 1.0;
    projection.perspective(FieldOfView, float(aspect), NearPlane, FarPlane);
    return projection;
}

QMatrix4x4 SceneCamera::viewProjection(const QSizeF &viewport) const
{
    return projection(viewport) * view();
}

QVector3D SceneCamera::position() const
{
    return cameraToScene().map(QVector3D(0.0f, 0.0f, 0.0f));
}

Ray SceneCamera::rayThrough(const QPointF &point, const QSizeF &viewport) const
{
    // unproject takes window coordinates with Y up and depth 0 (near) to 1 (far).
    const QRect window(QPoint(0, 0), viewport.toSize());
    // Viewport points count rows down and unproject counts them up: height 100, y 10 gives 90.
    const QVector3D onScreen(float(point.x()), float(viewport.height() - point.y()), 0.0f);
    const QVector3D nearPoint = onScreen.unproject(view(), projection(viewport), window);
    const QVector3D farPoint =
        QVector3D(onScreen.toVector2D(), 1.0f).unproject(view(), projection(viewport), window);
    // The direction is normalised, so the ray's distances are in scene units.
    return {nearPoint, (farPoint - nearPoint).normalized()};
}
