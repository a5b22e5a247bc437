/*
 * Sorts indices by position with a merge sort, then gathers neighbours in that order into groups.
 * The comparison has a tolerance, so it need not be transitive; merging places one index per
 * comparison and so places each index once, whatever the answers are. The caller's positions are
 * never changed.
 */
#include "core/meshmodel/algorithms/position_sort.h"

#include "core/foundation/threads.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <numeric>

namespace corvane {
namespace {

constexpr std::size_t kSmallestSharedRun = 8192;

struct MergeSort {
    std::span<const Vector3D> positions;
    double tolerance;

    /// Both runs hold the same indices on entry; `sorted` ends in order.
    void sort(std::span<uint32_t> sorted, std::span<uint32_t> scratch, uint32_t threads) const
    {
        if (sorted.size() < 2) return;
        const std::size_t middle = sorted.size() / 2;
        // The two runs swap roles at each level: the halves are sorted into `scratch` and merged
        // back into `sorted`, so nothing is copied between levels. Five threads split into two and
        // three.
        const auto sortHalf = [&](uint32_t half) {
            if (half == 0)
                sort(scratch.first(middle), sorted.first(middle), threads / 2);
            else
                sort(scratch.subspan(middle), sorted.subspan(middle), threads - threads / 2);
        };
        if (threads > 1 && sorted.size() >= kSmallestSharedRun) {
            runWorkers(2, sortHalf);
        } else {
            sortHalf(0);
            sortHalf(1);
        }
        merge(scratch.first(middle), scratch.subspan(middle), sorted.data());
    }

    void merge(std::span<const uint32_t> left, std::span<const uint32_t> right, uint32_t* out) const
    {
        auto l = left.begin();
        auto r = right.begin();
        // A tie takes the left index, so equal positions stay in index order.
        while (l != left.end() && r != right.end())
            *out++ = compareVertexPositions(positions[*l], positions[*r], tolerance) > 0 ? *r++ : *l++;
        std::copy(r, right.end(), std::copy(l, left.end(), out));
    }
};

} // namespace

Array<uint32_t> sortPositions(std::span<const Vector3D> positions, double tolerance, uint32_t threads)
{
    Array<uint32_t> order(checkedCount(positions.size()));
    std::iota(order.begin(), order.end(), 0u);
    Array<uint32_t> scratch = order;
    MergeSort{positions, tolerance}.sort(order, scratch, threads);
    return order;
}

PositionGroups groupPositions(std::span<const Vector3D> positions, double tolerance, uint32_t threads)
{
    // A NaN compares equal to everything, so such positions are first moved out of the others' way.
    Array<Vector3D> finite;
    // Infinite positions are replaced too, and all the replaced ones end in one group.
    if (!std::ranges::all_of(positions, isFinite<double>)) {
        constexpr auto kFarthest = Vector3D::all(std::numeric_limits<double>::max());
        finite.assign(positions);
        std::ranges::replace_if(finite, std::not_fn(isFinite<double>), kFarthest);
        positions = finite;
    }
    Array<uint32_t> order = sortPositions(positions, tolerance, threads);
    Array<uint32_t> groupOf(order.size());
    // The groups' first positions collect at the front of `order`, behind the walk.
    uint32_t groups = 0;
    // A position is compared with the first of its group and not with its predecessor, which stops
    // chains: along one axis with tolerance 1, the values 0, 0.6 and 1.2 give the groups {0, 0.6}
    // and {1.2}.
    for (const uint32_t index : order) {
        if (groups == 0 || compareVertexPositions(positions[index], positions[order[groups - 1]], tolerance) != 0)
            order[groups++] = index;
        groupOf[index] = groups - 1;
    }
    order.resize(groups);
    return {std::move(groupOf), std::move(order)};
}

} // namespace corvane
