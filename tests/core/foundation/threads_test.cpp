/*
 * Checks how items are divided among workers, on which thread they run, and what happens to
 * exceptions and log messages. The split tests go through expectSplit(), which records the items
 * by worker number and compares them, in order, with the expected lists.
 */
#include "core/foundation/threads.h"

#include "core/foundation/log_collector.h"

#include <gmock/gmock.h>

#include <chrono>
#include <latch>
#include <pthread.h>
#include <stdexcept>
#include <vector>

namespace corvane {
namespace {

using Items = std::vector<uint32_t>;
using ItemsByWorker = std::vector<Items>;

/// Makes every thread start fail while it lives, by asking for stacks larger than the address space.
class NoThreadsAvailable {
public:
    // Changes the default attributes of the whole process, which std::thread uses, so the old ones
    // are saved first and put back by the destructor.
    NoThreadsAvailable()
    {
        pthread_getattr_default_np(&saved_);
        pthread_attr_t huge;
        pthread_attr_init(&huge);
        pthread_attr_setstacksize(&huge, std::size_t{1} << 60);
        pthread_setattr_default_np(&huge);
        pthread_attr_destroy(&huge);
    }

    ~NoThreadsAvailable()
    {
        pthread_setattr_default_np(&saved_);
        pthread_attr_destroy(&saved_);
    }

private:
    pthread_attr_t saved_;
};

void expectSplit(uint32_t count, uint32_t threads, const ItemsByWorker& expected, bool onCallingThread)
{
    SCOPED_TRACE(testing::Message() << count << " items on " << threads << " threads");
    const auto caller = std::this_thread::get_id();
    // Each worker appends to its own list, so no lock is needed; at() throws if a worker number
    // exceeds the expected ones.
    ItemsByWorker seen(expected.size());
    runParallelJobs(count, threads, [&](uint32_t item, uint32_t worker) {
        seen.at(worker).push_back(item);
        EXPECT_EQ(std::this_thread::get_id() == caller, onCallingThread);
    });
    EXPECT_EQ(seen, expected);
}

TEST(Threads, WorkersGetEvenRunsAndThenOneLeftOverItemEach)
{
    // Ten items on four workers make runs of two; the left-over items 8 and 9 go to workers 0 and
    // 1.
    expectSplit(10, 4, {{0, 1, 8}, {2, 3, 9}, {4, 5}, {6, 7}}, false);
    expectSplit(6, 3, {{0, 1}, {2, 3}, {4, 5}}, false);
    expectSplit(3, 8, {{0}, {1}, {2}}, false);
    expectSplit(0, 4, {}, false);
}

TEST(Threads, OneItemOrOneThreadRunsOnTheCallingThread)
{
    expectSplit(1, 8, {{0}}, true);
    expectSplit(3, 1, {{0, 1, 2}}, true);
    expectSplit(3, 0, {{0, 1, 2}}, true);
}

TEST(Threads, NoItemIsLostWhenThreadsCannotStart)
{
    const NoThreadsAvailable guard;
    // The calling thread does the work of both workers, and the worker numbers stay as they would
    // have been.
    expectSplit(5, 2, {{0, 1, 4}, {2, 3}}, true);
}

TEST(Threads, RangesReachTheLargestCount)
{
    ItemsByWorker bounds(2);
    // Half of 0xFFFFFFFF is 0x7FFFFFFF, which leaves one item over. Worker 0 gets it as a second
    // range, from 0xFFFFFFFE to the excluded end 0xFFFFFFFF, without overflow.
    runParallelRanges(0xFFFFFFFF, 2, [&](uint32_t first, uint32_t end, uint32_t worker) {
        bounds[worker].insert(bounds[worker].end(), {first, end});
    });
    EXPECT_EQ(bounds, (ItemsByWorker{{0, 0x7FFFFFFF, 0xFFFFFFFE, 0xFFFFFFFF}, {0x7FFFFFFF, 0xFFFFFFFE}}));
}

TEST(Threads, GivenRangesGoToTheirWorkers)
{
    ItemsByWorker seen(3);
    // Ranges exclude their end, so worker 1 with 2 to 2 gets nothing.
    runJobsByRanges(Items{4, 2, 0}, Items{7, 2, 2},
                    [&](uint32_t item, uint32_t worker) { seen[worker].push_back(item); });
    EXPECT_EQ(seen, (ItemsByWorker{{4, 5, 6}, {}, {0, 1}}));
}

TEST(Threads, FirstWorkersExceptionArrivesAfterAllHaveEnded)
{
    // Holds the four items until they all run at once, so both exceptions are thrown. The one of
    // the lower worker must arrive, whichever came first in time.
    std::latch allRunning(4);
    bool slowestEnded = false;
    const auto work = [&](uint32_t item) {
        allRunning.arrive_and_wait();
        if (item == 1) throw std::length_error("first");
        if (item == 2) throw std::range_error("second");
        if (item != 3) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        slowestEnded = true;
    };
    EXPECT_THROW(runParallelJobs(4, 4, work), std::length_error);
    // Item 3 sleeps before setting the flag, so finding it set shows that the call waited for that
    // worker despite the exceptions.
    EXPECT_TRUE(slowestEnded);
}

TEST(Threads, WorkersLogToTheCollectorOfTheirStarter)
{
    LogCollector collector;
    runParallelJobs(8, 4, [](uint32_t item, uint32_t) {
        logMessage(LogCollector::sink, LogLevel::Warning, "item %u", static_cast<unsigned>(item));
    });
    // A thread that the core did not start has no collector of its own.
    std::thread([] { logMessage(LogCollector::sink, LogLevel::Warning, "stray"); }).join();
    std::vector<std::string> texts = collector.at(LogLevel::Warning);
    // Workers log in no fixed order, so the texts are sorted before the comparison.
    std::ranges::sort(texts);
    EXPECT_THAT(texts,
                testing::ElementsAre("item 0", "item 1", "item 2", "item 3", "item 4", "item 5", "item 6", "item 7"));
}

} // namespace
} // namespace corvane
