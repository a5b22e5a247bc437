#include "core/cloud/cloud_memory.h"

#include "core/foundation/geometry/cell_key.h"
#include "core/foundation/memory_room.h"
#include "core/foundation/threads.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <numeric>
#include <tuple>
#include <utility>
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

/// By level of the tree, from the leaves up: how far above a leaf its node lies, and the bytes that it takes.
constexpr int kAboveLeaf[] = {0, kLowerLog2, kLowerLog2 + kUpperLog2};
constexpr double kNodeBytes[] = {kPeakBytes.perLeaf, kPeakBytes.perLowerNode, kPeakBytes.perUpperNode};

/// The bytes of the leaves and internal nodes of `nodes`.
double bytesOfNodes(const CloudNodes& nodes)
{
    return nodes.leaves * kNodeBytes[0] + nodes.lowerNodes * kNodeBytes[1] + nodes.upperNodes * kNodeBytes[2];
}

/// The nodes of one level of the tree that some particles fill, each with the particle that filled it last, in a hash
/// table that grows by doubling.
class NodeFills {
public:
    static constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

    /// Records that `particle` fills the node, and returns the particle that filled it last before, or `kNone`.
    uint32_t fill(const CellKey& key, uint32_t particle)
    {
        // Neighbouring leaves mostly lie in one internal node, and a ball's leaves are met in a row.
        if (!last_ || !(last_->key == key)) last_ = &find(key);
        return std::exchange(last_->particle, particle);
    }

    std::size_t size() const { return size_; }

private:
    struct Slot {
        CellKey key;
        uint32_t particle = kNone; ///< `kNone` in a free slot
    };

    Slot& find(const CellKey& key)
    {
        if (2 * (size_ + 1) > slots_.size()) grow();
        const std::size_t mask = slots_.size() - 1;
        std::size_t at = hashOf(key) & mask;
        for (; slots_[at].particle != kNone; at = (at + 1) & mask)
            if (slots_[at].key == key) return slots_[at];
        ++size_;
        slots_[at].key = key;
        return slots_[at];
    }

    void grow()
    {
        std::vector<Slot> slots(std::max<std::size_t>(256, 2 * slots_.size()));
        slots.swap(slots_);
        size_ = 0;
        last_ = nullptr;
        for (const Slot& slot : slots)
            if (slot.particle != kNone) find(slot.key).particle = slot.particle;
    }

    std::vector<Slot> slots_;
    std::size_t size_ = 0;
    Slot* last_ = nullptr;
};

/// The leaves and internal nodes that the rasteriser's threads fill from the particles in its order, on each thread
/// count from `fewest` to `most` at once. On T threads the particles fall into T runs of about equal length, the n-th
/// from particle N n / T on, each drawn into a tree of its own: a node counts once for each run in which it is filled.
/// So a particle that fills a node counts it again on each thread count where the particle that filled it last lies in
/// an earlier run.
class ShareCount {
public:
    ShareCount(std::size_t particles, uint32_t fewest, uint32_t most)
        : particles_(particles), fewest_(fewest), runs_(most - fewest + 1), starts_(runs_.size()), ends_(runs_.size())
    {
        for (uint32_t threads = fewest; threads <= most; ++threads) ends_[threads - fewest] = endOfRun(0, threads);
        for (Level& level : levels_) level.again.resize(runs_.size());
    }

    /// Before the particle `n` fills any leaf, with `n` rising from one call to the next.
    void begin(uint32_t n)
    {
        for (std::size_t k = 0; k < runs_.size(); ++k)
            while (n >= ends_[k]) {
                starts_[k] = ends_[k];
                ends_[k] = endOfRun(++runs_[k], fewest_ + static_cast<uint32_t>(k));
                latestStart_ = std::max(latestStart_, starts_[k]);
            }
    }

