/*
 * Tests axis-aligned boxes: growing around points, trilinear interpolation in a cell, and finding
 * where a segment enters. The expected values are compared exactly, apart from the segments that
 * probe the tolerance at a face.
 */
#include "core/foundation/geometry/box3.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(Box3, GrowsAroundPointsAndIgnoresNaN)
{
    // An inverted box has no extent yet, so the first point becomes both its corners. A NaN
    // coordinate leaves its axis alone: z stays at 3 below.
    Box3 box = Box3::inverted();
    box.expand({1, 2, 3});
    EXPECT_EQ(box, (Box3{{1, 2, 3}, {1, 2, 3}}));
    box.expand({0, 5, NAN});
    EXPECT_EQ(box, (Box3{{0, 2, 3}, {1, 5, 3}}));
    box.recenter({10, 0, -1});
    EXPECT_EQ(box, (Box3{{9.5, -1.5, -1}, {10.5, 1.5, -1}}));
}

TEST(Box3, InterpolatingTheCornerPositionsGivesThePointBack)
{
    const ScalarField3Cell cell{{{1, 2, 3}, {2, 4, 7}}};
    // Corners run with x fastest, then y, then z. With the corner positions as the values, the
    // weighted sum must return the point itself, even for {0, 5, 9} outside the cell.
    const Vector3F corners[] = {{1, 2, 3}, {2, 2, 3}, {1, 4, 3}, {2, 4, 3}, {1, 2, 7}, {2, 2, 7}, {1, 4, 7}, {2, 4, 7}};
    for (const Vector3D point : {Vector3D{1.25, 3.5, 3.5}, {2, 2, 7}, {0, 5, 9}})
        EXPECT_EQ(cell.gradient(corners, point), point.as<float>());
    for (const double weight : cell.trilinearWeights({1.5, 3, 5})) EXPECT_EQ(weight, 0.125);
}

constexpr Box3 kUnitBox{{0, 0, 0}, {1, 1, 1}};

TEST(Box3, FindsWhereASegmentEnters)
{
    // Entry is the latest of the crossings into the box. In the fourth case x is crossed at t =
    // 0.25 and y at 0.5, so the segment enters at 0.5 through y. On a tie, as at the edge, the
    // lower axis is reported.
    const struct {
        const char* name;
        Vector3D p, q, point;
        double t;
        int axis;
    } cases[] = {
        {"starts inside", {0.5, 0.25, 0.5}, {5, 5, 5}, {0.5, 0.25, 0.5}, 0, 0},
        {"falls through the top", {0.5, 0.5, 2}, {0.5, 0.5, -2}, {0.5, 0.5, 1}, 0.25, 2},
        {"ends on a face", {0.5, -1, 0.5}, {0.5, 0, 0.5}, {0.5, 0, 0.5}, 1, 1},
        {"the later crossing wins", {-0.25, -1, 0.5}, {0.75, 1, 0.5}, {0.25, 0, 0.5}, 0.5, 1},
        {"through an edge", {0.5, -1, -1}, {0.5, 1, 1}, {0.5, 0, 0}, 0.5, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Vector3D point{};
        double t = -1;
        int axis = -1;
        ASSERT_TRUE(kUnitBox.intersectSegment(c.p, c.q, 0, point, t, axis));
        EXPECT_EQ(point, c.point);
        EXPECT_EQ(t, c.t);
        EXPECT_EQ(axis, c.axis);
    }
}

TEST(Box3, SegmentsThatPassByMiss)
{
    // The fourth segment reaches x = 0 at t = 2/3, but has left the y range at t = 0.2. The last
    // one runs 1e-13 outside a face, beyond the tolerance, which does admit 1e-14.
    const std::pair<Vector3D, Vector3D> misses[] = {
        {{-2, 0.5, 0.5}, {-0.1, 0.5, 0.5}}, {{2, 0.5, 0.5}, {3, 0.5, 0.5}},   {{-1, 2, 0.5}, {2, 2, 0.5}},
        {{-1, 0.5, 0.5}, {0.5, 3, 0.5}},    {{NAN, 0.5, 0.5}, {1, 0.5, 0.5}}, {{-1, -1e-13, 0}, {2, -1e-13, 0}},
    };
    for (const auto& [p, q] : misses) EXPECT_FALSE(kUnitBox.intersectsSegment(p, q)) << p.x << " " << p.y;
    EXPECT_TRUE(kUnitBox.intersectsSegment({-1, -1e-14, 0}, {2, -1e-14, 0})) << "within the tolerance";
}

} // namespace
} // namespace corvane
