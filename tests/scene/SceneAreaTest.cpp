#include "LitCylinderScenes.h"

#include <gtest/gtest.h>

namespace {

// A lit cylinder seen at an angle, filling much of a large picture.
SceneFrame largeScene()
{
    return litCylinderScene({QSize(1200, 900), // drawn on the band threads
                             qRgb(225, 225, 217),
                             40.0f,
                             QVector3D(1.0f, 1.5f, 4.0f),
                             QVector3D(-0.3f, -0.5f, -1.0f),
                             36,
                             30.0f,
                             QVector3D(1.0f, 0.0f, 0.2f),
                             QVector3D(1.5f, 2.0f, 1.5f),
                             {QVector3D(0.1f, 0.1f, 0.1f), QVector3D(0.2f, 0.4f, 0.8f),
                              QVector3D(1.0f, 1.0f, 1.0f), QVector3D(), 20}});
}

TEST(SceneArea, PartsDrawnAloneMatchTheWholeDrawnOnAllCores)
{
    const SceneFrame frame = largeScene();
    const QImage whole = renderScene(frame);
    ASSERT_EQ(whole.size(), frame.pixels);
    const QRect bounds = sceneBounds(frame);
    ASSERT_FALSE(bounds.isEmpty());
    ASSERT_TRUE(QRect(QPoint(0, 0), frame.pixels).contains(bounds));

    // Small parts, each drawn on the calling thread, that cut the cylinder
    // across rows and columns at odd places, into a picture of their own.
    QImage parts(frame.pixels, QImage::Format_RGB32);
    parts.fill(Qt::black);
    auto *pixels = reinterpret_cast<QRgb *>(parts.bits());
    const qsizetype perLine = parts.bytesPerLine() / qsizetype(sizeof(QRgb));
    for (int top = 0; top < frame.pixels.height(); top += 97) {
        for (int left = 0; left < frame.pixels.width(); left += 131) {
            const QRect area(left, top, 131, 97); // the last ones reach past the frame
            renderScene(frame, area, pixels + top * perLine + left, perLine);
        }
    }
    EXPECT_TRUE(parts == whole);

    // Outside the bounds, only background.
    for (int y = 0; y < whole.height(); y += 7) {
        for (int x = 0; x < whole.width(); x += 7) {
            if (!bounds.contains(x, y)) {
                ASSERT_EQ(whole.pixel(x, y), frame.background) << x << "," << y;
            }
        }
    }
}

} // namespace
