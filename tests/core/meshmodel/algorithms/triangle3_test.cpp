/*
 * Checks a triangle with precomputed edges and planes, and the free functions that measure
 * triangles. The box overlap is compared with a plain separating axis search on random triangles,
 * the rest with figures worked out by hand.
 */
#include "core/meshmodel/algorithms/triangle3.h"

#include "core/meshmodel/algorithms/triangle_measures.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace corvane {
namespace {

// A triangle and a box are apart exactly if one of 13 axes separates them: the triangle's normal,
// the box's three axes and their nine cross products with the triangle's edges.
bool haveSeparatingAxis(const std::array<Vector3D, 3>& p, const Vector3D& halfExtent)
{
    std::vector<Vector3D> axes{cross(p[1] - p[0], p[2] - p[0])};
    for (const Vector3D& side : {Vector3D{1, 0, 0}, {0, 1, 0}, {0, 0, 1}})
        axes.insert(axes.end(), {side, cross(side, p[1] - p[0]), cross(side, p[2] - p[1]), cross(side, p[0] - p[2])});
    return std::ranges::any_of(axes, [&](const Vector3D& a) {
        // The box is centred on the origin, so its projection runs from -reach to reach. The
        // larger of a and -a per component is the absolute value.
        const double reach = dot(componentMax(a, -a), halfExtent);
        const auto [low, high] = std::minmax({dot(a, p[0]), dot(a, p[1]), dot(a, p[2])});
        // Strict comparisons make touching count as overlap, as the last check of the test below
        // also demands.
        return low > reach || high < -reach;
    });
}

TEST(Triangle3, OverlapsABoxUnlessAnAxisSeparatesThem)
{
    const Vector3D half{0.3, 0.5, 0.8};
    std::mt19937 random(1);
    std::uniform_real_distribution<double> coordinate(-3, 3);
    for (int i = 0; i < 5000; ++i) {
        std::array<Vector3D, 3> p;
        for (Vector3D& corner : p) corner = {coordinate(random), coordinate(random), coordinate(random)};
        ASSERT_NE(Triangle3(p[0], p[1], p[2]).overlapsBox({-half, half}), haveSeparatingAxis(p, half)) << i;
    }
    EXPECT_TRUE(Triangle3({0.3, 0, 0}, {2, 0, 0}, {2, 1, 0}).overlapsBox({-half, half}));
}

TEST(Triangle3, KnowsItsEdgesPlanesAndObtuseness)
{
    Triangle3 triangle({0, 0, 2}, {4, 0, 2}, {0, 3, 2});
    EXPECT_FALSE(triangle.isObtuse());
    EXPECT_EQ(triangle.e1.w, 5);
    EXPECT_EQ(triangle.plane.project({1, 1, 7}), (Vector3D{1, 1, 2}));
    // The height over the side of length 5 is 3 * 4 / 5 = 2.4, and the inside of the triangle is
    // negative.
    EXPECT_DOUBLE_EQ(triangle.edgePlane1.signedDistance(triangle.p0), -2.4);

    // The returned distance along the edge is not clamped, but the nearest point stays between the
    // ends.
    for (const auto& [x, nearestX] : {std::pair{-1.0, 0.0}, {1.5, 1.5}, {6.0, 4.0}}) {
        Vector3D nearest;
        EXPECT_EQ(closestPointOnSegment(triangle.p0, triangle.p1, triangle.e0, {x, 1, 1}, nearest), x);
        EXPECT_EQ(nearest, (Vector3D{nearestX, 0, 2}));
    }

    // This opens the angle at p0 slightly past 90 degrees. The derived members are only renewed by
    // the constructor, and the three turns bring the wide corner to each place.
    triangle.p2.x = -0.05;
    for (int turn = 0; turn < 3; ++turn) {
        triangle = Triangle3(triangle.p1, triangle.p2, triangle.p0);
        EXPECT_TRUE(triangle.isObtuse());
    }
}

TEST(TriangleMeasures, GiveAnglesAreaAndDefinedResultsForZeroVectors)
{
    const Vector3D degrees =
        triangleCornerAngles({0, 0, 0}, {std::sqrt(3.0), 0, 0}, {0, 1, 0}) * 180 / std::numbers::pi;
    EXPECT_LT((degrees - Vector3D{90, 30, 60}).length(), 1e-12);
    EXPECT_EQ(triangleNormalAndArea({0, 0, 0}, {0, 2, 0}, {4, 0, 0}), (Wector3D{0, 0, -1, 4}));
    EXPECT_EQ(triangleNormalAndArea({0, 0, 0}, {1, 1, 1}, {2, 2, 2}), (Wector3D{1, 0, 0, 0}));
    Vector3F zero{};
    EXPECT_EQ(normalizeFloat3(zero), 0);
    EXPECT_EQ(zero, Vector3F{});
}

} // namespace
} // namespace corvane
