#pragma once

#include "Private.h"
#include "Shading.h"

#include <vector>

namespace raster {

// The widths of vector instructions the pixels are lit with, in bits: the
// plain x86-64 vectors, and AVX2 where the processor has it (it pays, see
// bench/RESULTS.md; AVX-512 is not kept, as no machine that builds and tests
// this has it to show that it pays). Every width draws the same pixels.
enum class VectorWidth { Bits128, Bits256 };
int bitsOf(VectorWidth width);

// The widest this machine has, which the renderer takes, and every width up
// to it, narrowest first.
VectorWidth widestVectorWidth();
std::vector<VectorWidth> vectorWidthsOfThisMachine();
// Makes the renderer use `width` from its next picture on (the tests and the
// benchmark draw with each width in turn). Throws std::invalid_argument for a
// width wider than this machine has.
void useVectorWidth(VectorWidth width);

// The lighting of the width in use.
const LaneShading &laneShadingInUse();

} // namespace raster
