#pragma once

#include "core/foundation/array.h"
#include "core/foundation/geometry/box3.h"
#include "core/foundation/vector.h"

#include <bit>
#include <span>

namespace corvane {

using PointList = Array<Vector3F>;

/// Particles farther than this from the origin on some axis are taken for strays.
constexpr double kPositionLimit = 1e6;

/// Whether every coordinate lies in [-limit, limit]; NaN does not.
inline bool isWithin(const Vector3F& point, double limit)
{
    return std::abs(point.x) <= limit && std::abs(point.y) <= limit && std::abs(point.z) <= limit;
}

/// The box of the points within `limit`. With none it is the first point, or the origin for an empty list.
Box3 boundsWithin(std::span<const Vector3F> points, double limit);

/// The indices of points, sorted into the cubic cells of a regular grid. Time and memory follow the number of points,
/// not the number of cells. Points that are not within `kPositionLimit` are left out; any other point beyond the grid
/// goes to the nearest cell. The result does not depend on `threads`, and any number of threads may search at once.
class PointHashGrid {
public:
    /// The most cells along an axis.
    static constexpr double kMostCellsAlong = 1 << 30;

    /// Covers the bounds of the points, widened by the largest radius up to that limit, with centred cells.
    /// A cell size that is not positive and finite, or too small to count the cells, gives an empty grid.
    PointHashGrid(std::span<const Vector3F> points, std::span<const float> radii, double cellSize, uint32_t threads);

    /// The grid of `cellCounts` cells, at least one on each axis, whose lowest corner is `minimum`.
    PointHashGrid(std::span<const Vector3F> points, const Vector3D& minimum, const Vector3I& cellCounts,
                  double cellSize, uint32_t threads);

    bool empty() const { return order_.empty(); }
    double cellSize() const { return cellSize_; }
    Box3 box() const { return {minimum_, minimum_ + cellCounts_.as<double>() * cellSize_}; }

    /// The cell of any position, which may lie outside the grid. For NaN it is a cell far from the grid.
    Vector3I cellOf(const Vector3D& position) const;

    /// The points' indices by cell: x varies slowest and z fastest, and within a cell the indices rise.
    std::span<const uint32_t> order() const { return order_; }

    /// The cells that hold points, in the same order.
    Array<Vector3I> occupiedCells() const;

    /// The indices of the points in a cell, rising; none for a cell outside the grid.
    std::span<const uint32_t> pointsIn(const Vector3I& cell) const;

    /// Calls `visit(first, end)` with rising, non-empty ranges of `order()` that together hold the points of the cells
    /// from `low` to `high`, both included. Cells outside the grid are skipped.
    template <class Visit>
    void forEachRange(Vector3I low, Vector3I high, Visit&& visit) const;

private:
    /// Positions beyond the grid are held to this cell, which leaves a search room to add its reach.
    static constexpr double kFarCell = 1.5 * kMostCellsAlong;
    static constexpr int kRunShift = 6;
    static constexpr int kRunMask = (1 << kRunShift) - 1;

    /// The hash table's entry: 64 cells in a row along z, so that one look-up serves a whole row of a search.
    struct Run {
        Vector3I key;       ///< x, y and z / 64
        uint32_t firstCell; ///< the number of occupied cells before the run
        uint64_t occupied;  ///< one bit for each cell; 0 in a free slot
    };

    void build(std::span<const Vector3F> points, uint32_t threads);
    void hashRuns(std::span<const Run> runs);
    uint32_t slotOf(const Vector3I& key) const;

    Vector3D minimum_{};
    Vector3I cellCounts_{};
    double cellSize_ = 0;
    double inverseCellSize_ = 0;
    Array<uint32_t> order_;
    Array<uint32_t> cellStarts_; ///< where each occupied cell starts in `order_`, and where the last one ends
    Array<Run> slots_;
};

inline Vector3I PointHashGrid::cellOf(const Vector3D& position) const
{
    const auto floorOf = [](double cells) {
        const double held = cells > -kFarCell ? std::min(cells, kFarCell) : -kFarCell;
        const auto truncated = static_cast<int32_t>(held);
        return truncated - (held < truncated);
    };
    const Vector3D cells = (position - minimum_) * inverseCellSize_;
    return {floorOf(cells.x), floorOf(cells.y), floorOf(cells.z)};
}

/// The slot that holds the run, or else the free one where it belongs.
inline uint32_t PointHashGrid::slotOf(const Vector3I& key) const
{
    const auto [x, y, z] = key.as<uint64_t>();
    const uint64_t hash = x * 0xD1B54A32D192ED03 + y * 0xABC98388FB8FAC03 + z * 0x8CB92BA72F3D8DD7;
    const uint32_t mask = slots_.size() - 1;
    auto slot = static_cast<uint32_t>((hash >> 32) * slots_.size() >> 32);
    while (slots_[slot].occupied != 0 && slots_[slot].key != key) slot = (slot + 1) & mask;
    return slot;
}

template <class Visit>
void PointHashGrid::forEachRange(Vector3I low, Vector3I high, Visit&& visit) const
{
    low = componentMax(low, Vector3I{});
    high = componentMin(high, cellCounts_ - Vector3I::all(1));
    if (empty()) return;

    for (int32_t x = low.x; x <= high.x; ++x)
        for (int32_t y = low.y; y <= high.y; ++y)
            for (int32_t z = low.z; z <= high.z; z = (z | kRunMask) + 1) {
                const Run& run = slots_[slotOf({x, y, z >> kRunShift})];
                const int32_t last = std::min(high.z, z | kRunMask);
                const uint64_t before = run.occupied & ((uint64_t{1} << (z & kRunMask)) - 1);
                const uint64_t through = run.occupied & ((uint64_t{2} << (last & kRunMask)) - 1);
                if (before == through) continue;
                visit(cellStarts_[run.firstCell + std::popcount(before)],
                      cellStarts_[run.firstCell + std::popcount(through)]);
            }
}

} // namespace corvane
