/*
 * Evaluates the particle field one block at a time. A `ParticleField` holds what is fixed for a
 * run, while each `BlockField` keeps its own sample buffer, sweep and footprint list and reuses
 * them from block to block. `sample` wipes the buffer, places the fluid's particles in the block,
 * runs the kernel for the field type, and then carves out the subtractive particles.
 */
#include "core/polygoniser/block_field.h"

#include "core/polygoniser/kernels/averaging_kernels.h"
#include "core/polygoniser/kernels/direct_kernels.h"

namespace corvane {
namespace {

// The choice also decides whether particles need a radius: `Anisotropic` does without, the other
// three do not.
Reach reachOf(FieldType type)
{
    switch (type) {
    case FieldType::Metaballs: return Reach::Metaball;
    case FieldType::Spheres: return Reach::Sphere;
    case FieldType::AveragePosition: return Reach::Average;
    default: return Reach::Anisotropic;
    }
}

/// The value where no particle reaches.
float backgroundOf(const ParticleField& field)
{
    // `AveragePosition` scales with the lattice: cells of 0.1 give a background of 0.17.
    switch (field.type) {
    case FieldType::Metaballs: return 1;
    case FieldType::Spheres: return field.kernelRadius;
    case FieldType::AveragePosition: return static_cast<float>(1.7 * field.lattice.cellSize);
    default: return 600000;
    }
}

/// The value inside a subtractive particle; 0 counts as outside the fluid.
float carvedValueOf(const ParticleField& field)
{
    return field.type == FieldType::AveragePosition ? backgroundOf(field) : 0;
}

} // namespace

// The members are initialised in the order of their declaration, and both `Footprints` use `type`,
// `kernelRadius` or `lattice`, so those must stay declared ahead of them. Within the parentheses
// `fluid` and `subtractive` mean the parameters.
ParticleField::ParticleField(const ParticleSpheres& fluid, const ParticleSpheres& subtractive,
                             const PolygoniserSettings& settings)
    : type(settings.fieldType), lattice(settings.polygonSize, settings.memoryMode),
      kernelRadius(static_cast<float>(settings.kernelRadius)), fluid(fluid, reachOf(type), kernelRadius, lattice),
      subtractive(subtractive, Reach::Subtractive, kernelRadius, lattice)
{}

// The sample buffer takes about 1.2 MB for blocks of 64 nodes a side and 69 MB for 256, a reason
// to keep a `BlockField` for many blocks.
BlockField::BlockField(const ParticleField& field, std::span<const float> particleWeights)
    : field_(field), samples_(field.lattice.blockSize, backgroundOf(field)),
      sweep_(field.lattice.blockSize, particleWeights)
{}

const BlockSampleBuffer& BlockField::sample(const WorkRecord& record)
{
    samples_.wipe();
    field_.fluid.inBlock(record.block, record.particles, footprints_);
    runKernel(field_.lattice.firstNode(record.block));
    // This refills the list that the fluid kernel has just read, so it must not move ahead of
    // `runKernel`.
    field_.subtractive.inBlock(record.block, record.subtractive, footprints_);
    subtractiveKernel(footprints_, carvedValueOf(field_), samples_);
    return samples_;
}

void BlockField::runKernel(const Vector3I& firstNode)
{
    const auto cellSize = static_cast<float>(field_.lattice.cellSize);
    // A type without a case here would leave the block at its background.
    switch (field_.type) {
    case FieldType::Metaballs: return metaballKernel(footprints_, samples_);
    case FieldType::Spheres: return sphereUnionKernel(footprints_, cellSize, samples_);
    case FieldType::AveragePosition: return averagePositionKernel(footprints_, firstNode, cellSize, sweep_, samples_);
    case FieldType::Anisotropic: return anisotropicKernel(footprints_, firstNode, cellSize, sweep_, samples_);
    }
}

} // namespace corvane
