/*
 * Sorts points into the cells of a grid and indexes only the occupied ones. The constructors
 * settle the grid's extent and then call `build`, which sorts packed entries in parallel and reads
 * the point order, the start of each cell and the runs of 64 cells off the sorted list. `hashRuns`
 * puts the runs into an open-addressed table, through which the searches find their ranges. A
 * constructor that returns early leaves the grid empty.
 */
#include "core/polygoniser/point_hash_grid.h"

#include "core/foundation/threads.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace corvane {

namespace {

/// Fewer points than this are not worth a thread.
constexpr uint32_t kPointsPerThread = 4096;
constexpr uint32_t kBucketsPerThread = 32;
constexpr uint32_t kSamplesPerBucket = 8;

/// A point and its cell, packed so that entries compare by x, y, z and index.
struct Entry {
    uint64_t xy;
    uint64_t zAndIndex;

    static Entry of(const Vector3I& cell, uint32_t index)
    {
        // No coordinate may be negative, or its sign bits would spill into the other half. Cell
        // {1, 2, 3} with index 5 gives xy = 2^32 + 2 and zAndIndex = 3 * 2^32 + 5.
        const auto [x, y, z] = cell.as<uint64_t>();
        return {x << 32 | y, z << 32 | index};
    }

    Vector3I cell() const { return Vector3<uint64_t>{xy >> 32, xy & UINT32_MAX, zAndIndex >> 32}.as<int32_t>(); }
    uint32_t index() const { return static_cast<uint32_t>(zAndIndex); }

    // The index makes every entry distinct, so the sorted order does not depend on how the work is
    // shared, and points crowded into one cell can still be split between buckets.
    friend bool operator<(const Entry& a, const Entry& b)
    {
        return a.xy < b.xy || (a.xy == b.xy && a.zAndIndex < b.zAndIndex);
    }
};

/// Entries that cut the whole into at most `buckets` parts of about equal size, however the points are spread.
template <class EntryOf>
std::vector<Entry> chooseSplitters(uint32_t count, uint32_t buckets, const EntryOf& entryOf)
{
    const uint64_t wanted = std::min<uint64_t>(count, uint64_t{buckets} * kSamplesPerBucket);
    std::vector<Entry> samples;
    for (uint64_t i = 0; i < wanted; ++i)
        if (const auto entry = entryOf(static_cast<uint32_t>(i * count / wanted))) samples.push_back(*entry);
    std::sort(samples.begin(), samples.end());

    std::vector<Entry> splitters;
    // The first splitter is sample 8, not sample 0, which would leave an empty bucket before it:
    // 2048 samples give 255 splitters and so 256 buckets.
    for (size_t i = kSamplesPerBucket; i < samples.size(); i += kSamplesPerBucket) splitters.push_back(samples[i]);
    return splitters;
}

/// The entries that `entryOf` gives for the points 0 to `count` - 1, sorted: they are dealt into buckets of rising
/// entries, and each bucket is sorted by itself.
template <class EntryOf>
Array<Entry> sortedEntries(uint32_t count, uint32_t threads, const EntryOf& entryOf)
{
    const uint32_t shares = std::max(1u, std::min(threads, count / kPointsPerThread));
    const std::vector<Entry> splitters = chooseSplitters(count, shares * kBucketsPerThread, entryOf);
    const auto buckets = static_cast<uint32_t>(splitters.size() + 1);
    const auto shareStart = [&](uint64_t share) { return static_cast<uint32_t>(share * count / shares); };

    // For each share and bucket: first the number of entries, then the place of the next one.
    std::vector<std::vector<uint32_t>> cursors(shares, std::vector<uint32_t>(buckets));
    // Points without an entry keep `kNoIndex`, and the second pass skips them.
    Array<uint32_t> bucketOf(count, kNoIndex);
    runParallelJobs(shares, shares, [&](uint32_t share) {
        for (uint32_t i = shareStart(share), end = shareStart(share + 1); i < end; ++i)
            if (const auto entry = entryOf(i)) {
                // An entry equal to a splitter goes to the bucket above it, so each bucket starts
                // with its splitter.
                bucketOf[i] = std::upper_bound(splitters.begin(), splitters.end(), *entry) - splitters.begin();
                ++cursors[share][bucketOf[i]];
            }
    });

    uint32_t total = 0;
    // A running sum, bucket by bucket and share by share, gives every share its own places, so the
    // threads need no lock. Counts of {3, 1} and {2, 4} for two shares become starts of {0, 5} and
    // {3, 6}, with a total of 10.
    for (uint32_t bucket = 0; bucket < buckets; ++bucket)
        for (auto& cursor : cursors) total += std::exchange(cursor[bucket], total);

    Array<Entry> entries(total);
    runParallelJobs(shares, shares, [&](uint32_t share) {
        // `entryOf` must answer as it did in the counting pass, since the places were counted from
        // it.
        for (uint32_t i = shareStart(share), end = shareStart(share + 1); i < end; ++i)
            if (bucketOf[i] != kNoIndex) entries[cursors[share][bucketOf[i]]++] = *entryOf(i);
    });

    // Each cursor has moved to the end of its part, so those of the last share mark the buckets'
    // ends: {5, 10} in the example.
    const std::vector<uint32_t>& bucketEnds = cursors.back();
    runParallelJobs(buckets, shares, [&](uint32_t bucket) {
        std::sort(entries.begin() + (bucket == 0 ? 0 : bucketEnds[bucket - 1]), entries.begin() + bucketEnds[bucket]);
    });
    return entries;
}

double largestUsableRadius(std::span<const float> radii)
{
    float largest = 0;
    // NaN fails the first comparison and infinity the second, so neither can widen the grid.
    for (const float radius : radii)
        if (radius > largest && radius <= kPositionLimit) largest = radius;
    return largest;
}

} // namespace