    /// Counts a leaf that the particle `n` fills, with the internal nodes above it. The bytes of those of them that
    /// count once more on some of the thread counts: the figure of none of them rises by more.
    double fill(const CellKey& leaf, uint32_t n)
    {
        double added = 0;
        for (std::size_t level = 0; level < levels_.size(); ++level) {
            const Filled filled = count(levels_[level], leaf.above(kAboveLeaf[level]), n);
            // What the particle has filled already, the nodes above it included, it does not count again.
            if (filled == Filled::Already) break;
            if (filled == Filled::Counted) added += kNodeBytes[level];
        }
        return added;
    }

    CloudNodes nodes(uint32_t threads) const
    {
        const std::size_t k = threads - fewest_;
        return {.leaves = levels_[0].on(k), .lowerNodes = levels_[1].on(k), .upperNodes = levels_[2].on(k)};
    }

private:
    struct Level {
        NodeFills fills;
        /// By thread count: the nodes filled again in a later run than the one that filled them last.
        std::vector<uint64_t> again;

        double on(std::size_t k) const { return static_cast<double>(fills.size() + again[k]); }
    };

    uint32_t endOfRun(uint32_t run, uint32_t threads) const
    {
        return static_cast<uint32_t>(particles_ * (run + 1) / threads);
    }

    enum class Filled {
        Already, ///< by the particle
        Within,  ///< the run of the particle that filled it last, on every thread count
        Counted, ///< once more on some thread count
    };

    /// Counts the node as filled by the particle `n`: once on each thread count where the particle that filled it last
    /// lies in an earlier run, or where none did.
    Filled count(Level& level, const CellKey& node, uint32_t n)
    {
        const uint32_t before = level.fills.fill(node, n);
        if (before == n) return Filled::Already;
        // A node that none filled before is counted by the size of the set.
        if (before == NodeFills::kNone) return Filled::Counted;
        if (before >= latestStart_) return Filled::Within;
        for (std::size_t k = 0; k < starts_.size(); ++k) level.again[k] += before < starts_[k];
        return Filled::Counted;
    }

    std::size_t particles_;
    uint32_t fewest_;
    std::vector<uint32_t> runs_, starts_, ends_; ///< by thread count, the run of the particle counted last
    uint32_t latestStart_ = 0;                   ///< of those runs
    std::array<Level, 3> levels_;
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

/// Counts what the particles `first` to `end` - 1 in the rasteriser's order fill, until `filled(bytes)` returns false:
/// it is called for each leaf that one of them fills anew on some thread count, or whose internal nodes it fills so,
/// with the most bytes by which that raises the figure of any thread count.
template <class Filled>
void countParticles(std::span<const CloudSweep> sweeps, std::span<const uint32_t> order, std::size_t first,
                    std::size_t end, double smallest, double halfWidth, ShareCount& count, Filled&& filled)
{
    for (std::size_t n = first; n < end; ++n) {
        const auto particle = static_cast<uint32_t>(n);
        count.begin(particle);
        const bool whole = forEachSphere(sweeps[order[n]], smallest, [&](const Vector3D& centre, double radius) {
            return forEachLeafOfBall(centre, radius + halfWidth, [&](const CellKey& leaf) {
                const double added = count.fill(leaf, particle);
                return added == 0 || filled(added);
            });
        });
        if (!whole) return;
    }
}

/// What the rasteriser's threads take on `threads` before they fill any node: the start of OpenVDB's work, each of its
/// threads and the thread that leads them, and the particles.
CloudDemand demandBeforeNodes(std::span<const CloudSweep> sweeps, uint32_t threads)
{
    CloudDemand demand;
    demand.particleBytes = static_cast<double>(sweeps.size()) * kPeakBytes.perParticle;
    demand.bytes = kPeakBytes.atStart + (threads + 1) * kPeakBytes.perThread + demand.particleBytes;
    demand.addressBytes = demand.bytes;
    return demand;
}

void addNodes(CloudDemand& demand, const CloudNodes& filled, bool beyond)
{
    demand.filled = filled;
    demand.bytes += bytesOfNodes(filled);
    demand.addressBytes = 0;
    demand.beyond = beyond;
}

} // namespace

