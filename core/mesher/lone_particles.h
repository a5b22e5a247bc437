#pragma once

#include "core/foundation/vector.h"

#include <cstdint>
#include <span>

namespace corvane {

/// The particles that have no other within `reach` of them; one at the very same place does not count as another.
/// The anisotropic field draws no surface around such a particle, whose neighbourhood has no shape to follow. Particles
/// that are not within `kPositionLimit`, NaN among them, are in no field: they are neither counted nor company. The
/// result does not depend on `threads`.
std::uint32_t countLoneParticles(std::span<const Vector3F> positions, double reach, std::uint32_t threads);

} // namespace corvane
