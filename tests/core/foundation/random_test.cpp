/*
 * Checks that a million draws reach each value from 0 to 32767 and that, once seeded, the shared
 * generator yields a known sequence on this thread.
 */
#include "core/foundation/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace corvane {
namespace {

TEST(Random, CoversExactlyFifteenBits)
{
    Random random(1234);
    std::vector<bool> seen(32768);
    for (int i = 0; i < 1'000'000; ++i) seen.at(random.next()) = true;
    EXPECT_EQ(std::ranges::count(seen, false), 0);
}

TEST(Random, ASeedFixesTheSequenceWhateverOtherThreadsDraw)
{
    sharedRandom().next();
    sharedRandom().seed(1);
    for (const int expected : {41, 18467, 6334, 26500}) {
        EXPECT_EQ(sharedRandom().next(), expected);
        // A state common to both threads would lose one value here.
        std::thread([] { sharedRandom().next(); }).join();
    }
}

} // namespace
} // namespace corvane
