#pragma once

#include "core/meshmodel/mesh.h"

namespace corvane {

/// The closed chains of open edges of a mesh, numbered from the one with the most vertices down: loop 0 is the outer
/// rim of a cut surface. Between loops of equal size the one whose first edge comes first goes first, while the rims
/// take at most 96 labels as they form (those of loops that merge included); beyond that, ties fall in an order that
/// depends on the mesh alone.
class BoundaryLoops {
public:
    static constexpr uint32_t kNoLoop = 0xFFFFFFFF;

    /// `mesh` must outlive the loops.
    explicit BoundaryLoops(const Mesh& mesh) : mesh_(&mesh) {}

    /// Labels every vertex with the number of its loop, or `kNoLoop`, finding the rim over `threads` threads.
    void compute(uint32_t threads = 1);
    /// The same with the mesh's `boundary` vertices given, as `Mesh::findBoundaryVertices` marks them.
    void compute(const BitSet& boundary);

    /// One bit per label, set where the label is `loop`.
    void markLoop(uint32_t loop, BitSet& mask) const;

    /// The vertices of `loop` in order along the rim, each once for a rim that does not touch itself. Where it does,
    /// the last of the edges that continue the chain is followed. Needs `compute`.
    void chainLoop(uint32_t loop, Array<uint32_t>& chain) const;

    Array<uint32_t> labels;

private:
    const Mesh* mesh_;
};

} // namespace corvane
