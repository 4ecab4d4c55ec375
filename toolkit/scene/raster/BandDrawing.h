#pragma once

#include "Private.h"
#include "TriangleSetup.h"

#include <QRect>
#include <QRgb>
#include <vector>

namespace raster {

// Draws `area` of the picture (which it lies in) into memory laid out as
// QImage::Format_RGB32, `pixels` being where its top left pixel goes: the
// background, then the triangles in their order, a pixel's samples going to
// the first triangle that covers them. `scene` holds every pixel the
// triangles may touch. A large area is drawn in bands of rows on all cores;
// a pixel comes out the same whatever the area and the bands.
void drawInBands(const std::vector<RasterTriangle> &triangles, const QRect &area, QRgb *pixels,
                 qsizetype pixelsPerLine, QRgb background, const QRect &scene);

} // namespace raster
