// A task arena's departure ends once the pool's workers have left the arena, so that the module whose work they ran can
// be unloaded, and holds the caller no longer than its patience.

#include "core/foundation/arena_departure.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <tbb/task_arena.h>
#include <tbb/task_scheduler_observer.h>

namespace {

using namespace std::chrono_literals;
using Departure = corvane::ArenaDeparture<tbb::task_scheduler_observer>;

/// A task that a worker of the pool runs in an arena of its own, which no call waits for: only the worker's leaving
/// the arena tells that it has returned.
struct LoneTask {
    std::atomic<bool> started = false, released = false, finished = false;

    /// Enqueues the task, which runs until `released` or for `length`, and returns once it has started.
    void start(tbb::task_arena& arena, std::chrono::milliseconds length)
    {
        arena.enqueue([this, length] {
            started = true;
            const auto end = std::chrono::steady_clock::now() + length;
            while (!released && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
            finished = true;
        });
        while (!started) std::this_thread::sleep_for(1ms);
    }
};

TEST(ArenaDeparture, EndsOnlyOnceTheWorkersInTheArenaHaveLeftIt)
{
    tbb::task_arena arena(2);
    LoneTask task;
    {
        const Departure departure(arena);
        task.start(arena, 100ms);
    }
    EXPECT_TRUE(task.finished);
}

TEST(ArenaDeparture, AWorkerThatStaysInTheArenaHoldsTheCallerNoLongerThanThePatience)
{
    tbb::task_arena arena(2);
    LoneTask task;
    const auto start = std::chrono::steady_clock::now();
    {
        const Departure departure(arena);
        task.start(arena, 1h);
    }
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(task.finished);
    EXPECT_GE(waited, Departure::kPatience);
    task.released = true;
    while (!task.finished) std::this_thread::sleep_for(1ms);
}

// The module's tasks come from TBB's headers, and so does the tail that a worker runs once it has released the call
// that waits for them; the pool's threads belong to the process, which holds TBB, as the host's process does through
// the libraries that it keeps loaded. A worker still in that tail as the module goes, or an observer of the module's
// left in the pool, sends a worker into unmapped code.
TEST(ArenaDeparture, AModuleThatRunsWorkInAnArenaCanBeUnloadedAsSoonAsTheWorkReturns)
{
    const auto threads = static_cast<uint32_t>(std::clamp(tbb::this_task_arena::max_concurrency(), 2, 8));
    constexpr int kTasks = 16;
    for (int cycle = 0; cycle < 100; ++cycle) {
        void* module = dlopen(ARENA_MODULE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_TRUE(module) << dlerror();
        const auto sumInArena = reinterpret_cast<long (*)(uint32_t, int)>(dlsym(module, "sumInArena"));
        ASSERT_TRUE(sumInArena);
        ASSERT_EQ(sumInArena(threads, kTasks), kTasks * (kTasks - 1) / 2) << "cycle " << cycle;
        dlclose(module);
        ASSERT_FALSE(dlopen(ARENA_MODULE, RTLD_NOW | RTLD_NOLOAD)) << "the module stays loaded";
    }
}

} // namespace
