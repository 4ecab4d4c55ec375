#include "SceneRenderer.h"

#include <functional>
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

// The bytes a covered sample may be lit with.
struct LitRange
{
    int least;
    int most;
};

// Each pixel covered by `frame`'s triangle, counted; those lit outside the
// range, reported. Drawn on black and on white, a pixel tells how many of its
// samples the triangle covers, and then what it may be.
struct Lighting
{
    int covered = 0;
    int wrong = 0;
};

Lighting checkLighting(const std::function<SceneFrame(QRgb)> &frame, LitRange lit)
{
    const QImage onBlack = renderScene(frame(qRgb(0, 0, 0)));
    const QImage onWhite = renderScene(frame(qRgb(255, 255, 255)));
    Lighting lighting;
    for (int y = 0; y < onBlack.height(); ++y) {
        for (int x = 0; x < onBlack.width(); ++x) {
            const int black = qRed(onBlack.pixel(x, y));
            const int white = qRed(onWhite.pixel(x, y));
            const int samples = 4 - ((white - black) * 4 + 127) / 255;
            if (samples <= 0)
                continue;
            ++lighting.covered;
            const auto onBackground = [&](int background, int byte) {
                return (byte * samples + background * (4 - samples) + 2) / 4;
            };
            if (black >= onBackground(0, lit.least) && black <= onBackground(0, lit.most) &&
                white >= onBackground(255, lit.least) && white <= onBackground(255, lit.most))
                continue;
            if (++lighting.wrong <= 5)
                ADD_FAILURE() << "pixel " << x << "," << y << " with " << samples
                              << " samples covered: " << black << " on black, " << white
                              << " on white; lit from " << lit.least << " to " << lit.most
                              << ", it would be from " << onBackground(0, lit.least) << " to "
                              << onBackground(0, lit.most) << " on black";
        }
    }
    return lighting;
}

constexpr LitRange FlatGrey{140, 140};

class GrazingLight : public testing::TestWithParam<Grazing>
{
};

TEST_P(GrazingLight, AFaceSeenEdgeOnIsLitAsEverywhereElse)
{
    const Lighting lighting = checkLighting(
        [](QRgb background) { return grazingFrame(GetParam(), background); }, FlatGrey);
    EXPECT_EQ(lighting.wrong, 0) << "of " << lighting.covered << " pixels covered";
    EXPECT_GE(lighting.covered, GetParam().pixels.width() / 2) << "the face is not seen";
}

// Heights of the eye and picture sizes: with an odd count of rows, the
// horizon runs through the centres of a row of pixels.
INSTANTIATE_TEST_SUITE_P(Table, GrazingLight,
                         testing::Values(Grazing{1e-3f, {400, 300}}, Grazing{1e-3f, {401, 301}},
                                         Grazing{3e-3f, {1000, 600}}, Grazing{3e-3f, {1001, 601}},
                                         Grazing{1e-2f, {641, 481}}));

// A vertex at (x, y) in 1/256 pixel of a 256 x 256 picture, at a depth that
// is a power of two: its place on screen and its 1/w are exact.
QVector3D onScreen(int x, int y, float depth)
{
    return QVector3D(depth * (float(x) / 32768.0f - 1.0f),
                     depth * (float(65536 - y) / 32768.0f - 1.0f), depth);
}

// A sliver whose first corner is at depth 1, its second at depth 2, and the
// centre of pixel (100, 100) on their line, as far beyond the second corner
// as it is from the first: weights of -1, 2 and 0 over depths 1 and 2, whose
// sum is exactly zero. The centre lies on the horizon of the sliver's plane;
// a sample of its pixel lies inside the sliver.
SceneFrame horizonFrame(bool curved, QRgb background)
{
    const int centre = 100 * 256 + 128;
    const QVector3D corners[3] = {onScreen(centre - 80, centre + 40, 1.0f),
                                  onScreen(centre - 40, centre + 20, 2.0f),
                                  onScreen(centre + 2960, centre + 220, 1.5f)};
    QVector3D normal =
        QVector3D::crossProduct(corners[1] - corners[0], corners[2] - corners[0]).normalized();
    if (QVector3D::dotProduct(normal, -corners[0]) < 0.0f)
        normal = -normal;
    const QVector3D tilt =
        curved ? QVector3D::crossProduct(normal, QVector3D(0.0f, 1.0f, 0.0f)).normalized() * 0.5f
               : QVector3D();

    SceneFrame frame;
    frame.pixels = QSize(256, 256);
    frame.background = background;
    // Clip space is the scene with w = z: the eye at the origin.
    frame.viewProjection = QMatrix4x4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0);
    frame.lightDirection = -(normal - tilt).normalized();
    frame.lightColour = QVector3D(1.0f, 1.0f, 1.0f);
    SceneMesh sliver;
    sliver.vertices = {{corners[0], (normal + tilt).normalized()},
                       {corners[1], (normal - tilt).normalized()},
                       {corners[2], normal}};
    if (curved)
        sliver.surface = {QVector3D(0.3f, 0.3f, 0.3f), QVector3D(0.5f, 0.5f, 0.5f),
                          QVector3D(0.5f, 0.5f, 0.5f), QVector3D(), 20};
    else
        sliver.surface.diffuse = QVector3D(0.55f, 0.55f, 0.55f);
    frame.meshes.push_back(sliver);
    return frame;
}

// Flat, it is lit as the rest of it; curved and shiny, at least by the
// ambient light (0.3, the byte 77).
TEST(GrazingLight, APixelCentreOnTheHorizonOfAFaceIsLitAsAPointOfTheFace)
{
    for (const bool curved : {false, true}) {
        SCOPED_TRACE(curved ? "curved" : "flat");
        const Lighting lighting =
            checkLighting([&](QRgb background) { return horizonFrame(curved, background); },
                          curved ? LitRange{77, 255} : FlatGrey);
        EXPECT_EQ(lighting.wrong, 0) << "of " << lighting.covered << " pixels covered";
        EXPECT_GT(lighting.covered, 0) << "the face is not seen";
    }
}

} // namespace
