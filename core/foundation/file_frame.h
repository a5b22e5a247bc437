#pragma once

#include "core/foundation/saturate.h"

#include <cmath>
#include <cstdint>

namespace corvane {

/// The frame whose files a render at `frame` reads, less `offset`. A frame between two reads the nearest, a half away
/// from zero (2.5 reads 3, -3.5 reads -4), as the host's "$F" numbers the names that it expands, so that the files a
/// plug-in numbers itself are those of the same frame. Time and motion blur keep the fraction. The frame is held to
/// the range of int32 before the offset is taken, and again after; NaN counts as frame 0.
inline std::int32_t fileFrame(double frame, std::int32_t offset = 0)
{
    const std::int64_t whole = saturate<std::int32_t>(std::round(frame));
    return saturate<std::int32_t>(static_cast<double>(whole - offset));
}

} // namespace corvane
