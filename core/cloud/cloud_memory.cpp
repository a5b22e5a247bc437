#include "core/cloud/cloud_memory.h"

#include "core/foundation/geometry/cell_key.h"
#include "core/foundation/memory_room.h"
#include "core/foundation/threads.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <numeric>
#include <tuple>
#include <vector>

#include <sys/resource.h>

namespace corvane {
namespace {

/// The bytes that the source takes at its peak: for each leaf, lower and upper internal node that a thread of the
/// rasteriser fills, where the internal nodes count twice over as the fog volume's tree is built beside the level
/// set's; for each particle, as it is counted and sorted; and for the start of OpenVDB's work and each of its threads.
/// Measured on caches of several shapes: the table is in docs/cloud_procedural.md.
struct PeakBytes {
    double perLeaf, perLowerNode, perUpperNode, perParticle, atStart, perThread;
};
constexpr PeakBytes kPeakBytes{.perLeaf = 2700,
                               .perLowerNode = 62000,
                               .perUpperNode = 380000,
                               .perParticle = 150,
                               .atStart = 2e6,
                               .perThread = 1.8e6};

/// The sides of OpenVDB's nodes: a leaf holds 8^3 cells, a lower node 16^3 leaves and an upper node 32^3 lower nodes.
/// The rasteriser sorts its particles into bins of 32^3 leaves.

/// The allocator's arenas other than the main one map their heap in subheaps of this many bytes at once.
constexpr double kSubheapBytes = 64.0 * (1 << 20);

constexpr int kLeafLog2 = 3;
constexpr int kLowerLog2 = 4;
constexpr int kUpperLog2 = 5;
constexpr int kBinLog2 = 5;

/// Nodes, in a hash table that grows by doubling.
class NodeSet {
public:
    /// Whether the node is new to the set.
    bool insert(const CellKey& key)
    {
        if (last_ && *last_ == key) return false;
        if (2 * (size_ + 1) > slots_.size()) grow();
        const std::size_t mask = slots_.size() - 1;
        std::size_t at = hashOf(key) & mask;
        for (; used_[at]; at = (at + 1) & mask)
            if (slots_[at] == key) {
                last_ = &slots_[at];
                return false;
            }
        slots_[at] = key;
        used_[at] = 1;
        last_ = &slots_[at];
        ++size_;
        return true;
    }

    std::size_t size() const { return size_; }

    /// The nodes that hold these, `log2` levels up.
    std::size_t countAbove(int log2) const
    {
        NodeSet above;
        for (std::size_t at = 0; at < slots_.size(); ++at)
            if (used_[at]) above.insert(slots_[at].above(log2));
        return above.size();
    }

private:
    void grow()
    {
        std::vector<CellKey> slots(std::max<std::size_t>(256, 2 * slots_.size()));
        std::vector<uint8_t> used(slots.size());
        slots.swap(slots_);
        used.swap(used_);
        size_ = 0;
        last_ = nullptr;
        for (std::size_t at = 0; at < slots.size(); ++at)
            if (used[at]) insert(slots[at]);
    }

