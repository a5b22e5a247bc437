/*
 * Tests the bounds that a grid is laid over, the placing of its cells and the searches through
 * them. The searches are compared with a plain sorted map, and the comparison includes the order
 * in which points come back. The rest covers input that has to be left out or survived: points
 * that are not finite or too far away, lookups far outside the grid, and cell sizes that leave the
 * grid empty.
 */
#include "core/polygoniser/point_hash_grid.h"

#include "tests/support/random_points.h"

#include <gmock/gmock.h>

#include <limits>
#include <map>
#include <vector>

namespace corvane {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

std::vector<uint32_t> pointsBetween(const PointHashGrid& grid, const Vector3I& low, const Vector3I& high)
{
    // The ranges are positions in the grid's order, not point indices, and exclude their end. They
    // are joined as visited, so the result also shows the order of the visits.
    std::vector<uint32_t> found;
    grid.forEachRange(low, high, [&](uint32_t first, uint32_t end) {
        found.insert(found.end(), grid.order().begin() + first, grid.order().begin() + end);
    });
    return found;
}

TEST(BoundsWithin, LeavesOutStrays)
{
    // A coordinate of exactly 1e6 is still within the limit, one more is not. If no point is
    // within it, the box shrinks to the first point, stray or not.
    const PointList points{{2e6, 0, 0}, {1, 2, 3}, {kNaN, 9, 9}, {-1e6, 0, 4}, {0, 1e6 + 1, 0}};
    EXPECT_EQ(boundsWithin(points, 1e6), (Box3{{-1e6, 0, 3}, {1, 2, 4}}));
    EXPECT_EQ(boundsWithin(points, 0.5), (Box3{{2e6, 0, 0}, {2e6, 0, 0}}));
    EXPECT_EQ(boundsWithin({}, 1e6), Box3{});
}

TEST(PointHashGrid, CellsAreCentredOnTheBoundsWidenedByTheLargestRadius)
{
    // In x the points span 0 to 2.5, which the radius 0.5 widens to 3.5. That takes four cells of
    // size 1, and centring them on 1.25 gives -0.75 to 3.25. The radii NaN and 3e38 have no
    // effect.
    const PointList points{{0, 0, 0}, {2.5, 1, 0}};
    const PointHashGrid grid(points, Array<float>{0.25, 0.5, kNaN, 3e38f}, 1, 1);
    EXPECT_EQ(grid.box(), (Box3{{-0.75, -0.5, -0.5}, {3.25, 1.5, 0.5}}));
    EXPECT_THAT(grid.occupiedCells(), ElementsAre(Vector3I{0, 0, 0}, Vector3I{3, 1, 0}));
    // Outside the box cells are neither clamped nor truncated towards zero: -0.8 lies 0.05 below
    // the lower face and belongs to cell -1.
    EXPECT_EQ(grid.cellOf({-0.8, 5, 0}), (Vector3I{-1, 5, 0}));
}

TEST(PointHashGrid, SearchesFindWhatASortedMapFinds)
{
    // Long in z, so that searches cross the ends of the hashed rows.
    const PointList points = support::randomPoints(40000, {{0, 0, 0}, {12, 9, 300}}, 1);
    // The map sorts cells by x, then y, then z, and holds the indices of a cell in rising order.
    // The grid has to return the same sequence.
    std::map<std::array<int, 3>, std::vector<uint32_t>> cells;
    for (uint32_t i = 0; i < points.size(); ++i)
        cells[{int(points[i].x), int(points[i].y), int(points[i].z)}].push_back(i);

    const auto inMap = [&](const Vector3I& low, const Vector3I& high) {
        std::vector<uint32_t> found;
        for (const auto& [cell, indices] : cells)
            if (Box3{low.as<double>(), high.as<double>()}.contains(Vector3I{cell[0], cell[1], cell[2]}.as<double>()))
                found.insert(found.end(), indices.begin(), indices.end());
        return found;
    };

    for (const uint32_t threads : {1, 3, 8}) {
        // The given box starts at the origin and has whole sides, so the grid's cells are the
        // integer parts used as keys above.
        const PointHashGrid grid(points, {0, 0, 0}, {12, 9, 301}, 1, threads);
        EXPECT_EQ(grid.occupiedCells().size(), cells.size());
        EXPECT_EQ(pointsBetween(grid, Vector3I::all(-5), Vector3I::all(400)), inMap({}, Vector3I::all(400)));
        for (const Vector3I& low : support::randomPoints<int32_t>(40, {{-4, -4, -9}, {13, 10, 305}}, threads)) {
            const Vector3I high = low + Vector3I{2, 3, 20};
            EXPECT_EQ(pointsBetween(grid, low, high), inMap(low, high));
            EXPECT_THAT(grid.pointsIn(low), testing::ElementsAreArray(inMap(low, low)));
        }
    }
}

TEST(PointHashGrid, KeepsDistantPointsApartAndSkipsStrays)
{
    // Without radii the last point lies on the grid's upper faces; the grid has 2^25 cells a side.
    const PointList points{{-1e6, -1e6, -1e6}, {kNaN, 0, 0}, {0, kInfinity, 0},
                           {0, 0, 2e6},        {0, 0, 0},    {1e6, 1e6, 1e6}};
    const PointHashGrid grid(points, {}, 0.0625, 2);
    EXPECT_THAT(grid.order(), ElementsAre(0, 4, 5));
    EXPECT_THAT(grid.pointsIn(grid.cellOf({0, 0, 0})), ElementsAre(4));
    // The test does not ask which cell such a position gets, only that it is not one that holds
    // points.
    for (const double far : {1e300, -1e300, double{kNaN}})
        EXPECT_THAT(grid.pointsIn(grid.cellOf({0, 0, far})), IsEmpty());
}

TEST(PointHashGrid, IsEmptyWithAnUnusableCellSize)
{
    // At 1e-12 the widened box would need over 10^12 cells a side, too many for a 32-bit cell
    // index.
    for (const PointList& points : {PointList{{1, 2, 3}, {4, 4, 4}}, PointList{{1, 2, 3}}})
        for (const double cellSize : {0.0, -1.0, -100.0, 1e-12, double{kNaN}, double{kInfinity}}) {
            const PointHashGrid grid(points, Array<float>{1, 1}, cellSize, 1);
            EXPECT_TRUE(grid.empty()) << cellSize;
            EXPECT_THAT(grid.pointsIn(grid.cellOf({1, 2, 3})), IsEmpty());
        }
}

} // namespace
} // namespace corvane
