/*
 * Computes values for the grid nodes that particles reach, keeping sums only for those nodes in a
 * hash-indexed list. Workers first add contributions to stores of their own; these are then merged
 * on one thread and the sums divided into means. The values come last, since each one reads the
 * mean positions of neighbouring nodes as well.
 */
#include "core/fields/particles/averaged_position.h"

#include "core/fields/particles/particle_kernel.h"
#include "core/foundation/containers/sparse_block_hash.h"
#include "core/foundation/threads.h"

#include <vector>

namespace corvane {
namespace {

using Node = Vector3<uint32_t>;

/// The sums of the nodes that particles have reached.
template <class Real>
struct ParticleCellStore {
    // `sums` holds totals until `gatherMeans` normalises it in place; an `add` after that would
    // mix totals into means.
    struct Record {
        ParticleCellSums<Real> sums;
        Node node;
    };

    PagedArray<Record> records{65536};
    SparseBlockHash recordOf;

    void add(const Node& node, const ParticleCellSums<Real>& sums)
    {
        const uint32_t record = recordOf.find(node.x, node.y, node.z);
        if (record != kNoIndex) {
            records[record].sums += sums;
        } else {
            // `records.size()` is the position that the append below fills, so the insertion has
            // to come first.
            recordOf.insert(node.x, node.y, node.z, records.size());
            records.append({sums, node});
        }
    }

    /// Far away for a node without sums, so that the radius does not count at the rim of the kernels.
    Vector3D positionAt(const Node& node) const
    {
        // With cells of size 1 and a mean near the origin, the step to the far position adds up to
        // about 30000, well past the stretch of 2 at which `radiusCorrection` reaches 0.
        const uint32_t record = recordOf.find(node.x, node.y, node.z);
        return record == kNoIndex ? Vector3D::all(10000) : records[record].sums.position.template as<double>();
    }
};

template <class Real>
ParticleCellStore<Real> gatherMeans(const ParticleKernel<Real>& kernel, uint32_t threads)
{
    std::vector<ParticleCellStore<Real>> stores(std::max(threads, 1U));
    const NodeWindow everyNode = NodeWindow::of(kernel.grid);
    runParallelJobs(checkedCount(kernel.particles.positions.size()), threads, [&](uint32_t particle, uint32_t worker) {
        kernel.contribute(particle, everyNode,
                          [&](const Node& node, const auto& sums) { stores[worker].add(node, sums); });
    });
    ParticleCellStore<Real> merged = std::move(stores.front());
    for (const auto& store : std::span(stores).subspan(1))
        for (uint32_t n = 0; n < store.records.size(); ++n) merged.add(store.records[n].node, store.records[n].sums);
    // Totals can be added across stores but means cannot, so this waits for the merge. A total
    // weight of 0 gives an infinite or NaN mean, which `averagedNodeValue` rejects.
    runParallelJobs(merged.records.size(), threads, [&](uint32_t n) { merged.records[n].sums.normalise(); });
    return merged;
}

template <class Real>
Array<ParticleNodeValue> nodeValues(const ParticleKernel<Real>& kernel, uint32_t threads)
{
    const GridGeometry3& grid = kernel.grid;
    const ParticleCellStore<Real> store = gatherMeans(kernel, threads);
    const Node last = NodeWindow::of(grid).last;
    Array<ParticleNodeValue> values(store.records.size());
    runParallelJobs(values.size(), threads, [&](uint32_t n) {
        const auto& [means, node] = store.records[n];
        const std::optional<float> value =
            averagedNodeValue(grid, node, last, means, [&](const Node& other) { return store.positionAt(other); });
        // A rejected node keeps its slot under `kNoIndex`, so each job writes one element of its
        // own; the removal below closes the gaps and keeps the order.
        values[n] = {value ? grid.nodeIndex(node.x, node.y, node.z) : kNoIndex, value.value_or(0)};
    });
    const auto dropped = std::ranges::remove(values, kNoIndex, &ParticleNodeValue::index);
    values.resize(static_cast<uint32_t>(dropped.begin() - values.begin()));
    return values;
}

} // namespace

float kernelRadiusFor(std::span<const float> radii, double smoothing)
{
    // Negative and NaN radii never replace the 0. A largest radius of 0.5 at 50 per cent gives 3 *
    // 0.5 * 0.5 + 2 * 0.5 = 1.75.
    double largest = 0;
    for (const float radius : radii) largest = std::max<double>(largest, radius);
    return static_cast<float>(3 * largest * (smoothing / 100) + 2 * largest);
}

Array<ParticleNodeValue> averagedPositionValues(const GridGeometry3& grid, const KernelParticles& particles,
                                                float kernelRadius, KernelSums sums, uint32_t threads)
{
    // `NodeWindow::of` subtracts 1 from each unsigned dimension, which would wrap at 0.
    if (grid.checkedNodeTotal() == 0) return {};
    if (sums == KernelSums::Single)
        return nodeValues<float>({grid, particles, kernelRadius, std::numeric_limits<float>::epsilon(), true}, threads);
    using Limits = std::numeric_limits<double>;
    // `lowest()` is the most negative double, so zero and negative weights pass too.
    const bool everyWeight = sums == KernelSums::EveryWeight;
    return nodeValues<double>(
        {grid, particles, kernelRadius, everyWeight ? Limits::lowest() : Limits::epsilon(), everyWeight}, threads);
}

void buildAveragedPositionField(const GridGeometry3& grid, std::span<float> values, const KernelParticles& particles,
                                float kernelRadius, float fill, KernelSums sums, uint32_t threads)
{
    std::ranges::fill(values, fill);
    for (const auto [index, value] : averagedPositionValues(grid, particles, kernelRadius, sums, threads))
        values[index] = value;
}

} // namespace corvane
