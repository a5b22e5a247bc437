#pragma once

#include "core/polygoniser/blocks/block_sample_buffer.h"
#include "core/polygoniser/blocks/work_records.h"
#include "core/polygoniser/kernels/mean_sweep.h"

namespace corvane {

/// The field of one run: negative in the fluid, positive outside it.
struct ParticleField {
    /// Borrows the particles.
    ParticleField(const ParticleSpheres& fluid, const ParticleSpheres& subtractive,
                  const PolygoniserSettings& settings);

    FieldType type;
    Lattice lattice;
    float kernelRadius;
    Footprints fluid;
    Footprints subtractive;
};

/// One thread's means of evaluating a field block by block. Blocks agree to the last bit on the nodes they share.
class BlockField {
public:
    /// Borrows both arguments.
    BlockField(const ParticleField& field, std::span<const float> particleWeights);

    /// Valid until the next call.
    const BlockSampleBuffer& sample(const WorkRecord& record);

private:
    void runKernel(const Vector3I& firstNode);

    const ParticleField& field_;
    BlockSampleBuffer samples_;
    MeanSweep sweep_;
    std::vector<Footprint> footprints_;
};

} // namespace corvane
