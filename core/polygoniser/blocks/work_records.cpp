/*
 * Turns particle footprints into per-block particle lists in two parallel passes over the same
 * consecutive shares. The first pass only counts list entries, so that unsuitable input is turned
 * down before any list is built. The second bins the particles, and the sorted results are joined
 * in share order. The finished records are then reordered by cost, with a separate index kept in
 * block order for lookups. Subtractive particles come last, since they can only enter records that
 * exist.
 */
#include "core/polygoniser/blocks/work_records.h"

#include "core/foundation/threads.h"

#include <numeric>
#include <tuple>
#include <unordered_map>

namespace corvane {
namespace {

/// The most entries that the records' lists may hold in all.
constexpr double kMaxEntries = 1 << 30;
constexpr uint32_t kMinParticlesPerThread = 1024;

// Sorting, joining and lookup must all use this one order. x decides first, so (0, 5, 9) comes
// before (1, 0, 0).
bool comesBefore(const Vector3I& a, const Vector3I& b)
{
    return std::tie(a.x, a.y, a.z) < std::tie(b.x, b.y, b.z);
}

struct BlockHash {
    std::size_t operator()(const Vector3I& block) const noexcept
    {
        // Negative coordinates wrap round in the unsigned arithmetic, which is well defined, and
        // equal blocks still hash alike.
        return (std::size_t(block.x) * 1'000'003 + std::size_t(block.y)) * 998'244'353 + std::size_t(block.z);
    }
};

/// One thread's consecutive particles.
struct Share {
    uint32_t first, end;
    double entries = 0;
    std::vector<WorkRecord> records = {};
};

/// Infinite when a particle cannot be placed.
double countEntries(const Footprints& fluid, const Share& share)
{
    // The leading 2.0 makes the whole product a double: 4097 cubed is about 6.9e10, too much for a
    // 32-bit int.
    constexpr double kWidestBox = (2.0 * kMaxReach + 1) * (2 * kMaxReach + 1) * (2 * kMaxReach + 1);
    double entries = 0;
    for (uint32_t particle = share.first; particle < share.end; ++particle) {
        if (!fluid.usable(particle)) continue;
        // One infinite share makes the total infinite, so the limit check in `buildWorkRecords`
        // fails whatever the other shares hold.
        if (!fluid.onLattice(particle)) return HUGE_VAL;
        const IndexBox nodes = fluid.of(particle).nodes;
        if (nodes.empty()) continue;
        if (nodes.count() > kWidestBox) return HUGE_VAL;
        entries += fluid.lattice().blocksSampling(nodes).count();
    }
    return entries;
}

std::vector<WorkRecord> binParticles(const Footprints& fluid, const Share& share)
{
    std::unordered_map<Vector3I, std::vector<uint32_t>, BlockHash> lists;
    for (uint32_t particle = share.first; particle < share.end; ++particle) {
        if (!fluid.usable(particle)) continue;
        // The counting pass has already rejected particles off the lattice, so they are not tested
        // for again.
        const IndexBox nodes = fluid.of(particle).nodes;
        if (nodes.empty()) continue;
        fluid.lattice().blocksSampling(nodes).forEach([&](const Vector3I& block) { lists[block].push_back(particle); });
    }

    std::vector<WorkRecord> records;
    records.reserve(lists.size());
    for (auto& [block, particles] : lists) records.push_back({block, std::move(particles)});
    // The hash map yields its blocks in no useful order, while `joinRecords` needs them sorted.
    std::ranges::sort(records, comesBefore, &WorkRecord::block);
    return records;
}

/// Joins two sorted sets of records; `later` holds the higher particles.
std::vector<WorkRecord> joinRecords(std::vector<WorkRecord> earlier, std::vector<WorkRecord> later)
{
    std::vector<WorkRecord> joined;
    joined.reserve(earlier.size() + later.size());
    auto next = earlier.begin();
    for (WorkRecord& record : later) {
        while (next != earlier.end() && !comesBefore(record.block, next->block)) joined.push_back(std::move(*next++));
        if (joined.empty() || joined.back().block != record.block) {
            joined.push_back(std::move(record));
        } else {
            std::vector<uint32_t>& particles = joined.back().particles;
            // Appending keeps the list rising, because every particle here is higher than those
            // already in it.
            particles.insert(particles.end(), record.particles.begin(), record.particles.end());
        }
    }
    std::move(next, earlier.end(), std::back_inserter(joined));
    return joined;
}

} // namespace

std::optional<WorkRecords> buildWorkRecords(const Footprints& fluid, uint32_t threads)
{
    // With 5000 particles and 8 threads this gives 4 workers of 1250 each; few particles or zero
    // threads still give one.
    const uint32_t workers = std::max(1u, std::min(threads, fluid.size() / kMinParticlesPerThread));
    // The 64-bit `worker` keeps the product from overflowing, and each share ends exactly where
    // the next begins.
    const auto firstOf = [&](uint64_t worker) { return static_cast<uint32_t>(fluid.size() * worker / workers); };
    std::vector<Share> shares;
    for (uint32_t worker = 0; worker < workers; ++worker) shares.push_back({firstOf(worker), firstOf(worker + 1)});

    runParallelJobs(workers, workers, [&](uint32_t i) { shares[i].entries = countEntries(fluid, shares[i]); });
    double entries = 0;
    for (const Share& share : shares) entries += share.entries;
    if (entries > kMaxEntries) return std::nullopt;

    runParallelJobs(workers, workers, [&](uint32_t i) { shares[i].records = binParticles(fluid, shares[i]); });
    std::vector<WorkRecord> records;
    for (Share& share : shares) records = joinRecords(std::move(records), std::move(share.records));
    return WorkRecords(std::move(records));
}

WorkRecords::WorkRecords(std::vector<WorkRecord> records) : byBlock_(records.size())
{
    std::vector<uint32_t> order(records.size());
    std::iota(order.begin(), order.end(), 0);
    // Particle counts of 2, 5 and 5 give the order 1, 2, 0; stability keeps the tied records in
    // block order.
    std::ranges::stable_sort(order, std::greater(), [&](uint32_t i) { return records[i].particles.size(); });

    records_.reserve(records.size());
    for (const uint32_t i : order) {
        // Slot i follows the sorted input, so `byBlock_` stays in block order; `size()` is the
        // position that the next line fills.
        byBlock_[i] = {records[i].block, size()};
        records_.push_back(std::move(records[i]));
    }
}

void WorkRecords::addSubtractiveParticles(const Footprints& subtractive)
{
    for (uint32_t particle = 0; particle < subtractive.size(); ++particle) {
        if (!subtractive.usable(particle) || !subtractive.onLattice(particle)) continue;
        const IndexBox nodes = subtractive.of(particle).nodes;
        if (nodes.empty()) continue;

        // A large sphere spans far more blocks than the fluid fills.
        const IndexBox blocks = subtractive.lattice().blocksSampling(nodes);
        // Scanning costs one test per record, the other branch one binary search per block.
        if (blocks.count() > size()) {
            for (WorkRecord& record : records_)
                if (blocks.contains(record.block)) record.subtractive.push_back(particle);
        } else {
            blocks.forEach([&](const Vector3I& block) {
                const uint32_t record = find(block);
                if (record != kNoIndex) records_[record].subtractive.push_back(particle);
            });
        }
    }
}

uint32_t WorkRecords::find(const Vector3I& block) const
{
    const auto found = std::ranges::lower_bound(byBlock_, block, comesBefore, &Entry::block);
    // For a block without a record, the search stops at the next higher one or at the end, hence
    // both tests.
    return found != byBlock_.end() && found->block == block ? found->position : kNoIndex;
}

} // namespace corvane
