#include "SceneRenderer.h"

#include <gtest/gtest.h>

namespace {

struct Grazing
{
    float eyeHeight; // above the triangle's plane
    QSize pixels;
};

void PrintTo(const Grazing &grazing, std::ostream *out)
{
    *out << grazing.eyeHeight << " above, " << grazing.pixels.width() << "x"
         << grazing.pixels.height();
}

// A flat grey triangle on the ground, reaching far ahead, seen from just
// above it: edge on, along the horizon. Lit straight from above, its every
// point lights the same: 0.55 of the light's grey, the byte 140, far from the
// rounding to another in any precision. The pixels on its edges hold their samples' average with
// the background's.
SceneFrame grazingFrame(const Grazing &grazing, QRgb background)
{
    SceneFrame frame;
    frame.pixels = grazing.pixels;
    frame.background = background;
    QMatrix4x4 projection;
    projection.perspective(60.0f, float(grazing.pixels.width()) / float(grazing.pixels.height()),
                           0.1f, 1000.0f);
    frame.eye = QVector3D(0.0f, grazing.eyeHeight, 0.0f);
    QMatrix4x4 view;
    view.lookAt(frame.eye, frame.eye + QVector3D(0.0f, 0.0f, -1.0f), QVector3D(0.0f, 1.0f, 0.0f));
    frame.viewProjection = projection * view;
    frame.lightDirection = QVector3D(0.0f, -1.0f, 0.0f);
    frame.lightColour = QVector3D(1.0f, 1.0f, 1.0f);
    SceneMesh ground;
    const QVector3D up(0.0f, 1.0f, 0.0f);
    ground.vertices = {{QVector3D(-300.0f, 0.0f, -1.0f), up},
                       {QVector3D(300.0f, 0.0f, -1.0f), up},
                       {QVector3D(0.0f, 0.0f, -300.0f), up}};
    ground.surface.diffuse = QVector3D(0.55f, 0.55f, 0.55f);
    frame.meshes.push_back(ground);
    return frame;
}

constexpr int Lit = 140;

class GrazingLight : public testing::TestWithParam<Grazing>
{
};

// Drawn on black and on white, a pixel tells how many of its samples the
// triangle covers, and then what colour it must have.
TEST_P(GrazingLight, AFaceSeenEdgeOnIsLitAsEverywhereElse)
{
    const QImage onBlack = renderScene(grazingFrame(GetParam(), qRgb(0, 0, 0)));
    const QImage onWhite = renderScene(grazingFrame(GetParam(), qRgb(255, 255, 255)));
    int covered = 0;
    int wrong = 0;
    for (int y = 0; y < onBlack.height(); ++y) {
        for (int x = 0; x < onBlack.width(); ++x) {
            const int black = qRed(onBlack.pixel(x, y));
            const int white = qRed(onWhite.pixel(x, y));
            const int samples = 4 - ((white - black) * 4 + 127) / 255;
            if (samples <= 0)
                continue;
            ++covered;
            const int expectedBlack = (Lit * samples + 2) / 4;
            const int expectedWhite = (Lit * samples + 255 * (4 - samples) + 2) / 4;
            if (black != expectedBlack || white != expectedWhite) {
                if (++wrong <= 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << " with " << samples
                                  << " samples covered: " << black << " on black, " << white
                                  << " on white; " << expectedBlack << " and " << expectedWhite
                                  << " lit as the rest of the face";
            }
        }
    }
    EXPECT_EQ(wrong, 0) << "of " << covered << " pixels covered";
    EXPECT_GE(covered, onBlack.width() / 2) << "the face is not seen";
}

// Heights of the eye and picture sizes: with an odd count of rows, the
// horizon runs through the centres of a row of pixels.
INSTANTIATE_TEST_SUITE_P(Table, GrazingLight,
                         testing::Values(Grazing{1e-3f, {400, 300}}, Grazing{1e-3f, {401, 301}},
                                         Grazing{3e-3f, {1000, 600}}, Grazing{3e-3f, {1001, 601}},
                                         Grazing{1e-2f, {641, 481}}));

} // namespace
