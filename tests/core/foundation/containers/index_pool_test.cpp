/*
 * Tests the order in which the pool hands out indices and what survives when making a record
 * throws. Freed indices come back last in, first out, before a new one is used, and an emptied
 * pool counts from 0 again.
 */
#include "core/foundation/containers/index_pool.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

// Acquires an index and checks that the returned record is the one found under that index.
template <class T>
uint32_t take(IndexPool<T>& pool)
{
    uint32_t index = kNoIndex;
    const T* record = pool.acquire(index);
    EXPECT_EQ(record, &pool[index]);
    return index;
}

TEST(IndexPool, ReusesTheLastFreedIndexAndRestartsWhenEmpty)
{
    IndexPool<int> pool(2);
    for (uint32_t i = 0; i < 5; ++i) ASSERT_EQ(take(pool), i);
    pool[3] = 33;
    pool.freeIndex(1);
    pool.freeIndex(3);
    EXPECT_EQ(pool.used(), 3u);
    EXPECT_FALSE(pool.isUsed(3));
    for (const uint32_t expected : {3, 1, 5}) EXPECT_EQ(take(pool), expected);
    // Freeing and reusing an index does not reset its record.
    EXPECT_EQ(pool[3], 33);

    // With the last index freed the order of freeing is forgotten: 0 comes next, not 5.
    for (uint32_t i = 0; i < 6; ++i) pool.freeIndex(i);
    for (uint32_t i = 0; i < 4; ++i) ASSERT_EQ(take(pool), i);
    EXPECT_EQ(pool[3], 33);

    pool.reset();
    EXPECT_FALSE(pool.isUsed(0));
    EXPECT_EQ(take(pool), 0u);
}

// A record whose constructor throws on demand, to make an acquire fail midway.
struct Scarce {
    static inline bool exhausted = false;

    Scarce()
    {
        if (exhausted) throw std::bad_alloc();
    }
};

TEST(IndexPool, AFailedAcquireChangesNothing)
{
    IndexPool<Scarce> pool(2);
    take(pool);
    take(pool);
    Scarce::exhausted = true;
    EXPECT_THROW(take(pool), std::bad_alloc);
    Scarce::exhausted = false;
    EXPECT_EQ(pool.used(), 2u);
    EXPECT_FALSE(pool.isUsed(2));
    EXPECT_EQ(take(pool), 2u);
}

} // namespace
} // namespace corvane
