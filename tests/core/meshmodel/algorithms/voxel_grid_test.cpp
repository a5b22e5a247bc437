/*
 * Checks a flood fill that marks whatever can be reached from the outside of a voxel grid, so that
 * only enclosed cells stay clear. A set bit means blocked or flooded alike. Random mazes are
 * compared with a simple search, and one large shell with a known count.
 */
#include "core/meshmodel/algorithms/voxel_grid.h"

#include <gtest/gtest.h>

#include <random>

namespace corvane {
namespace {

VoxelGrid clearGrid(const Tuple3U& size)
{
    GridGeometry3 geometry;
    geometry.setupUniform(size[0], size[1], size[2], 1);
    return VoxelGrid(geometry);
}

// Reference answer: a search from the eight corner cells through the six face neighbours, working
// on a copy of the cells.
BitSet floodedCellByCell(const VoxelGrid& grid)
{
    const GridGeometry3& g = grid.geometry;
    BitSet cells = grid.cells;
    std::vector<Tuple3U> open;
    for (uint32_t i = 0; i < 8; ++i) open.push_back({i % 2 * (g.nx - 1), i / 2 % 2 * (g.ny - 1), i / 4 * (g.nz - 1)});
    while (!open.empty()) {
        const auto [x, y, z] = open.back().values;
        open.pop_back();
        // A step of ~0U subtracts one by wrapping. From 0 it gives the largest uint32_t, so the
        // upper bound check also catches cells below zero. Cells that were pushed twice end here
        // as well.
        if (x >= g.nx || y >= g.ny || z >= g.nz || cells.testBit(g.nodeIndex(x, y, z))) continue;
        cells.setBit(g.nodeIndex(x, y, z));
        for (const uint32_t step : {1U, ~0U})
            open.insert(open.end(), {{x + step, y, z}, {x, y + step, z}, {x, y, z + step}});
    }
    return cells;
}

TEST(VoxelGrid, FloodEqualsACellByCellSearchInRandomMazes)
{
    std::mt19937 random(1);
    for (const Tuple3U size : {Tuple3U{1, 1, 1}, {1, 1, 200}, {40, 40, 1}, {1, 30, 64}, {9, 7, 101}, {31, 33, 32}}) {
        // Around two thirds of blocked cells the passages are longest and many pockets stay dry.
        for (const uint32_t blockedPercent : {0, 2, 35, 55, 66, 100}) {
            VoxelGrid grid = clearGrid(size);
            for (uint32_t i = 0; i < grid.cells.size(); ++i) grid.cells.setBit(i, random() % 100 < blockedPercent);
            const BitSet expected = floodedCellByCell(grid);
            grid.floodFillOutside();
            EXPECT_TRUE(grid.cells == expected) << testing::PrintToString(size) << ' ' << blockedPercent;
        }
    }
}

TEST(VoxelGrid, OnlyTheInsideOfAClosedShellStaysClearAmongMillionsOfCells)
{
    // More than four million cells. The walls stand at 10 and 110, so 11 to 109 remain inside, 99
    // cells along each axis.
    VoxelGrid grid = clearGrid({150, 160, 170});
    for (uint32_t a = 10; a <= 110; ++a)
        for (uint32_t b = 10; b <= 110; ++b)
            for (const uint32_t wall : {10, 110})
                for (const Tuple3U cell : {Tuple3U{wall, a, b}, {a, wall, b}, {a, b, wall}})
                    grid.cells.setBit(grid.geometry.nodeIndex(cell[0], cell[1], cell[2]));
    grid.floodFillOutside();
    EXPECT_EQ(grid.cells.size() - grid.cells.count(), 99U * 99 * 99);
}

} // namespace
} // namespace corvane
