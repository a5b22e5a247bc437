/*
 * Tests arrays whose storage sits in blocks of a process-wide server and is reached through
 * counted handles. A SharedArray is a view that works on a block's storage and puts its array back
 * when it is destroyed; until then the block may be out of date. Several handles can share one
 * block, and the storage lives until the last of them goes. The fixture checks after each test
 * that neither handles nor blocks are left.
 */
#include "core/foundation/containers/shared_array.h"

#include "core/foundation/flags.h"

#include <gmock/gmock.h>

#include <stdexcept>
#include <vector>

namespace corvane {
namespace {

using testing::ElementsAre;

// Needs more than 32 bits, so a type id cut to 32 on its way through a block would not compare
// equal.
constexpr uint64_t kIntId = 0x123456789;

// Fills a new block through a view. The view ends with the function, and that stores its array in
// the block.
SharedHandle arrayOf(const Array<int>& values)
{
    auto handle = SharedHandle::create(sizeof(int), kIntId);
    SharedArray<int> view(handle);
    view = values;
    return handle;
}

std::vector<int> contents(const SharedHandle& handle)
{
    const auto values = handle.read<int>();
    return {values.begin(), values.end()};
}

// The server outlives each test, so a leaked handle would otherwise upset the next one. Locals of
// a test body are destroyed before TearDown runs.
class SharedArrays : public testing::Test {
protected:
    void TearDown() override
    {
        EXPECT_EQ(ArrayServer::instance().usedHandles(), 0u);
        EXPECT_EQ(ArrayServer::instance().usedBlocks(), 0u);
    }
};

TEST_F(SharedArrays, StorageLivesUntilTheLastHolderOfItsLastHandleGoes)
{
    SharedHandle first = arrayOf({1, 2});
    SharedHandle copy = first;
    SharedHandle other = first.shareBlock();
    EXPECT_EQ(copy, first);
    EXPECT_NE(other, first);
    // Counts the holders of this handle, first and copy; other is a second handle on the same
    // block and is not included.
    EXPECT_EQ(first.referenceCount(), 2u);

    EXPECT_EQ(first.release(), 1u);
    EXPECT_TRUE(first.read<int>().empty());
    EXPECT_EQ(copy.release(), 0u);
    EXPECT_THAT(contents(other), ElementsAre(1, 2));

    other.release();
    const auto recycled = SharedHandle::create(24, 7);
    // Every handle has been released, so indices start at 0 again, and the block must show nothing
    // of its former size or type.
    EXPECT_EQ(recycled.index(), 0u);
    EXPECT_EQ(recycled.block().capacity(), 0u);
    EXPECT_EQ(recycled.block().elementSize(), 24u);
    EXPECT_EQ(recycled.block().typeId(), 7u);
}

TEST_F(SharedArrays, HandlesAndViewsSurviveTheGrowthOfTheirLists)
{
    Array<SharedHandle> handles;
    std::vector<SharedArray<int>> views;
    for (int i = 0; i < 1500; ++i) {
        handles.pushBack(arrayOf({i}));
        views.emplace_back(handles.back()).pushBack(-i);
    }
    // Erasing the first view moves each later one down a place, so every assignment must first
    // store what its target held.
    views.erase(views.begin());
    views.clear();
    for (int i = 0; i < 1500; ++i) ASSERT_THAT(contents(handles[i]), ElementsAre(i, -i));
}

TEST_F(SharedArrays, AViewIsStoredBackDuringUnwinding)
{
    const auto handle = SharedHandle::create(sizeof(int), kIntId);
    const auto growAndFail = [&] {
        SharedArray<int> view(handle);
        view.resize(3, 7);
        throw std::runtime_error("interrupted");
    };
    EXPECT_THROW(growAndFail(), std::runtime_error);
    EXPECT_THAT(contents(handle), ElementsAre(7, 7, 7));
    // The flags show the block modified and no longer viewed, though the view ended through an
    // exception.
    EXPECT_EQ(handle.block().flags(), ABF_IN_USE | ABF_MODIFIED);
    EXPECT_EQ(handle.referenceCount(), 1u);
}

TEST_F(SharedArrays, ResetLeavesTheBlockAloneUnlessItsStorageWasReplaced)
{
    const auto handle = arrayOf({1, 2});
    SharedArray<int> view(handle);
    // Popping changes only the view's own size, which reset drops, so the block still has two
    // elements. The push further down needs new storage, and reset then has to hand that over or
    // the block would keep a stale pointer.
    view.popBack();
    view.reset();
    EXPECT_THAT(contents(handle), ElementsAre(1, 2));

    view = SharedArray<int>(handle);
    view.pushBack(3);
    view.reset();
    EXPECT_FALSE(view.isBound());
    EXPECT_THAT(contents(handle), ElementsAre(1, 2, 3));
}

TEST_F(SharedArrays, BlocksAreCopiedResizedAndFreedAsBytes)
{
    const auto source = arrayOf({1, 2, 3, 4, 5});
    const auto pairs = SharedHandle::create(2 * sizeof(int), 0);
    // Five ints are 20 bytes, which hold two whole pairs of 8; the last int is dropped. The type
    // id comes from the source, the element size stays the target's.
    pairs.block().copyFrom(source.block());
    EXPECT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs.block().typeId(), kIntId);

    const auto target = arrayOf({9});
    target.block().copyFrom(pairs.block());
    target.block().copyFrom(target.block());
    // The copies must own their bytes, so freeing the source leaves them readable.
    source.block().freeStorage();
    EXPECT_EQ(source.block().capacity(), 0u);
    EXPECT_THAT(contents(target), ElementsAre(1, 2, 3, 4));

    target.block().resize(100);
    target.block().resize(3);
    EXPECT_EQ(target.block().capacity(), 100u);
    EXPECT_THAT(contents(target), ElementsAre(1, 2, 3));
}

// Made before any use of the server, and so destroyed after anything made on first use.
SharedHandle staticHolder;

TEST_F(SharedArrays, AStaticMayHoldAHandleUntilExit)
{
    // This style runs the test program afresh for the child, so the server is first used there
    // after the static holder was made. At exit the holder's destructor still releases its handle
    // through the server, which must work then.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT((staticHolder = arrayOf({1}), std::exit(0)), testing::ExitedWithCode(0), "");
}

#ifndef NDEBUG
TEST_F(SharedArrays, MisuseOfAViewedBlockIsCaught)
{
    auto handle = arrayOf({1, 2});
    SharedArray<int> view(handle);
    // Reading the block is allowed while the view has not replaced the storage; after the push
    // below it no longer is.
    EXPECT_THAT(contents(handle), ElementsAre(1, 2));
    EXPECT_DEATH(SharedArray<int>{handle}, "already has a view");
    EXPECT_DEATH(handle.block().resize(9), "changed under its view");
    EXPECT_DEATH(handle.release(), "freed under its view");
    view.pushBack(3);
    EXPECT_DEATH(contents(handle), "has moved its storage");
}
#endif

} // namespace
} // namespace corvane
