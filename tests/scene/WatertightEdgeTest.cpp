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
// far ahead and far out to either side, seen from just above it, looking
// ahead: the near plane cuts the diagonal that the two share, on screen, and
// where the quad is widest the guard band beside the picture cuts it too.
// The quad covers every pixel between its far edge, near the horizon, and the
// line the near plane cuts it along.
class GroundQuads
{
public:
    struct Quad
    {
        SceneFrame frame;
        int firstCoveredRow; // the rows that lie wholly on the ground
        int lastCoveredRow;
    };

    Quad next()
    {
        Quad quad;
        SceneFrame &frame = quad.frame;
        frame.pixels = Pixels;
        frame.background = qRgb(0, 0, 0);
        const float aspect = float(Pixels.width()) / float(Pixels.height());
        const float fovY = real(30.0f, 70.0f);
        const float nearPlane = real(0.02f, 0.5f);
        QMatrix4x4 projection;
        projection.perspective(fovY, aspect, nearPlane, 1000.0f);
        // The near plane meets the ground this far below the middle of the
        // picture, in half its height.
        const float cutLine = real(0.2f, 0.9f);
        const float focal = 1.0f / std::tan(radians(fovY / 2.0f));
        frame.eye = QVector3D(0.0f, nearPlane * cutLine / focal, 0.0f);
        QMatrix4x4 view;
        view.lookAt(frame.eye, frame.eye + QVector3D(0.0f, 0.0f, -1.0f),
                    QVector3D(0.0f, 1.0f, 0.0f));
        frame.viewProjection = projection * view;

        // The far corners out beyond what the camera sees; the diagonal from
        // behind on the left to far on the right crosses the near plane at
        // `crossing`, within the picture.
        const float far = real(5.0f, 300.0f);
        const float sideways = focal / aspect; // x over depth at the picture's side
        const float farX = far / sideways * real(1.2f, 12.0f);
        const float behind = far * real(0.3f, 2.0f);
        const float crossing = nearPlane / sideways * real(-0.8f, 0.8f);
        const float behindLeftX = farX + (crossing - farX) * (behind + far) / (far - nearPlane);
        const float mirror = m_random.bounded(2) ? 1.0f : -1.0f;
        const QVector3D corners[4] = {{mirror * behindLeftX, 0.0f, behind},
                                      {mirror * farX * real(1.0f, 3.0f), 0.0f, behind},
                                      {mirror * farX, 0.0f, -far},
                                      {-mirror * farX, 0.0f, -far}};
        const QVector3D up(0.0f, 1.0f, 0.0f);
        SceneMesh ground;
        // Each triangle in either turn.
        const bool turned = m_random.bounded(2);
        const auto triangle = [&](int a, int b, int c) {
            for (const int corner : {a, turned ? c : b, turned ? b : c})
                ground.vertices.push_back({corners[corner], up});
        };
        triangle(0, 1, 2);
        triangle(2, 3, 0);
        ground.surface.emissive = QVector3D(0.55f, 0.55f, 0.55f);
        frame.meshes.push_back(ground);

        // A pixel to spare beside each line.
        const float height = float(Pixels.height());
        const float farEdge = (1.0f + frame.eye.y() * focal / far) / 2.0f * height;
        quad.firstCoveredRow = int(std::ceil(farEdge)) + 1;
        quad.lastCoveredRow = int(std::floor((1.0f + cutLine) / 2.0f * height)) - 2;
        return quad;
    }

    static constexpr QSize Pixels{320, 240};

private:
    float real(float least, float most)
    {
        return least + float(m_random.generateDouble()) * (most - least);
    }

    QRandomGenerator m_random{20261217};
};

// A crack needs a cut point's last bit to move a corner across a subpixel,
// and a sample in the sliver that opens: one quad in a few shows one where
// each triangle cuts the shared edge from its own end.
TEST(WatertightEdges, NoSampleInsideAQuadCutByTheNearPlaneShowsTheBackground)
{
    const QRgb lit = qRgb(140, 140, 140); // the ground's grey, wholly covered
    GroundQuads quads;
    int showingBackground = 0;
    int checkedPixels = 0;
    for (int q = 0; q < 100; ++q) {
        const GroundQuads::Quad quad = quads.next();
        const QImage picture = renderScene(quad.frame);
        for (int y = quad.firstCoveredRow; y <= quad.lastCoveredRow; ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                ++checkedPixels;
                if ((picture.pixel(x, y) | 0xFF000000u) != lit && ++showingBackground <= 5)
                    ADD_FAILURE() << "quad " << q << ": pixel " << x << "," << y << " is "
                                  << std::hex << picture.pixel(x, y);
            }
        }
    }
    EXPECT_EQ(showingBackground, 0) << "pixels inside a quad with background in them";
    EXPECT_GT(checkedPixels, 100 * 320 * 20) << "too little of the quads checked";
}

} // namespace
