#pragma once

#include "Private.h"
#include "Shading.h"

#include <vector>

namespace raster {

// The widths of vector instructions the pixels are lit with, in bits: the
// plain x86-64 vectors, and AVX2 where the processor has it. Every width
// draws the same pixels. (AVX-512 paid too little over AVX2 to be kept: see
// bench/RESULTS.md.)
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
LaneShading laneShadingInUse();

} // namespace raster
