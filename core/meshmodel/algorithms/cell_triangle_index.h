#pragma once

#include "core/foundation/containers/sparse_block_hash.h"
#include "core/foundation/geometry/grid_geometry.h"
#include "core/meshmodel/vertex_lists.h"

namespace corvane {

/// The triangles of a mesh near each cell of a grid. The caller sets up `grid`; `Mesh::hashTrianglesToCells` replaces
/// the rest, and on one thread leaves every list in rising order. Triangles with a non-finite corner are in no list.
/// Cells go by their coordinates, so the grid may have more than 2^32 of them. Any number of threads may read at once.
struct CellTriangleIndex {
    GridGeometry3 grid;
    Array<Tuple3U> cells; ///< The cells that have triangles, in the order in which they were met.
    VertexLists lists;    ///< List m holds the triangles of `cells[m]`, each once.
    SparseBlockHash hash; ///< From a cell's coordinates to its place in `cells`.

    /// None for a cell that is not listed.
    std::span<const uint32_t> trianglesOf(const Tuple3U& cell) const
    {
        const uint32_t list = hash.find(cell[0], cell[1], cell[2]);
        return list == kNoIndex ? std::span<const uint32_t>() : lists[list];
    }
};

} // namespace corvane
