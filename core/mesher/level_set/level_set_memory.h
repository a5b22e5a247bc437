#pragma once

// OpenVDB's tools cannot stop in order once an allocation fails on one of their threads, so the memory that a level set
// of particles takes is foreseen before the first sphere is drawn, from the particles themselves.

#include "core/polygoniser/polygoniser.h"

#include <cstdint>
#include <span>

namespace corvane {

/// The particles' spheres that OpenVDB's rasteriser draws: those whose radius is from 1.5 to 100 voxels.
inline constexpr double kSmallestVoxelRadius = 1.5;
inline constexpr double kLargestVoxelRadius = 100;

/// The leaves of 8^3 voxels of a level set of spheres, and the triangles of its surface.
struct LeafCount {
    double leaves = 0;        ///< touched by the spheres with their bands, inside included
    double filledLeaves = 0;  ///< the leaves that the rasteriser's threads fill apart, before their trees are joined
    double surfaceLeaves = 0; ///< those of `leaves` through which the surface runs
    double triangles = 0;     ///< that the surface gives, foreseen in the leaves that it crosses
    bool passedMost = false;  ///< the count stopped at the most it was given, and is only a lower bound
};

/// Counts the leaves that the spheres of the particles that the rasteriser draws fill in a grid of `voxelSize`, each
/// with a band of `halfWidth` voxels about it. The count stops once the leaves that the rasteriser's threads fill,
/// taken together, pass `mostLeaves`. It runs on `threads` of the core, and takes some 100 bytes for each leaf.
LeafCount countLeaves(const ParticleSpheres& particles, double voxelSize, double halfWidth, double mostLeaves,
                      uint32_t threads);

struct LevelSetPlan {
    double voxelSize = 0;
    double halfWidth = 1; ///< of the narrow band, in voxels
};

struct LevelSetDemand {
    double bytes = 0;
    bool beyond = false; ///< `bytes` is a lower bound, above what was available
};

/// What the OpenVDB path of the mesher will take, in bytes, at the peak of drawing, carving, filtering and meshing the
/// level set of `particles` less that of `holes`. Once that passes `available`, the count stops there.
LevelSetDemand levelSetDemand(const ParticleSpheres& particles, const ParticleSpheres& holes, const LevelSetPlan& plan,
                              double available, uint32_t threads);

} // namespace corvane
