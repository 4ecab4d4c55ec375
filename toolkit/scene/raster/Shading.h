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

// Up to Lanes pixels of one triangle to light together, one a vector lane:
// those gathered from the triangle's edges and short rows.
struct LanePixels
{
    alignas(LaneAlignment) int x[Lanes];
    alignas(LaneAlignment) int y[Lanes];
    int size = 0;

    void add(int atX, int atY)
    {
        x[size] = atX;
        y[size] = atY;
        ++size;
    }
};

// The lighting of one width of vector instructions (see VectorWidth.h). Each
// lights pixels of the triangle, each at its centre, and writes their colours
// in their order to `colours` (Lanes of them): `run` the Lanes pixels along
// row y from column x on, `gathered` the pixels given (at least one; lanes
// past their size repeat the last). Every pixel gets exactly the float
// operations, in the order, that lighting it alone would take: the picture
// does not depend on how pixels are grouped, nor on the width.
struct LaneShading
{
    void (*run)(const RasterTriangle &triangle, int x, int y, QRgb *colours);
    void (*gathered)(const RasterTriangle &triangle, LanePixels &pixels, QRgb *colours);
};
// The plain vectors of the processor the build is for.
extern const LaneShading PlainLaneShading;
#if defined(__x86_64__) || defined(__i386__)
extern const LaneShading Avx2LaneShading;
#endif

} // namespace raster
