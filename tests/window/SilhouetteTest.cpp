#include "ShownPanel.h"
#include "TViewport3D.h"

#include <QLineF>
#include <gtest/gtest.h>

namespace {

// How far a point lies from the nearest edge of a polygon.
qreal distanceToEdge(const QPolygonF &polygon, const QPointF &point)
{
    qreal nearest = std::numeric_limits<qreal>::max();
    for (qsizetype i = 0; i < polygon.size(); ++i) {
        const QPointF a = polygon[i];
        const QPointF b = polygon[(i + 1) % polygon.size()];
        const QPointF ab = b - a;
        const qreal t =
            std::clamp(QPointF::dotProduct(point - a, ab) / QPointF::dotProduct(ab, ab), 0.0, 1.0);
        nearest = std::min(nearest, QLineF(point, a + t * ab).length());
    }
    return nearest;
}

// The silhouette is what the focus outline follows and what assistive
// technology is told of the cylinder's place: it must be the drawn edge.
TEST(Silhouette, IsTheEdgeOfThePictureOpenAndClosed)
{
    ShownPanel &panel = ShownPanel::instance();
    HiddenWhileInScope noCaption(*panel.form().Label1);
    HiddenWhileInScope noDescription(*panel.form().Label2);
    TCylinder &cylinder = *panel.form().Cylinder1;
    const qreal r = panel.ratio();

    for (const float height : {6.0f, 2.0f}) {
        cylinder.setHeight(height);
        const QImage picture = panel.picture();
        const QPolygonF shape = panel.viewport().silhouetteOf(cylinder);
        ASSERT_GE(shape.size(), 4) << "height " << height;

        QRect drawn;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                const bool isDrawn = !isBackground(picture, x, y);
                if (isDrawn)
                    drawn |= QRect(x, y, 1, 1);
                const QPointF centre((x + 0.5) / r, (y + 0.5) / r);
                // Antialiasing blends the pixels that the edge crosses.
                if (distanceToEdge(shape, centre) * r < 1.5)
                    continue;
                ASSERT_EQ(shape.containsPoint(centre, Qt::OddEvenFill), isDrawn)
                    << "height " << height << ", device pixel " << x << "," << y;
            }
        }
        const QRectF box = shape.boundingRect();
        EXPECT_NEAR(box.left() * r, drawn.left(), 1.0) << "height " << height;
        EXPECT_NEAR(box.top() * r, drawn.top(), 1.0) << "height " << height;
        EXPECT_NEAR(box.right() * r, drawn.right() + 1, 1.0) << "height " << height;
        EXPECT_NEAR(box.bottom() * r, drawn.bottom() + 1, 1.0) << "height " << height;
    }
    cylinder.setHeight(6.0f);
}

} // namespace
