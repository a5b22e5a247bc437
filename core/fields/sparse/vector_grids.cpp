/*
 * Sets up the two vector grids and, for the sparse one, finds or adds the record of a node. Sparse
 * records are keyed by (i, j, k), so each linear index is first turned into a node of the current
 * grid.
 */
#include "core/fields/sparse/vector_grids.h"

namespace corvane {

void DenseVectorGrid::setup(uint32_t nx, uint32_t ny, uint32_t nz, const Vector3D& cellSize)
{
    const GridGeometry3 grid = centredGrid(nx, ny, nz, cellSize);
    // Allocated before `grid_` is assigned: if this throws, the old grid and its vectors still
    // match.
    vectors_ = Array<Vector3F>(grid.count, {});
    grid_ = grid;
}

void SparseVectorGrid::setup(uint32_t nx, uint32_t ny, uint32_t nz, double cellSize)
{
    grid_ = centredGrid(nx, ny, nz, Vector3D::all(cellSize));
}

const Vector3F* SparseVectorGrid::valuePtr(uint32_t index) const
{
    // One zero vector shared by all nodes without a record.
    static constexpr Vector3F kDefault{};
    const uint32_t position = positionOf(nodeOfIndex(grid_, index));
    return position == kNoIndex ? &kDefault : &records_[position];
}

Vector3F* SparseVectorGrid::findRecord(uint32_t index)
{
    const uint32_t position = positionOf(nodeOfIndex(grid_, index));
    return position == kNoIndex ? nullptr : &records_[position];
}

Vector3F& SparseVectorGrid::recordOf(const Tuple3U& node)
{
    if (const uint32_t position = positionOf(node); position != kNoIndex) return records_[position];
    // Starts at zero, so `setX` on a new node leaves y and z at 0.
    Vector3F& record = *records_.append({});
    positions_.insert(node[0], node[1], node[2], records_.size() - 1);
    return record;
}

} // namespace corvane
