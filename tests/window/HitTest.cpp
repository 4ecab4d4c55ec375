/*
 * Checks the viewport's hit test against the shown panel in two ways: named logical points just
 * inside and just outside each edge of Cylinder1, and then every device pixel of the panel's
 * picture. In the sweep a pixel counts as drawn when it is not background, and the hit test must
 * agree with that at each pixel. Both tests use the one shared ShownPanel, so neither builds or
 * closes a window of its own.
 */
#include "ShownPanel.h"

#include <gtest/gtest.h>

namespace {

struct Point
{
    const char *where;
    QPointF point; // logical pixels
    bool hits;
};

class HitTest : public testing::Test
{
protected:
    // A reference to the shared panel; the fixture does not own it.
    ShownPanel &panel = ShownPanel::instance();
};

TEST_F(HitTest, PointsInAndAroundTheCylinder)
{
    // Logical pixels, paired across each edge a few pixels apart: for the left side, x 117 must
    // hit and x 111 must not.
    const Point points[] = {
        {"centre", {193, 130}, true},
        {"top cap, inside its rim", {193, 89}, true},
        {"above the top cap", {193, 81}, false},
        {"just inside the left side", {117, 130}, true},
        {"just outside the left side", {111, 130}, false},
        {"just inside the right side", {268, 130}, true},
        {"just outside the right side", {274, 130}, false},
        {"just inside the bottom rim", {193, 165}, true},
        {"just below the bottom rim", {193, 171}, false},
        {"inside the rounded top left end", {112, 92}, true},
        {"beside the rounded top left end", {110, 84}, false},
        {"inside the rounded bottom right end", {262, 164}, true},
        {"beside the rounded bottom right end", {266, 169}, false},
        {"Label1's text, over the cylinder", {175, 135}, true},
        {"Label2's text, below the cylinder", {150, 212}, false},
        {"top left corner of the window", {0, 0}, false},
    };
    for (const Point &p : points) {
        TControl3D *hit = panel.viewport().objectAt(p.point);
        // Anything other than Cylinder1 fails, including a hit on another object where a hit is
        // expected.
        EXPECT_EQ(hit, p.hits ? panel.form().Cylinder1 : nullptr) << p.where;
    }
}

TEST_F(HitTest, AgreesWithThePictureEverywhereButAtItsEdge)
{
    const QImage picture = panel.picture();
    const qreal r = panel.ratio();
    // Example: at ratio 1.5 the margin is ceil(3) = 3 device pixels; at ratio 1.25 it is ceil(2.5)
    // = 3.
    const int margin = qCeil(2 * r); // antialiasing and the half-pixel between ray and raster
    QList<QRect> labels;
    // The labels' text is drawn over the picture but is no object of the viewport, so their boxes,
    // grown by the margin, are skipped.
    for (const QWidget *label : {panel.form().Label1, panel.form().Label2})
        labels.append(panel.deviceRect(*label).adjusted(-margin, -margin, margin, margin));

    int hits = 0;
    int misses = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QPoint pixel(x, y);
            if (std::any_of(labels.begin(), labels.end(),
                            [&](const QRect &box) { return box.contains(pixel); }) ||
                !awayFromEdges(picture, x, y, margin))
                continue;
            const bool drawn = !isBackground(picture, x, y);
            // The centre of the device pixel, in logical pixels: at ratio 2, pixel (10, 4) is
            // asked at (5.25, 2.25).
            const bool hit = panel.viewport().objectAt(QPointF((x + 0.5) / r, (y + 0.5) / r));
            // Stops at the first pixel that disagrees, so a broken hit test reports one pixel and
            // not thousands.
            ASSERT_EQ(hit, drawn) << "device pixel " << x << "," << y;
            ++(hit ? hits : misses);
        }
    }
    // Both counts above zero show the sweep checked object and background alike, and did not skip
    // every pixel.
    EXPECT_GT(hits, 0);
    EXPECT_GT(misses, 0);
}

} // namespace
