#pragma once

#include "Private.h"
#include "Shading.h"

#include <QRect>
#include <QRgb>
#include <cstdint>
#include <vector>

namespace raster {

// The pixels of one band of rows of the picture, and the samples covered in
// each so far: where the triangles' lit samples go, first come first served.
class BandCanvas
{
public:
    // Fills the area with the background; `scene` holds every pixel the
    // triangles may touch.
    BandCanvas(const QRect &area, QRgb *pixels, qsizetype pixelsPerLine, QRgb background,
               const QRect &scene);

    const QRect &area() const { return m_area; }
    // Adds `count` samples of a triangle in a colour to a pixel, as far as
    // earlier triangles have left samples free.
    void addSamples(int x, int y, int count, QRgb colour);
    // Adds all four samples of Lanes pixels from (x, y) on, in these colours.
    void addPixels(int x, int y, const QRgb *colours);
    // The pixels covered in part get their average with the background.
    void finish();

private:
    QRgb *pixel(int x, int y) const
    {
        return m_pixels + (y - m_area.top()) * m_stride + (x - m_area.left());
    }

    QRect m_area;
    QRect m_touched; // the part of the area the triangles may touch
    QRgb *m_pixels;  // of the area's top left corner
    qsizetype m_stride;
    QRgb m_background;
    // A pixel wholly covered by one triangle holds its final colour; one
    // covered in part holds the sums of its samples' channels, ten bits each,
    // until finish(). Kept for the touched part only, row by row.
    std::vector<std::uint8_t> &m_coverage;
    std::vector<int> &m_partial;
};

} // namespace raster
