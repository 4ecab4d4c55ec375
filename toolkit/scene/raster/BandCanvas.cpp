#include "BandCanvas.h"

#include <QImage>
#include <algorithm>

namespace raster {

namespace {

// Each thread's counts of covered samples and list of pixels covered in part,
// kept from band to band: a band's worth of memory taken and given back at
// every band costs the kernel more than drawing it.
std::vector<std::uint8_t> &coverageOfThisThread()
{
    thread_local std::vector<std::uint8_t> coverage;
    return coverage;
}

std::vector<int> &partialOfThisThread()
{
    thread_local std::vector<int> partial;
    return partial;
}

} // namespace

BandCanvas::BandCanvas(const QRect &area, QRgb *pixels, qsizetype pixelsPerLine, QRgb background,
                       const QRect &scene)
    : m_area(area), m_touched(scene & area), m_pixels(pixels), m_stride(pixelsPerLine),
      m_background(background), m_coverage(coverageOfThisThread()), m_partial(partialOfThisThread())
{
    m_coverage.assign(std::size_t(m_touched.width()) * std::size_t(m_touched.height()), 0);
    m_partial.clear();
    // Qt's own fill, the fastest this machine has, on the band's pixels.
    QImage(reinterpret_cast<uchar *>(m_pixels), area.width(), area.height(),
           m_stride * qsizetype(sizeof(QRgb)), QImage::Format_RGB32)
        .fill(m_background);
}

void BandCanvas::addSamples(int x, int y, int count, QRgb colour)
{
    const int index = (y - m_touched.top()) * m_touched.width() + (x - m_touched.left());
    std::uint8_t &coverage = m_coverage[std::size_t(index)];
    count = std::min(count, 4 - int(coverage));
    if (count <= 0)
        return;
    QRgb *target = pixel(x, y);
    if (count == 4) {
        *target = colour;
    } else {
        if (coverage == 0) {
            *target = 0;
            m_partial.push_back(index);
        }
        *target += QRgb(qRed(colour) * count) << 20 | QRgb(qGreen(colour) * count) << 10 |
                   QRgb(qBlue(colour) * count);
    }
    coverage += std::uint8_t(count);
}

void BandCanvas::addPixels(int x, int y, const QRgb *colours)
{
    const int index = (y - m_touched.top()) * m_touched.width() + (x - m_touched.left());
    std::uint8_t *coverage = m_coverage.data() + index;
    // Inside a convex mesh, most pixels are met by one triangle only: none
    // of their samples is taken yet, and the colours go straight in.
    std::uint8_t taken = 0;
    for (int i = 0; i < Lanes; ++i)
        taken |= coverage[i];
    if (taken == 0) {
        std::copy_n(colours, Lanes, pixel(x, y));
        std::fill_n(coverage, Lanes, std::uint8_t(4));
        return;
    }
    for (int i = 0; i < Lanes; ++i)
        addSamples(x + i, y, 4, colours[i]);
}

void BandCanvas::finish()
{
    // The samples of a pixel covered in part: the triangles' and the
    // background's, averaged.
    const int width = m_touched.width();
    for (const int index : m_partial) {
        QRgb *target = pixel(m_touched.left() + index % width, m_touched.top() + index / width);
        const int rest = 4 - m_coverage[std::size_t(index)];
        const QRgb sums = *target;
        const auto average = [&](int shift, int background) {
            return (int((sums >> shift) & 0x3FF) + background * rest + 2) / 4;
        };
        *target = qRgb(average(20, qRed(m_background)), average(10, qGreen(m_background)),
                       average(0, qBlue(m_background)));
    }
}

} // namespace raster
