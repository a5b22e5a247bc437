#pragma once

#include "core/foundation/containers/bit_set.h"
#include "core/foundation/geometry/grid_geometry.h"

namespace corvane {

/// One bit for each cell of a grid, at the cell's `nodeIndex`.
struct VoxelGrid {
    /// All clear. Throws `std::bad_alloc` when the cells are too many.
    explicit VoxelGrid(const GridGeometry3& grid) : geometry(grid), cells(grid.checkedNodeTotal()) {}

    /// Sets every clear cell that can be reached from one of the eight corner cells, face to face through clear cells.
    void floodFillOutside();

    GridGeometry3 geometry;
    BitSet cells;
};

} // namespace corvane
