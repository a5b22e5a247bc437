#pragma once

#include "core/particler/particler_params.h"

#include <functional>

namespace corvane {

/// Reads and processes the particles of `params`, within `clipBox` unless that is null, and hands them to `take`.
/// Returns false, after a line in the log, when either runs out of memory or the interrupt stops a wait for a
/// sequence's next frame.
bool runParticler(TAVO::v5_0::TAVO_ParticlerParams& params, const TAVO::v5_0::BoxZQ* clipBox,
                  const std::function<void(const ParticlesData&)>& take);

} // namespace corvane
