#include "core/foundation/pair_sort.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace corvane {
namespace {

using std::size_t;
using std::uint32_t;
using Pairs = std::span<KeyPair>;

constexpr size_t kInsertionSortLimit = 96;
constexpr size_t kMaxSamples = 64;

struct Ascending {
    bool operator()(const KeyPair& a, const KeyPair& b) const { return a.key < b.key; }
};

struct Descending {
    bool operator()(const KeyPair& a, const KeyPair& b) const { return a.key > b.key; }
};

/// Moves the last pair back behind those that it does not precede, and tells whether it had to move.
template <class Before>
bool sinkLastPair(Pairs pairs, Before before)
{
    const KeyPair pair = pairs.back();
    size_t gap = pairs.size() - 1;
    for (; gap > 0 && before(pair, pairs[gap - 1]); --gap) pairs[gap] = pairs[gap - 1];
    pairs[gap] = pair;
    return gap != pairs.size() - 1;
}

template <class Before>
void insertionSortPairs(Pairs pairs, Before before)
{
    for (size_t count = 2; count <= pairs.size(); ++count) sinkLastPair(pairs.first(count), before);
}

struct Pivot {
    size_t position;
    bool samplesInOrder;
    bool manyEqualKeys;
};

/// Picks pivots from pseudo-random samples. One sequence runs through all the ranges of a sort.
class PivotSampler {
public:
    /// Sorts a sample among its own positions and returns its median. The sample includes both ends of `pairs`, so
    /// that these end up on the correct side of the pivot.
    template <class Before>
    Pivot choosePairPivot(Pairs pairs, Before before)
    {
        std::array<KeyPair, kMaxSamples> samples;
        std::array<size_t, kMaxSamples> positions;
        size_t count = 0;
        bool inOrder = true;
        const auto insertPivotSample = [&](size_t position) {
            positions[count] = position;
            samples[count++] = pairs[position];
            if (sinkLastPair(Pairs(samples).first(count), before)) inOrder = false;
        };

        const size_t stride = pairs.size() / kMaxSamples + 1;
        const size_t last = pairs.size() - 1;
        for (size_t at = 0; at < last - stride; at += stride + next() % stride) insertPivotSample(at);
        insertPivotSample(last);
        for (size_t i = 0; i < count; ++i) pairs[positions[i]] = samples[i];

        const size_t median = count / 2;
        const size_t equal = std::ranges::count(Pairs(samples).first(count), samples[median].key, &KeyPair::key);
        return {positions[median], inOrder, equal > count / 4};
    }

private:
    /// A multiplicative Fibonacci sequence plus a multiply-with-carry one.
    uint32_t next()
    {
        a_ = std::exchange(b_, a_ * b_);
        c_ = (c_ & 0xFFFF) * 30903 + (c_ >> 16);
        return b_ + c_;
    }

    uint32_t a_ = 3;
    uint32_t b_ = 1;
    uint32_t c_ = 1;
};

/// Moves the pivot to its final position, which is returned, with no pair on the wrong side of it.
template <class Before>
size_t partitionAround(Pairs pairs, size_t pivotPosition, Before before)
{
    // The scans never exchange a pair with the pivot's key, so the pivot stays where it is until the end.
    const KeyPair pivot = pairs[pivotPosition];
    size_t low = 1;
    size_t high = pairs.size() - 2;
    while (low < high) {
        while (low < high && !before(pivot, pairs[low])) ++low;
        while (low < high && !before(pairs[high], pivot)) --high;
        if (low < high) std::swap(pairs[low++], pairs[high--]);
    }
    const size_t upperStart = low == high && before(pairs[low], pivot) ? low + 1 : low;
    const size_t place = pivotPosition >= upperStart ? upperStart : upperStart - 1;
    std::swap(pairs[pivotPosition], pairs[place]);
    return place;
}

/// Gathers the pairs with `key` at `begin` and returns their number.
template <class Iterator>
size_t gatherEqualKeys(Iterator begin, Iterator end, uint32_t key)
{
    Iterator gathered = begin;
    while (gathered != end) {
        if (gathered->key == key)
            ++gathered;
        else if ((--end)->key == key)
            std::iter_swap(gathered++, end);
    }
    return gathered - begin;
}

size_t countEqualKeysFromStart(Pairs pairs, uint32_t key)
{
    return gatherEqualKeys(pairs.begin(), pairs.end(), key);
}

size_t countEqualKeysFromEnd(Pairs pairs, uint32_t key)
{
    return gatherEqualKeys(pairs.rbegin(), pairs.rend(), key);
}

template <class Before>
void sortPairs(Pairs pairs, Before before)
{
    PivotSampler sampler;
    std::vector<Pairs> pending{pairs};
    while (!pending.empty()) {
        const Pairs range = pending.back();
        pending.pop_back();
        if (range.size() <= kInsertionSortLimit) {
            insertionSortPairs(range, before);
            continue;
        }

        const Pivot pivot = sampler.choosePairPivot(range, before);
        const size_t place = partitionAround(range, pivot.position, before);
        Pairs lower = range.first(place);
        Pairs upper = range.subspan(place + 1);
        if (pivot.manyEqualKeys) {
            lower = lower.first(lower.size() - countEqualKeysFromEnd(lower, range[place].key));
            upper = upper.subspan(countEqualKeysFromStart(upper, range[place].key));
        }
        for (const Pairs side : {lower, upper})
            if (!pivot.samplesInOrder || !std::ranges::is_sorted(side, before)) pending.push_back(side);
    }
}

} // namespace

void sortPairsByKey(Pairs pairs)
{
    sortPairs(pairs, Ascending{});
}

void sortPairsByKeyDescending(Pairs pairs)
{
    sortPairs(pairs, Descending{});
}

} // namespace corvane
