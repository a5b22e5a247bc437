#pragma once

#include "core/meshmodel/mesh.h"

namespace corvane {

/// The connected pieces of a mesh, numbered from the one with the most vertices down.
struct MeshComponents {
    explicit MeshComponents(const Mesh& mesh);

    uint32_t count() const { return size.size(); }

    /// Sets the bits of the vertices whose piece has fewer than `threshold` vertices.
    void markSmallComponents(uint32_t threshold, BitSet& mask) const;

    Array<uint32_t> label; ///< The piece of each vertex; `kNoIndex` for one that no triangle uses.
    Array<uint32_t> size;  ///< The number of vertices of each piece.
};

} // namespace corvane
