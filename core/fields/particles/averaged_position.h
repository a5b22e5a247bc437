#pragma once

#include "core/foundation/geometry/grid_geometry.h"

// The averaged-position surface of a particle cloud. A node's value is its distance from the weighted mean position of
// the particles around it, less their mean radius; the radius counts for less where that position changes quickly.

namespace corvane {

/// Borrowed arrays of one length.
struct KernelParticles {
    std::span<const Vector3F> positions;
    std::span<const float> radii;
    std::span<const float> weights;
};

/// Twice the largest radius at a `smoothing` of 0 per cent, five times at 100.
float kernelRadiusFor(std::span<const float> radii, double smoothing);

struct ParticleNodeValue {
    uint32_t index;
    float value;
};

/// Which contributions count, and how they are summed.
enum class KernelSums {
    Single,      ///< Weights above the epsilon of float, in floats.
    Double,      ///< Weights above the epsilon of double, in doubles.
    EveryWeight, ///< In doubles; a node whose weights sum to 0 gets no value.
};

/// The values of the nodes that particles reach, in the order in which they are first reached. Particles that are not
/// finite reach none. The rounding and the order depend on `threads`.
Array<ParticleNodeValue> averagedPositionValues(const GridGeometry3& grid, const KernelParticles& particles,
                                                float kernelRadius, KernelSums sums, uint32_t threads);

/// Writes `averagedPositionValues` into `values`, one per node, and `fill` into all the others.
void buildAveragedPositionField(const GridGeometry3& grid, std::span<float> values, const KernelParticles& particles,
                                float kernelRadius, float fill, KernelSums sums, uint32_t threads);

/// The same field, summed in dense blocks around the particles that lie in the grid's box. The blocks in work at one
/// time take about `budget` megabytes.
void buildAveragedPositionFieldByBlocks(const GridGeometry3& grid, std::span<float> values,
                                        const KernelParticles& particles, float kernelRadius, float fill,
                                        uint32_t threads, double budget);

} // namespace corvane
