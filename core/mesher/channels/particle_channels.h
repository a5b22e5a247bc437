#pragma once

#include "core/mesher/mesher_stages.h"
#include "core/meshmodel/mesh_channel_set.h"
#include "core/particles/particles_data.h"

namespace corvane {

/// Gives the mesh every channel that the particles carry, normals and identities apart, as the average of the
/// particles around each vertex. Each of the first ten sequences gets a channel with its share.
void transferChannels(const MesherStages& stages, MeshChannelSet& set, const ParticlesData& particles);

} // namespace corvane