    std::vector<CellKey> slots_;
    std::vector<uint8_t> used_;
    std::size_t size_ = 0;
    const CellKey* last_ = nullptr;
};

int32_t leafOf(double cell)
{
    return static_cast<int32_t>(std::floor(std::floor(cell) / (1 << kLeafLog2)));
}

/// How far `at` lies from the nearest cell of leaf `leaf` along one axis, in cells: cells lie at whole numbers.
double gapToLeaf(double at, int32_t leaf)
{
    const double low = static_cast<double>(leaf) * (1 << kLeafLog2), high = low + (1 << kLeafLog2) - 1;
    return at < low ? low - at : at > high ? at - high : std::abs(at - std::round(at));
}

/// Calls `visit(leaf)` for each leaf that holds a cell nearer than `reach` to `centre`, as the rasteriser fills them,
/// until it returns false.
template <class Visit>
bool forEachLeafOfBall(const Vector3D& centre, double reach, Visit&& visit)
{
    for (int32_t x = leafOf(centre.x - reach), xEnd = leafOf(centre.x + reach); x <= xEnd; ++x) {
        const double gapX = gapToLeaf(centre.x, x);
        for (int32_t y = leafOf(centre.y - reach), yEnd = leafOf(centre.y + reach); y <= yEnd; ++y) {
            const double gapY = gapToLeaf(centre.y, y), left = reach * reach - gapX * gapX - gapY * gapY;
            if (left <= 0) continue;
            const double along = std::sqrt(left);
            for (int32_t z = leafOf(centre.z - along), zEnd = leafOf(centre.z + along); z <= zEnd; ++z) {
                const double gapZ = gapToLeaf(centre.z, z);
                if (gapZ * gapZ < left && !visit(CellKey{x, y, z})) return false;
            }
        }
    }
    return true;
}

/// Calls `visit(centre, radius)` for each sphere that the rasteriser draws for the sweep: at the head, and, along the
/// trail, each half its radius further towards the tail, the radius shrinking evenly to `smallest` there. Stops when
/// `visit` returns false.
template <class Visit>
bool forEachSphere(const CloudSweep& sweep, double smallest, Visit&& visit)
{
    const Vector3D along = sweep.tail - sweep.head;
    const double length = along.length();
    if (!(length > 0)) return visit(sweep.head, sweep.radius);
    const Vector3D direction = along / length;
    Vector3D centre = sweep.head;
    for (double radius = sweep.radius, travelled = 0; travelled <= length;) {
        if (!visit(centre, radius)) return false;
        centre += direction * (0.5 * radius);
        travelled = (centre - sweep.head).length();
        radius = sweep.radius - (sweep.radius - smallest) * travelled / length;
    }
    return true;
}

/// The order in which the rasteriser takes the particles: by bins of leaves, and by leaves within a bin.
std::vector<uint32_t> rasterOrder(std::span<const CloudSweep> sweeps)
{
    std::vector<CellKey> leaves(sweeps.size());
    for (std::size_t i = 0; i < sweeps.size(); ++i) {
        const Vector3D& head = sweeps[i].head;
        leaves[i] = {leafOf(std::round(head.x)), leafOf(std::round(head.y)), leafOf(std::round(head.z))};
    }
    std::vector<uint32_t> order(sweeps.size());
    std::iota(order.begin(), order.end(), 0U);
    std::ranges::sort(order, [&](uint32_t a, uint32_t b) {
        const CellKey binA = leaves[a].above(kBinLog2), binB = leaves[b].above(kBinLog2);
        return std::tie(binA.x, binA.y, binA.z, leaves[a].x, leaves[a].y, leaves[a].z) <
               std::tie(binB.x, binB.y, binB.z, leaves[b].x, leaves[b].y, leaves[b].z);
    });
    return order;
}

} // namespace

CloudDemand cloudDemand(std::span<const CloudSweep> sweeps, double smallest, double halfWidth, double available,
                        uint32_t threads, uint32_t countingThreads)
{
    CloudDemand demand;
    if (sweeps.empty()) return demand;
    const uint32_t shares = std::max(1U, threads);
    demand.particleBytes = static_cast<double>(sweeps.size()) * kPeakBytes.perParticle;
    // The thread that leads the drawing is one more.
    const double particles = kPeakBytes.atStart + (shares + 1) * kPeakBytes.perThread + demand.particleBytes;
    if (!(particles <= available)) {
        demand.bytes = demand.addressBytes = particles;
        demand.beyond = true;
        return demand;
    }

    // Each of the rasteriser's threads fills a tree of its own from a run of particles in its order, the inside of the
    // spheres included, and the trees are joined as the threads end.
    const std::vector<uint32_t> order = rasterOrder(sweeps);
    std::vector<CloudNodes> filled(shares);
    std::atomic<uint64_t> leavesSoFar = 0;
    std::atomic<bool> beyond = false;
    const double mostLeaves = (available - particles) / kPeakBytes.perLeaf;
    runParallelJobs(shares, countingThreads, [&](uint32_t share) {
        NodeSet leaves;
        const std::size_t first = order.size() * share / shares, end = order.size() * (share + 1) / shares;
        for (std::size_t n = first; n < end && !beyond; ++n)
            forEachSphere(sweeps[order[n]], smallest, [&](const Vector3D& centre, double radius) {
                return forEachLeafOfBall(centre, radius + halfWidth, [&](const CellKey& leaf) {
                    if (leaves.insert(leaf) && static_cast<double>(++leavesSoFar) > mostLeaves) beyond = true;
                    return !beyond;
                });
            });
        filled[share] = {.leaves = static_cast<double>(leaves.size()),
                         .lowerNodes = static_cast<double>(leaves.countAbove(kLowerLog2)),
                         .upperNodes = static_cast<double>(leaves.countAbove(kLowerLog2 + kUpperLog2))};
    });
    for (const CloudNodes& nodes : filled) {
        demand.filled.leaves += nodes.leaves;
        demand.filled.lowerNodes += nodes.lowerNodes;
        demand.filled.upperNodes += nodes.upperNodes;
    }
    demand.bytes = particles + demand.filled.leaves * kPeakBytes.perLeaf +
                   demand.filled.lowerNodes * kPeakBytes.perLowerNode +
                   demand.filled.upperNodes * kPeakBytes.perUpperNode;
    demand.beyond = beyond;
    return demand;
}

double unstartedAddressSpace(const CloudDemand& demand, const ThreadReserve& starting)
{
    // All of it is allocated on threads that hold arenas of their own, the particles' sizing up included.
    return addressSpaceOfWork(demand.bytes, demand.bytes, starting);
}

double startedAddressSpace(const CloudDemand& demand, uint32_t threads, bool ownThreads)
{
    // What the particles take is held before the threads start, so it lies in the address space in use by then. Of the
    // rest, the upper internal nodes are mapped apart. The caller's thread may draw in the main heap, which grows by
    // all it draws.
    const double work = demand.bytes - demand.particleBytes;
    if (!ownThreads) return work;
    // Each drawing thread holds an arena of its own and draws about as much as the others. What it draws fills the
    // reserve that its arena leaves unused, up to a subheap, and past that it maps subheaps of 64 MiB at once, the last
    // of which it fills by half on average. The threads' shares differ, by how soon each comes to the work, so some
    // pass their reserve before the mean share does: half a subheap is counted for each thread less what its share
    // leaves of its reserve.
    const auto shares = static_cast<double>(std::max(1U, threads));
    const ThreadReserve reserve = threadAddressSpace(0, 0);
    const double unused = std::min(kSubheapBytes, (reserve.idle + reserve.held) / shares);
    const double apart = demand.filled.upperNodes * kPeakBytes.perUpperNode;
    return apart + shares * std::max(0.0, (work - apart) / shares - unused + kSubheapBytes / 2);
}

double addressSpaceBelowHeld(const ThreadReserve& reserve)
{
    // What lies within the arenas is counted up to a quarter of their unused reserve, before the threads start and
    // after.
    return (reserve.arenas + reserve.idle + reserve.held) / 4;
}

uint32_t mostThreadsThatFit(uint32_t threads, const std::function<bool(uint32_t threads)>& fits)
{
    if (threads <= 1 || fits(threads)) return std::max(1U, threads);
    // Fitting on `fitting` threads and not on `beyond`.
    uint32_t fitting = 1, beyond = threads;
    while (beyond - fitting > 1) {
        const uint32_t middle = fitting + (beyond - fitting) / 2;
        (fits(middle) ? fitting : beyond) = middle;
    }
    return fitting;
}

bool memoryIsLimited()
{
    return std::ranges::any_of(std::array{RLIMIT_AS, RLIMIT_DATA}, [](int resource) {
        rlimit limit{};
        return getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
    });
}

} // namespace corvane
