#include "core/foundation/memory_guard.h"

#include <gtest/gtest.h>

#include <new>

namespace corvane {
namespace {

int hostCalls = 0;

/// The handler that the host had in place.
void hostHandler()
{
    ++hostCalls;
    throw std::bad_alloc();
}

/// That of another plug-in's guard, which hands a failure on to the handler that it found.
std::new_handler foundByOther = nullptr;
void otherHandler()
{
    foundByOther();
}

class MemoryGuardTest : public testing::Test {
protected:
    void SetUp() override
    {
        before_ = std::set_new_handler(hostHandler);
        hostCalls = 0;
    }
    void TearDown() override { std::set_new_handler(before_); }

private:
    std::new_handler before_ = nullptr;
};

TEST_F(MemoryGuardTest, AFailureIsServedFromTheReserveUntilItIsSpentAndThenHandedOn)
{
    {
        const MemoryGuard guard;
        const std::new_handler own = std::get_new_handler();
        ASSERT_NE(own, hostHandler);
        EXPECT_FALSE(guard.ranOut());
        int served = 0;
        try {
            for (; served < 1000; ++served) own();
        } catch (const std::bad_alloc&) {
        }
        // Each failure took one piece; the one after the last went on to the host's handler.
        EXPECT_GT(served, 0);
        EXPECT_LT(served, 1000);
        EXPECT_EQ(hostCalls, 1);
        EXPECT_TRUE(guard.ranOut());
    }
    EXPECT_EQ(std::get_new_handler(), hostHandler);

    // A new guard takes a new reserve.
    const MemoryGuard guard;
    EXPECT_FALSE(guard.ranOut());
    EXPECT_NO_THROW(std::get_new_handler()());
    EXPECT_TRUE(guard.ranOut());
}

TEST_F(MemoryGuardTest, AGuardThatEndsUnderAnotherPlugInsLeavesThatOneInPlace)
{
    std::new_handler own = nullptr;
    {
        const MemoryGuard guard;
        own = std::get_new_handler();
        foundByOther = std::set_new_handler(otherHandler);
    }
    // Still the other's, which hands on to this plug-in's, which hands on to the host's once its reserve is spent.
    EXPECT_EQ(std::get_new_handler(), otherHandler);
    EXPECT_EQ(foundByOther, own);

    // The other's guard ends and puts this plug-in's back on top, which the next guard uses as it stands.
    std::set_new_handler(foundByOther);
    {
        const MemoryGuard guard;
        EXPECT_EQ(std::get_new_handler(), own);
    }
    EXPECT_EQ(std::get_new_handler(), hostHandler);
}

} // namespace
} // namespace corvane
