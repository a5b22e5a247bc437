#include "core/fields/distance/fast_sweeping.h"

#include "core/foundation/threads.h"

#include <vector>

namespace corvane {
namespace {

constexpr Vector3I kDirections[] = {{1, 1, 1},  {-1, 1, 1},  {-1, -1, 1},  {1, -1, 1},
                                    {1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}};

/// The nodes from `first` up to, but not including, `end` on each axis.
struct Slab {
    Tuple3U first, end;
};

/// Cuts the grid across its longest axis, into no more slabs than it has layers.
std::vector<Slab> partitionSlabs(const GridGeometry3& grid, uint32_t threads)
{
    const Tuple3U counts = grid.nodeCounts();
    const auto axis = std::ranges::max_element(counts) - counts.begin();
    std::vector<Slab> slabs(std::max(std::min(threads, counts[axis]), 1u), {{0, 0, 0}, counts});
    for (std::size_t s = 1; s < slabs.size(); ++s)
        slabs[s - 1].end[axis] = slabs[s].first[axis] = static_cast<uint32_t>(s * counts[axis] / slabs.size());
    return slabs;
}

/// Calls `visit(n, upwind)` for `first` to `end` - 1 in the direction `step`. At the end of an axis of `count` nodes,
/// a node is its own upwind neighbour.
template <class Visit>
void walkAxis(uint32_t first, uint32_t end, uint32_t count, int32_t step, Visit&& visit)
{
    for (uint32_t done = 0; done < end - first; ++done) {
        const uint32_t n = step > 0 ? first + done : end - 1 - done;
        visit(n, n - step < count ? n - step : n);
    }
}

/// Returns the largest change. Other workers read the slab's outer layers meanwhile, hence the atomic accesses.
float sweepSlab(const GridGeometry3& grid, std::span<float> values, const BitSet& frozen, const Slab& slab,
                const Vector3I& direction, float largestDistance)
{
    const auto load = [&](uint32_t i, uint32_t j, uint32_t k) {
        return std::atomic_ref(values[grid.nodeIndex(i, j, k)]).load(std::memory_order_relaxed);
    };
    const auto along = [&](unsigned axis, auto&& visit) {
        walkAxis(slab.first[axis], slab.end[axis], grid.nodeCounts()[axis], direction[axis], visit);
    };
    float change = 0;
    along(0, [&](uint32_t i, uint32_t upwindI) {
        along(1, [&](uint32_t j, uint32_t upwindJ) {
            along(2, [&](uint32_t k, uint32_t upwindK) {
                const uint32_t node = grid.nodeIndex(i, j, k);
                if (frozen.testBit(node)) return;
                const float a = load(upwindI, j, k), b = load(i, upwindJ, k), c = load(i, j, upwindK);
                if (std::min({std::abs(a), std::abs(b), std::abs(c)}) > largestDistance) return;
                const float current = load(i, j, k), candidate = eikonalCandidate(a, b, c, grid.largestCellSize);
                if (!(candidate < current)) return;
                std::atomic_ref(values[node]).store(candidate, std::memory_order_relaxed);
                change = std::max(change, current - candidate);
            });
        });
    });
    return change;
}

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

    const std::vector<Slab> slabs = partitionSlabs(grid, settings.threads);
    const uint32_t rounds = sweepUntilSettled(settings.tolerance, [&](uint32_t direction) {
        Array<float> changes(checkedCount(slabs.size()));
        runParallelJobs(changes.size(), changes.size(), [&](uint32_t s) {
            changes[s] = sweepSlab(grid, values, frozen, slabs[s], kDirections[direction], settings.largestDistance);
        });
        return std::ranges::max(changes);
    });

    classes.propagateAlongRows(grid, settings.threads);
    runParallelJobs(grid.count, settings.threads, [&](uint32_t node) {
        if (!isUnset(values[node], settings.background) && (negative.testBit(node) || classes.inside.testBit(node)))
            values[node] = -values[node];
    });
    return rounds;
}

} // namespace corvane
