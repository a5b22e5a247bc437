#pragma once

#include "core/foundation/containers/bit_set.h"

namespace corvane {

class Mesh;

/// One bit for each triangle of a mesh; a set bit marks a triangle to remove.
class TriangleMask : public BitSet {
public:
    using BitSet::BitSet;

    /// Removes the marked triangles from the fixed per-triangle channels, rebuilds the face adjacency and returns their
    /// number. Without marks nothing changes. The positions stay until `Mesh::compactArrays`.
    uint32_t removeFromMesh(Mesh& mesh, uint32_t threads = 1) const;
};

} // namespace corvane
