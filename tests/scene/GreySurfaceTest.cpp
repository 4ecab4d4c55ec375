#include "SceneRenderer.h"

#include <gtest/gtest.h>

namespace {

// A cylinder seen at an angle, large enough to be drawn on all cores, in a
// surface and light whose red parts are as given; green and blue as asked.
SceneFrame sceneWithRed(float greenAndBlueScale)
{
    SceneFrame frame;
    frame.pixels = QSize(900, 700);
    frame.background = qRgb(90, 90, 90);
    QMatrix4x4 projection;
    projection.perspective(40.0f, 900.0f / 700.0f, 0.1f, 100.0f);
    frame.eye = QVector3D(1.0f, 1.5f, 4.0f);
    QMatrix4x4 view;
    view.lookAt(frame.eye, QVector3D(), QVector3D(0.0f, 1.0f, 0.0f));
    frame.viewProjection = projection * view;
    frame.lightDirection = QVector3D(-0.3f, -0.5f, -1.0f);
    frame.lightColour = QVector3D(0.9f, 0.9f * greenAndBlueScale, 0.9f);
    SceneMesh cylinder;
    cylinder.vertices = CylinderMesh(36, 1, 2).vertices();
    cylinder.model.rotate(30.0f, 1.0f, 0.0f, 0.2f);
    cylinder.model.scale(1.5f, 2.0f, 1.5f);
    const auto grey = [&](float level) {
        return QVector3D(level, level * greenAndBlueScale, level * greenAndBlueScale);
    };
    cylinder.surface = {grey(0.125f), grey(1.0f), grey(0.375f), QVector3D(), 30};
    frame.meshes.push_back(cylinder);
    return frame;
}

// A grey surface in a grey light has each pixel's red worked out once for all
// three channels: it must be the red a coloured surface with the same red gets.
TEST(GreySurface, IsLitAsItsRedChannelAlone)
{
    const QImage grey = renderScene(sceneWithRed(1.0f));
    const QImage coloured = renderScene(sceneWithRed(0.5f));
    ASSERT_EQ(grey.size(), coloured.size());
    int lit = 0;
    int tinted = 0;
    for (int y = 0; y < grey.height(); ++y) {
        for (int x = 0; x < grey.width(); ++x) {
            const QRgb pixel = grey.pixel(x, y);
            ASSERT_EQ(qRed(pixel), qRed(coloured.pixel(x, y))) << x << "," << y;
            ASSERT_EQ(qGreen(pixel), qRed(pixel)) << x << "," << y;
            ASSERT_EQ(qBlue(pixel), qRed(pixel)) << x << "," << y;
            lit += pixel != grey.pixel(0, 0);
            tinted += qGreen(coloured.pixel(x, y)) != qRed(coloured.pixel(x, y));
        }
    }
    EXPECT_GT(lit, 50000) << "the cylinder should fill much of the picture";
    EXPECT_GT(tinted, lit / 2) << "a coloured surface is not lit as a grey one";
}

} // namespace
