#include "BandDrawing.h"

#include "BandCanvas.h"
#include "BandWorkers.h"
#include "RowCoverage.h"
#include "Shading.h"
#include "VectorWidth.h"

#include <algorithm>
#include <array>

namespace raster {

namespace {

// Rows a band of the picture has; pictures of fewer pixels than
// SharedPixels are drawn on the calling thread alone.
constexpr int BandRows = 32;
constexpr qsizetype SharedPixels = 512 * 512;

// Pixels of one triangle gathered to be lit together, with the samples of
// each that lie inside: those on its edges and in rows too short for a whole
// run. Flushed before the next triangle's, as a pixel's samples go to the
// first triangle that covers them.
class GatheredPixels
{
public:
    GatheredPixels(const RasterTriangle &triangle, BandCanvas &canvas, const LaneShading &shade)
        : m_triangle(triangle), m_canvas(canvas), m_shade(shade)
    {
    }

    void add(int x, int y, int samples)
    {
        m_samples[m_pixels.size] = samples;
        m_pixels.add(x, y);
        if (m_pixels.size == Lanes)
            flush();
    }
    void flush()
    {
        if (m_pixels.size == 0)
            return;
        std::array<QRgb, Lanes> colours;
        m_shade.gathered(m_triangle, m_pixels, colours.data());
        for (int i = 0; i < m_pixels.size; ++i)
            m_canvas.addSamples(m_pixels.x[i], m_pixels.y[i], m_samples[i], colours[i]);
        m_pixels.size = 0;
    }

private:
    const RasterTriangle &m_triangle;
    BandCanvas &m_canvas;
    const LaneShading &m_shade;
    LanePixels m_pixels;
    std::array<int, Lanes> m_samples;
};

// One row of a triangle: the pixels with all four samples inside, found at
// once and lit in whole runs; the few on its edges tested sample by sample.
void fillRow(const RasterTriangle &triangle, int y, ColumnSpan columns, BandCanvas &canvas,
             GatheredPixels &gathered, const LaneShading &shade)
{
    const ColumnSpan reached = solveRow(triangle, y, triangle.mostOffset, columns);
    if (reached.isEmpty())
        return;
    const ColumnSpan inside = solveRow(triangle, y, triangle.leastOffset, reached);
    const auto addEdge = [&](int first, int last) {
        for (int x = first; x <= last; ++x) {
            if (const int samples = samplesCovered(triangle, x, y))
                gathered.add(x, y, samples);
        }
    };
    if (inside.isEmpty()) {
        addEdge(reached.first, reached.last);
        return;
    }
    addEdge(reached.first, inside.first - 1);
    int x = inside.first;
    for (; inside.last - x + 1 >= Lanes; x += Lanes) {
        std::array<QRgb, Lanes> colours;
        shade.run(triangle, x, y, colours.data());
        canvas.addPixels(x, y, colours.data());
    }
    for (; x <= inside.last; ++x)
        gathered.add(x, y, 4);
    addEdge(inside.last + 1, reached.last);
}

void drawBand(const std::vector<RasterTriangle> &triangles, BandCanvas &canvas,
              const LaneShading &shade)
{
    const QRect &area = canvas.area();
    for (const RasterTriangle &triangle : triangles) {
        const QRect pixels = triangle.pixels & area;
        if (pixels.isEmpty())
            continue;
        GatheredPixels gathered(triangle, canvas, shade);
        for (int y = pixels.top(); y <= pixels.bottom(); ++y)
            fillRow(triangle, y, {pixels.left(), pixels.right()}, canvas, gathered, shade);
        gathered.flush();
    }
    canvas.finish();
}

} // namespace

void drawInBands(const std::vector<RasterTriangle> &triangles, const QRect &area, QRgb *pixels,
                 qsizetype pixelsPerLine, QRgb background, const QRect &scene)
{
    const int bands = (area.height() + BandRows - 1) / BandRows;
    const LaneShading &shade = laneShadingInUse();
    const auto drawBandNumber = [&](int number) {
        const QRect rows(area.left(), area.top() + number * BandRows, area.width(),
                         std::min(BandRows, area.height() - number * BandRows));
        BandCanvas canvas(rows, pixels + qsizetype(number) * BandRows * pixelsPerLine,
                          pixelsPerLine, background, scene);
        drawBand(triangles, canvas, shade);
    };
    if (qsizetype(area.width()) * area.height() < SharedPixels) {
        for (int number = 0; number < bands; ++number)
            drawBandNumber(number);
    } else {
        BandWorkers::shared().run(bands, drawBandNumber);
    }
}

} // namespace raster
