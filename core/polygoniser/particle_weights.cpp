/*
 * Samples the density of the particles block by block and reads it back at each particle's own
 * position. Threads take records from a shared queue, and each thread reuses one buffer and one
 * list of footprints for all its records.
 */
#include "core/polygoniser/particle_weights.h"

#include "core/foundation/work_queue.h"
#include "core/polygoniser/blocks/work_records.h"
#include "core/polygoniser/kernels/direct_kernels.h"
#include "core/polygoniser/kernels/mean_sweep.h"

namespace corvane {

std::optional<Array<float>> measureParticleWeights(const ParticleSpheres& particles, float kernelRadius,
                                                   const Lattice& lattice, uint32_t threads)
{
    const Footprints bells(particles, Reach::Density, kernelRadius, lattice);
    const auto records = buildWorkRecords(bells, threads);
    if (!records) return std::nullopt;

    Array<float> weights(bells.size(), 1);
    WorkQueue queue(records->size());
    queue.run(threads, [&] {
        BlockSampleBuffer densities(lattice.blockSize, 0);
        std::vector<Footprint> footprints;
        // The wipe comes after each record, so that no block starts with the densities of the one
        // before.
        for (uint32_t record; queue.take(record); densities.wipe()) {
            bells.inBlock((*records)[record].block, (*records)[record].particles, footprints);
            densityKernel(footprints, densities);

            // Only the block that owns a particle's cell writes its weight.
            for (const Footprint& footprint : footprints) {
                if (!lattice.ownedCells().contains(footprint.floorNode)) continue;
                const float density = densities.interpolate(footprint.floorNode, footprint.fraction.as<double>(),
                                                            [](const float* value) { return *value; });
                // The comparison also fails for NaN. What passes is large enough for
                // `MeanSweep::start` to take a finite reciprocal.
                if (density > kLeastWeight) weights[footprint.particle] = density;
            }
        }
    });
    return weights;
}

} // namespace corvane
