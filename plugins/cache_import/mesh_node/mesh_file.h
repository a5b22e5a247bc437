#pragma once

#include "core/foundation/vector.h"
#include "plugins/cache_import/common/import_node.h"

namespace cache_import {

/// The contents of a mesh BIN file, in the host's component order and winding.
struct Vortana_Mesh_File : LoadedFrame {
    std::vector<UT_Vector3> vertices;
    std::vector<corvane::Tuple3U> faces;
    /// Each is empty when the file lacks its chunk.
    std::vector<UT_Vector3> textures;
    std::vector<UT_Vector3> velocities;
    std::uint32_t fluidCount = 0;
    /// `fluidCount` for each vertex in turn.
    std::vector<float> weights;
};

/// The whole file; after any damage, or an interrupt, nothing but the failure.
std::unique_ptr<Vortana_Mesh_File> loadMeshFile(const std::string& path);

} // namespace cache_import
