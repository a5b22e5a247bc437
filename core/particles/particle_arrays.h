#pragma once

#include "core/foundation/array.h"
#include "core/foundation/containers/bit_set.h"
#include "core/foundation/vector.h"
#include "core/particles/channel.h"

namespace corvane {

/// Particles as one array per channel. No array is longer than the positions; the particles beyond the end of one have
/// no value in that channel.
struct ParticleArrays {
    Array<Vector3F> position_;
    Array<Vector3F> velocity_;
    Array<Vector3F> force_;
    Array<Vector3F> normal_;
    Array<float> neighbors_;
    Array<Vector3F> texture_;
    Array<float> age_;
    Array<float> isolation_;
    Array<float> viscosity_;
    Array<float> density_;
    Array<float> pressure_;
    Array<float> mass_;
    Array<float> temperature_;
    Array<float> vorticity_;
    /// The low 32 bits of wider ids.
    Array<uint32_t> identity_;
    /// The ordinal of the particle's sequence among those that were handed to a reader.
    Array<uint32_t> fluidIndex_;
    /// The particle's share in the polygoniser's field: 1 for every particle of a cache.
    Array<float> fieldWeight_;
    Array<float> radius_;

    uint32_t size() const { return position_.size(); }

    /// The largest radius, and at least 0.
    float getMaxRadius() const;

    /// Empties every array and frees its storage.
    void freeChannels() { *this = {}; }

    /// Calls `visit(member, channel)` for every array, with the pointer to it and the channel that asks for it, which
    /// is `Channel::None` for the field weights and the radii:
    ///
    ///     ParticleArrays::forEachArray([&](auto member, Channel) { (particles.*member).release(); });
    template <class Visit>
    static void forEachArray(Visit&& visit)
    {
        visit(&ParticleArrays::position_, Channel::Position);
        visit(&ParticleArrays::velocity_, Channel::Velocity);
        visit(&ParticleArrays::force_, Channel::Force);
        visit(&ParticleArrays::normal_, Channel::Normal);
        visit(&ParticleArrays::neighbors_, Channel::Neighbors);
        visit(&ParticleArrays::texture_, Channel::Texture);
        visit(&ParticleArrays::age_, Channel::Age);
        visit(&ParticleArrays::isolation_, Channel::Isolation);
        visit(&ParticleArrays::viscosity_, Channel::Viscosity);
        visit(&ParticleArrays::density_, Channel::Density);
        visit(&ParticleArrays::pressure_, Channel::Pressure);
        visit(&ParticleArrays::mass_, Channel::Mass);
        visit(&ParticleArrays::temperature_, Channel::Temperature);
        visit(&ParticleArrays::vorticity_, Channel::Vorticity);
        visit(&ParticleArrays::identity_, Channel::Identity);
        visit(&ParticleArrays::fluidIndex_, Channel::Weight);
        visit(&ParticleArrays::fieldWeight_, Channel::None);
        visit(&ParticleArrays::radius_, Channel::None);
    }

    /// Appends `others`. Where only one side has a channel, the particles of the other get zeros in it.
    void append(ParticleArrays others);

    /// Removes from every array the particles whose bit in `kept` is clear. Order and capacities stay.
    void keepOnly(const BitSet& kept);
};

/// Removes the elements whose bit in `kept` is clear. There may be more bits than elements.
template <class T>
void keepOnly(Array<T>& values, const BitSet& kept)
{
    if (values.empty() || kept.count() == kept.size()) return;
    uint32_t next = 0;
    kept.forEachSetBit([&](uint32_t i) {
        if (i < values.size()) values[next++] = values[i];
    });
    values.resize(next);
}

} // namespace corvane
