#pragma once

#include <concepts>
#include <limits>

namespace corvane {

/// `value` cut towards zero and held to the range of `Integer`; NaN gives 0. A plain cast is undefined for these.
template <std::integral Integer>
constexpr Integer saturate(double value)
{
    using Limits = std::numeric_limits<Integer>;
    if (value >= static_cast<double>(Limits::max())) return Limits::max();
    if (value > static_cast<double>(Limits::min())) return static_cast<Integer>(value);
    return value <= 0 ? Limits::min() : 0;
}

} // namespace corvane
