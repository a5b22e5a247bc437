#pragma once

#include "core/polygoniser/kernels/mean_sweep.h"

// The kernels that measure a node's distance from the mean of the particles around it. Footprints are in the indices of
// the block that starts at `firstNode`, and `samples` holds only its background, which stays wherever no particle
// reaches. The last layer of nodes on each axis has no neighbour to compare with; no vertex depends on its values.

namespace corvane {

/// The distance to the mean position, less the mean radius where that position is steady.
void averagePositionKernel(std::span<const Footprint> footprints, const Vector3I& firstNode, float cellSize,
                           MeanSweep& sweep, BlockSampleBuffer& samples);

/// The distance to the mean position in the metric of the particles' covariance, so that sheets stay flat and jets
/// thin. A node that only one particle reaches has no covariance and keeps the background.
void anisotropicKernel(std::span<const Footprint> footprints, const Vector3I& firstNode, double cellSize,
                       MeanSweep& sweep, BlockSampleBuffer& samples);

} // namespace corvane
