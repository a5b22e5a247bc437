/*
 * Exercises the growing array and the owned strings of the foundation layer through their visible
 * sizes, capacities and contents. The array tests pin down the growth rule, exact capacities,
 * copying and what a failed allocation leaves behind. Several tests pass a container its own
 * storage as the source, the case in which replacing the storage too early would read freed
 * memory.
 */
#include "core/foundation/array.h"
#include "core/foundation/qv_string.h"

#include <gmock/gmock.h>

#include <set>
#include <string>

namespace corvane {
namespace {

using testing::ElementsAre;

TEST(Array, GrowsByAnEighthPlusFourInAlignedBlocks)
{
    // Each growth adds an eighth of the old capacity, rounded down, plus 4: 8 gives 8 + 1 + 4 =
    // 13, and 24 gives 24 + 3 + 4 = 31.
    Array<int> array;
    std::set<uint32_t> capacities;
    for (int i = 0; i < 31; ++i) {
        array.pushBack(i);
        capacities.insert(array.capacity());
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(array.data()) % 64, 0U);
    }
    EXPECT_THAT(capacities, ElementsAre(4, 8, 13, 18, 24, 31));
    for (int i = 0; i < 31; ++i) EXPECT_EQ(array[i], i);
}

TEST(Array, AppendRangeGrowsOnceAndAtLeastByTheRule)
{
    const Array<int> source(100, 7);
    // The larger of need and rule wins: 3 + 100 needs 103 where the rule offers 7, while 40 + 2
    // gets the rule's 40 + 5 + 4 = 49. Appending nothing leaves the capacity at 5.
    for (const auto [size, added, capacity] : {std::array{3U, 100U, 103U}, {40U, 2U, 49U}, {5U, 0U, 5U}}) {
        Array<int> array(size, 1);
        array.appendRange(source, 0, added);
        EXPECT_EQ(array.capacity(), capacity);
        EXPECT_EQ(std::ranges::count(array, 7), added);
    }
}

TEST(Array, CapacityIsExactAndResizingKeepsTheContents)
{
    Array<std::string> array{"a", "b", "c"};
    array.resize(5, "x");
    EXPECT_THAT(array, ElementsAre("a", "b", "c", "x", "x"));
    array.setCapacity(5, false);
    EXPECT_EQ(array.removeValue("x"), 2U);
    // Copies element 2 over element 0, giving c, b, c; the cut to two below then drops the last.
    array.copyRange(array, 0, 2, 1);
    array.setCapacity(2, true);
    EXPECT_THAT(array, ElementsAre("c", "b"));

    Array<std::string> copy(9);
    copy = array;
    array.setCapacity(0, true);
    EXPECT_EQ(array.data(), nullptr);
    EXPECT_EQ(copy.capacity(), 2U);
    EXPECT_THAT(copy, ElementsAre("c", "b"));
}

TEST(Array, MayBeGivenItsOwnElements)
{
    Array<int> array{1, 2};
    array.pushBack(array[0]);
    const Array<int>& same = array;
    array = same;
    array.appendRange(array, 0, 3);
    // The last argument is an end, not a count: elements 1 and 2 are appended, which are 2 and 1.
    array.appendRange(array, 1, 3);
    EXPECT_THAT(array, ElementsAre(1, 2, 1, 1, 2, 1, 2, 1));
    array.assign(std::span(array).subspan(3, 2));
    EXPECT_THAT(array, ElementsAre(1, 2));
}

TEST(Array, FailedAllocationThrowsAndChangesNothing)
{
    Array<std::array<char, 1 << 20>> array(1);
    // 2^31 elements of 1 MiB come to 2^51 bytes, more than the allocator can supply.
    EXPECT_THROW(array.resize(1U << 31), std::bad_alloc);
    EXPECT_EQ(array.size(), 1U);
    EXPECT_THROW(checkedCount(uint64_t{1} << 32), std::bad_alloc);
}

TEST(String, CountsItsTerminatorAndMayBeGivenItsOwnText)
{
    QV_String text;
    EXPECT_EQ(text.size(), 1U);
    text.assign("fluid");
    // The source lies inside the text being replaced, so it must be read before that storage is
    // freed or overwritten.
    text.assign(text.data() + 2);
    EXPECT_STREQ(text.data(), "uid");
    text.clear();
    EXPECT_STREQ(text.data(), "");
    EXPECT_EQ(text.size(), 1U);
    EXPECT_EQ(text.capacity(), 4U);

    char* owned = nullptr;
    assignOwnedCString(owned, "fluid");
    assignOwnedCString(owned, owned + 2);
    // A null source leaves the owned string as it was.
    assignOwnedCString(owned, nullptr);
    EXPECT_STREQ(owned, "uid");
    std::free(owned);
}

} // namespace
} // namespace corvane
