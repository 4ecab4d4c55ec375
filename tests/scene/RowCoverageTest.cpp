#include "raster/RowCoverage.h"
#include "RasterTriangles.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <vector>

namespace {

struct Corners
{
    const char *name;
    QPoint a, b, c; // in subpixels
};

void PrintTo(const Corners &corners, std::ostream *out)
{
    *out << corners.name;
}

// A row solved for x must give the pixels that testing each pixel's samples
// gives: with the least offsets, exactly those with all four samples inside
// (they are lit without a test); with the most, at least every pixel with a
// sample inside (the rest are tested one by one). Checked on every row of
// the triangle, and within a narrower span as a band or an area cuts it.
void expectRowsMatchTheSamples(const RasterTriangles &triangles, const Corners &corners)
{
    const auto triangle = triangles.make(corners.a, corners.b, corners.c);
    ASSERT_TRUE(triangle.has_value());
    const QRect &pixels = triangle->pixels;
    const raster::ColumnSpan spans[] = {
        {pixels.left(), pixels.right()},
        {pixels.left() + pixels.width() / 3, pixels.right() - pixels.width() / 4}};
    for (const raster::ColumnSpan &span : spans) {
        for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
            const raster::ColumnSpan reached =
                raster::solveRow(*triangle, y, triangle->mostOffset, span);
            const raster::ColumnSpan inside =
                raster::solveRow(*triangle, y, triangle->leastOffset, span);
            for (int x = span.first; x <= span.last; ++x) {
                const int samples = raster::samplesCovered(*triangle, x, y);
                const bool inReached = x >= reached.first && x <= reached.last;
                const bool inInside = x >= inside.first && x <= inside.last;
                ASSERT_EQ(inInside, samples == 4) << "pixel " << x << "," << y;
                ASSERT_TRUE(inReached || samples == 0) << "pixel " << x << "," << y;
            }
            ASSERT_TRUE(reached.isEmpty() ||
                        (reached.first >= span.first && reached.last <= span.last));
        }
    }
}

class RowCoverage : public testing::TestWithParam<Corners>
{
};

TEST_P(RowCoverage, ARowSolvedForXHoldsThePixelsItsSamplesDo)
{
    expectRowsMatchTheSamples(RasterTriangles(QSize(96, 96)), GetParam());
}

// Corners past the picture's left and top edges put the edge functions'
// solutions below zero, where a division that rounds towards zero would be a
// column off.
INSTANTIATE_TEST_SUITE_P(
    Triangles, RowCoverage,
    testing::Values(
        Corners{"large", {300, 200}, {23000, 1500}, {9000, 22000}},
        Corners{"past the left edge", {-5000, 2000}, {6000, 2600}, {-3100, 17000}},
        Corners{"past the top edge", {4000, -7000}, {12000, 9000}, {300, 5000}},
        Corners{"past the top left corner", {-9000, -9000}, {9000, 1200}, {1300, 9100}},
        Corners{"edges through samples", {96, 224}, {96 + 256 * 20, 224}, {96, 224 + 256 * 30}},
        Corners{"level top and bottom edges", {1000, 1000}, {8000, 1000}, {3000, 6000}},
        Corners{"a sliver along a row", {100, 3000}, {24000, 3100}, {200, 3050}},
        Corners{"a sliver down a column", {3000, 100}, {3100, 24000}, {3050, 200}},
        Corners{"steep and shallow edges", {5, 7}, {24571, 301}, {601, 24439}}));

TEST(RowCoverageAtRandom, ARowSolvedForXHoldsThePixelsItsSamplesDo)
{
    const RasterTriangles triangles(QSize(40, 40));
    QRandomGenerator random(20261218);
    const auto anywhere = [&] {
        return QPoint(random.bounded(-4000, 14000), random.bounded(-4000, 14000));
    };
    int drawn = 0;
    for (int i = 0; i < 300; ++i) {
        const Corners corners{"random", anywhere(), anywhere(), anywhere()};
        if (!triangles.make(corners.a, corners.b, corners.c))
            continue;
        ++drawn;
        expectRowsMatchTheSamples(triangles, corners);
        if (HasFatalFailure())
            FAIL() << "corners " << corners.a.x() << "," << corners.a.y() << " " << corners.b.x()
                   << "," << corners.b.y() << " " << corners.c.x() << "," << corners.c.y();
    }
    EXPECT_GT(drawn, 150);
}

} // namespace
