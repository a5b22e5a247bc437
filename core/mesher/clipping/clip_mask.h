#pragma once

#include "core/foundation/geometry/grid_geometry.h"
#include "core/meshmodel/mesh.h"

namespace corvane {

/// The cells of a grid that closed meshes cut away. A cell goes by its lowest corner.
class ClipObjectMask {
public:
    /// Cuts what lies inside any of `objects` with `outInside`, and what lies outside any of them without. Throws
    /// `std::bad_alloc` when the grid has too many cells.
    ClipObjectMask(const GridGeometry3& grid, std::span<const Mesh> objects, bool outInside, uint32_t threads);

    /// True also for a point that lies in no cell.
    bool cuts(const Vector3D& point) const
    {
        Tuple3U cell;
        return !grid_.cellOf(point, cell) || cut_.testBit(grid_.nodeIndex(cell[0], cell[1], cell[2]));
    }

private:
    GridGeometry3 grid_;
    BitSet cut_;
};

/// Removes the triangles whose three corners are all cut, and the vertices that only they used. No view of the mesh's
/// channels may be bound.
void clipTrianglesByMask(const ClipObjectMask& mask, Mesh& mesh, uint32_t threads);

} // namespace corvane
