/*
 * Checks that convexHull drops a repeated point, an inner point and an edge midpoint, keeping the
 * square's four corners.
 */
#include "Silhouette.h"

#include <gtest/gtest.h>

namespace {

TEST(ConvexHull, KeepsOnlyTheCorners)
{
    const QPolygonF hull = convexHull({{0, 0}, {2, 0}, {1, 1}, {2, 2}, {0, 2}, {1, 0}, {0, 0}});
    EXPECT_EQ(hull.size(), 4);
    for (const QPointF corner : {QPointF(0, 0), QPointF(2, 0), QPointF(2, 2), QPointF(0, 2)})
        EXPECT_TRUE(hull.contains(corner)) << corner.x() << "," << corner.y();
}

} // namespace
