#pragma once

// OpenVDB's rasteriser cannot stop in order once an allocation fails on one of its threads, so the memory that a cloud
// source takes is foreseen before the first particle is drawn, from the particles themselves.

#include "core/foundation/memory_room.h"
#include "core/foundation/vector.h"

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace corvane {

/// A particle as the rasteriser draws it, in cells: a sphere of `radius` at `head` and, where `tail` lies elsewhere,
/// spheres along the way to it that shrink to the smallest radius.
struct CloudSweep {
    Vector3D head, tail;
    double radius;
};

/// The leaves of 8^3 cells and the internal nodes above them that a source fills.
struct CloudNodes {
    double leaves = 0;
    double lowerNodes = 0; ///< of 16^3 leaves
    double upperNodes = 0; ///< of 32^3 lower nodes
};

struct CloudDemand {
    double bytes = 0;
    /// The address space that drawing maps beyond the particles, which the source holds before it is weighed, with what
    /// OpenVDB's threads reserve for their stacks and the allocator's arenas. Left to the caller, who knows the
    /// threads.
    double addressBytes = 0;
    /// Of `bytes`, what the particles take as they are drawn, counted and sorted.
    double particleBytes = 0;
    bool beyond = false; ///< the count stopped, and `bytes` is a lower bound above what was available
    CloudNodes filled;   ///< by the rasteriser's threads apart, before their trees are joined
};

/// What drawing the level set of `sweeps`, with a band of `halfWidth` cells about each sphere and spheres down to
/// `smallest` cells along the trails, and turning it into a fog volume takes at its peak, in bytes, on `threads` of
/// OpenVDB's. The count stops once what it has counted so far, leaves and internal nodes as they are filled, passes
/// `available`: its figure then is a lower bound of the whole. The count runs on `countingThreads` of the core, and
/// takes some 50 bytes for each leaf.
CloudDemand cloudDemand(std::span<const CloudSweep> sweeps, double smallest, double halfWidth, double available,
                        uint32_t threads, uint32_t countingThreads);

/// `cloudDemand` on each number of threads from 1 to `available.size()`, each counted until it passes its own
/// `available[threads - 1]`, from one count of the particles on the caller's thread. That takes some 50 bytes for each
/// leaf that they fill on one thread, and goes on until the last of them stops.
std::vector<CloudDemand> cloudDemands(std::span<const CloudSweep> sweeps, double smallest, double halfWidth,
                                      std::span<const double> available);

/// The address space that drawing the source of `demand` maps from before its particles are sized up, where
/// `starting` is what the threads that start for it reserve.
double unstartedAddressSpace(const CloudDemand& demand, const ThreadReserve& starting);

/// The address space that drawing the source of `demand` on `threads` maps once its particles are held and the threads
/// that draw it have started, each with its stack and, with `ownThreads`, its arena of the allocator: the subheaps that
/// each maps for what it draws beyond the reserve that its arena leaves unused, and the upper internal nodes, blocks
/// large enough to be mapped apart. Without `ownThreads`, the caller's thread draws too, and all of it counts.
double startedAddressSpace(const CloudDemand& demand, uint32_t threads, bool ownThreads);

/// The most by which the address space that drawing a source maps lies below the bytes that it holds, before its
/// threads start, with the reserve of `reserve`, and after: what lies within the reserve of the allocator's arenas.
double addressSpaceBelowHeld(const ThreadReserve& reserve);

/// The most threads, from 1 to `threads`, on which `fits` holds, where what drawing takes rises with its threads; 1
/// where it holds on none. `fits` is asked about `threads` first, and about 1 never.
uint32_t mostThreadsThatFit(uint32_t threads, const std::function<bool(uint32_t threads)>& fits);

/// Whether the process has a limit of address space or of data. Each thread then takes some of it for its stack, and
/// under a limit of address space, where there is room, for good for the arena that the allocator reserves for it.
bool memoryIsLimited();

} // namespace corvane
