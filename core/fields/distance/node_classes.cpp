#include "core/fields/distance/node_classes.h"

#include "core/foundation/threads.h"

namespace corvane {
namespace {

/// One byte for each node, so that workers share no word: 0 for no class, or else 1 + the place of the node's set.
using Codes = Array<uint8_t>;
using Sets = std::array<BitSet*, 3>;

Codes unpack(const Sets& sets, uint32_t count)
{
    Codes codes(count, 0);
    for (std::size_t place = 0; place < sets.size(); ++place)
        sets[place]->forEachSetBit([&](uint32_t node) { codes[node] = static_cast<uint8_t>(place + 1); });
    return codes;
}

void pack(const Codes& codes, const Sets& sets, uint32_t threads)
{
    runParallelJobs(checkedCount(sets[0]->words().size()), threads, [&](uint32_t word) {
        const uint32_t first = word * 32, count = std::min(32u, codes.size() - first);
        for (std::size_t place = 0; place < sets.size(); ++place) {
            uint32_t bits = 0;
            for (uint32_t bit = 0; bit < count; ++bit) bits |= uint32_t{codes[first + bit] == place + 1} << bit;
            sets[place]->setWord(word, bits);
        }
    });
}

/// Fills `width` rows that lie side by side from `first` on, each of `length` nodes that are `stride` apart.
void fillRows(uint8_t* first, uint32_t width, uint32_t length, std::size_t stride)
{
    const auto copy = [=](uint32_t from, uint32_t to) {
        const uint8_t* source = first + from * stride;
        uint8_t* target = first + to * stride;
        for (uint32_t row = 0; row < width; ++row) target[row] = target[row] != 0 ? target[row] : source[row];
    };
    for (uint32_t n = 1; n < length; ++n) copy(n - 1, n);
    for (uint32_t n = length - 1; n > 0; --n) copy(n, n - 1);
}

} // namespace

void NodeClasses::propagateAlongRows(const GridGeometry3& grid, uint32_t threads)
{
    if (grid.count == 0) return;
    const Sets sets{&surface, &outside, &inside};
    Codes codes = unpack(sets, grid.count);
    runParallelJobs(grid.nx, threads, [&](uint32_t i) {
        for (uint32_t j = 0; j < grid.ny; ++j) fillRows(&codes[grid.nodeIndex(i, j, 0)], 1, grid.nz, 1);
        fillRows(&codes[grid.nodeIndex(i, 0, 0)], grid.nz, grid.ny, grid.nz);
    });
    runParallelJobs(grid.ny, threads,
                    [&](uint32_t j) { fillRows(&codes[grid.nodeIndex(0, j, 0)], grid.nz, grid.nx, grid.strideI); });
    pack(codes, sets, threads);
}

} // namespace corvane
