/*
 * Checks that the rasteriser draws the same pixels at each vector width the machine offers. A
 * seeded generator builds 48 random scenes. Each is drawn once at 128 bits as the reference, then
 * again at every width the machine lists, and the pictures must match exactly. A second test
 * expects choosing 256 bits to throw std::invalid_argument on a machine whose widest width is not
 * 256. The fixture puts the widest width back after each test.
 */
#include "raster/VectorWidth.h"
#include "SceneRenderer.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

namespace {

// Scenes of every kind the renderer meets and some it rarely does: one or two
// overlapping meshes, the near plane through a mesh, zero and negative
// shininess, slivers, and pictures large enough to be drawn on all cores.
class RandomScenes
{
public:
    SceneFrame next(int index)
    {
        SceneFrame frame;
        // Indices 0, 8, 16 and so on, six of the 48, get the fixed 1600 x 900 size; the rest get 1
        // to 500 by 1 to 400.
        const bool large = index % 8 == 0;
        frame.pixels = large ? QSize(1600, 900) : QSize(between(1, 500), between(1, 400));
        frame.background = qRgb(between(0, 255), between(0, 255), between(0, 255));
        const float aspect = float(frame.pixels.width()) / float(frame.pixels.height());
        QMatrix4x4 projection;
        projection.perspective(real(10.0f, 90.0f), aspect, real(0.05f, 2.0f), 100.0f);
        frame.eye = QVector3D(real(-4.0f, 4.0f), real(-4.0f, 4.0f), real(1.0f, 6.0f));
        QMatrix4x4 view;
        view.lookAt(frame.eye, QVector3D(real(-0.5f, 0.5f), real(-0.5f, 0.5f), 0.0f),
                    QVector3D(0.0f, 1.0f, 0.0f));
        frame.viewProjection = projection * view;
        frame.lightDirection = vector(-1.0f, 1.0f);
        frame.lightColour = vector(0.0f, 1.0f);
        for (int m = between(1, 2); m > 0; --m)
            frame.meshes.push_back(mesh());
        return frame;
    }

private:
    SceneMesh mesh()
    {
        SceneMesh cylinder;
        cylinder.vertices = CylinderMesh(between(3, 60), between(1, 3), between(1, 3)).vertices();
        cylinder.model.translate(vector(-1.0f, 1.0f));
        cylinder.model.rotate(real(0.0f, 360.0f), vector(-1.0f, 1.0f));
        cylinder.model.scale(vector(0.2f, 3.0f));
        cylinder.surface = {vector(0.0f, 0.3f), vector(0.0f, 1.0f), vector(0.0f, 1.0f),
                            vector(0.0f, 0.2f), between(-10, 130)};
        return cylinder;
    }
    // Inclusive at both ends: bounded(n) gives 0 to n - 1, so between(-10, 130) spans 141 values
    // from -10 to 130.
    int between(int least, int most) { return least + int(m_random.bounded(most - least + 1)); }
    float real(float least, float most)
    {
        return least + float(m_random.generateDouble()) * (most - least);
    }
    QVector3D vector(float least, float most)
    {
        return {real(least, most), real(least, most), real(least, most)};
    }

    // A fixed seed, so every run draws the same 48 scenes and a failing index can be drawn again.
    QRandomGenerator m_random{20261215};
};

using raster::useVectorWidth;
using raster::VectorWidth;

class VectorWidths : public testing::Test
{
protected:
    // Leaves the renderer at its widest width after each test, whatever width the test ended on.
    void TearDown() override { useVectorWidth(raster::widestVectorWidth()); }
};

TEST_F(VectorWidths, EveryWidthThisMachineHasDrawsTheSamePixels)
{
    const std::vector<VectorWidth> widths = raster::vectorWidthsOfThisMachine();
    if (widths.size() == 1)
        GTEST_SKIP() << "this machine has one width of vector instructions";

    RandomScenes scenes;
    int drawn = 0;
    for (int i = 0; i < 48; ++i) {
        const SceneFrame frame = scenes.next(i);
        useVectorWidth(VectorWidth::Bits128);
        const QImage narrow = renderScene(frame);
        // Only scenes with non-empty bounds count toward the check below that more than 24 of the
        // 48 drew something.
        if (!sceneBounds(frame).isEmpty())
            ++drawn;
        for (const VectorWidth width : widths) {
            useVectorWidth(width);
            ASSERT_TRUE(renderScene(frame) == narrow)
                << "scene " << i << ", " << raster::bitsOf(width) << " bits";
        }
    }
    EXPECT_GT(drawn, 24) << "too few scenes showed anything to compare";
}

TEST_F(VectorWidths, AWidthThisMachineLacksIsRefused)
{
    if (raster::widestVectorWidth() == VectorWidth::Bits256)
        GTEST_SKIP() << "this machine has every width";
    EXPECT_THROW(useVectorWidth(VectorWidth::Bits256), std::invalid_argument);
}

} // namespace
