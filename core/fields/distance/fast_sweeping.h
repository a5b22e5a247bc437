#pragma once

#include "core/fields/distance/node_classes.h"

namespace corvane {

/// The distance of a node whose upwind neighbours along the three axes hold `a`, `b` and `c`, for the cell size `h`.
/// It is NaN where they contradict each other.
inline float eikonalCandidate(float a, float b, float c, double h)
{
    const double a1 = std::min({a, b, c}), a3 = std::max({a, b, c});
    const double a2 = std::max(std::min(a, b), std::min(std::max(a, b), c));
    const auto square = [](double x) { return x * x; };

    const auto fromOne = static_cast<float>(a1 + h);
    if (std::abs(a2) > std::abs(fromOne)) return fromOne;
    const auto fromTwo = static_cast<float>((a1 + a2 + std::sqrt(2 * h * h - square(a1 - a2))) / 2);
    if (std::abs(a3) > std::abs(fromTwo)) return fromTwo;
    return static_cast<float>(
        (a1 + a2 + a3 + std::sqrt(3 * h * h - square(a1 - a2) - square(a1 - a3) - square(a2 - a3))) / 3);
}

/// Repeats `sweep(direction)` for the directions 0 to 7 until a round changes nothing, or nothing by as much as
/// `tolerance`, and returns the number of rounds. `sweep` returns its largest change, 0 for none.
template <class Sweep>
uint32_t sweepUntilSettled(float tolerance, Sweep&& sweep)
{
    for (uint32_t rounds = 1;; ++rounds) {
        float change = 0;
        for (uint32_t direction = 0; direction < 8; ++direction) change = std::max(change, sweep(direction));
        if (change == 0 || change < tolerance) return rounds;
    }
}

struct SweepSettings {
    /// Distances spread only from nodes that are at most this far from the surface.
    float largestDistance;
    float tolerance;
    uint32_t threads = 1; ///< The result does not depend on it.
    float background = kUnsetDistance;
};

/// The length of the grid's diagonal: the `largestDistance` that reaches every node.
inline float gridDiagonal(const GridGeometry3& grid)
{
    return grid.box.extent().as<float>().length();
}

/// Gives the unset nodes of a dense grid their distance from the set ones, spreads the classes over the grid and makes
/// the inside nodes negative. A bit set of the wrong size starts out clear. Returns the number of rounds of sweeps.
uint32_t redistanceGrid(const GridGeometry3& grid, std::span<float> values, NodeClasses& classes,
                        const SweepSettings& settings);

} // namespace corvane
