#pragma once

// OpenVDB's tools cannot stop in order once an allocation fails on one of their threads, so the memory that a level set
// of particles takes is foreseen before the first sphere is drawn, from the particles themselves.

#include "core/foundation/memory_room.h"
#include "core/polygoniser/polygoniser.h"

#include <cmath>
#include <cstdint>
#include <span>

namespace corvane {

/// The particles' spheres that OpenVDB's rasteriser draws: those whose radius is from 1.5 to 100 voxels.
inline constexpr double kSmallestVoxelRadius = 1.5;
inline constexpr double kLargestVoxelRadius = 100;

/// The leaves of 8^3 voxels of a level set of spheres, the internal nodes above them, and the triangles of its surface.
struct LeafCount {
    double leaves = 0;           ///< touched by the spheres with their bands, inside included
    double filledLeaves = 0;     ///< the leaves that the rasteriser's threads fill apart, before their trees are joined
    double filledLowerNodes = 0; ///< the internal nodes of 16^3 leaves that hold them, in each thread's tree
    double filledUpperNodes = 0; ///< and those of 32^3 lower nodes
    double lowerNodes = 0;       ///< the lower nodes of the level set once its threads' trees are joined
    double surfaceLeaves = 0;    ///< those of `leaves` through which the surface runs
    double triangles = 0;        ///< that the surface gives, foreseen in the leaves that it crosses
    bool passedMost = false;     ///< the count stopped at the most it was given, and is only a lower bound
};

/// The level set to be drawn, and how its volume filters and iso level move its surface.
struct LevelSetPlan {
    double voxelSize = 0;
    double halfWidth = 1;  ///< of the narrow band, in voxels
    double growth = 0;     ///< how far out of the spheres the surface that is meshed lies, in voxels; below 0 inside
    double widening = 0;   ///< the furthest that the filters move the surface out on the way, in voxels
    bool filtered = false; ///< some volume filter runs, with a buffer more for each leaf
    bool strewn = false;   ///< the spheres are strewn at random, as holes are, not merged into one body
    ThreadReserve threadReserve{}; ///< that the threads of the work will reserve beyond what they hold
};

/// Counts the leaves that the spheres of the particles that the rasteriser draws fill in a grid of the plan's voxel
/// size, each with its band about it and its surface moved as the plan says. The count stops once the bytes that the
/// rasteriser's threads fill their trees with, their leaves and internal nodes taken together, pass `mostBytes`; a
/// count that stopped gives only what the trees hold. It shares the particles into a slab for each of the `threads`
/// threads that rasterise them, counts on the threads of the task arena that the caller runs in, and takes up to some
/// 600 bytes for each leaf, beside some MiB for the pieces that many threads count.
LeafCount countLeaves(const ParticleSpheres& particles, const LevelSetPlan& plan, double mostBytes, uint32_t threads);

/// What the process can still take, in bytes.
struct MemoryRoom {
    double resident = INFINITY;     ///< in memory, and writable under a limit of data
    double addressSpace = INFINITY; ///< under a limit of address space
};

struct LevelSetDemand {
    double bytes = 0;        ///< that the work holds at its peak
    double addressSpace = 0; ///< that it maps, with what its threads reserve; where the count stopped, `bytes`
    double inTrees = 0;      ///< of `bytes`, that the rasteriser's threads hold in their trees
    bool beyond = false;     ///< the count stopped: `bytes` is a lower bound, above what the room holds
};

/// The least address space that work on threads that reserve `reserve` maps beside its own bytes, as
/// `addressSpaceOfWork` gives it where all those bytes lie in the arenas: below 0 where more of them fit within the
/// arenas' unused reserve than the threads map anew. Work whose bytes pass a room of address space less this passes
/// that room.
double leastReserveOfWork(const ThreadReserve& reserve);

/// What the OpenVDB path of the mesher will take at the peak of drawing, carving, filtering and meshing the level set
/// of `particles` less that of `holes` on `threads`. Once the level set passes the room, less the address space that
/// the threads reserve, the count stops there.
LevelSetDemand levelSetDemand(const ParticleSpheres& particles, const ParticleSpheres& holes, const LevelSetPlan& plan,
                              const MemoryRoom& room, uint32_t threads);

} // namespace corvane
