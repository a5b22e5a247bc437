/*
 * Tests the mapping between positions, nodes and cells of a regular grid centred on the origin,
 * and the limits on its size. A centred grid has its outer nodes on the box, while a uniform one
 * has a whole cell for each node inside it. Cell lookup, rounding and counting are each tried with
 * values that a plain conversion to 32 bits would get wrong.
 */
#include "core/foundation/geometry/grid_geometry.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

// Nodes lie at -1, 0 and 1 on each axis.
GridGeometry3 threeNodesASide()
{
    GridGeometry3 grid;
    grid.setupCentered(3, 3, 3, {1, 1, 1});
    return grid;
}

TEST(GridGeometry, CentredGridsEndOnANodeAndUniformGridsOnACell)
{
    GridGeometry3 grid;
    grid.setupCentered(3, 4, 5, {1, 3, 2});
    EXPECT_EQ(grid.box, (Box3{{-1, -4.5, -4}, {1, 4.5, 4}}));
    EXPECT_EQ(grid.nodePosition(2, 3, 4), grid.box.max);
    EXPECT_EQ(grid.largestCellSize, 3);
    // The last axis varies fastest: (1 * 4 + 2) * 5 + 3 = 33.
    EXPECT_EQ(grid.nodeIndex(1, 2, 3), 33u);
    EXPECT_EQ(grid.count, 60u);

    grid.setupUniform(4, 4, 4, 0.5);
    EXPECT_EQ(grid.box, (Box3{{-1, -1, -1}, {1, 1, 1}}));
    EXPECT_EQ(grid.cellBox({3, 0, 2}), (Box3{{0.5, -1, 0}, {1, -0.5, 0.5}}));
}

TEST(GridGeometry, CellOfAcceptsOneCellPerNode)
{
    // The last node owns a cell too, so 1.5 is in cell 2 although the box ends at 1, and 2 is the
    // first position outside. 4294967296 would wrap to cell 1 if cut to 32 bits. A miss on one
    // axis sets all three indices to kNoIndex.
    const std::pair<double, uint32_t> cases[] = {
        {-1, 0},       {-1 - 1e-9, kNoIndex},  {1, 2},          {1.5, 2},
        {2, kNoIndex}, {4294967296, kNoIndex}, {NAN, kNoIndex}, {1e300, kNoIndex},
    };
    for (const auto& [y, expected] : cases) {
        Tuple3U cell{};
        const bool inside = expected != kNoIndex;
        EXPECT_EQ(threeNodesASide().cellOf({0, y, 0}, cell), inside) << y;
        EXPECT_EQ(cell, (inside ? Tuple3U{1, expected, 1} : Tuple3U{kNoIndex, kNoIndex, kNoIndex})) << y;
    }
}

TEST(GridGeometry, APointJustBelowANodeLiesInTheCellBefore)
{
    GridGeometry3 grid;
    grid.setupUniform(100, 1, 1, 0.1);
    for (uint32_t i = 1; i <= 100; ++i) {
        Tuple3U cell{};
        // Dividing by a cell size of 0.1 can round a position just short of node i up to i; the
        // answer must still be i - 1.
        ASSERT_TRUE(grid.cellOf({std::nextafter(grid.nodePosition(i, 0, 0).x, -100.0), 0, 0}, cell));
        EXPECT_EQ(cell[0], i - 1);
    }
}

TEST(GridGeometry, NearestNodeRoundsAwayFromZeroAndSaturates)
{
    const GridGeometry3 grid = threeNodesASide();
    // In node units these are -0.5, -0.49 and 6.5, giving -1, 0 and 7. The result is not clamped
    // to the grid.
    EXPECT_EQ(grid.nearestNode({-1.5, -1.49, 5.5}), (Vector3I{-1, 0, 7}));
    EXPECT_EQ(grid.nearestNode({1e300, -1e300, NAN}), (Vector3I{INT32_MAX, INT32_MIN, INT32_MIN}));
}

TEST(GridGeometry, HugeGridsServeSparselyButNotDensely)
{
    GridGeometry3 grid;
    grid.setupUniform(1625, 1625, 1625, 1);
    // 1625 cubed still fits in 32 bits and 1626 cubed does not; wide() gives that count in full.
    EXPECT_EQ(grid.checkedNodeTotal(), 4291015625u);
    grid.setupUniform(1626, 1626, 1626, 1);
    EXPECT_THROW(grid.checkedNodeTotal(), std::bad_alloc);
    EXPECT_EQ(grid.wide().count, 4298942376u);

    // 2^22 cubed is 0 in 64 bits.
    const Tuple3U counts = checkedNodeCounts({{}, Vector3D::all(1 << 22)}, 1);
    grid.setupUniform(counts[0], counts[1], counts[2], 1);
    // The true total is 2^66, so a check of the wrapped 64-bit product alone would accept it.
    // Finding a cell needs no total and still works.
    EXPECT_THROW(grid.checkedNodeTotal(), std::bad_alloc);
    Tuple3U cell{};
    EXPECT_TRUE(grid.cellOf({0.5, 1.5, -0.5}, cell));
    EXPECT_EQ(cell, (Tuple3U{1 << 21, (1 << 21) + 1, (1 << 21) - 1}));
}

TEST(GridGeometry, NodeCountsAreRoundedOrRefused)
{
    const Box3 box{{-1, 0, 0}, {1, 1.1, 1.25}};
    // The sides measure 4, 2.2 and 2.5 cells. By default a part of a cell counts as a whole one;
    // Nearest makes 2.2 into 2.
    EXPECT_EQ(checkedNodeCounts(box, 0.5), (Tuple3U{4, 3, 3}));
    EXPECT_EQ(checkedNodeCounts(box, 0.5, CountRounding::Nearest), (Tuple3U{4, 2, 3}));
    for (const double cellSize : std::initializer_list<double>{0, -1, NAN, INFINITY, 1e-10})
        EXPECT_THROW(checkedNodeCounts(box, cellSize), std::bad_alloc) << cellSize;
    for (const Box3 bad : {Box3::inverted(), Box3{}, Box3{{}, {1, NAN, 1}}, Box3{{}, {1, 1, INFINITY}}})
        EXPECT_THROW(checkedNodeCounts(bad, 1), std::bad_alloc);
}

} // namespace
} // namespace corvane
