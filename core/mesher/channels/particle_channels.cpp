/*
 * Builds a list of transfers, one for each particle attribute that holds data and one for each
 * fluid's weight, then hands the whole list to a single pass over the mesh's vertices. Each
 * transfer pairs a source array with a zeroed channel of the mesh, so the channels must be sized
 * before the pass starts. An attribute whose array is empty adds no transfer.
 */
#include "core/mesher/channels/particle_channels.h"

#include "core/polygoniser/transfer/attribute_transfer.h"

#include <vector>

namespace corvane {
namespace {

// Pairs a particle array with the channel it feeds; a further scalar attribute needs just a row
// here.
constexpr std::pair<Array<float> ParticleArrays::*, ChannelKey<float>> kScalarChannels[] = {
    {&ParticleArrays::neighbors_, MeshChannel::Neighbors}, {&ParticleArrays::age_, MeshChannel::Age},
    {&ParticleArrays::isolation_, MeshChannel::Isolation}, {&ParticleArrays::viscosity_, MeshChannel::Viscosity},
    {&ParticleArrays::density_, MeshChannel::Density},     {&ParticleArrays::mass_, MeshChannel::Mass},
    {&ParticleArrays::pressure_, MeshChannel::Pressure},   {&ParticleArrays::temperature_, MeshChannel::Temperature},
    {&ParticleArrays::vorticity_, MeshChannel::Vorticity},
};

/// The channel, with a zero for every vertex.
template <class T>
std::span<T> clearedChannel(MeshChannelSet& set, ChannelKey<T> key)
{
    set[key].resize(set.mesh().numVertices());
    set[key].fill({});
    // The span views the channel's own array, so that array must not be resized until the
    // transfers have run.
    return set[key];
}

} // namespace

void transferChannels(const MesherStages& stages, MeshChannelSet& set, const ParticlesData& particles)
{
    std::vector<ChannelTransfer> transfers;
    const auto average = [&]<class Source, class Target>(const Array<Source>& source, ChannelKey<Target> key) {
        // The test comes before clearedChannel, so an attribute without data leaves its channel
        // untouched.
        if (!source.empty()) transfers.emplace_back(AverageTransfer<Source, Target>{source, clearedChannel(set, key)});
    };
    average(particles.velocity_, MeshChannel::Velocity);
    average(particles.force_, MeshChannel::Force);
    average(particles.texture_, MeshChannel::UVMap0);
    for (const auto& [source, key] : kScalarChannels) average(particles.*source, key);

    // Without fluid indices there is nothing to share out, so the loop below adds no channels;
    // with indices and 3 sequences loaded it adds those of fluids 0, 1 and 2.
    const uint32_t fluids = particles.fluidIndex_.empty() ? 0 : particles.sequencesLoaded_;
    for (uint32_t fluid = 0; fluid < std::min(fluids, MeshChannel::kFluidWeights); ++fluid)
        transfers.emplace_back(
            FluidWeightTransfer{particles.fluidIndex_, clearedChannel(set, MeshChannel::fluidWeight(fluid)), fluid});

    transferParticleAttributes(set.mesh().positions(), {particles.position_, particles.radius_, particles.fieldWeight_},
                               transfers, {stages.smoothRadius_, stages.magPrecise_, stages.threads_});
}

} // namespace corvane
