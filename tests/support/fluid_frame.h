#pragma once

#include "core/foundation/vector.h"

#include <vector>

namespace support {

/// The particles of one frame of a dam break as a simulation leaves them, about `spacing` apart: a jittered block with
/// a sloping top, a curled sheet one particle thick that runs from its front, and drops of spray, most of them alone.
/// The same positions for the same seed; y is up.
std::vector<corvane::Vector3F> damBreakFrame(unsigned seed, float spacing = 0.05F);

} // namespace support
