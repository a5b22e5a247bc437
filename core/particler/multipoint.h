#pragma once

#include "core/particler/groups.h"
#include "core/particles/particle_arrays.h"

namespace corvane {

/// Appends the children of every particle, parent after parent. A child differs from its parent only in its position,
/// which follows from the parent's identity and velocity, so that a cloud keeps its shape from frame to frame.
/// Throws `std::bad_alloc` when there would be too many.
void addChildren(ParticleArrays& particles, const TAVO::v5_0::TAVO_ParticlerMultiPoint& settings);

} // namespace corvane