Box3 boundsWithin(std::span<const Vector3F> points, double limit)
{
    if (points.empty()) return {Vector3D{}, Vector3D{}};

    const auto within = [limit](const Vector3F& point) { return isWithin(point, limit); };
    const auto first = std::find_if(points.begin(), points.end(), within);
    Vector3F low = first == points.end() ? points.front() : *first;
    Vector3F high = low;
    for (const Vector3F& point : std::span(first, points.end())) {
        if (!within(point)) continue;
        low = componentMin(low, point);
        high = componentMax(high, point);
    }
    return {low.as<double>(), high.as<double>()};
}

PointHashGrid::PointHashGrid(std::span<const Vector3F> points, std::span<const float> radii, double cellSize,
                             uint32_t threads)
    : cellSize_(cellSize)
{
    const auto [low, high] = boundsWithin(points, kPositionLimit);
    const Vector3D extent = high - low + Vector3D::all(2 * largestUsableRadius(radii));
    for (int axis = 0; axis < 3; ++axis) {
        const double cells = std::ceil(extent[axis] / cellSize);
        // Written as a negation so that NaN also returns, as when both the extent and the cell
        // size are 0.
        if (!(cells >= 0 && cells <= kMostCellsAlong)) return;
        cellCounts_[axis] = std::max(1, static_cast<int32_t>(cells));
    }
    // The surplus from rounding up is split between both sides: bounds of 0 to 10 with cells of 4
    // take 3 cells, from -1 to 11.
    minimum_ = 0.5 * (low + high - cellCounts_.as<double>() * cellSize);
    build(points, threads);
}

PointHashGrid::PointHashGrid(std::span<const Vector3F> points, const Vector3D& minimum, const Vector3I& cellCounts,
                             double cellSize, uint32_t threads)
    : minimum_(minimum), cellCounts_(cellCounts), cellSize_(cellSize)
{
    for (int axis = 0; axis < 3; ++axis)
        if (cellCounts[axis] < 1 || cellCounts[axis] > kMostCellsAlong) return;
    build(points, threads);
}

Array<Vector3I> PointHashGrid::occupiedCells() const
{
    Array<Vector3I> cells(empty() ? 0 : cellStarts_.size() - 1);
    for (const Run& run : slots_) {
        uint32_t next = run.firstCell;
        // Each step clears the lowest set bit. Counting on from `firstCell` puts the cells in grid
        // order, although the slots are in hash order.
        for (uint64_t bits = run.occupied; bits != 0; bits &= bits - 1)
            cells[next++] = {run.key.x, run.key.y, run.key.z << kRunShift | std::countr_zero(bits)};
    }
    return cells;
}

std::span<const uint32_t> PointHashGrid::pointsIn(const Vector3I& cell) const
{
    std::span<const uint32_t> points;
    // A single cell lies in a single run, so there is at most one range to keep.
    forEachRange(cell, cell, [&](uint32_t first, uint32_t end) { points = order().subspan(first, end - first); });
    return points;
}

void PointHashGrid::build(std::span<const Vector3F> points, uint32_t threads)
{
    inverseCellSize_ = 1 / cellSize_;
    if (!(inverseCellSize_ > 0 && std::isfinite(inverseCellSize_))) return;

    const Vector3I lastCell = cellCounts_ - Vector3I::all(1);
    const Array<Entry> entries =
        sortedEntries(checkedCount(points.size()), threads, [&](uint32_t i) -> std::optional<Entry> {
            // Strays are dropped before their cell is computed; the clamp below keeps the rest
            // within what `Entry::of` can pack.
            if (!isWithin(points[i], kPositionLimit)) return std::nullopt;
            return Entry::of(componentMin(componentMax(cellOf(points[i].as<double>()), Vector3I{}), lastCell), i);
        });

    order_.resize(entries.size());
    cellStarts_.reserve(checkedCount(uint64_t{entries.size()} + 1));
    std::vector<Run> runs;
    for (uint32_t i = 0; i < entries.size(); ++i) {
        order_[i] = entries[i].index();
        const Vector3I cell = entries[i].cell();
        if (i > 0 && cell == entries[i - 1].cell()) continue;

        // A cell with z = 133 belongs to the run with z = 2 and has bit 5 there, as 133 = 2 * 64 +
        // 5.
        const Vector3I key{cell.x, cell.y, cell.z >> kRunShift};
        // `firstCell` is read before this cell's start is added, so it counts only the cells of
        // earlier runs.
        if (runs.empty() || runs.back().key != key) runs.push_back({key, cellStarts_.size(), 0});
        runs.back().occupied |= uint64_t{1} << (cell.z & kRunMask);
        cellStarts_.pushBack(i);
    }
    // The extra end lets a search read the end of the last cell as the start of a next one.
    cellStarts_.pushBack(entries.size());
    hashRuns(runs);
}

void PointHashGrid::hashRuns(std::span<const Run> runs)
{
    // At most half full, because many searches look for runs that are not there.
    slots_.resize(checkedCount(std::bit_ceil(2 * runs.size())), Run{});
    // Sorting made equal keys adjacent, so each run comes once and lands in a free slot. The size
    // is a power of two, as the mask in `slotOf` needs: 5 runs get 16 slots.
    for (const Run& run : runs) slots_[slotOf(run.key)] = run;
}

} // namespace corvane
