#pragma once

#include "core/mesher/mesher_stages.h"
#include "core/meshmodel/mesh_channel_set.h"

namespace corvane {

/// What the extension leaves for the renderer's copies of the sea.
struct SeaOutcome {
    double seaLevel = 0;
    /// `extension` holds the one tile that the renderer repeats around the box.
    bool instanceTile = false;
};

/// With open boundaries, cuts the working mesh at the projection box. With the sea as well, it cuts the mesh one
/// polygon inside the box, joins it to the box perimeter at sea level and continues the sea outside: into the
/// working mesh, or into `extension` when the sea is uncoupled. Without open boundaries nothing changes, nor does it
/// for a sea whose settings are not finite or that would be too large, which is logged. The views of `set` are bound
/// before and after.
SeaOutcome extendWaveSurface(const MesherStages& stages, MeshChannelSet& set, Mesh& extension);

} // namespace corvane
