#include "VectorWidth.h"

#include <atomic>
#include <stdexcept>

// The one place that picks the lighting's instruction set: the processor's
// own answer, once, unless a test or the benchmark asks for a narrower one.

namespace raster {

namespace {

VectorWidth widestOfThisMachine()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2"))
        return VectorWidth::Bits256;
#endif
    return VectorWidth::Bits128;
}

std::atomic<VectorWidth> &widthInUse()
{
    static std::atomic<VectorWidth> width{widestVectorWidth()};
    return width;
}

} // namespace

int bitsOf(VectorWidth width)
{
    return 128 << int(width);
}

VectorWidth widestVectorWidth()
{
    static const VectorWidth widest = widestOfThisMachine();
    return widest;
}

std::vector<VectorWidth> vectorWidthsOfThisMachine()
{
    std::vector<VectorWidth> widths{VectorWidth::Bits128};
    if (widestVectorWidth() >= VectorWidth::Bits256)
        widths.push_back(VectorWidth::Bits256);
    return widths;
}

void useVectorWidth(VectorWidth width)
{
    if (width > widestVectorWidth())
        throw std::invalid_argument("this machine has no vector instructions that wide");
    widthInUse().store(width, std::memory_order_relaxed);
}

const LaneShading &laneShadingInUse()
{
#if defined(__x86_64__) || defined(__i386__)
    if (widthInUse().load(std::memory_order_relaxed) == VectorWidth::Bits256)
        return Avx2LaneShading;
#endif
    return PlainLaneShading;
}

} // namespace raster
