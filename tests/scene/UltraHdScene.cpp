/*
 * Builds the fixed 4K test frame: one cylinder mesh before a light grey background, lit by a white
 * light from one direction and seen in perspective from above and in front of the origin.
 */
#include "UltraHdScene.h"

SceneFrame ultraHdScene()
{
    SceneFrame frame;
    frame.pixels = QSize(3840, 2160);
    frame.background = qRgb(240, 240, 240);
    QMatrix4x4 projection;
    projection.perspective(35.0f, 3840.0f / 2160.0f, 0.1f, 100.0f);
    QMatrix4x4 view;
    view.lookAt(QVector3D(0.5f, 2.0f, 5.0f), QVector3D(), QVector3D(0.0f, 1.0f, 0.0f));
    frame.viewProjection = projection * view;
    frame.eye = QVector3D(0.5f, 2.0f, 5.0f);
    frame.lightDirection = QVector3D(0.2f, -0.6f, -1.0f);
    frame.lightColour = QVector3D(1.0f, 1.0f, 1.0f);
    SceneMesh cylinder;
    cylinder.vertices = CylinderMesh(60, 1, 2).vertices();
    // Each call multiplies on the right, so the scale acts on the vertices first and the rotation
    // second.
    cylinder.model.rotate(80.0f, 0.0f, 0.0f, 1.0f);
    cylinder.model.scale(1.2f, 3.0f, 1.2f);
    cylinder.surface = {QVector3D(0.1f, 0.1f, 0.1f), QVector3D(0.6f, 0.6f, 0.6f),
                        QVector3D(1.0f, 1.0f, 1.0f), QVector3D(0.05f, 0.05f, 0.05f), 40};
    frame.meshes.push_back(cylinder);
    return frame;
}
