/*
 * Builds a RasterTriangle from three snapped screen corners: its edge functions, fill-rule sample
 * offsets and clamped pixel box, which RowCoverage and Shading then read.
 */
#include "TriangleSetup.h"

#include <algorithm>
#include <utility>

namespace raster {

std::optional<RasterTriangle> setUpTriangle(ScreenVertex v0, ScreenVertex v1, ScreenVertex v2,
                                            const QSize &image, const SurfaceLighting &lighting)
{
    std::int64_t area = EdgeFunction(v0, v1).at(v2.x, v2.y); // twice the area, in subpixels squared
    if (area == 0)
        return {};
    // Swapping two corners makes every edge function positive inside, which the coverage tests and
    // the weights divided by the area rely on.
    if (area < 0) {
        std::swap(v1, v2);
        area = -area;
    }
    const auto [minX, maxX] = std::minmax({v0.x, v1.x, v2.x});
    const auto [minY, maxY] = std::minmax({v0.y, v1.y, v2.y});
    // Shifting right floors even negative subpixels to the pixel column; the box is then clamped
    // to the image and is empty when the triangle misses it.
    const int left = int(std::max<std::int64_t>(minX >> SubpixelBits, 0));
    const int right = int(std::min<std::int64_t>(maxX >> SubpixelBits, image.width() - 1));
    const int top = int(std::max<std::int64_t>(minY >> SubpixelBits, 0));
    const int bottom = int(std::min<std::int64_t>(maxY >> SubpixelBits, image.height() - 1));
    if (left > right || top > bottom)
        return {};

    // Each edge is built from the two corners other than i, so at corner i it equals the area, and
    // divided by the area it gives corner i's barycentric weight.
    RasterTriangle triangle{{EdgeFunction(v1, v2), EdgeFunction(v2, v0), EdgeFunction(v0, v1)},
                            {},
                            {},
                            {},
                            {},
                            1.0f / float(area),
                            {v0.inverseW, v1.inverseW, v2.inverseW},
                            {v0.normal, v1.normal, v2.normal},
                            {v0.position, v1.position, v2.position},
                            &lighting,
                            QRect(QPoint(left, top), QPoint(right, bottom))};
    for (int e = 0; e < 3; ++e) {
        const EdgeFunction &edge = triangle.edges[e];
        auto &offsets = triangle.sampleOffset[e];
        for (int s = 0; s < 4; ++s) {
            // Sample {6, 2} lies 96 subpixels right of the corner and 224 down, its y flipped from
            // the pattern's upward count.
            const std::int64_t dx = SamplePattern[s].x * Subpixels / 16;
            const std::int64_t dy = (16 - SamplePattern[s].y) * Subpixels / 16;
            offsets[s] = edge.a * dx + edge.b * dy + edge.bias;
        }
        triangle.leastOffset[e] = *std::min_element(offsets.begin(), offsets.end());
        triangle.mostOffset[e] = *std::max_element(offsets.begin(), offsets.end());
        triangle.centreOffset[e] = (edge.a + edge.b) * HalfPixel;
    }
    return triangle;
}

} // namespace raster
