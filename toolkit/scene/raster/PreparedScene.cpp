#include "BandDrawing.h"
#include "SceneRenderer.h"
#include "SceneTriangles.h"

// SceneRenderer.h's functions, put together from the rasteriser's parts in
// this folder (its own file, as the parts use SceneRenderer.h's types).
//
// A small rasteriser for convex lit meshes, drawn the way a GPU draws them
// with 4x multisampling:
// - vertices go to clip space, triangles are clipped there (Sutherland-Hodgman,
//   Clipping) and mapped to the viewport, positions snapped to 1/256 pixel
//   (SceneTriangles, TriangleSetup);
// - coverage is decided at the four sample positions of each pixel with
//   integer edge functions and a fill rule, so that a sample on an edge that two
//   triangles share belongs to exactly one of them (RowCoverage);
// - each covered pixel is lit once, at its centre, with the normal and the
//   scene position interpolated perspective-correctly (barycentric weights
//   divided by w, then normalised), and the samples are averaged (Shading,
//   BandCanvas).
// The faces that look away from the camera are skipped: in a convex mesh the
// others never overlap, so no depth buffer is needed.
//
// The cost follows the covered pixels: each row of a triangle is found by
// solving its edge functions, the pixels wholly inside skip the sample tests
// and are lit in runs along the row, and the rest (edges, short rows) are
// gathered to be lit together, with the widest vector instructions the
// processor has (VectorWidth). A large picture is drawn in bands of rows on
// all cores (BandDrawing); a pixel's colour depends only on the triangles in
// their order, never on the band, the grouping or the vector width, so the
// picture is the same however it is split.

class PreparedScene::Triangles : public raster::SceneTriangles
{
public:
    using raster::SceneTriangles::SceneTriangles;
};

PreparedScene::PreparedScene(const SceneFrame &frame)
    : m_triangles(std::make_unique<const Triangles>(frame)), m_pixels(frame.pixels),
      m_background(frame.background | 0xFF000000u), m_bounds(m_triangles->bounds())
{
}

PreparedScene::~PreparedScene() = default;

void PreparedScene::draw(const QRect &area, QRgb *pixels, qsizetype pixelsPerLine) const
{
    // Only the part of the area that lies in the frame is drawn.
    const QRect drawn = area & QRect(QPoint(0, 0), m_pixels);
    if (drawn.isEmpty())
        return;
    pixels += (drawn.top() - area.top()) * pixelsPerLine + (drawn.left() - area.left());
    raster::drawInBands(m_triangles->triangles(), drawn, pixels, pixelsPerLine, m_background,
                        m_bounds);
}

void renderScene(const SceneFrame &frame, const QRect &area, QRgb *pixels, qsizetype pixelsPerLine)
{
    PreparedScene(frame).draw(area, pixels, pixelsPerLine);
}

QRect sceneBounds(const SceneFrame &frame)
{
    return PreparedScene(frame).bounds();
}

QImage renderScene(const SceneFrame &frame)
{
    if (frame.pixels.isEmpty())
        return {};
    QImage image(frame.pixels, QImage::Format_RGB32);
    renderScene(frame, image.rect(), reinterpret_cast<QRgb *>(image.bits()),
                image.bytesPerLine() / qsizetype(sizeof(QRgb)));
    return image;
}
