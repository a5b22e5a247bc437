/*
 * Checks the bit set against a std::vector<bool> that undergoes the same operations, then covers
 * its word storage, growth and atomic updates separately. The random test compares both after each
 * step, so a failure names the first step at which they part.
 */
#include "core/foundation/containers/bit_set.h"

#include <gmock/gmock.h>

#include <random>
#include <thread>
#include <vector>

namespace corvane {
namespace {

// Compares each way of reading the set with the twin: single bits, visiting, counting and the test
// for any. It looks 70 bits past the end, more than two words, where testBit must answer false.
// Its fatal assertions only leave this function, so the caller has to check for them.
void expectSameBits(const BitSet& bits, const std::vector<bool>& twin)
{
    ASSERT_EQ(bits.size(), twin.size());
    std::vector<uint32_t> expected, visited;
    for (uint32_t i = 0; i < twin.size() + 70; ++i) {
        const bool set = i < twin.size() && twin[i];
        ASSERT_EQ(bits.testBit(i), set) << i;
        if (set) expected.push_back(i);
    }
    bits.forEachSetBit([&](uint32_t i) { visited.push_back(i); });
    ASSERT_EQ(visited, expected);
    ASSERT_EQ(bits.count(), expected.size());
    ASSERT_EQ(bits.any(), !expected.empty());
}

TEST(BitSet, MatchesAVectorOfBoolUnderRandomUse)
{
    std::mt19937 random(1);
    BitSet bits;
    std::vector<bool> twin;
    for (int step = 0; step < 3000; ++step) {
        const bool value = random() % 2;
        const uint32_t n = random() % 100;
        switch (random() % 8) {
        case 0: bits.assign(n, value), twin.assign(n, value); break;
        case 1: bits.fill(value), twin.assign(twin.size(), value); break;
        case 2:
        case 3: bits.resize(n, value), twin.resize(n, value); break;
        case 4: bits.pushBack(value), twin.push_back(value); break;
        default:
            // Takes the other three of the eight draws, and writes only to bits that exist.
            if (n < twin.size()) bits.setBit(n, value), twin[n] = value;
        }
        ASSERT_NO_FATAL_FAILURE(expectSameBits(bits, twin)) << "step " << step;
    }
}

TEST(BitSet, WordsHoldNoBitsPastTheEnd)
{
    BitSet bits(35);
    bits.setBit(1);
    // 35 bits leave three in word 1, so of the 32 ones written only the low three may stay, giving
    // 7.
    bits.setWord(1, ~0u);
    EXPECT_THAT(std::vector(bits.words().begin(), bits.words().end()), testing::ElementsAre(2u, 7u));

    const BitSet taken = std::move(bits);
    EXPECT_TRUE(taken.testBit(34));
    // NOLINTNEXTLINE(bugprone-use-after-move,clang-analyzer-cplusplus.Move): the moved-from set must be empty
    EXPECT_FALSE(bits.testBit(34));
}

TEST(BitSet, GrowsGeometrically)
{
    BitSet bits;
    int reallocations = 0;
    for (int i = 0; i < 320000; ++i) {
        const uint64_t before = bits.bitCapacity();
        bits.pushBack(true);
        // Growing by one word at a time would reallocate about 320000 / 32 = 10000 times.
        reallocations += bits.bitCapacity() != before;
    }
    EXPECT_LT(reallocations, 100);
}

TEST(BitSet, WorkersSharingWordsLoseNoUpdate)
{
    constexpr uint32_t kWorkers = 4;
    BitSet bits(200000);
    const auto work = [&](uint32_t first) {
        // Each worker takes every fourth bit, so all four update the same words at once. The first
        // clears its bits again, which leaves 1110 in each group of four, or 0xE. The 200000 bits
        // fill 6250 words exactly, so the last word matches too.
        for (uint32_t i = first; i < bits.size(); i += kWorkers) {
            bits.setBitAtomic(i);
            if (first == 0 && bits.testBitAtomic(i)) bits.clearBitAtomic(i);
        }
    };
    std::vector<std::jthread> workers;
    for (uint32_t first = 0; first < kWorkers; ++first) workers.emplace_back(work, first);
    // Destroying the jthreads joins them, so the words are read after the last update.
    workers.clear();
    for (const uint32_t word : bits.words()) ASSERT_EQ(word, 0xEEEEEEEE);
}

} // namespace
} // namespace corvane
