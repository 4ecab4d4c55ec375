#pragma once

#include "CylinderMesh.h"

#include <QImage>
#include <QMatrix4x4>
#include <QRect>
#include <QSize>
#include <QVector3D>
#include <memory>
#include <vector>

// The colours of a lit surface (red, green, blue from 0 to 1) and its
// shininess exponent.
struct SurfaceColours
{
    QVector3D ambient;
    QVector3D diffuse;
    QVector3D specular;
    QVector3D emissive;
    int shininess = 0;
};

// One object of the scene: its triangles in object space, where they go in the
// scene, and how they are lit.
struct SceneMesh
{
    std::vector<MeshVertex> vertices;
    QMatrix4x4 model;
    SurfaceColours surface;
};

// Every number that shapes one picture of a scene: two equal frames draw the
// same image.
struct SceneFrame
{
    QSize pixels;
    QRgb background = 0;
    QMatrix4x4 viewProjection;                  // scene space to clip space
    QVector3D eye;                              // the camera's place in the scene
    QVector3D lightDirection{0.0f, 0.0f, 1.0f}; // the way the light travels
    QVector3D lightColour;
    std::vector<SceneMesh> meshes;
};

// A frame made ready to draw, as a 4x multisampled rasteriser would draw it
// on the CPU (raster/, put together in raster/PreparedScene.cpp): its triangles are set up once,
// for its bounds and for any number of areas. Each mesh must be convex: its faces that look at the
// camera never overlap. There is no depth buffer: where meshes overlap on screen, the first one
// keeps the pixels.
class PreparedScene
{
public:
    explicit PreparedScene(const SceneFrame &frame);
    ~PreparedScene();
    PreparedScene(const PreparedScene &) = delete;
    PreparedScene &operator=(const PreparedScene &) = delete;

    const QSize &pixels() const { return m_pixels; }
    // The frame's pixels that are not plain background all lie in this rectangle.
    const QRect &bounds() const { return m_bounds; }
    // Draws the part `area` of the frame (in its pixels) into memory laid out
    // as QImage::Format_RGB32: `pixels` is where area's top left pixel goes,
    // and `pixelsPerLine` the distance from one row to the next. Every pixel
    // comes out as the whole frame draws it, whatever the area. Large areas
    // are drawn in bands on all cores.
    void draw(const QRect &area, QRgb *pixels, qsizetype pixelsPerLine) const;

private:
    class Triangles;
    std::unique_ptr<const Triangles> m_triangles;
    QSize m_pixels;
    QRgb m_background;
    QRect m_bounds;
};

// The whole frame, drawn by a PreparedScene of it.
QImage renderScene(const SceneFrame &frame);
// A part of the frame, as PreparedScene::draw draws it.
void renderScene(const SceneFrame &frame, const QRect &area, QRgb *pixels, qsizetype pixelsPerLine);

// PreparedScene::bounds of the frame.
QRect sceneBounds(const SceneFrame &frame);
