/*
 * Turns the mean particle that the sweep finds at a node into a distance in world units, and takes
 * off as much of the mean radius as the steadiness allows.
 */
#include "core/polygoniser/kernels/averaging_kernels.h"

namespace corvane {

void averagePositionKernel(std::span<const Footprint> footprints, const Vector3I& firstNode, float cellSize,
                           MeanSweep& sweep, BlockSampleBuffer& samples)
{
    const auto falloff = [](Lanes distanceSq, float inverseReachSq) { return bell(distanceSq, inverseReachSq); };
    sweep.run(footprints, firstNode, samples, falloff, [&](int i) {
        forEachGroup(samples.touched(i), [&](int j, int group) {
            const MeanGroup& mean = sweep.mean(sweep.slot(j, group));
            const Lanes distance = sqrtLanes(mean.offset.lengthSq()) * cellSize;
            Lanes& values = samples.row(i, j)[group];
            // A lane without weight has means of 0, which would read as a node on the surface.
            values = mean.weight > 0 ? distance - sweep.steadiness(j, group) * mean.radius : values;
        });
    });
}

} // namespace corvane
