/*
 * Grows a double-precision box around float positions; the empty case returns first, or the
 * inverted start box would come out.
 */
#pragma once

#include "core/foundation/geometry/box3.h"

#include <optional>

namespace corvane {

/// None for no positions.
inline std::optional<Box3> boxAround(std::span<const Vector3F> positions)
{
    if (positions.empty()) return {};
    Box3 box = Box3::inverted();
    for (const Vector3F& position : positions) box.expand(position.as<double>());
    return box;
}

} // namespace corvane
