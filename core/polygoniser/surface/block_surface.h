#pragma once

#include "core/foundation/array.h"
#include "core/foundation/vector.h"
#include "core/polygoniser/blocks/lattice.h"

#include <vector>

namespace corvane {

/// Names a vertex within a block by the lower node of its edge and the edge's axis. Keys rise with x, y, z and axis.
constexpr uint32_t vertexKey(const Vector3I& node, int axis)
{
    return ((node.x * Lattice::kMaxBlockSize + node.y) * Lattice::kMaxBlockSize + node.z) * 4 + axis;
}

/// A triangle corner is the index of one of the block's own vertices, or lies on one of its upper faces, where the
/// vertices belong to the next block. It then holds that block's key for the vertex and, above `kNeighbourShift`, a bit
/// for each axis along which that block lies one further.
constexpr int kNeighbourShift = 26;
static_assert(vertexKey(Vector3I::all(Lattice::kMaxBlockSize - 1), 3) < 1 << kNeighbourShift);

struct SeamVertex {
    uint32_t key;
    uint32_t index;
};

/// The part of the surface in the cells that one block owns.
struct BlockSurface {
    std::vector<Vector3D> positions;
    std::vector<Vector3F> normals;
    std::vector<Tuple3U> triangles;
    /// The vertices on the block's lower faces, which its neighbours use too, by falling key.
    std::vector<SeamVertex> seamVertices;
};

} // namespace corvane
