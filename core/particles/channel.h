#pragma once

#include <cstdint>

namespace corvane {

/// One bit of a channel code, the mask with which the particle readers, the mesher and the particler are asked for
/// channels.
enum class Channel : std::uint32_t {
    /// No code holds it.
    None = 0,
    Position = 0x1,
    Velocity = 0x2,
    Normal = 0x4,
    Force = 0x8,
    Neighbors = 0x10,
    Texture = 0x20,
    Age = 0x40,
    Isolation = 0x80,
    Viscosity = 0x100,
    Density = 0x200,
    Pressure = 0x400,
    Mass = 0x800,
    Temperature = 0x1000,
    Vorticity = 0x2000,
    Identity = 0x4000,
    /// On particles, the ordinal of their sequence; on a mesh, one weight for each sequence.
    Weight = 0x8000,
    // The mesher derives these two; particles do not carry them.
    Splashity = 0x10000,
    Curvature = 0x20000,
};

/// The code that asks for these channels: `channelCode(Channel::Position, Channel::Age)`.
template <class... Channels>
constexpr std::uint32_t channelCode(Channel first, Channels... others)
{
    return (static_cast<std::uint32_t>(first) | ... | channelCode(others));
}

constexpr bool asksFor(std::uint32_t code, Channel channel)
{
    return (code & channelCode(channel)) != 0;
}

/// Every channel that particles can carry.
constexpr std::uint32_t kAllParticleChannels = 0xFFFF;

} // namespace corvane
