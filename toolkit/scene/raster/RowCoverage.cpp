/*
 * Finds the pixels of a row, and the samples of a pixel, inside a set-up triangle, using exact
 * 64-bit integer edge arithmetic so that no rounding enters coverage.
 */
#include "RowCoverage.h"

#include <algorithm>

namespace raster {

namespace {

// Rounds down, not toward zero: -7 / 2 gives -4 where C++ gives -3, so the solved column bounds
// stay right at negative values.
std::int64_t floorDivision(std::int64_t n, std::int64_t d) // d > 0
{
    const std::int64_t q = n / d;
    return (n % d != 0 && n < 0) ? q - 1 : q;
}

} // namespace

ColumnSpan solveRow(const RasterTriangle &triangle, int y,
                    const std::array<std::int64_t, 3> &offset, ColumnSpan span)
{
    std::int64_t first = span.first;
    std::int64_t last = span.last;
    for (int e = 0; e < 3; ++e) {
        const EdgeFunction &edge = triangle.edges[e];
        // a * Subpixels * x + rest >= 0
        const std::int64_t slope = edge.a * Subpixels;
        const std::int64_t rest = edge.b * (y * Subpixels) + edge.c + offset[e];
        if (slope > 0)
            first = std::max(first, -floorDivision(rest, slope));
        else if (slope < 0)
            last = std::min(last, floorDivision(rest, -slope));
        else if (rest < 0)
            return {span.first, span.first - 1};
    }
    if (first > last)
        return {span.first, span.first - 1};
    return {int(first), int(last)};
}

int samplesCovered(const RasterTriangle &triangle, int x, int y)
{
    std::array<std::int64_t, 3> atCorner;
    for (int e = 0; e < 3; ++e)
        atCorner[e] = triangle.edges[e].atPixel(x, y);
    int covered = 0;
    for (int s = 0; s < 4; ++s) {
        // An OR of the three sums is negative whenever any one of them is, so a sample counts only
        // when all three edges are non-negative.
        if (((atCorner[0] + triangle.sampleOffset[0][s]) |
             (atCorner[1] + triangle.sampleOffset[1][s]) |
             (atCorner[2] + triangle.sampleOffset[2][s])) >= 0)
            ++covered;
    }
    return covered;
}

} // namespace raster
