#pragma once

#include "core/mesher/mesher_stages.h"
#include "core/meshmodel/mesh_channel_set.h"

namespace corvane {

/// Thins out flat regions by removing vertices and filling their holes. The neighbours of fixed vertices stay, and with
/// `optimize_` 2 those of the vertices within `cameraDistance_` of the camera. Only positions, normals and triangles
/// follow the new numbering: the other fixed channels are emptied, and the set's channels and mask are left stale.
void optimizeMesh(const MesherStages& stages, MeshChannelSet& set);

} // namespace corvane
