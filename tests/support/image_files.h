#pragma once

// Texture images written by hand.

#include "core/foundation/vector.h"
#include "tests/support/temp_dir.h"

namespace support {

/// A float PNM ("PF", little-endian) of `side` by `side` pixels, all of `colour`, whose samples the readers take as
/// they are.
Bytes uniformFloatPnm(int side, const corvane::Vector3F& colour);

} // namespace support
