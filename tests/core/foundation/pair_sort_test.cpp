/*
 * Checks the sorts of key pairs, rising and falling, against the standard library and against
 * fixed checksums. The inputs number their pairs by value, which makes the final order of equal
 * keys visible. Up to 96 pairs that order must be the stable one; for longer inputs the checksums
 * pin it.
 */
#include "core/foundation/pair_sort.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

namespace corvane {
namespace {

using Pairs = std::vector<KeyPair>;

Pairs numberedPairs(uint32_t count, const std::function<uint32_t(uint32_t)>& keyAt)
{
    Pairs pairs;
    for (uint32_t i = 0; i < count; ++i) pairs.push_back({i, keyAt(i)});
    return pairs;
}

template <class Order>
void expectSorts(void (*sort)(std::span<KeyPair>), Order order, const Pairs& input)
{
    Pairs pairs = input;
    sort(pairs);
    if (input.size() <= 96) {
        // Stable holds for falling keys too: two pairs of equal key stay in the order 0, 1 and are
        // not reversed.
        Pairs stable = input;
        std::ranges::stable_sort(stable, order, &KeyPair::key);
        EXPECT_EQ(pairs, stable);
    }
    EXPECT_TRUE(std::ranges::is_sorted(pairs, order, &KeyPair::key));
    // The values are the indices of the input, so ordering by them must restore it. A pair that
    // was lost, doubled or given another's key shows here.
    std::ranges::sort(pairs, {}, &KeyPair::value);
    EXPECT_EQ(pairs, input);
}

TEST(PairSort, SortsEveryPatternAndShortRangesStably)
{
    std::mt19937 random;
    const std::pair<const char*, std::function<uint32_t(uint32_t)>> patterns[] = {
        {"random", [&](uint32_t) { return random(); }},
        {"few keys", [&](uint32_t) { return random() % 3; }},
        {"all equal", [](uint32_t) { return 7; }},
        {"rising", [](uint32_t i) { return i; }},
        {"falling", [](uint32_t i) { return ~i; }},
        {"rising but for strays", [](uint32_t i) { return i % 500 == 1 ? 100000 - i : i; }},
    };
    for (const auto& [name, keyAt] : patterns) {
        // 96 and 97 lie on either side of the limit for stability in expectSorts.
        for (const uint32_t count : {0, 1, 2, 96, 97, 127, 128, 6399}) {
            SCOPED_TRACE(testing::Message() << name << ", " << count);
            const Pairs input = numberedPairs(count, keyAt);
            expectSorts(sortPairsByKey, std::less(), input);
            expectSorts(sortPairsByKeyDescending, std::greater(), input);
        }
    }
}

// The pairs are taken by value, so a caller can sort the same input again the other way.
uint32_t checksumAfter(void (*sort)(std::span<KeyPair>), Pairs pairs)
{
    sort(pairs);
    uint32_t checksum = 0;
    // The order counts: values 1, 2 give 33, but 2, 1 give 63. Unsigned overflow wraps, so long
    // inputs are well defined.
    for (const KeyPair& pair : pairs) checksum = checksum * 31 + pair.value;
    return checksum;
}

// A change in this order renumbers meshes. The checksums come from a separate model of the algorithm.
TEST(PairSort, EqualKeysEndInAFixedOrder)
{
    const struct {
        uint32_t count, keys, ascending, descending;
    } cases[] = {
        {97, 10, 0xEC883970, 0xDA105432},
        {6400, 3, 0xD1F1D290, 0xB3F28EA0},
        {6400, 40, 0xDC5E72E2, 0xCB66F940},
        {20000, 1000, 0x3AAC9C92, 0x15B27170},
    };
    for (const auto& c : cases) {
        // A new generator with the default seed keeps the keys of a case independent of the cases
        // before it. The standard fixes its sequence, which the checksums rely on.
        std::minstd_rand random;
        const Pairs input = numberedPairs(c.count, [&](uint32_t) { return random() % c.keys; });
        EXPECT_EQ(checksumAfter(sortPairsByKey, input), c.ascending) << c.keys;
        EXPECT_EQ(checksumAfter(sortPairsByKeyDescending, input), c.descending) << c.keys;
    }
}

} // namespace
} // namespace corvane
