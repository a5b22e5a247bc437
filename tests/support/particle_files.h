#pragma once

// Particle caches packed by hand: `dir.write("water.bin", packBin(particlesAt(positions)))`.

#include "core/foundation/vector.h"
#include "tests/support/byte_packer.h"

#include <optional>
#include <string>
#include <vector>

namespace support {

/// A particle as a file holds it: vectors are stored in the order given, with no change of axes.
struct Particle {
    corvane::Vector3F position{};
    corvane::Vector3F velocity{};
    std::uint64_t id = 0;
    corvane::Vector3F force{};
    /// A VPC file gets its x alone.
    corvane::Vector3F vorticity{};
    corvane::Vector3F normal{};
    corvane::Vector3F texture{};
    std::int32_t neighbors = 0;
    std::int16_t infoBits = 0;
    float age = 0;
    float isolation = 0;
    float viscosity = 0;
    float density = 0;
    float pressure = 0;
    float mass = 0;
    float temperature = 0;
    /// A factor in a BIN file, the radius itself in a VPC file. A file has radius data when any particle has one.
    std::optional<float> radius{};
};

using Particles = std::vector<Particle>;

/// Particles at rest, with the ids 0, 1, 2...
Particles particlesAt(std::span<const corvane::Vector3F> positions);

/// `count` particles whose values, radii apart, all differ from each other and from 0; ids need 64 bits.
Particles distinctParticles(std::uint32_t count);

/// One section of the additional data of a BIN file.
struct BinSection {
    std::int32_t type = 0;
    /// Stored from version 13 on.
    std::string name;
    std::int32_t elementSize = 0;
    /// One for each particle; an empty one is absent.
    std::vector<Bytes> elements;
};

/// Where the particle count lies in each format.
constexpr std::size_t kBinCountOffset = 276;
constexpr std::size_t kProxyCountOffset = 4;
constexpr std::size_t kVpcCountOffset = 8;

/// From version 6 on the file ends with `sections` and then the particles' radius section.
Bytes packBin(const Particles& particles, int version = 9, std::vector<BinSection> sections = {});

Bytes packProxy(const Particles& particles, float version = 2);

enum class VpcType : std::uint32_t {
    Float3 = 1,
    Double3,
    Float2,
    Int64,
    Int16,
    Int8,
    Int32,
    Bool,
    Float,
    Double,
    Float4,
};

struct VpcChannel {
    std::string name;
    VpcType type;
    /// Not compressed yet.
    Bytes values;
};

/// A VPC file before it is packed, for tests that leave out, add or reorder channels.
struct VpcContents {
    /// Every channel, "position" first and "radius" last, and the box of the positions.
    explicit VpcContents(const Particles& particles);

    /// Keeps only the channels of these names, in this order.
    VpcContents& select(const std::vector<std::string>& names);
    /// Throws when there is none of that name.
    VpcChannel& channel(const std::string& name);
    Bytes pack(int compressionLevel = 1) const;

    std::uint32_t version = 3;
    std::uint32_t particleCount;
    corvane::Vector3F boxMin{};
    corvane::Vector3F boxMax{};
    std::vector<VpcChannel> channels;
};

inline Bytes packVpc(const Particles& particles)
{
    return VpcContents(particles).pack();
}

} // namespace support
