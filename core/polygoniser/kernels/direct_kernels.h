#pragma once

#include "core/polygoniser/blocks/block_sample_buffer.h"
#include "core/polygoniser/blocks/footprint.h"

// The kernels in which each particle changes the nodes' values by itself. Footprints are in the block's indices.

namespace corvane {

/// Lowers a background of 1 by each particle's bell, so that a lone particle's surface lies at about its radius.
void metaballKernel(std::span<const Footprint> footprints, BlockSampleBuffer& samples);

/// Adds a bell of height 1 for each particle.
void densityKernel(std::span<const Footprint> footprints, BlockSampleBuffer& samples);

/// Lowers every node to its signed distance from the nearest particle's sphere.
void sphereUnionKernel(std::span<const Footprint> footprints, float cellSize, BlockSampleBuffer& samples);

/// Gives the nodes inside the particles' spheres the value `carved`.
void subtractiveKernel(std::span<const Footprint> footprints, float carved, BlockSampleBuffer& samples);

} // namespace corvane
