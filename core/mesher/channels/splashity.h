#pragma once

#include "core/mesher/mesher_stages.h"
#include "core/meshmodel/mesh_channel_set.h"
#include "core/particles/particle_arrays.h"

namespace corvane {

/// Fills the "Splashity" channel from the particles within four of the largest radii of each vertex: near 0 where they
/// spread evenly in all directions, near 1 where they form a sheet, a thread or a lone drop, and 0 without any.
void computeSplashity(const MesherStages& stages, MeshChannelSet& set, const ParticleArrays& particles);

} // namespace corvane
