/*
 * Turns particles into a mesh in stages that run one after another: the settings are checked, the
 * particles get weights, work records are built, each record's block is sampled and marched, and
 * the block surfaces are merged. The stages are tied together by index, as surface i belongs to
 * record i, so the records must stay as they are from marching to merging. A stage that fails, or
 * an interruption, ends the run without a result.
 */
#include "core/polygoniser/polygoniser.h"

#include "core/foundation/work_queue.h"
#include "core/polygoniser/block_field.h"
#include "core/polygoniser/particle_weights.h"
#include "core/polygoniser/surface/block_marcher.h"
#include "core/polygoniser/surface/merge.h"

namespace corvane {
namespace {

/// Beyond these the field's values do not fit single precision. NaN fails every comparison.
bool usable(const PolygoniserSettings& settings)
{
    const auto inRange = [](double length) { return length >= 1e-12 && length <= 1e12; };
    // The last test bounds the kernel radius in lattice cells: with a polygon size of 0.5 it may
    // be at most kMaxReach / 2.
    return inRange(settings.polygonSize) && inRange(settings.kernelRadius) &&
           settings.kernelRadius <= kMaxReach * settings.polygonSize;
}

bool interrupted(const PolygoniserSettings& settings)
{
    // Calling an empty std::function throws, so it is tested first.
    return settings.interrupted && settings.interrupted();
}

std::optional<Array<float>> particleWeights(const ParticleSpheres& particles, const ParticleField& field,
                                            const PolygoniserSettings& settings)
{
    const bool averaging = field.type == FieldType::AveragePosition || field.type == FieldType::Anisotropic;
    if (!settings.precise || !averaging) return Array<float>(field.fluid.size(), 1);
    return measureParticleWeights(particles, field.kernelRadius, field.lattice, settings.threads);
}

std::vector<StoredSurface> polygonizeBlocks(const ParticleField& field, std::span<const float> weights,
                                            const WorkRecords& records, uint32_t threads)
{
    std::vector<StoredSurface> surfaces(records.size());
    WorkQueue queue(records.size());
    // A thread writes only the slots whose index it took, so no lock is needed and the order
    // follows the records. The marcher overwrites its result with the next block, hence the copy
    // made by keep; the copies outlive the store because each surface shares its page.
    queue.run(threads, [&] {
        BlockField blockField(field, weights);
        BlockMarcher marcher(field.lattice);
        SurfaceStore store;
        for (uint32_t i; queue.take(i);)
            surfaces[i] = store.keep(marcher.marchingCubes33Block(blockField.sample(records[i]), records[i].block));
    });
    return surfaces;
}

} // namespace

std::optional<ParticleSurface> polygonizeParticles(const ParticleSpheres& fluid, const ParticleSpheres& subtractive,
                                                   const PolygoniserSettings& settings)
{
    if (!usable(settings)) return std::nullopt;
    const ParticleField field(fluid, subtractive, settings);

    auto weights = particleWeights(fluid, field, settings);
    if (!weights || interrupted(settings)) return std::nullopt;

    auto records = buildWorkRecords(field.fluid, settings.threads);
    if (!records) return std::nullopt;
    records->addSubtractiveParticles(field.subtractive);

    auto surfaces = polygonizeBlocks(field, *weights, *records, settings.threads);
    if (interrupted(settings)) return std::nullopt;

    ParticleSurface mesh = mergeBlockSurfaces(*records, std::move(surfaces), settings.threads);
    // Moved only now, because the sampling above reads the weights through a span.
    mesh.particleWeights = std::move(*weights);
    return mesh;
}

} // namespace corvane
