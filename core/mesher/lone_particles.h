#pragma once

#include "core/foundation/callbacks.h"
#include "core/foundation/vector.h"

#include <cstdint>
#include <optional>
#include <span>

namespace corvane {

/// The particles that have no other within `reach` of them; one at the very same place does not count as another.
/// The anisotropic field draws no surface around such a particle, whose neighbourhood has no shape to follow. Particles
/// that are not within `kPositionLimit`, NaN among them, are in no field: they are neither counted nor company. The
/// result does not depend on `threads`. The work follows the particles within reach of each, however far the others
/// spread; `interrupt` is asked from the workers as it goes, and nothing is counted once it says stop.
std::optional<std::uint32_t> countLoneParticles(std::span<const Vector3F> positions, double reach,
                                                std::uint32_t threads, InterruptCallback interrupt);

} // namespace corvane
