#pragma once

// Work that cannot stop in order once memory runs out, such as OpenVDB's tools on TBB's threads, is weighed before it
// starts against the memory that the process can still take.

#include <cstddef>
#include <cstdint>
#include <string>

namespace corvane {

/// The bytes that this process can still take: the least of its headroom under its limits of address space and of
/// data, the memory that the machine has available, and the room that the limits of its control group and of every
/// group above it leave. Infinite where none of these can be read.
double memoryWithinReach();

/// The bytes of address space that this process can still map: the least of its headroom under its limits of address
/// space and of data, which count what is reserved as well as what is used. Infinite without such a limit.
double addressSpaceWithinReach();

/// The address space that threads reserve beyond what they hold, in bytes.
struct ThreadReserve {
    double stacks = 0;
    double arenas = 0; ///< of the allocator, which hold what those threads allocate, up to their size
    /// The reserve that the allocator's arenas which no running thread holds leave unused: the threads take those
    /// before they make any, and what they allocate fills it before it maps more.
    double idle = 0;
};

/// The allocator's arenas, the main one included.
std::size_t allocatorArenas();

/// The address space that `threads` threads more than now would map, each with its stack, of which `allocating` at
/// once take an arena of the allocator each where none is free. Beside its stack and arena, a thread holds only what
/// it allocates.
ThreadReserve threadAddressSpace(uint32_t threads, uint32_t allocating);

/// The address space that work holding `bytes` maps on threads that reserve `reserve`. What the threads allocate
/// lies in part within their arenas' reserve, new or idle: each arena holds up to half of what it leaves unused, and
/// they hold at most half of it, as the work's large blocks and what its caller's thread holds lie outside them.
double addressSpaceOfWork(double bytes, const ThreadReserve& reserve);

/// The room that the memory limits of the control groups named in `membership` (a file in the form of
/// /proc/self/cgroup) leave, with their hierarchies mounted at `hierarchy` (the memory controller's own hierarchy,
/// where it has one, in its folder "memory"). Infinite where no group has a limit whose usage can be read.
double controlGroupRoom(const std::string& membership, const std::string& hierarchy);

/// A size in bytes for a message: "7.1 GiB", "310 MiB", "12 KiB" or "512 bytes".
std::string bytesInWords(double bytes);

} // namespace corvane
