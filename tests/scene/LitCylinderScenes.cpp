/*
 * Builds the large cylinder scenes the tests draw. litCylinderScene turns a LitCylinder into a
 * frame holding one mesh in a white light, and ultraHdScene fills one in for a 3840 x 2160
 * picture.
 */
#include "LitCylinderScenes.h"

SceneFrame litCylinderScene(const LitCylinder &cylinder)
{
    SceneFrame frame;
    frame.pixels = cylinder.pixels;
    frame.background = cylinder.background;
    QMatrix4x4 projection;
    // The aspect ratio comes from the picture's size; near and far planes are 0.1 and 100.
    projection.perspective(cylinder.fieldOfView,
                           float(cylinder.pixels.width()) / float(cylinder.pixels.height()), 0.1f,
                           100.0f);
    QMatrix4x4 view;
    view.lookAt(cylinder.eye, QVector3D(), QVector3D(0.0f, 1.0f, 0.0f));
    frame.viewProjection = projection * view;
    frame.eye = cylinder.eye;
    frame.lightDirection = cylinder.lightDirection;
    frame.lightColour = QVector3D(1.0f, 1.0f, 1.0f);
    SceneMesh mesh;
    mesh.vertices = CylinderMesh(cylinder.segments, 1, 2).vertices();
    // rotate then scale right-multiplies the model matrix, so vertices are stretched along the
    // mesh's own axes before being turned.
    mesh.model.rotate(cylinder.angle, cylinder.axis);
    mesh.model.scale(cylinder.scale);
    mesh.surface = cylinder.surface;
    frame.meshes.push_back(mesh);
    return frame;
}

SceneFrame ultraHdScene()
{
    // Fields in LitCylinder's order: 60 segments, turned 80 degrees about z, stretched by 1.2, 3
    // and 1.2.
    return litCylinderScene({QSize(3840, 2160),
                             qRgb(240, 240, 240),
                             35.0f,
                             QVector3D(0.5f, 2.0f, 5.0f),
                             QVector3D(0.2f, -0.6f, -1.0f),
                             60,
                             80.0f,
                             QVector3D(0.0f, 0.0f, 1.0f),
                             QVector3D(1.2f, 3.0f, 1.2f),
                             {QVector3D(0.1f, 0.1f, 0.1f), QVector3D(0.6f, 0.6f, 0.6f),
                              QVector3D(1.0f, 1.0f, 1.0f), QVector3D(0.05f, 0.05f, 0.05f), 40}});
}
