#pragma once

#include "core/mesher/level_set/level_set_memory.h"
#include "core/mesher/mesher_stages.h"
#include "core/meshmodel/mesh.h"
#include "core/particles/particles_data.h"

namespace corvane {

/// The most passes that one volume filter runs.
inline constexpr uint32_t kMostFilterIterations = 100;
/// The farthest that a volume filter dilates or erodes, in voxels.
inline constexpr uint32_t kFarthestOffset = 1 << 22;

/// Fills the empty `mesh` with the surface of the particles' spheres, less the subtractive ones, after the volume
/// filters. Particles with a radius below 1.5 or above 100 polygon sizes, or that are not a number, are skipped, with a
/// warning that counts them. An error of OpenVDB, a surface proximity that is not a number and an offset beyond
/// `kFarthestOffset` are logged and leave the mesh empty, and so does a level set that would take more memory, or more
/// address space with what its threads reserve, than the process can still have: that is foreseen from the particles
/// before any is drawn. OpenVDB's tools run on the stages' threads. Memory that runs out all the same is said so, and
/// leaves the mesh empty. `interruptCallback` is asked while
/// the particles are drawn, from several threads at once, and at every pass of the volume filters; an interrupt leaves
/// the mesh empty.
void meshWithOpenVDB(const MesherStages& stages, const ParticlesData& particles, InterruptCallback interruptCallback,
                     Mesh& mesh);

/// What `meshWithOpenVDB` foresees that the level set of `particles` takes with `stages`, counted until it passes
/// `room`, where the threads that ended left `left` for the core's threads that mesh it, and `lateThreads` of
/// OpenVDB's threads did not come to their muster and start with the work.
LevelSetDemand levelSetDemandOf(const MesherStages& stages, const ParticlesData& particles, const MemoryRoom& room,
                                const ThreadsLeft& left = {}, uint32_t lateThreads = 0);

} // namespace corvane
