#pragma once

#include "core/foundation/geometry/grid_geometry.h"
#include "core/foundation/threads.h"

#include <vector>

namespace corvane {

constexpr Vector3I kSweepDirections[] = {{1, 1, 1},  {-1, 1, 1},  {-1, -1, 1},  {1, -1, 1},
                                         {1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}};

/// A layer of an axis, and the one that a sweep comes from: at the start of the axis, itself.
struct SweepLayer {
    uint32_t at, upwind;

    /// The layer that a sweep in the direction `step` reaches after `done` others, of `count` in all.
    static SweepLayer after(uint32_t done, uint32_t count, int32_t step)
    {
        const uint32_t at = step > 0 ? done : count - 1 - done;
        return {at, done == 0 ? at : at - step};
    }
};

/// Calls `updateRow(xLayer, yLayer)`, which must not throw, for every row along z, always after the two rows upwind of
/// it. So a row that reads only those sees what it would in a serial sweep. Returns the largest of `leastChange` and
/// the results.
template <class UpdateRow>
float sweepRows(const GridGeometry3& grid, const Vector3I& direction, uint32_t threads, float leastChange,
                UpdateRow&& updateRow)
{
    // Each worker takes a slab across x and follows its upwind neighbour along y.
    const uint32_t slabs = std::max(std::min(threads, grid.nx), 1u);
    const auto startOf = [&](uint32_t slab) { return static_cast<uint32_t>(uint64_t{slab} * grid.nx / slabs); };
    std::vector<std::atomic<uint32_t>> layersDone(slabs);
    Array<float> changes(slabs);
    runParallelJobs(slabs, slabs, [&](uint32_t slab) {
        float change = leastChange;
        for (uint32_t y = 0; y < grid.ny; ++y) {
            if (slab != 0) layersDone[slab - 1].wait(y);
            const SweepLayer yLayer = SweepLayer::after(y, grid.ny, direction.y);
            for (uint32_t x = startOf(slab); x < startOf(slab + 1); ++x)
                change = std::max(change, updateRow(SweepLayer::after(x, grid.nx, direction.x), yLayer));
            layersDone[slab] = y + 1;
            layersDone[slab].notify_one();
        }
        changes[slab] = change;
    });
    return std::ranges::max(changes);
}

} // namespace corvane
