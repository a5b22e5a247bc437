#pragma once

#include "core/fields/grid_nodes.h"
#include "core/foundation/containers/sparse_block_hash.h"

// Grids with a vector of three floats at their nodes. Nodes and indices are not checked.

namespace corvane {

/// The neighbour queries of a `Grid`. Each gives the vector and the position of the node `offset` steps along its axis,
/// or of `node` itself when that lies beyond the grid.
template <class Grid>
class VectorGridBase {
public:
    const GridGeometry3& grid() const { return grid_; }
    void translate(const Vector3D& shift) { grid_.box.translate(shift); }

    struct Neighbour {
        Vector3F vector;
        Vector3D position;
    };

    Neighbour neighbourX(const Tuple3U& node, int32_t offset) const { return neighbour(node, 0, offset); }
    Neighbour neighbourY(const Tuple3U& node, int32_t offset) const { return neighbour(node, 1, offset); }
    Neighbour neighbourZ(const Tuple3U& node, int32_t offset) const { return neighbour(node, 2, offset); }

protected:
    GridGeometry3 grid_;

private:
    Neighbour neighbour(Tuple3U node, unsigned axis, int32_t offset) const
    {
        const int64_t moved = int64_t{node[axis]} + offset;
        if (moved >= 0 && moved < grid_.nodeCounts()[axis]) node[axis] = static_cast<uint32_t>(moved);
        return {*static_cast<const Grid&>(*this).valuePtr(indexOfNode(grid_, node)), positionOfNode(grid_, node)};
    }
};

class DenseVectorGrid : public VectorGridBase<DenseVectorGrid> {
public:
    /// A grid of zero vectors, centred on the origin. Throws `std::bad_alloc` for too many nodes.
    void setup(uint32_t nx, uint32_t ny, uint32_t nz, const Vector3D& cellSize);

    /// In the order of the linear indices.
    std::span<Vector3F> vectors() { return vectors_; }
    std::span<const Vector3F> vectors() const { return vectors_; }
    const Vector3F* valuePtr(uint32_t index) const { return &vectors_[index]; }

private:
    Array<Vector3F> vectors_;
};

/// Keeps a record for each node that was set; all others read as zero. Threads may read, and overwrite different
/// records, as long as none adds one.
class SparseVectorGrid : public VectorGridBase<SparseVectorGrid> {
public:
    /// A grid centred on the origin; the records stay with their (i, j, k). Throws `std::bad_alloc` for too many nodes.
    void setup(uint32_t nx, uint32_t ny, uint32_t nz, double cellSize);

    uint32_t recordCount() const { return records_.size(); }
    /// Never null.
    const Vector3F* valuePtr(uint32_t index) const;
    /// Null for a node without a record.
    Vector3F* findRecord(uint32_t index);

    void set(const Tuple3U& node, const Vector3F& vector) { recordOf(node) = vector; }
    void setAtIndex(uint32_t index, const Vector3F& vector) { set(nodeOfIndex(grid_, index), vector); }
    void setX(const Tuple3U& node, float x) { recordOf(node).x = x; }
    void setY(const Tuple3U& node, float y) { recordOf(node).y = y; }
    void setZ(const Tuple3U& node, float z) { recordOf(node).z = z; }
    void setX(uint32_t index, float x) { setX(nodeOfIndex(grid_, index), x); }
    void setY(uint32_t index, float y) { setY(nodeOfIndex(grid_, index), y); }
    void setZ(uint32_t index, float z) { setZ(nodeOfIndex(grid_, index), z); }

private:
    uint32_t positionOf(const Tuple3U& node) const { return positions_.find(node[0], node[1], node[2]); }
    /// Adds a zero record when the node has none.
    Vector3F& recordOf(const Tuple3U& node);

    PagedArray<Vector3F> records_{256};
    SparseBlockHash positions_;
};

} // namespace corvane
