#pragma once

#include "SceneRenderer.h"

// A lit cylinder at the origin, turned and stretched, seen from `eye` in a
// white light: the large pictures the tests draw.
struct LitCylinder
{
    QSize pixels;
    QRgb background;
    float fieldOfView; // vertical, in degrees
    QVector3D eye;
    QVector3D lightDirection;
    int segments; // around the cylinder
    float angle;  // turned by, in degrees, about `axis`
    QVector3D axis;
    QVector3D scale;
    SurfaceColours surface;
};
SceneFrame litCylinderScene(const LitCylinder &cylinder);

// A lit cylinder filling much of a 3840 x 2160 picture: a maximised window on
// a 4K screen, drawn on the band threads.
SceneFrame ultraHdScene();
