#pragma once

#include "core/mesher/mesher_stages.h"
#include "core/meshmodel/mesh_channel_set.h"

namespace corvane {

/// Removes the triangles on the unwanted side of the clip objects, to within a polygon size, and leaves the cut open.
void clipByObjects(const MesherStages& stages, std::span<const Vector3F> particles, MeshChannelSet& set);

} // namespace corvane
