#pragma once

#include "Private.h"
#include "TriangleSetup.h"

#include <array>
#include <cstdint>

namespace raster {

// Columns first to last of one row of pixels.
struct ColumnSpan
{
    int first;
    int last; // empty when before first
    bool isEmpty() const { return last < first; }
};

// The pixels of row y, within `span`, where each edge function plus its
// offset (for the pixel's corner) is at least zero: solved for x rather than
// tested pixel by pixel. With the triangle's mostOffset, the pixels with a
// sample inside; with its leastOffset, those with all four inside.
ColumnSpan solveRow(const RasterTriangle &triangle, int y,
                    const std::array<std::int64_t, 3> &offset, ColumnSpan span);

// The samples of pixel (x, y) inside the triangle, by the fill rule.
int samplesCovered(const RasterTriangle &triangle, int x, int y);

} // namespace raster
