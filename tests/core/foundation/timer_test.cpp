/*
 * Checks a stopwatch against real sleeps, and the shared time and memory report against a sleep
 * and a mapping of known size.
 */
#include "core/foundation/timer.h"

#include "core/foundation/text/numbers.h"

#include <gmock/gmock.h>
#include <sys/mman.h>

#include <cstring>
#include <thread>

namespace TAVO::v5_0 {
namespace {

void pause10ms()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// The bounds hold however slowly the machine runs.
TEST(Timer, LeavesOutTheTimeBetweenStopAndResume)
{
    Timer whole;
    Timer timer;
    whole.start();
    timer.start();
    pause10ms();
    const double first = timer.stop();
    EXPECT_GE(first, 0.01);
    pause10ms();
    EXPECT_EQ(timer.getTime(), first);
    timer.resume();
    pause10ms();
    EXPECT_GE(timer.getTime(), first + 0.01);
    const double second = timer.stop();
    // `whole` also ran through the middle pause and is read after `timer` stops, so it leads by at
    // least those 10 ms.
    EXPECT_LE(second, whole.getTime() - 0.01);
}

TEST(TimeMemoryStatus, ReportsTheTimeAndMemorySinceItsFirstStart)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer's shadow of the block is resident as well";
#endif
    constexpr std::size_t kBytes = 64 << 20;
    EXPECT_GT(corvane::getTotalPhysicalMemory(), kBytes);

    TimeMemoryStatus::getInstance().start();
    void* block = mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(block, MAP_FAILED);
    // Anonymous pages become resident when first written, so the 64 MiB count as used memory from
    // here, not from the mmap.
    std::memset(block, 1, kBytes);
    pause10ms();
    // A second start must not move the baseline, or the status would show neither the pause nor
    // the block.
    TimeMemoryStatus::getInstance().start();
    const std::string status = TimeMemoryStatus::getInstance().getStatus();
    munmap(block, kBytes);

    ASSERT_THAT(status, testing::MatchesRegex(" [0-9]+\\.[0-9]{6} secs, [0-9]+\\.[0-9]{6} Mb"));
    EXPECT_GE(corvane::parseDouble(status), 0.01);
    EXPECT_NEAR(corvane::parseDouble(status.substr(status.find(',') + 1)), 64, 16);
}

} // namespace
} // namespace TAVO::v5_0
