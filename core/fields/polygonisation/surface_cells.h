#pragma once

#include "core/foundation/callbacks.h"
#include "core/foundation/geometry/grid_geometry.h"
#include "core/meshmodel/mesh.h"

#include <functional>

namespace corvane {

/// A surface as the polygoniser reads it.
struct SampledSurface {
    const GridGeometry3& grid;
    float isoValue;
    /// The value of a node, by its linear index. Several threads call it at once.
    std::function<float(uint32_t node)> valueAt;
};

/// Replaces the geometry of `mesh` by the classic marching cubes of `cells`, given by the linear indices of their
/// lowest nodes; those on a last layer of the grid are skipped. The triangles turn anticlockwise seen from the values
/// at or above the iso value, near vertices are welded, and each has a normal. The result does not depend on `threads`.
///
/// Returns the number of triangles. It is 0, and `mesh` is untouched, when there are fewer than two or when
/// `interrupt` answers more than 0.
uint32_t polygonizeCells(const SampledSurface& surface, std::span<const uint32_t> cells, Mesh& mesh, uint32_t threads,
                         InterruptCallback interrupt);

} // namespace corvane
