#include "core/fields/distance/fast_sweeping.h"

#include "core/foundation/threads.h"

#include <vector>

namespace corvane {
namespace {

constexpr Vector3I kDirections[] = {{1, 1, 1},  {-1, 1, 1},  {-1, -1, 1},  {1, -1, 1},
                                    {1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}};

/// A layer of an axis, and the one that a sweep comes from: at the start of the axis, itself.
struct Layer {
    uint32_t at, upwind;
};

/// The layer that a sweep in the direction `step` reaches after `done` others, of `count` in all.
Layer layerOf(uint32_t done, uint32_t count, int32_t step)
{
    const uint32_t at = step > 0 ? done : count - 1 - done;
    return {at, done == 0 ? at : at - step};
}

struct Sweep {
    const GridGeometry3& grid;
    std::span<float> values;
    const BitSet& frozen;
    float largestDistance;
    Vector3I direction;

    /// Updates one row along z, and returns the largest change.
    float updateRow(Layer i, Layer j) const
    {
        const uint32_t row = grid.nodeIndex(i.at, j.at, 0);
        const uint32_t upwindX = grid.nodeIndex(i.upwind, j.at, 0), upwindY = grid.nodeIndex(i.at, j.upwind, 0);
        float change = 0;
        for (uint32_t done = 0; done < grid.nz; ++done) {
            const Layer k = layerOf(done, grid.nz, direction.z);
            if (frozen.testBit(row + k.at)) continue;
            const float a = values[upwindX + k.at], b = values[upwindY + k.at], c = values[row + k.upwind];
            if (std::min({std::abs(a), std::abs(b), std::abs(c)}) > largestDistance) continue;
            const float candidate = eikonalCandidate(a, b, c, grid.largestCellSize);
            float& value = values[row + k.at];
            if (candidate < value) change = std::max(change, std::exchange(value, candidate) - candidate);
        }
        return change;
    }

    /// Returns the largest change. Each worker takes a slab across x and follows its upwind neighbour along y, so that
    /// every node sees what it would in a serial sweep.
    float run(uint32_t threads) const
    {
        const uint32_t slabs = std::max(std::min(threads, grid.nx), 1u);
        const auto startOf = [&](uint32_t slab) { return static_cast<uint32_t>(uint64_t{slab} * grid.nx / slabs); };
        std::vector<std::atomic<uint32_t>> layersDone(slabs);
        Array<float> changes(slabs);
        runParallelJobs(slabs, slabs, [&](uint32_t slab) {
            float change = 0;
            for (uint32_t y = 0; y < grid.ny; ++y) {
                if (slab != 0) layersDone[slab - 1].wait(y);
                for (uint32_t x = startOf(slab); x < startOf(slab + 1); ++x)
                    change =
                        std::max(change, updateRow(layerOf(x, grid.nx, direction.x), layerOf(y, grid.ny, direction.y)));
                layersDone[slab] = y + 1;
                layersDone[slab].notify_one();
            }
            changes[slab] = change;
        });
        return std::ranges::max(changes);
    }
};

} // namespace

uint32_t redistanceGrid(const GridGeometry3& grid, std::span<float> values, NodeClasses& classes,
                        const SweepSettings& settings)
{
    for (BitSet* bits : {&classes.surface, &classes.outside, &classes.inside})
        if (bits->size() != grid.count) bits->assign(grid.count, false);

    BitSet frozen = classes.surface, negative(grid.count);
    runParallelJobs(grid.count, settings.threads, [&](uint32_t node) {
        if (isUnset(values[node], settings.background)) return;
        frozen.setBitAtomic(node);
        if (!(values[node] < 0)) return;
        negative.setBitAtomic(node);
        values[node] = -values[node];
    });

    const uint32_t rounds = sweepUntilSettled(settings.tolerance, [&](uint32_t direction) {
        return Sweep{grid, values, frozen, settings.largestDistance, kDirections[direction]}.run(settings.threads);
    });

    classes.propagateAlongRows(grid, settings.threads);
    runParallelJobs(grid.count, settings.threads, [&](uint32_t node) {
        if (!isUnset(values[node], settings.background) && (negative.testBit(node) || classes.inside.testBit(node)))
            values[node] = -values[node];
    });
    return rounds;
}

} // namespace corvane
