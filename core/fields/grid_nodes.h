#pragma once

#include "core/foundation/geometry/grid_geometry.h"

// Ways of naming and reaching the nodes of a grid.

namespace corvane {

/// A grid centred on the origin. Throws `std::bad_alloc` when its nodes cannot be counted in 32 bits.
inline GridGeometry3 centredGrid(uint32_t nx, uint32_t ny, uint32_t nz, const Vector3D& cellSize)
{
    GridGeometry3 grid;
    grid.setupCentered(nx, ny, nz, cellSize);
    grid.checkedNodeTotal();
    return grid;
}

template <class Index>
Tuple3U nodeOfIndex(const BasicGridGeometry3<Index>& grid, uint32_t index)
{
    const auto inLayer = static_cast<uint32_t>(index % grid.strideI);
    return {static_cast<uint32_t>(index / grid.strideI), inLayer / grid.nz, inLayer % grid.nz};
}

template <class Index>
Index indexOfNode(const BasicGridGeometry3<Index>& grid, const Tuple3U& node)
{
    return grid.nodeIndex(node[0], node[1], node[2]);
}

template <class Index>
Vector3D positionOfNode(const BasicGridGeometry3<Index>& grid, const Tuple3U& node)
{
    return grid.nodePosition(node[0], node[1], node[2]);
}

/// The node `offset` steps along `axis`, held inside the grid.
template <class Index>
Tuple3U clampedNeighbour(const BasicGridGeometry3<Index>& grid, Tuple3U node, unsigned axis, int offset)
{
    const int64_t last = int64_t{grid.nodeCounts()[axis]} - 1;
    node[axis] = static_cast<uint32_t>(std::clamp<int64_t>(int64_t{node[axis]} + offset, 0, last));
    return node;
}

/// A corner of a cell, numbered as those of a `Box3`.
constexpr Tuple3U cellCorner(const Tuple3U& cell, unsigned corner)
{
    return {cell[0] + (corner & 1), cell[1] + (corner >> 1 & 1), cell[2] + (corner >> 2)};
}

} // namespace corvane