CloudDemand cloudDemand(std::span<const CloudSweep> sweeps, double smallest, double halfWidth, double available,
                        uint32_t threads, uint32_t countingThreads)
{
    if (sweeps.empty()) return {};
    const uint32_t shares = std::max(1U, threads);
    CloudDemand demand = demandBeforeNodes(sweeps, shares);
    if (!(demand.bytes <= available)) {
        demand.beyond = true;
        return demand;
    }

    // Each of the rasteriser's threads fills a tree of its own from a run of particles in its order, the inside of the
    // spheres included, and the trees are joined as the threads end. The count stops once what the runs have filled so
    // far, leaves and internal nodes, passes the room: on a sparse source the nodes outweigh the leaves many times.
    const std::vector<uint32_t> order = rasterOrder(sweeps);
    std::vector<CloudNodes> filled(shares);
    // The bytes of what all the runs have filled, each a whole number, so that the sum is exact and comes to what the
    // nodes that they fill take once they are added up.
    std::atomic<double> nodeBytes = 0;
    std::atomic<bool> beyond = false;
    runParallelJobs(shares, countingThreads, [&](uint32_t share) {
        ShareCount count(order.size(), shares, shares);
        const std::size_t first = order.size() * share / shares, end = order.size() * (share + 1) / shares;
        if (!beyond)
            countParticles(sweeps, order, first, end, smallest, halfWidth, count, [&](double added) {
                if (demand.bytes + (nodeBytes.fetch_add(added) + added) > available) beyond = true;
                return !beyond;
            });
        filled[share] = count.nodes(shares);
    });
    CloudNodes all;
    for (const CloudNodes& nodes : filled) {
        all.leaves += nodes.leaves;
        all.lowerNodes += nodes.lowerNodes;
        all.upperNodes += nodes.upperNodes;
    }
    addNodes(demand, all, beyond);
    return demand;
}

std::vector<CloudDemand> cloudDemands(std::span<const CloudSweep> sweeps, double smallest, double halfWidth,
                                      std::span<const double> available)
{
    const auto most = static_cast<uint32_t>(available.size());
    std::vector<CloudDemand> demands(most);
    if (sweeps.empty() || most == 0) return demands;
    // By thread count, whether it is still counted.
    std::vector<bool> counting(most);
    for (uint32_t threads = 1; threads <= most; ++threads) {
        CloudDemand& demand = demands[threads - 1] = demandBeforeNodes(sweeps, threads);
        counting[threads - 1] = demand.bytes <= available[threads - 1];
        demand.beyond = !counting[threads - 1];
    }

    const std::vector<uint32_t> order = rasterOrder(sweeps);
    ShareCount count(order.size(), 1, most);
    // Each leaf or internal node that a particle fills anew raises the figure of each number of threads by at most its
    // bytes, so none of them can pass its room before `untilNextLook` more such bytes: the counts are looked at no more
    // often than that. A byte is kept in hand for the rounding of the figures.
    double untilNextLook = 0;
    // Stops the count on each number of threads whose figure so far, leaves and internal nodes, has passed its room.
    // Whether one is still counted.
    const auto stopThosePast = [&] {
        double least = INFINITY;
        bool any = false;
        for (uint32_t threads = 1; threads <= most; ++threads) {
            if (!counting[threads - 1]) continue;
            const double left =
                available[threads - 1] - (demands[threads - 1].bytes + bytesOfNodes(count.nodes(threads)));
            if (left < 0) {
                addNodes(demands[threads - 1], count.nodes(threads), true);
                counting[threads - 1] = false;
            } else {
                least = std::min(least, left);
                any = true;
            }
        }
        untilNextLook = least - 1;
        return any;
    };
    if (stopThosePast())
        countParticles(sweeps, order, 0, order.size(), smallest, halfWidth, count, [&](double added) {
            untilNextLook -= added;
            return untilNextLook >= 0 || stopThosePast();
        });
    for (uint32_t threads = 1; threads <= most; ++threads)
        if (counting[threads - 1]) addNodes(demands[threads - 1], count.nodes(threads), false);
    return demands;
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
