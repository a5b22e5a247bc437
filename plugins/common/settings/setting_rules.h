#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// What the procedurals' arguments and the display nodes' parameters may hold. Each setting declares its rule on the row
// that declares it. A value that cannot be used as it stands gives way to the setting's default, and a count beyond
// what a render can finish, or use, to its bound; either way one warning names the setting and the value.

namespace settings {

enum class RealKind {
    Finite,      ///< Any number that single precision holds.
    NonNegative, ///< A size, which may be 0.
    Positive,    ///< A size above 0.
    Fraction,    ///< A share, from 0 to 1.
};

/// The most that a count may be, and what that most is.
struct Bound {
    /// None for a count that only saturates at 32 bits.
    std::uint32_t (*most)() = nullptr;
    /// Follows the number in the warning: "the 1000 that a render can finish".
    const char* meaning = "";
};

struct Rule {
    RealKind kind = RealKind::Finite;
    Bound bound{};
};

/// The processors that this process may use, which more threads would only share.
std::uint32_t processorCount();

inline constexpr Rule kAnyNumber{};
inline constexpr Rule kSize{RealKind::NonNegative};
inline constexpr Rule kPositiveSize{RealKind::Positive};
inline constexpr Rule kShare{RealKind::Fraction};
/// Each step runs over the whole mesh; a production frame takes of the order of a second a step.
inline constexpr Rule kSteps{.bound = {[] { return 1000U; }, "that a render can finish"}};
inline constexpr Rule kThreads{.bound = {processorCount, "processors that this process may use"}};

/// Empty when every one of `values` fits the rule of setting `name`. Otherwise the warning, and `defaults` are to be
/// used in place of all of them.
std::string refusalOf(std::string_view name, const Rule& rule, std::span<const double> values,
                      std::span<const double> defaults);

/// The count to use for `value`, which saturates at 0 and at the bound of the rule, and the warning when that is not
/// it. A value that is no number has the setting's default `fallback`, also with a warning.
struct BoundedCount {
    std::uint32_t count;
    std::string warning;
};

BoundedCount boundedCount(std::string_view name, const Rule& rule, double value, double fallback = 0);

} // namespace settings
