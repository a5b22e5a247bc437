#pragma once

#include "core/meshmodel/mesh.h"

namespace corvane {

/// An endless lattice of cubic cells.
struct ClipLattice {
    Vector3D anyNode;
    double cellSize;

    /// The lowest corner of the cell that holds `point`.
    Vector3D nodeBelow(Vector3D point) const;
};

/// The points that closed meshes cut away. A point goes by the lowest corner of its cell. The memory taken does not
/// depend on how far apart the points lie.
class ClipObjectMask {
public:
    /// Cuts what lies inside any of `objects` with `outInside`, and what lies outside any of them without.
    ClipObjectMask(std::span<const Vector3D> points, const ClipLattice& lattice, std::span<const Mesh> objects,
                   bool outInside, uint32_t threads);

    /// True also for a point that is not finite.
    bool cuts(uint32_t point) const { return cut_.testBit(point); }

private:
    BitSet cut_;
};

/// Removes the triangles whose three corners are all cut, and the vertices that only they used. `mask` was made from
/// the mesh's positions. No view of the mesh's channels may be bound.
void clipTrianglesByMask(const ClipObjectMask& mask, Mesh& mesh, uint32_t threads);

} // namespace corvane
