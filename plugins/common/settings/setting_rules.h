#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// What the procedurals' arguments and the display nodes' parameters may hold. A value that cannot be used as it stands
// gives way to the setting's default, and a count beyond what a render can finish to its bound; either way one warning
// names the setting and the value. Slot names are matched whatever their number: "radius_3", like "radius3", is
// "radius_N".

namespace settings {

enum class RealKind {
    Finite,      ///< Any number that single precision holds.
    NonNegative, ///< A size, which may be 0.
    Positive,    ///< A size above 0.
    Fraction,    ///< A share, from 0 to 1.
};

RealKind realKindOf(std::string_view name);

/// The most that the count `name` may be; 0 for a setting that is not such a count.
std::int64_t boundOf(std::string_view name);

/// Empty when every one of `values` fits the kind of `name`. Otherwise the warning, and `defaults` are to be used in
/// place of all of them.
std::string refusalOf(std::string_view name, std::span<const double> values, std::span<const double> defaults);

/// The count to use for `value`, which saturates at 0 and at the bound of `name`, and the warning when that is not it.
struct BoundedCount {
    std::uint32_t count;
    std::string warning;
};

BoundedCount boundedCount(std::string_view name, double value);

} // namespace settings
