/*
 * Picks the cells to polygonise by walking either the set surface bits or all nodes of the grid.
 * The two selections by surface bits share one loop and differ in the test they hand it; the third
 * ignores the bits and compares corner values with the iso value.
 */
#include "core/fields/polygonisation/cell_selection.h"

namespace corvane {
namespace {

template <class Admits>
Array<uint32_t> surfaceCells(const GridGeometry3& grid, const BitSet& surfaceBits, Admits&& admits)
{
    Array<uint32_t> cells;
    // The bound is checked first, so a bit beyond the grid never reaches nodeOfIndex.
    surfaceBits.forEachSetBit([&](uint32_t node) {
        if (node < grid.count && admits(nodeOfIndex(grid, node))) cells.pushBack(node);
    });
    return cells;
}

} // namespace

bool cellWithinMargins(const GridGeometry3& grid, const Tuple3U& cell, const IndexMargins& margins)
{
    // The 64-bit index keeps a huge margin from wrapping the sum. With 10 nodes and margins 2 and
    // 3, cells 2 to 5 pass. Even without margins the last node fails, so an admitted cell has all
    // eight corners.
    const auto within = [](uint64_t index, uint32_t low, uint32_t high, uint32_t nodes) {
        return index >= low && index + high + 1 < nodes;
    };
    return within(cell[0], margins.iLow, margins.iHigh, grid.nx) &&
           within(cell[1], margins.jLow, margins.jHigh, grid.ny) &&
           within(cell[2], margins.kLow, margins.kHigh, grid.nz);
}

Array<uint32_t> surfaceCellsWithin(const GridGeometry3& grid, const BitSet& surfaceBits, const IndexMargins& margins)
{
    return surfaceCells(grid, surfaceBits, [&](const Tuple3U& cell) { return cellWithinMargins(grid, cell, margins); });
}

Array<uint32_t> surfaceCellsInBox(const GridGeometry3& grid, const BitSet& surfaceBits, const Box3& box,
                                  CellCornerInBox corner)
{
    const unsigned corners = corner == CellCornerInBox::Any ? 8 : 1;
    return surfaceCells(grid, surfaceBits, [&](const Tuple3U& cell) {
        for (unsigned c = 0; c < corners; ++c)
            if (box.contains(positionOfNode(grid, cellCorner(cell, c)))) return true;
        return false;
    });
}

Array<uint32_t> crossedCellsWithin(const GridGeometry3& grid, std::span<const float> values, float isoValue,
                                   const IndexMargins& margins)
{
    Array<uint32_t> cells;
    for (uint32_t node = 0; node < grid.count; ++node) {
        const Tuple3U cell = nodeOfIndex(grid, node);
        if (!cellWithinMargins(grid, cell, margins)) continue;
        unsigned above = 0;
        // A value equal to `isoValue` counts as above, as it does in marchCell, and NaN counts as
        // below.
        for (unsigned c = 0; c < 8; ++c) above += values[indexOfNode(grid, cellCorner(cell, c))] >= isoValue;
        if (above != 0 && above != 8) cells.pushBack(node);
    }
    return cells;
}

} // namespace corvane
