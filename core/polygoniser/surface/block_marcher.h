#pragma once

#include "core/polygoniser/blocks/block_sample_buffer.h"
#include "core/polygoniser/cubes/cell_step.h"
#include "core/polygoniser/surface/block_surface.h"

namespace corvane {

/// One thread's means of turning the samples of a block into triangles. The cells are walked from the highest to the
/// lowest and each makes the vertices on the three edges at its lower corner, so all that a cell needs already exists.
class BlockMarcher {
public:
    explicit BlockMarcher(const Lattice& lattice);

    /// The samples' background must lie outside the fluid. The result is valid until the next call.
    const BlockSurface& marchingCubes33Block(const BlockSampleBuffer& samples, const Vector3I& block);

private:
    void findInsideNodes(int i);
    void marchRow(int i, int j);
    void marchCell(const Vector3I& cell);
    void addEdgeVertex(const Vector3I& node, int axis);
    void addInteriorVertex(const Vector3I& cell, const Tiling& tiling);
    void addVertex(const Vector3I& node, int axis, const Vector3D& offset, const Vector3F& gradient);
    void emitTiling(const Vector3I& cell, const Tiling& tiling);
    uint32_t cornerAt(const Vector3I& node, int axis);

    double crossing(const Vector3I& node, int axis) const;
    Vector3F nodeGradient(const float* value) const;

    uint64_t* insideNodes(int i, int j) { return insideNodes_.data() + ((i & 1) * lattice_.blockSize + j) * rowWords_; }

    uint32_t& vertexAt(const Vector3I& node, int axis)
    {
        return vertices_[(((node.x & 1) * lattice_.blockSize + node.y) * lattice_.blockSize + node.z) * 4 + axis];
    }

    Lattice lattice_;
    int rowWords_;
    /// Both hold the two planes of the current layer of cells: a bit for each node, and the vertices at each node.
    Array<uint64_t> insideNodes_;
    Array<uint32_t> vertices_;

    const BlockSampleBuffer* samples_ = nullptr;
    Vector3I firstNode_{};
    BlockSurface surface_;
};

} // namespace corvane
