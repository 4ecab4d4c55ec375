#include "raster/Clipping.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

using raster::ClipPolygon;
using raster::ClipVertex;

// A corner whose position and normal are made from its clip coordinates, so
// that a cut point shows whether all three were cut alike.
ClipVertex corner(float x, float y, float z, float w)
{
    const QVector4D clip(x, y, z, w);
    return {clip, clip.toVector3D(), clip.toVector3D() * 2.0f + QVector3D(1.0f, 1.0f, 1.0f)};
}

ClipPolygon polygonOf(const std::vector<ClipVertex> &corners)
{
    ClipPolygon polygon;
    for (const ClipVertex &v : corners)
        polygon.add(v);
    return polygon;
}

bool sameBits(const ClipVertex &a, const ClipVertex &b)
{
    return a.clip == b.clip && a.position == b.position && a.normal == b.normal;
}

struct Cut
{
    const char *name;
    std::vector<ClipVertex> triangle;
    int corners; // left after clipping
};

void PrintTo(const Cut &cut, std::ostream *out)
{
    *out << cut.name;
}

class Clipping : public testing::TestWithParam<Cut>
{
};

// What is left lies inside the clip volume, every corner made there has its
// position and normal cut where its clip coordinates are, and the near plane's
// cut points lie on it.
TEST_P(Clipping, WhatIsLeftLiesInsideAndIsCutAlike)
{
    const Cut &cut = GetParam();
    const ClipPolygon left = raster::clipped(polygonOf(cut.triangle));
    ASSERT_EQ(left.size, cut.corners);
    for (int i = 0; i < left.size; ++i) {
        const ClipVertex &v = left.corners[i];
        const float w = v.clip.w();
        const float slack = 1e-5f * std::max(1.0f, std::abs(w) * raster::GuardBand);
        EXPECT_GE(v.clip.z() + w, -slack) << "corner " << i << " before the near plane";
        EXPECT_GE(w - v.clip.z(), -slack) << "corner " << i << " past the far plane";
        EXPECT_LE(std::abs(v.clip.x()), raster::GuardBand * w + slack) << "corner " << i;
        EXPECT_LE(std::abs(v.clip.y()), raster::GuardBand * w + slack) << "corner " << i;
        EXPECT_NEAR(v.position.x(), v.clip.x(), 1e-4f * std::max(1.0f, std::abs(v.clip.x())));
        EXPECT_NEAR(v.position.z(), v.clip.z(), 1e-4f * std::max(1.0f, std::abs(v.clip.z())));
        EXPECT_NEAR(v.normal.y(), 2.0f * v.clip.y() + 1.0f,
                    1e-4f * std::max(1.0f, std::abs(v.clip.y())));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Triangles, Clipping,
    testing::Values(Cut{"wholly inside",
                        {corner(-0.5f, -0.5f, 0.0f, 1.0f), corner(0.5f, -0.5f, 0.2f, 1.0f),
                         corner(0.0f, 0.5f, 0.4f, 2.0f)},
                        3},
                    Cut{"one corner behind the eye",
                        {corner(-0.5f, -0.5f, 0.5f, 1.0f), corner(0.5f, -0.5f, 0.5f, 1.0f),
                         corner(0.0f, 0.5f, -3.0f, -2.0f)},
                        4},
                    Cut{"two corners before the near plane",
                        {corner(-0.5f, -0.5f, -1.5f, 1.0f), corner(0.5f, -0.5f, -1.2f, 1.0f),
                         corner(0.0f, 0.5f, 2.0f, 3.0f)},
                        3},
                    Cut{"wholly before the near plane",
                        {corner(-0.5f, -0.5f, -1.5f, 1.0f), corner(0.5f, -0.5f, -1.2f, 1.0f),
                         corner(0.0f, 0.5f, -2.5f, 2.0f)},
                        0},
                    Cut{"through the far plane",
                        {corner(-0.5f, -0.5f, 0.5f, 1.0f), corner(0.5f, -0.5f, 3.0f, 1.0f),
                         corner(0.0f, 0.5f, 0.0f, 1.0f)},
                        4},
                    Cut{"past the guard band",
                        {corner(-30.0f, -0.5f, 0.0f, 1.0f), corner(30.0f, -0.5f, 0.0f, 1.0f),
                         corner(0.0f, 9.0f, 0.0f, 1.0f)},
                        6}));

// Two triangles that share an edge through the near plane, each walking it
// its own way round, are cut at the same point to the last bit: no sample
// falls between them.
TEST(ClippingSharedEdges, BothTrianglesAreCutAtTheSamePoint)
{
    const ClipVertex a = corner(-0.7f, -0.3f, 0.9f, 1.3f);
    const ClipVertex b = corner(0.4f, 0.6f, -2.7f, -1.1f); // behind the eye
    const ClipVertex c = corner(0.8f, -0.9f, 0.3f, 0.7f);
    const ClipVertex d = corner(-0.9f, 0.8f, 0.1f, 1.9f);
    const ClipPolygon one = raster::clipped(polygonOf({a, b, c}));
    const ClipPolygon other = raster::clipped(polygonOf({b, a, d}));
    ASSERT_EQ(one.size, 4);
    ASSERT_EQ(other.size, 4);
    const auto onNearPlane = [](const ClipPolygon &polygon) {
        std::vector<ClipVertex> found;
        for (int i = 0; i < polygon.size; ++i) {
            const ClipVertex &v = polygon.corners[i];
            if (std::abs(v.clip.z() + v.clip.w()) < 1e-5f)
                found.push_back(v);
        }
        return found;
    };
    const std::vector<ClipVertex> fromOne = onNearPlane(one);
    const std::vector<ClipVertex> fromOther = onNearPlane(other);
    // Each has two cut points on the near plane, one of them on a-b.
    ASSERT_EQ(fromOne.size(), 2u);
    ASSERT_EQ(fromOther.size(), 2u);
    int shared = 0;
    for (const ClipVertex &p : fromOne) {
        for (const ClipVertex &q : fromOther)
            shared += sameBits(p, q);
    }
    EXPECT_EQ(shared, 1);
}

} // namespace
