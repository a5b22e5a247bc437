/*
 * Checks a hash from three unsigned coordinates to a value against a std::map under random inserts
 * and lookups, then the sharing of blocks by neighbouring cells and the growth of the bucket
 * table. Each random step looks a cell up before storing to it, so both absent and overwritten
 * cells are compared.
 */
#include "core/foundation/containers/sparse_block_hash.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <random>

namespace corvane {
namespace {

TEST(SparseBlockHash, MatchesAMapUnderRandomUse)
{
    std::mt19937 random(2);
    // Clusters that differ only in high bits, one of them astride zero.
    const auto coordinate = [&]() -> uint32_t {
        constexpr uint32_t kOrigins[] = {0, 1u << 20, 1u << 21, 0xFFFFFFF8};
        const uint32_t origin = kOrigins[random() % 4];
        return origin + random() % 20;
    };
    SparseBlockHash hash;
    std::map<std::array<uint32_t, 3>, uint32_t> twin;
    for (uint32_t step = 0; step < 60000; ++step) {
        // Clearing early on makes the remaining steps run on a hash that has been used before.
        if (step == 10000) hash.clear(), twin.clear();
        const std::array cell{coordinate(), coordinate(), coordinate()};
        const auto known = twin.find(cell);
        ASSERT_EQ(hash.find(cell[0], cell[1], cell[2]), known == twin.end() ? kNoIndex : known->second);
        hash.insert(cell[0], cell[1], cell[2], step);
        twin[cell] = step;
    }
    EXPECT_GT(hash.blockCount(), 4096u) << "more than one page is meant to be in use";

    // The original is cleared before the copy is read, so the copy must hold blocks of its own.
    const SparseBlockHash copy = hash;
    hash.clear();
    for (const auto& [cell, value] : twin) ASSERT_EQ(copy.find(cell[0], cell[1], cell[2]), value);
}

TEST(SparseBlockHash, NeighboursShareABlockAndOverwritesCount)
{
    SparseBlockHash hash;
    hash.set(5, 6, 7, 8);
    hash.set(5, 6, 7, 9);
    hash.set(4, 4, 4, 1);
    EXPECT_EQ(hash.blockCount(), 1u);
    // Three stores to two different cells: the count is of stores, not of occupied cells.
    EXPECT_EQ(hash.count(), 3u);
}

TEST(SparseBlockHash, BucketsGrowAtThe256thStoreThatOutnumbersThem)
{
    SparseBlockHash hash;
    for (uint32_t stores = 1; stores <= 800; ++stores) {
        hash.insert(4 * stores, 0, 0, stores);
        // Steps of 4 in x put each store in a new block. Stores outnumber the 512 buckets from the
        // 513th on, and the 256th of those is number 768, where the table grows to 2 * 512 + 1 =
        // 1025.
        ASSERT_EQ(hash.bucketCount(), stores < 768 ? 512u : 1025u) << stores;
    }
    hash.clear();
    EXPECT_EQ(hash.bucketCount(), 512u);
    EXPECT_EQ(hash.count(), 0u);
}

} // namespace
} // namespace corvane
