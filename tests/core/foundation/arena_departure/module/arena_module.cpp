// Work in a task arena of TBB's pool, in a module that a test can unload as a host unloads a plug-in.

#include "core/foundation/arena_departure.h"
#include "core/foundation/memory_room.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>
#include <tbb/task_scheduler_observer.h>

/// Musters `threads` threads in an arena of as many, then gives the sum of 0 to `tasks` - 1, each added by a task of
/// its own in that arena. The last task takes a while, so that the caller sleeps until a worker wakes it.
extern "C" [[gnu::visibility("default")]] long sumInArena(uint32_t threads, int tasks)
{
    std::atomic<long> sum = 0;
    tbb::task_arena arena(static_cast<int>(threads));
    const corvane::ArenaDeparture<tbb::task_scheduler_observer> departure(arena);
    corvane::musterThreads<tbb::task_group>(arena, threads);
    arena.execute([&] {
        tbb::parallel_for(
            tbb::blocked_range<int>(0, tasks, 1),
            [&](const tbb::blocked_range<int>& items) {
                for (int item = items.begin(); item < items.end(); ++item) {
                    if (item == tasks - 1) std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    sum.fetch_add(item);
                }
            },
            tbb::simple_partitioner());
    });
    return sum;
}
