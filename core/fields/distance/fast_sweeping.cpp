/*
 * Fills the unset nodes of a grid with distances that spread from the set ones. redistanceGrid
 * freezes the set nodes and strips their signs, sweeps the grid in eight directions until the
 * values settle, then spreads the classes and puts the signs back. Values shrink in place during a
 * sweep, so a node can build on a neighbour updated just before it.
 */
#include "core/fields/distance/fast_sweeping.h"

#include "core/fields/distance/row_sweep.h"

namespace corvane {
namespace {

struct Sweep {
    const GridGeometry3& grid;
    std::span<float> values;
    const BitSet& frozen;
    float largestDistance;
    Vector3I direction;

    /// Updates one row along z, and returns the largest change.
    float updateRow(SweepLayer i, SweepLayer j) const
    {
        const uint32_t row = grid.nodeIndex(i.at, j.at, 0);
        const uint32_t upwindX = grid.nodeIndex(i.upwind, j.at, 0), upwindY = grid.nodeIndex(i.at, j.upwind, 0);
        float change = 0;
        for (uint32_t done = 0; done < grid.nz; ++done) {
            const SweepLayer k = SweepLayer::after(done, grid.nz, direction.z);
            if (frozen.testBit(row + k.at)) continue;
            const float a = values[upwindX + k.at], b = values[upwindY + k.at], c = values[row + k.upwind];
            // With all three neighbours beyond the limit, the front stops here and the node keeps
            // its value.
            if (std::min({std::abs(a), std::abs(b), std::abs(c)}) > largestDistance) continue;
            // For h = 1 and one neighbour at 0.5 with the others far off, this gives 1.5; with two
            // at 0.5 it gives (1 + sqrt 2) / 2, about 1.21.
            const float candidate = eikonalCandidate(a, b, c, grid.largestCellSize);
            float& value = values[row + k.at];
            // Values only ever go down. A NaN candidate fails the comparison and changes nothing.
            if (candidate < value) change = std::max(change, std::exchange(value, candidate) - candidate);
        }
        return change;
    }

    float run(uint32_t threads) const
    {
        return sweepRows(grid, direction, threads, 0, [this](SweepLayer i, SweepLayer j) { return updateRow(i, j); });
    }
};

} // namespace

uint32_t redistanceGrid(const GridGeometry3& grid, std::span<float> values, NodeClasses& classes,
                        const SweepSettings& settings)
{
    // The steps below index the bits by node, so each set needs exactly grid.count of them.
    for (BitSet* bits : {&classes.surface, &classes.outside, &classes.inside})
        if (bits->size() != grid.count) bits->assign(grid.count, false);

    BitSet frozen = classes.surface, negative(grid.count);
    runParallelJobs(grid.count, settings.threads, [&](uint32_t node) {
        if (isUnset(values[node], settings.background)) return;
        // Atomic because nodes handled by different threads can share a word of the bit set.
        frozen.setBitAtomic(node);
        if (!(values[node] < 0)) return;
        negative.setBitAtomic(node);
        // The sweeps keep the smallest candidate, so a negative value would pull its neighbours
        // down; they work on magnitudes instead.
        values[node] = -values[node];
    });

    const uint32_t rounds = sweepUntilSettled(settings.tolerance, [&](uint32_t direction) {
        return Sweep{grid, values, frozen, settings.largestDistance, kSweepDirections[direction]}.run(settings.threads);
    });

    classes.propagateAlongRows(grid, settings.threads);
    runParallelJobs(grid.count, settings.threads, [&](uint32_t node) {
        // Newly filled nodes get their sign from the inside class alone, so the classes must have
        // spread first. Unset nodes keep the background as it is.
        if (!isUnset(values[node], settings.background) && (negative.testBit(node) || classes.inside.testBit(node)))
            values[node] = -values[node];
    });
    return rounds;
}

} // namespace corvane
