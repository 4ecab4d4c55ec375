#pragma once

#include "Private.h"
#include "SceneRenderer.h"

namespace raster {

// The constant parts of the toolkit's one lighting formula for one mesh.
struct SurfaceLighting
{
    QVector3D eye;
    QVector3D toLight;
    QVector3D emissiveAmbient; // emissive + ambient
    QVector3D diffuseLight;    // diffuse colour * light colour
    QVector3D specularLight;   // specular colour * light colour
    int shininess = 0;
    // Red, green and blue are lit alike (a grey surface in a white or grey
    // light): the same numbers give the same byte, worked out once.
    bool grey = false;

    SurfaceLighting(const SceneFrame &frame, const SurfaceColours &surface)
        : eye(frame.eye), toLight(-frame.lightDirection),
          emissiveAmbient(surface.emissive + surface.ambient),
          diffuseLight(surface.diffuse * frame.lightColour),
          specularLight(surface.specular * frame.lightColour), shininess(surface.shininess),
          grey(isGrey(emissiveAmbient) && isGrey(diffuseLight) && isGrey(specularLight))
    {
    }

private:
    static bool isGrey(const QVector3D &colour)
    {
        return colour.x() == colour.y() && colour.y() == colour.z();
    }
};

} // namespace raster
