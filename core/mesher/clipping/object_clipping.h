#pragma once

#include "core/mesher/mesher_stages.h"
#include "core/meshmodel/mesh_channel_set.h"

namespace corvane {

/// Removes the triangles on the unwanted side of the clip objects, to within a polygon size, and leaves the cut open.
/// Throws `std::bad_alloc` when the mesh's bounds hold more than 2^32 cells of that size.
void clipByObjects(const MesherStages& stages, std::span<const Vector3F> particles, MeshChannelSet& set);

} // namespace corvane
