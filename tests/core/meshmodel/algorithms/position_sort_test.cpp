/*
 * Checks the sorting of positions by x, y, then z within a tolerance, and the grouping of near
 * ones, against a standard stable sort and a case worked out by hand.
 */
#include "core/meshmodel/algorithms/position_sort.h"

#include <gmock/gmock.h>

#include <numeric>
#include <random>

namespace corvane {
namespace {

using testing::ElementsAre;

TEST(PositionSort, IsAStableSortByAxesOnAnyNumberOfThreads)
{
    std::mt19937 random(1);
    std::vector<Vector3D> points(20001);
    // 20001 points on 8000 whole-numbered places must repeat, which puts stability to the test.
    for (Vector3D& p : points) p = {double(random() % 20), double(random() % 20), double(random() % 20)};
    Array<uint32_t> expected(20001);
    std::iota(expected.begin(), expected.end(), 0u);
    std::ranges::stable_sort(expected, {}, [&](uint32_t i) { return std::tie(points[i].x, points[i].y, points[i].z); });
    EXPECT_EQ(sortPositions(points, 0.5, 3), expected);
    // This tolerance makes chains, on which the comparison contradicts itself.
    EXPECT_EQ(sortPositions(points, 1.5, 3), sortPositions(points, 1.5));
}

TEST(PositionSort, GroupsReachOneToleranceFromTheirFirstPosition)
{
    const Vector3D points[] = {{9, 0, 0}, {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {9, 0, 1.01}};
    const PositionGroups groups = groupPositions(points, 1);
    // The group begun at x = 0 takes in 1 but not 2, although 2 is within reach of 1. Groups are
    // numbered in sorted order, and firsts holds input indices.
    EXPECT_THAT(groups.groupOf, ElementsAre(2, 0, 0, 1, 3));
    EXPECT_THAT(groups.firsts, ElementsAre(1, 3, 0, 4));
}

} // namespace
} // namespace corvane
