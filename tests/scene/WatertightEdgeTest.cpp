#include "SceneRenderer.h"

#include <QRandomGenerator>
#include <QVector4D>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace {

float radians(float degrees)
{
    return degrees * std::numbers::pi_v<float> / 180.0f;
}

// A ground of two triangles, a quad that reaches from behind the camera to
// far ahead and far out to either side: the near plane cuts the diagonal
// that the two share, and so does the guard band beside the picture. Seen
// from a little above the ground, it covers every pixel below its far edge.
class GroundQuads
{
public:
    struct Quad
    {
        SceneFrame frame;
        int firstCoveredRow; // every pixel from here down lies wholly on the ground
    };

    Quad next()
    {
        Quad quad;
        SceneFrame &frame = quad.frame;
        frame.pixels = QSize(320, 240);
        frame.background = qRgb(0, 0, 0);
        const float aspect = 320.0f / 240.0f;
        const float fovY = real(30.0f, 70.0f);
        const float nearPlane = real(0.02f, 0.5f);
        QMatrix4x4 projection;
        projection.perspective(fovY, aspect, nearPlane, 1000.0f);
        const float pitch = real(0.0f, 80.0f - fovY / 2.0f);
        const float yaw = real(-20.0f, 20.0f);
        frame.eye = QVector3D(0.0f, nearPlane * real(2.0f, 5.0f), 0.0f);
        QMatrix4x4 view;
        view.rotate(pitch, 1.0f, 0.0f, 0.0f);
        view.rotate(yaw, 0.0f, 1.0f, 0.0f);
        view.translate(-frame.eye);
        frame.viewProjection = projection * view;

        // Out to the sides beyond what the camera sees, turned as it may be.
        const float far = real(5.0f, 300.0f);
        const float halfWidthAtFar = std::atan(std::tan(radians(fovY / 2.0f)) * aspect);
        const float farHalfWidth = far * std::tan(halfWidthAtFar + radians(std::abs(yaw) + 5.0f));
        const float nearHalfWidth = farHalfWidth * real(1.0f, 3.0f);
        const float behind = real(0.5f, 50.0f);
        const QVector3D corners[4] = {{-nearHalfWidth, 0.0f, behind},
                                      {nearHalfWidth, 0.0f, behind},
                                      {farHalfWidth, 0.0f, -far},
                                      {-farHalfWidth, 0.0f, -far}};
        const QVector3D up(0.0f, 1.0f, 0.0f);
        SceneMesh ground;
        // Either diagonal, each triangle in either turn.
        const int d = int(m_random.bounded(2));
        ground.vertices = {{corners[d], up},     {corners[d + 1], up},       {corners[d + 2], up},
                           {corners[d + 2], up}, {corners[(d + 3) % 4], up}, {corners[d], up}};
        ground.surface.emissive = QVector3D(0.55f, 0.55f, 0.55f);
        frame.meshes.push_back(ground);

        // Below the far edge's lower end, with a pixel to spare.
        float farEdgeBottom = 0.0f;
        for (const QVector3D &corner : {corners[2], corners[3]}) {
            const QVector4D clip = frame.viewProjection * QVector4D(corner, 1.0f);
            farEdgeBottom = std::max(farEdgeBottom, (1.0f - clip.y() / clip.w()) / 2.0f * 240.0f);
        }
        quad.firstCoveredRow = int(std::ceil(farEdgeBottom)) + 1;
        return quad;
    }

private:
    float real(float least, float most)
    {
        return least + float(m_random.generateDouble()) * (most - least);
    }

    QRandomGenerator m_random{20261217};
};

// Many quads: a crack needs a cut point's last bit to move a corner across a
// subpixel, and a sample in the sliver that opens. Of these, three crack where
// each triangle cuts the shared edge from its own end.
TEST(WatertightEdges, NoSampleInsideAQuadCutByTheNearPlaneShowsTheBackground)
{
    const QRgb lit = qRgb(140, 140, 140); // the ground's grey, wholly covered
    GroundQuads quads;
    int cracked = 0;
    int checkedPixels = 0;
    for (int q = 0; q < 1000; ++q) {
        const GroundQuads::Quad quad = quads.next();
        const QImage picture = renderScene(quad.frame);
        for (int y = std::max(quad.firstCoveredRow, 0); y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                ++checkedPixels;
                if ((picture.pixel(x, y) | 0xFF000000u) != lit && ++cracked <= 5)
                    ADD_FAILURE() << "quad " << q << ": pixel " << x << "," << y << " is "
                                  << std::hex << picture.pixel(x, y);
            }
        }
    }
    EXPECT_EQ(cracked, 0);
    EXPECT_GT(checkedPixels, 1000 * 320 * 40) << "too little of the quads checked";
}

} // namespace
