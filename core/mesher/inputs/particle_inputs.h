#pragma once

#include "core/mesher/params/mesher_params.h"
#include "core/meshmodel/mesh.h"
#include "core/particles/file_sequence.h"

#include <optional>

namespace corvane {

/// The sequences whose file exists, each one logged. For one that asks to wait, it first waits for the next frame; none
/// when the host's interrupt stops that wait.
std::optional<ParticlesDataStdFileSequence::Sequences> gatherSequences(const TAVO::v5_0::TAVO_MesherParams& params);

/// Appends a particle of `radius` at every vertex and then at the middle of every triangle, with the mesh's velocities
/// or none, and its UVs or a projection from above. Their field weight is 0, and they have no other channel.
void addWaveParticles(const Mesh& wave, float radius, ParticleArrays& particles);

} // namespace corvane
