#pragma once

#include "core/foundation/saturate.h"

#include <cstdint>

namespace corvane {

// The one rule for narrowing a scaled sample: cut toward zero and held to the range of the type, so that a bright
// peak stays the brightest value instead of wrapping to a dark one; NaN gives 0.

inline uint8_t toByte(float value)
{
    return saturate<uint8_t>(value);
}

inline uint16_t toShort(float value)
{
    return saturate<uint16_t>(value);
}

/// A float sample scaled to 8 bits.
inline uint8_t floatToByte(float value)
{
    return toByte(value * 255.0f);
}

} // namespace corvane
