#pragma once

#include "Private.h"
#include "TriangleSetup.h"

#include <QRgb>
#include <cstddef>

namespace raster {

// Pixels lit at once: enough for the compiler to work on whole vectors.
constexpr int Lanes = 16;
// The lanes' arrays start at AVX2's vector width, 32 bytes. Not more:
// AddressSanitizer's stack frames, for one, are aligned no further.
constexpr std::size_t LaneAlignment = 32;

// Up to Lanes pixels of one triangle to light together, one a vector lane: a
// run along a row, or pixels gathered from the triangle's edges and short
// rows.
struct LanePixels
{
    alignas(LaneAlignment) int x[Lanes];
    alignas(LaneAlignment) int y[Lanes];
    int size = 0;
    bool oneRow = false; // a run: pixel i at (x[0] + i, y[0])

    void add(int atX, int atY)
    {
        x[size] = atX;
        y[size] = atY;
        ++size;
    }
    static LanePixels run(int atX, int atY, int count)
    {
        LanePixels pixels;
        for (int i = 0; i < count; ++i)
            pixels.add(atX + i, atY);
        pixels.oneRow = true;
        return pixels;
    }
};

// Lights the pixels (at least one) with the triangle's lighting, each at its
// centre, and writes their colours, in their order, to `colours` (Lanes of
// them; lanes past the pixels' size repeat the last pixel). Every pixel gets
// exactly the float operations, in the order, that lighting it alone would
// take: the picture does not depend on how pixels are grouped, nor on the
// vector width (see VectorWidth.h).
using LaneShading = void (*)(const RasterTriangle &triangle, LanePixels &pixels, QRgb *colours);
void shadeLanes(const RasterTriangle &triangle, LanePixels &pixels, QRgb *colours);
#if defined(__x86_64__) || defined(__i386__)
void shadeLanesAvx2(const RasterTriangle &triangle, LanePixels &pixels, QRgb *colours);
#endif

} // namespace raster
