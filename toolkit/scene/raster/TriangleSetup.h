#pragma once

#include "Private.h"

#include <QRect>
#include <QSize>
#include <QVector3D>
#include <array>
#include <cstdint>
#include <optional>

namespace raster {

struct SurfaceLighting;

// Positions on screen are snapped to 1/256 pixel.
constexpr int SubpixelBits = 8;
constexpr std::int64_t Subpixels = std::int64_t(1) << SubpixelBits;
constexpr std::int64_t HalfPixel = Subpixels / 2;

// The standard 4x multisampling pattern, in sixteenths of a pixel from the
// pixel's corner, with y counted up as in the window coordinates of OpenGL.
struct SampleOffset
{
    int x;
    int y;
};
constexpr std::array<SampleOffset, 4> SamplePattern{{{6, 2}, {14, 6}, {2, 10}, {10, 14}}};

struct ScreenVertex
{
    std::int64_t x; // subpixels from the image's left edge
    std::int64_t y; // subpixels from the image's top edge
    float inverseW;
    QVector3D position;
    QVector3D normal;
};

// An edge function: a*x + b*y + c, zero on the edge from one corner to the
// next, positive on the triangle's side.
struct EdgeFunction
{
    std::int64_t a;
    std::int64_t b;
    std::int64_t c;
    std::int64_t bias; // 0 where a sample on the edge is inside, -1 where not

    EdgeFunction(const ScreenVertex &from, const ScreenVertex &to)
        : a(from.y - to.y), b(to.x - from.x), c(-(a * from.x + b * from.y))
    {
        // Fill rule: of the two directions of an edge, one owns its samples.
        const bool owns = a > 0 || (a == 0 && b < 0);
        bias = owns ? 0 : -1;
    }
    std::int64_t at(std::int64_t x, std::int64_t y) const { return a * x + b * y + c; }
    // At the corner of pixel (x, y).
    std::int64_t atPixel(int x, int y) const { return at(x * Subpixels, y * Subpixels); }
};

// A triangle ready to fill: its edges and where its samples lie against them,
// its corners' values to interpolate, and the pixels it may touch.
struct RasterTriangle
{
    std::array<EdgeFunction, 3> edges; // edge i is zero at the two corners other than corner i
    // Each edge function at the samples and at the centre, relative to the
    // pixel's corner; the sample offsets carry the fill rule's bias.
    // The least and the most of them tell at once whether a pixel has none,
    // or all, of its samples on the inner side of an edge.
    std::array<std::array<std::int64_t, 4>, 3> sampleOffset;
    std::array<std::int64_t, 3> centreOffset;
    std::array<std::int64_t, 3> leastOffset;
    std::array<std::int64_t, 3> mostOffset;
    float inverseArea;
    std::array<float, 3> inverseW;
    std::array<QVector3D, 3> normal;
    std::array<QVector3D, 3> position;
    const SurfaceLighting *lighting;
    QRect pixels; // its bounding box within the image
};

// The triangle set up for an image of `image` pixels, its corners turned
// about as needed; none where it has no area or misses the image.
std::optional<RasterTriangle> setUpTriangle(ScreenVertex v0, ScreenVertex v1, ScreenVertex v2,
                                            const QSize &image, const SurfaceLighting &lighting);

} // namespace raster
