#pragma once

#include "core/foundation/array.h"
#include "core/foundation/vector.h"

namespace corvane {

/// Node indices stay within this on either side of 0, so that the difference of two fits 32 bits.
constexpr double kNodeIndexLimit = 1e9;

/// The nodes, or the blocks, from `low` to `high`, both included.
struct IndexBox {
    Vector3I low, high;

    bool empty() const { return low.x > high.x || low.y > high.y || low.z > high.z; }
    IndexBox clippedTo(const IndexBox& b) const { return {componentMax(low, b.low), componentMin(high, b.high)}; }
    bool contains(const Vector3I& index) const { return !clippedTo({index, index}).empty(); }
    /// How many indices a box that is not empty holds.
    double count() const;

    template <class Visit>
    void forEach(Visit visit) const
    {
        for (int x = low.x; x <= high.x; ++x)
            for (int y = low.y; y <= high.y; ++y)
                for (int z = low.z; z <= high.z; ++z) visit(Vector3I{x, y, z});
    }
};

/// The sample lattice, whose node (i, j, k) lies at (i, j, k) times the cell size, and its division into cubic blocks.
/// A block owns `cellsPerBlock` cells a side and samples `kApron` more nodes all round, for the gradients.
struct Lattice {
    static constexpr int kApron = 2;
    static constexpr int kMaxBlockSize = 256;

    Lattice(double polygonSize, uint32_t memoryMode);

    double cellSize;
    int blockSize; ///< nodes a side, a power of two
    int cellsPerBlock;

    /// The lattice index of the block's node (0, 0, 0).
    Vector3I firstNode(const Vector3I& block) const { return block * cellsPerBlock - Vector3I::all(kApron); }
    /// The blocks that sample any of `nodes`.
    IndexBox blocksSampling(const IndexBox& nodes) const;
    /// In a block's own indices: the nodes that it samples, and the lower corners of the cells that it owns.
    IndexBox sampledNodes() const { return {{}, Vector3I::all(blockSize - 1)}; }
    IndexBox ownedCells() const { return {Vector3I::all(kApron), Vector3I::all(kApron + cellsPerBlock - 1)}; }
};

} // namespace corvane
