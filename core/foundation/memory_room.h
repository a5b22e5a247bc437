#pragma once

// Work that cannot stop in order once memory runs out, such as OpenVDB's tools on TBB's threads, is weighed before it
// starts against the memory that the process can still take.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corvane {

/// The bytes that this process can still take: the least of `residentWithinReach()`, `addressSpaceWithinReach()` and
/// `dataWithinReach()`.
double memoryWithinReach();

/// The bytes that this process can still hold in memory: the least of the memory that the machine has available and
/// the room that the limits of its control group and of every group above it leave. Infinite where none of these can
/// be read.
double residentWithinReach();

/// The bytes of address space that this process maps, which its limit of address space counts.
double addressSpaceInUse();

/// The bytes of address space that this process can still map: its headroom under its limit of address space, which
/// counts what is reserved as well as what is used. Infinite without such a limit.
double addressSpaceWithinReach();

/// The bytes that this process can still make writable: its headroom under its limit of data, which counts its private
/// writable mappings: the threads' stacks, and of the allocator's arenas only what has been made writable, not the
/// rest of their reserve. Infinite without such a limit.
double dataWithinReach();

/// What the process can still take, under each kind of bound apart.
struct ProcessRoom {
    double resident = INFINITY;     ///< `residentWithinReach()`
    double data = INFINITY;         ///< `dataWithinReach()`
    double addressSpace = INFINITY; ///< `addressSpaceWithinReach()`
};

ProcessRoom processRoom();

/// The address space that threads reserve beyond what they hold, in bytes.
struct ThreadReserve {
    double stacks = 0;
    double arenas = 0; ///< of the allocator, which hold what those threads allocate, up to their size
    /// The reserve that the allocator's arenas which no running thread holds leave unused: the threads take those
    /// before they make any, and what they allocate fills it before it maps more.
    double idle = 0;
    /// The reserve that the other arenas, those of the running threads, leave unused, which what those threads
    /// allocate fills first.
    double held = 0;
};

/// The allocator's arenas, the main one included.
std::size_t allocatorArenas();

/// Gives the whole pages that the allocator holds free, in every arena, back to the system, so that they are resident
/// no more. Blocks freed in the arena of a thread are taken again only by the threads that allocate in that arena.
void returnFreePages();

/// What the threads that ended leave mapped for those that start after them, as a muster of the core's threads tells.
struct ThreadsLeft {
    uint32_t freeArenas = 0; ///< of the allocator, which no running thread holds
    /// Stacks of the default size that the C library keeps mapped once their threads are joined, up to a bound of its
    /// own, and gives to the next threads that start.
    uint32_t cachedStacks = 0;
};

/// The address space that `threads` threads more than now would map, each with its stack of the default size where
/// none of `left.cachedStacks` is left, of which `allocating` at once take an arena of the allocator each where none is
/// free. Beside its stack and arena, a thread holds only what it allocates. `left.freeArenas` are known to be free;
/// others are taken to be held by the running threads, as many as them, though a thread that has never allocated holds
/// none.
ThreadReserve threadAddressSpace(uint32_t threads, uint32_t allocating, const ThreadsLeft& left = {});

/// The address space that work holding `bytes` maps on threads that reserve `reserve`, where `inArenas` of those bytes
/// are allocated in small blocks by threads that hold arenas of the allocator. Those lie within the reserve that the
/// arenas leave unused, new, idle or held, up to a quarter of it: the threads' blocks spread over arenas that each
/// map 64 MiB at a time. The work's large blocks are mapped apart, and what the caller's thread allocates grows the
/// main arena by as much.
double addressSpaceOfWork(double bytes, double inArenas, const ThreadReserve& reserve);

/// The room that the memory limits of the control groups named in `membership` (a file in the form of
/// /proc/self/cgroup) leave, with their hierarchies mounted at `hierarchy` (the memory controller's own hierarchy,
/// where it has one, in its folder "memory"). Infinite where no group has a limit whose usage can be read.
double controlGroupRoom(const std::string& membership, const std::string& hierarchy);

/// Brings the threads of a pool together before work that is weighed against the room they leave: each of them, once
/// it has come, has its stack and holds an arena of the allocator, so that the work then adds only what it allocates.
class ThreadMuster {
public:
    /// For `threads` threads, the caller's among them, who wait for one another for up to `patience`.
    explicit ThreadMuster(uint32_t threads, std::chrono::milliseconds patience = std::chrono::milliseconds(50));

    /// Called once on each thread of the pool, which each run one call of it at once: allocates, so that the thread
    /// takes its arena, and waits until all the threads have come or the patience runs out.
    void arrive();

    /// Whether every thread came before any stopped waiting, so that all of them held an arena at once.
    bool together() const { return arrived_ == threads_ && !scattered_; }

    /// How many threads have come, each counted once: a thread that comes after the patience may make the calls of
    /// those that never came.
    uint32_t threadsThatCame() const;

private:
    uint32_t threads_;
    std::atomic<uint32_t> arrived_ = 0;
    std::atomic<bool> scattered_ = false;
    std::chrono::steady_clock::time_point deadline_;
    mutable std::mutex mutex_;
    std::vector<std::thread::id> came_;
};

/// Starts the threads of `arena`, a task arena of a thread pool with room for `threads`, the caller's among them, and
/// brings them together in a `ThreadMuster`, through a `TaskGroup` of that pool, before the work that they are for:
/// the pool keeps its threads, so that none has to start while the work runs. Their stacks are to be weighed first: a
/// thread that the pool cannot start throws, or ends the process where one of the pool's own threads was starting it.
/// Gives how many came, the caller's among them: the others may still come to the arena's work later, and start then,
/// each with its stack and its arena of the allocator.
template <class TaskGroup, class Arena>
uint32_t musterThreads(Arena& arena, uint32_t threads)
{
    uint32_t came = 1;
    arena.execute([&] {
        ThreadMuster muster(threads);
        TaskGroup group;
        for (uint32_t thread = 1; thread < threads; ++thread) group.run([&] { muster.arrive(); });
        muster.arrive();
        group.wait();
        came = muster.threadsThatCame();
    });
    return came;
}

/// Brings the threads of `arena` together as `musterThreads` does, and gives how many of them did not come: each may
/// still start as it comes to the arena's work, with its stack and its arena of the allocator.
template <class TaskGroup, class Arena>
uint32_t threadsLateToMuster(Arena& arena, uint32_t threads)
{
    return threads - std::min(threads, musterThreads<TaskGroup>(arena, threads));
}

/// Starts `threads` threads of the core's parallel loops at once, each of which allocates, and lets them end. The
/// allocator keeps the arenas that they took for the threads that start after them, so that the core's threads of
/// work weighed after this take those and map none of their own, and the C library keeps some of their stacks. A thread
/// that cannot start runs its job on the caller's thread, and the muster then tells nothing. Gives the arenas that they
/// leave free, one each where they all held one at once and none known where some came late, and the stacks that stay
/// mapped, as the address space that their end unmapped tells.
ThreadsLeft musterCoreThreads(uint32_t threads);

/// Whether `error` says that a thread could not be started, as a thread pool throws it where the system cannot map
/// the thread's stack: memory ran out.
bool threadCouldNotStart(const std::exception& error);

/// A size in bytes for a message: "7.1 GiB", "310 MiB", "12 KiB" or "512 bytes". Where a message sets it beside
/// another size, `beside`, that differs from it but would read the same, it is said with as many more decimals as
/// tell the two apart, up to three: "1.04 GiB" against "1.01 GiB".
std::string bytesInWords(double bytes, double beside = NAN);

} // namespace corvane
