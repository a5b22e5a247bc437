#include "core/meshmodel/algorithms/voxel_grid.h"

#include <algorithm>
#include <bit>
#include <queue>

namespace corvane {
namespace {

/// The first bit from `first` to `end` - 1 that has `value`, or `end`.
uint32_t findBit(const BitSet& bits, bool value, uint32_t first, uint32_t end)
{
    for (uint64_t i = first; i < end; i = (i | 31) + 1) {
        const uint32_t word = bits.words()[i / 32];
        if (const uint32_t hits = (value ? word : ~word) >> i % 32)
            return static_cast<uint32_t>(std::min<uint64_t>(i + std::countr_zero(hits), end));
    }
    return end;
}

void setBits(BitSet& bits, uint32_t first, uint32_t end)
{
    while (first < end) {
        const uint32_t count = std::min(end - first, 32 - first % 32);
        bits.setWord(first / 32, bits.words()[first / 32] | (~0U >> (32 - count)) << first % 32);
        first += count;
    }
}

/// Fills whole runs of cells along z, whose bits are consecutive. Each run is queued once, and going breadth first
/// keeps no more than the front of the flood in memory.
class Flood {
public:
    explicit Flood(VoxelGrid& grid) : geometry_(grid.geometry), cells_(grid.cells) {}

    /// Fills the clear runs of the row (x, y) that touch its cells `first` to `end` - 1. The row may lie outside.
    void enter(uint32_t x, uint32_t y, uint32_t first, uint32_t end)
    {
        if (x >= geometry_.nx || y >= geometry_.ny) return;
        const uint32_t row = geometry_.nodeIndex(x, y, 0);
        for (uint32_t cell = row + first; (cell = findBit(cells_, false, cell, row + end)) < row + end;) {
            uint32_t start = cell;
            while (start > row && !cells_.testBit(start - 1)) --start;
            cell = findBit(cells_, true, cell, row + geometry_.nz);
            setBits(cells_, start, cell);
            front_.push({x, y, start - row, cell - row});
        }
    }

    void spread()
    {
        for (; !front_.empty(); front_.pop()) {
            const auto [x, y, first, end] = front_.front();
            enter(x + 1, y, first, end);
            enter(x - 1, y, first, end);
            enter(x, y + 1, first, end);
            enter(x, y - 1, first, end);
        }
    }

private:
    struct Run {
        uint32_t x, y, first, end;
    };

    const GridGeometry3& geometry_;
    BitSet& cells_;
    std::queue<Run> front_;
};

} // namespace

void VoxelGrid::floodFillOutside()
{
    if (cells.empty()) return;
    Flood flood(*this);
    for (const uint32_t x : {0U, geometry.nx - 1})
        for (const uint32_t y : {0U, geometry.ny - 1})
            for (const uint32_t z : {0U, geometry.nz - 1}) flood.enter(x, y, z, z + 1);
    flood.spread();
}

} // namespace corvane
