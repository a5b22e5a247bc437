#pragma once

#include "core/polygoniser/blocks/lattice.h"
#include "core/polygoniser/polygoniser.h"

namespace corvane {

/// For each particle the sum of all particles' bells of the kernel radius, sampled on the lattice and interpolated at
/// its position. A particle that is skipped, or whose cell receives no density, gets 1, since kernels divide by this.
/// There is no result when `buildWorkRecords` has none.
std::optional<Array<float>> measureParticleWeights(const ParticleSpheres& particles, float kernelRadius,
                                                   const Lattice& lattice, uint32_t threads);

} // namespace corvane
