/*
 * Reads a channel of one particle as a single number, and releases the channels that a code does
 * not ask for.
 */
#include "core/particles/particles_data.h"

namespace corvane {

float ParticlesData::channelMagnitude(uint32_t particle, uint32_t channelIndex) const
{
    // A released or short array reads as zero here, so callers need not check which channels are
    // present.
    const auto of = [particle]<class T>(const Array<T>& values) {
        return particle < values.size() ? values[particle] : T{};
    };
    // These indices are not the bits of `Channel`: texture takes two of them, one for each
    // coordinate.
    switch (channelIndex) {
    case 0: return of(velocity_).length();
    case 1: return of(normal_).length();
    case 2: return of(force_).length();
    case 3: return of(texture_).x;
    case 4: return of(texture_).y;
    case 5: return of(neighbors_);
    case 6: return of(age_);
    case 7: return of(isolation_);
    case 8: return of(viscosity_);
    case 9: return of(density_);
    case 10: return of(pressure_);
    case 11: return of(mass_);
    case 12: return of(temperature_);
    case 13: return of(vorticity_);
    default: return 0;
    }
}

void ParticlesData::keepChannels(uint32_t code)
{
    forEachArray([&](auto member, Channel channel) {
        // No code holds `None`, so without this test the radii would always be released. Positions
        // do go when the code lacks them, and `size()` is then 0.
        if (channel != Channel::None && !asksFor(code, channel)) (this->*member).release();
    });
    if (!asksFor(code, Channel::Weight)) fieldWeight_.release();
}

} // namespace corvane
