#pragma once

// The plug-ins that carry no core include this header too, so it must need nothing but the standard library.

#include <algorithm>
#include <string_view>

namespace corvane::vpc {

/// The channels of a VPC file that hold a vector of the host's as every cache does, (x, y, z) stored as (z, y, x). Of
/// any other channel the components are the simulator's own, in their stored order.
inline constexpr std::string_view kHostVectors[] = {"position", "velocity", "normal", "force"};

constexpr bool holdsHostVector(std::string_view channel)
{
    return std::ranges::find(kHostVectors, channel) != std::end(kHostVectors);
}

} // namespace corvane::vpc
