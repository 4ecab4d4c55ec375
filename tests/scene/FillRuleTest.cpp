#include "RasterTriangles.h"
#include "raster/RowCoverage.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <tuple>
#include <vector>

namespace {

using raster::SamplePattern;
using raster::Subpixels;

// Where sample s of pixel (x, y) lies, in subpixels, rows counted down.
QPoint samplePosition(int x, int y, int s)
{
    return {int(x * Subpixels + SamplePattern[s].x * Subpixels / 16),
            int(y * Subpixels + (16 - SamplePattern[s].y) * Subpixels / 16)};
}

// A rectangle of the picture, its sides on sample positions, cut into
// triangles that meet along shared edges.
struct Tiling
{
    const char *name;
    QRect pixels; // whose corners' samples the sides run through
    int columns;  // cells across and down, each cut in two
    int rows;
    bool onSamples; // inner corners moved to the nearest sample, or left anywhere
    int jitter;     // how far an inner corner moves, in subpixels: little
                    // enough against a cell that no two triangles overlap
};

void PrintTo(const Tiling &tiling, std::ostream *out)
{
    *out << tiling.name;
}

class FillRule : public testing::TestWithParam<Tiling>
{
};

// Every sample inside the rectangle is covered by exactly one of the
// triangles, and none outside: none twice along a shared edge or at a shared
// corner, none lost between two triangles. On the rectangle's own sides, the
// rule OpenGL's lower-left origin gives in the picture's rows counted down: a
// sample on a left or a bottom side is inside, one on a right or a top side
// is not (as Mesa draws it).
TEST_P(FillRule, AdjacentTrianglesCoverEachSampleOnce)
{
    const Tiling &tiling = GetParam();
    const RasterTriangles triangles;
    const QPoint topLeft = samplePosition(tiling.pixels.left(), tiling.pixels.top(), 3);
    const QPoint bottomRight = samplePosition(tiling.pixels.right(), tiling.pixels.bottom(), 0);
    QRandomGenerator random(20261218);
    std::vector<std::vector<QPoint>> corners(std::size_t(tiling.rows + 1));
    for (int j = 0; j <= tiling.rows; ++j) {
        for (int i = 0; i <= tiling.columns; ++i) {
            QPoint p(topLeft.x() + (bottomRight.x() - topLeft.x()) * i / tiling.columns,
                     topLeft.y() + (bottomRight.y() - topLeft.y()) * j / tiling.rows);
            if (i > 0 && i < tiling.columns && j > 0 && j < tiling.rows && tiling.jitter > 0) {
                p += QPoint(random.bounded(-tiling.jitter, tiling.jitter + 1),
                            random.bounded(-tiling.jitter, tiling.jitter + 1));
                if (tiling.onSamples)
                    p = samplePosition(p.x() / int(Subpixels), p.y() / int(Subpixels),
                                       random.bounded(4));
            }
            corners[std::size_t(j)].push_back(p);
        }
    }
    std::vector<raster::RasterTriangle> tiles;
    for (int j = 0; j < tiling.rows; ++j) {
        for (int i = 0; i < tiling.columns; ++i) {
            const QPoint a = corners[std::size_t(j)][std::size_t(i)];
            const QPoint b = corners[std::size_t(j)][std::size_t(i + 1)];
            const QPoint c = corners[std::size_t(j + 1)][std::size_t(i + 1)];
            const QPoint d = corners[std::size_t(j + 1)][std::size_t(i)];
            // Both diagonals, and both windings.
            const bool other = random.bounded(2) == 1;
            for (const auto &[p, q, r] :
                 other ? std::vector{std::tuple(a, b, c), std::tuple(a, d, c)}
                       : std::vector{std::tuple(b, a, d), std::tuple(b, c, d)}) {
                if (auto tile = triangles.make(p, q, r))
                    tiles.push_back(*tile);
            }
        }
    }

    int inside = 0;
    for (int y = 0; y < triangles.picture().height(); ++y) {
        for (int x = 0; x < triangles.picture().width(); ++x) {
            int expected = 0;
            for (int s = 0; s < 4; ++s) {
                const QPoint p = samplePosition(x, y, s);
                expected += p.x() >= topLeft.x() && p.x() < bottomRight.x() &&
                            p.y() > topLeft.y() && p.y() <= bottomRight.y();
            }
            int covered = 0;
            for (const raster::RasterTriangle &tile : tiles) {
                if (tile.pixels.contains(x, y))
                    covered += raster::samplesCovered(tile, x, y);
            }
            ASSERT_EQ(covered, expected) << "pixel " << x << "," << y;
            inside += expected;
        }
    }
    EXPECT_GT(inside, 400);
}

INSTANTIATE_TEST_SUITE_P(
    Tilings, FillRule,
    testing::Values(Tiling{"two triangles", QRect(5, 7, 30, 20), 1, 1, false, 0},
                    Tiling{"a grid of squares", QRect(3, 3, 40, 40), 5, 4, false, 0},
                    Tiling{"corners on samples", QRect(2, 4, 50, 44), 7, 6, true, 100},
                    Tiling{"corners anywhere", QRect(6, 1, 48, 50), 8, 8, false, 300},
                    Tiling{"slivers", QRect(1, 1, 60, 12), 30, 1, false, 0}));

} // namespace
