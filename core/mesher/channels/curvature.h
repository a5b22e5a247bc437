#pragma once

#include "core/mesher/mesher_stages.h"
#include "core/meshmodel/mesh_channel_set.h"

namespace corvane {

/// Fills the "Curvature" channel with each vertex's principal curvature of the larger magnitude, positive where the
/// fluid is convex. It is fitted to how the normals change across each triangle, and averaged by corner area. A vertex
/// without area or without a normal gets 0.
void computeCurvature(const MesherStages& stages, MeshChannelSet& set);

} // namespace corvane
