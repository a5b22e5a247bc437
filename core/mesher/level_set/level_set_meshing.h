#pragma once

#include "core/mesher/mesher_stages.h"
#include "core/meshmodel/mesh.h"
#include "core/particles/particles_data.h"

namespace corvane {

/// Fills the empty `mesh` with the surface of the particles' spheres, less the subtractive ones, after the volume
/// filters. Particles with a radius below 1.5 or above 100 polygon sizes are skipped, with a warning that counts them.
/// An error of OpenVDB is logged and leaves the mesh empty. `interruptCallback` may be called from several threads at
/// once.
void meshWithOpenVDB(const MesherStages& stages, const ParticlesData& particles, InterruptCallback interruptCallback,
                     Mesh& mesh);

} // namespace corvane
