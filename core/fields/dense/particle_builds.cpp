/*
 * Builds the dense field from particles in three variants that share one order: beginBuild lays
 * out an unset grid, an averaged-position pass writes the node values, and classifyParticleField
 * derives the classes from those values. The first two variants differ only in the KernelSums they
 * pass to buildFromSums. The third works by blocks under a budget and classifies all nodes.
 */
#include "core/fields/dense/dense_surface.h"

#include "core/fields/distance/mesh_field.h"
#include "core/fields/particles/averaged_position.h"
#include "core/fields/particles/particle_surface.h"

namespace corvane {

void ImplicitSurface3Regular::buildFromParticles(std::span<const Vector3F> positions, std::span<const float> radii,
                                                 std::span<const float> weights, double cellSize, double smoothing,
                                                 const Box3& box, uint32_t threads)
{
    buildFromSums({positions, radii, weights}, KernelSums::Double, cellSize, smoothing, box, threads);
}

void ImplicitSurface3Regular::buildFromParticlesSingle(std::span<const Vector3F> positions,
                                                       std::span<const float> radii, std::span<const float> weights,
                                                       double cellSize, double smoothing, const Box3& box,
                                                       uint32_t threads)
{
    buildFromSums({positions, radii, weights}, KernelSums::Single, cellSize, smoothing, box, threads);
}

void ImplicitSurface3Regular::buildFromSums(const KernelParticles& particles, KernelSums sums, double cellSize,
                                            double smoothing, const Box3& box, uint32_t threads)
{
    // Both later steps write into storage that is sized here. It also resets background_, so a
    // value given earlier through setBackgroundValue does not reach the build.
    beginBuild(gridAroundBox(box, cellSize));
    buildAveragedPositionField(field_.grid(), field_.values(), particles, kernelRadiusFor(particles.radii, smoothing),
                               background_, sums, threads);
    // Reads the finished values, so it cannot move ahead of the averaging. polygonizeIndexBox and
    // polygonizeInBox choose their cells from these classes; beginBuild has just reset them, so
    // without this step those two would have no surface nodes to start from.
    classifyParticleField(field_.grid(), field_.values(), ClassifiedNodes::CornersOfSetCells, classes_, threads);
}

void ImplicitSurface3Regular::buildFromParticlesInBox(std::span<const Vector3F> positions, std::span<const float> radii,
                                                      std::span<const float> weights, double cellSize, double smoothing,
                                                      const Box3& box, uint32_t threads, double budget)
{
    beginBuild(gridAroundBox(box, cellSize));
    buildAveragedPositionFieldByBlocks(field_.grid(), field_.values(), {positions, radii, weights},
                                       kernelRadiusFor(radii, smoothing), background_, threads, budget);
    // ClassifiedNodes::All is the difference from buildFromSums, which classifies only the corners
    // of set cells.
    classifyParticleField(field_.grid(), field_.values(), ClassifiedNodes::All, classes_, threads);
}

} // namespace corvane
