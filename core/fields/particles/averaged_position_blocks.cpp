#include "core/fields/particles/averaged_position.h"

#include "core/fields/particles/particle_kernel.h"
#include "core/fields/particles/point_octree.h"
#include "core/foundation/pair_sort.h"
#include "core/foundation/threads.h"

#include <vector>

namespace corvane {
namespace {

using Node = Vector3<uint32_t>;
using Kernel = ParticleKernel<double>;
using Sums = ParticleCellSums<double>;

/// The nodes that one worker computes at a time. Blocks overlap.
struct FieldBlock {
    NodeWindow nodes;
    uint32_t cost;
};

/// The edge of a leaf that, with the reach of its particles, fits a thread's share of the budget.
double leafSizeFor(const Kernel& kernel, double budget, uint32_t threads)
{
    const GridGeometry3& grid = kernel.grid;
    const double edge = std::floor(std::pow(budget * 1024 * 1024 / threads / sizeof(Sums), 0.333333));
    // One leaf of this size covers the whole grid; a larger one would only cost precision.
    const double ample = 2.0 * std::max({grid.nx, grid.ny, grid.nz});
    return std::min(ample, std::max(1.0, edge - 4 * kernel.reach)) * grid.largestCellSize;
}

/// The nodes of a leaf, and those that its particles reach on the sides where no other leaf follows.
NodeWindow nodesOfLeaf(const Kernel& kernel, const PointOctree& octree, const Tuple3U& cell)
{
    const Box3 box = octree.grid.cellBox(cell);
    const Vector3I low = kernel.grid.nearestNode(box.min), high = kernel.grid.nearestNode(box.max);
    NodeWindow nodes = NodeWindow::of(kernel.grid);
    for (unsigned axis = 0; axis < 3; ++axis) {
        const auto beyond = [&, last = static_cast<double>(nodes.last[axis])](int32_t face, int side) {
            Tuple3U next = cell;
            next[axis] += side;
            const bool exposed = octree.leafOf.find(next[0], next[1], next[2]) == kNoIndex;
            return static_cast<uint32_t>(std::clamp(face + (exposed ? side * kernel.reach : 0), 0.0, last));
        };
        nodes.first[axis] = beyond(low[axis], -1);
        nodes.last[axis] = beyond(high[axis], 1);
    }
    return nodes;
}

Array<FieldBlock> planBlocks(const Kernel& kernel, double leafSize)
{
    PointOctree octree;
    buildPointOctree(octree, kernel.grid, leafSize);
    for (const Vector3F& position : kernel.particles.positions)
        if (kernel.grid.box.contains(position.as<double>())) octreeInsertPoint(octree, position.as<double>(), 1);
    if (octree.leafOf.count() == 0) return {{NodeWindow::of(kernel.grid), 0}};
    Array<FieldBlock> blocks;
    for (uint32_t n = 0; n < octree.nodes.size(); ++n)
        if (const OctreeNode& node = octree.nodes[n]; isEmptyOctreeNode(node))
            blocks.pushBack({nodesOfLeaf(kernel, octree, node.cell), node.count});
    return blocks;
}

/// Deals the blocks out, the dearest first, each to the worker that has least to do.
std::vector<Array<NodeWindow>> balance(const Array<FieldBlock>& blocks, uint32_t threads)
{
    Array<KeyPair> byCost(blocks.size());
    for (uint32_t n = 0; n < blocks.size(); ++n) byCost[n] = {n, blocks[n].cost};
    sortPairsByKeyDescending(byCost);
    std::vector<Array<NodeWindow>> shares(std::min(threads, blocks.size()));
    std::vector<uint64_t> totals(shares.size());
    for (const auto [block, cost] : byCost) {
        const auto idlest = std::ranges::min_element(totals);
        shares[idlest - totals.begin()].pushBack(blocks[block].nodes);
        *idlest += cost;
    }
    return shares;
}

void computeBlock(const Kernel& kernel, const NodeWindow& nodes, Array<Sums>& scratch, std::span<float> values)
{
    const NodeWindow padded{nodes.first, nodes.last + Node::all(1)};
    const Node size = padded.last - padded.first + Node::all(1);
    scratch.clear();
    scratch.resize(checkedCount(uint64_t{size.x} * size.y * size.z), {});
    const auto sumsAt = [&](const Node& node) -> Sums& {
        const Node local = node - padded.first;
        return scratch[(local.x * size.y + local.y) * size.z + local.z];
    };

    for (uint32_t particle = 0; particle < kernel.particles.positions.size(); ++particle)
        kernel.contribute(particle, padded, [&](const Node& node, const Sums& sums) { sumsAt(node) += sums; });
    for (Sums& sums : scratch)
        if (sums.weight > 0) sums.normalise();

    nodes.forEach([&](const Node& node) {
        if (sumsAt(node).weight == 0) return;
        const std::optional<float> value = averagedNodeValue(kernel.grid, node, padded.last, sumsAt(node),
                                                             [&](const Node& other) { return sumsAt(other).position; });
        if (!value) return;
        // Blocks that share a node sum the same particles in the same order, so it does not matter who writes last.
        std::atomic_ref(values[kernel.grid.nodeIndex(node.x, node.y, node.z)]).store(*value, std::memory_order_relaxed);
    });
}

} // namespace

void buildAveragedPositionFieldByBlocks(const GridGeometry3& grid, std::span<float> values,
                                        const KernelParticles& particles, float kernelRadius, float fill,
                                        uint32_t threads, double budget)
{
    std::ranges::fill(values, fill);
    if (particles.positions.empty() || values.empty() || !(kernelRadius > 0)) return;
    threads = std::max(threads, 1U);
    const Kernel kernel{grid, particles, kernelRadius, std::numeric_limits<double>::epsilon(), true};
    const auto shares = balance(planBlocks(kernel, leafSizeFor(kernel, budget, threads)), threads);
    runWorkers(static_cast<uint32_t>(shares.size()), [&](uint32_t worker) {
        Array<Sums> scratch;
        for (const NodeWindow& nodes : shares[worker]) computeBlock(kernel, nodes, scratch, values);
    });
}

} // namespace corvane
