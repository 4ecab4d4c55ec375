#pragma once

#include <QMatrix4x4>
#include <QPointF>
#include <QSizeF>
#include <QVector3D>

struct Ray
{
    QVector3D origin;
    QVector3D direction;
};

// The viewport's built-in camera: 20 units back from a pivot at the origin
// that is turned -20 degrees about X, looking at the origin; 45 degrees of
// vertical view, near plane 1, far plane 1000.
//
// The scene's frame has X to the right, Y down and Z into the screen; OpenGL's
// eye space has Y up and Z out of the screen. The two differ by a half turn
// about X, which the view matrix ends with, so that everything before it
// (positions, turns, the light) stays in the scene's own numbers.
class SceneCamera
{
public:
    // Scene space to clip space for a viewport of this size (any unit: only
    // the width-to-height ratio counts).
    QMatrix4x4 viewProjection(const QSizeF &viewport) const;
    QMatrix4x4 view() const;
    QMatrix4x4 projection(const QSizeF &viewport) const;
    QVector3D position() const;

    // The ray from the camera through a point of the viewport, in scene space.
    Ray rayThrough(const QPointF &point, const QSizeF &viewport) const;

private:
    QMatrix4x4 cameraToScene() const;
};
