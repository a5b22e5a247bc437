/*
 * Serializes the same Particle values into three layouts. The BIN and proxy packers write one
 * particle after another, and the version decides how wide the id is and, in BIN, which fields
 * exist. VPC is stored by column instead: the VpcContents constructor turns the particles into
 * uncompressed channels, callers may alter these, and pack compresses each one and records where
 * it lies.
 */
#include "tests/support/particle_files.h"

#include <functional>
#include <stdexcept>

namespace support {
namespace {

using corvane::Vector3F;

void put(BytePacker& out, const Vector3F& v)
{
    out.f32(v.x, v.y, v.z);
}

void putId(BytePacker& out, std::uint64_t id, bool wide)
{
    wide ? out.u64(id) : out.u32(id);
}

bool hasRadii(const Particles& particles)
{
    return std::ranges::any_of(particles, [](const Particle& p) { return p.radius.has_value(); });
}

// What precedes the count has a fixed size: 4 + 250 + 2 + 5 * 4 = 276 bytes, which is
// kBinCountOffset.
void putBinHeader(BytePacker& out, std::size_t count, int version)
{
    out.u32(0x00FABADA).text("water", 250).i16(version);
    out.f32(1).i32(8).f32(0.5).i32(12, 24, count).f32(0.25); // scale, type, time, frame, rate, count, radius
    out.f32(1, 3, 2, 4, 6, 5, 7, 9, 8);                      // minimum, maximum, mean: pressure, speed, temperature
    if (version >= 7) out.f32(0, 0, 0, 0, 0, 0, 1, 1, 1);    // the emitter's position, rotation and scale
}

// The checks follow the order of the bytes, not of the versions, so they must not be sorted. A
// record of version 9 has 110 bytes and one of version 12 has 114, because the id grows from 4 to
// 8.
void putBinRecord(BytePacker& out, const Particle& p, int version)
{
    for (const Vector3F& v : {p.position, p.velocity, p.force}) put(out, v);
    if (version >= 9) put(out, p.vorticity);
    if (version >= 3) put(out, p.normal);
    if (version >= 4) out.i32(p.neighbors);
    if (version >= 5) {
        put(out, p.texture);
        out.i16(p.infoBits);
    }
    out.f32(p.age, p.isolation, p.viscosity, p.density, p.pressure, p.mass, p.temperature);
    putId(out, p.id, version >= 12);
}

// A particle without a radius still gets an element, an empty one, because elements belong to
// particles by position alone.
BinSection radiusSection(const Particles& particles, int version)
{
    BinSection section{version >= 13 ? 0 : 2, "radius", 4, {}};
    for (const Particle& p : particles)
        section.elements.push_back(p.radius ? BytePacker().f32(*p.radius).bytes() : Bytes());
    return section;
}

// Before its elements a section takes 264 bytes in version 7, 12 in version 9 and 272 in version
// 13. An empty element is a single 0 byte.
void putBinSection(BytePacker& out, const BinSection& section, int version)
{
    out.i32(section.type);
    if (version >= 10) out.zeros(4);
    out.i32(section.elementSize);
    if (version >= 13) out.text(section.name, 256);
    out.zeros(version >= 8 ? 4 : 256);
    for (const Bytes& element : section.elements) out.u8(!element.empty()).raw(element);
}

/// Three elements and two components.
std::size_t statisticsSize(VpcType type)
{
    // Follows the order of VpcType, which starts at 1. Float3 needs three elements of 12 bytes and
    // two components of 4, so 44.
    constexpr std::size_t kSizes[] = {44, 88, 32, 40, 10, 5, 20, 5, 20, 40, 56};
    return kSizes[static_cast<std::size_t>(type) - 1];
}

} // namespace

Particles particlesAt(std::span<const Vector3F> positions)
{
    Particles particles;
    for (const Vector3F& position : positions) particles.push_back({.position = position, .id = particles.size()});
    return particles;
}

Particles distinctParticles(std::uint32_t count)
{
    Particles particles(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        Particle& p = particles[i];
        // The fraction tells particles apart and the whole part tells fields apart: with a count
        // of 4, particle 1 starts at 0.25 and gets 1.25 as position.x, up to 25.25 as temperature.
        float value = static_cast<float>(i) / static_cast<float>(count);
        for (Vector3F* v : {&p.position, &p.velocity, &p.force, &p.vorticity, &p.normal, &p.texture})
            for (const int axis : {0, 1, 2}) (*v)[axis] = ++value;
        for (float* scalar : {&p.age, &p.isolation, &p.viscosity, &p.density, &p.pressure, &p.mass, &p.temperature})
            *scalar = ++value;
        p.id = 0x500000064 + i;
        p.neighbors = static_cast<std::int32_t>(30 + i % 300);
        p.infoBits = 7;
    }
    return particles;
}

Bytes packBin(const Particles& particles, int version, std::vector<BinSection> sections)
{
    BytePacker out;
    putBinHeader(out, particles.size(), version);
    for (const Particle& p : particles) putBinRecord(out, p, version);
    // These versions end with the last record, so `sections` and radii are left out.
    if (version < 6) return out.bytes();

    if (hasRadii(particles)) sections.push_back(radiusSection(particles, version));
    out.i32(sections.size());
    for (const BinSection& section : sections) putBinSection(out, section, version);
    return out.i32(0).bytes();
}

Bytes packProxy(const Particles& particles, float version)
{
    BytePacker out;
    out.f32(version).i32(particles.size());
    for (const Particle& p : particles) {
        putId(out, p.id, version >= 3);
        put(out, p.position);
        put(out, p.velocity);
    }
    return out.bytes();
}

VpcContents::VpcContents(const Particles& particles) : particleCount(particles.size())
{
    // Starting from a real position keeps the origin out of the box: a lone particle at (5, 5, 5)
    // gives 5 to 5, not 0 to 5. Without particles both corners stay zero.
    if (!particles.empty()) boxMin = boxMax = particles[0].position;
    for (const Particle& p : particles) {
        boxMin = componentMin(boxMin, p.position);
        boxMax = componentMax(boxMax, p.position);
    }

    const auto add = [&](const char* name, VpcType type, auto putValue) {
        BytePacker values;
        for (const Particle& p : particles) putValue(values, p);
        channels.push_back({name, type, values.bytes()});
    };
    const auto addVectors = [&](const char* name, Vector3F Particle::*member) {
        add(name, VpcType::Float3, [=](BytePacker& out, const Particle& p) { put(out, p.*member); });
    };
    // std::invoke accepts member pointers and lambdas alike. Values become floats here, the
    // integer `neighbors` included.
    const auto addScalars = [&](const char* name, auto value) {
        add(name, VpcType::Float, [=](BytePacker& out, const Particle& p) { out.f32(std::invoke(value, p)); });
    };
    addVectors("position", &Particle::position);
    addVectors("velocity", &Particle::velocity);
    addVectors("force", &Particle::force);
    addVectors("normal", &Particle::normal);
    addVectors("texture", &Particle::texture);
    add("id", VpcType::Int64, [](BytePacker& out, const Particle& p) { out.u64(p.id); });
    addScalars("vorticity", [](const Particle& p) { return p.vorticity.x; });
    addScalars("neighbors", &Particle::neighbors);
    addScalars("age", &Particle::age);
    addScalars("isolation", &Particle::isolation);
    addScalars("viscosity", &Particle::viscosity);
    addScalars("density", &Particle::density);
    addScalars("pressure", &Particle::pressure);
    addScalars("mass", &Particle::mass);
    addScalars("temperature", &Particle::temperature);
    // The fallback of 0 keeps one value for each particle in the channel.
    if (hasRadii(particles)) addScalars("radius", [](const Particle& p) { return p.radius.value_or(0); });
}

VpcContents& VpcContents::select(const std::vector<std::string>& names)
{
    // Built aside, so that an unknown name throws before `channels` changes. A name given twice
    // yields two copies.
    std::vector<VpcChannel> selected;
    selected.reserve(names.size());
    for (const std::string& name : names) selected.push_back(channel(name));
    channels = std::move(selected);
    return *this;
}

VpcChannel& VpcContents::channel(const std::string& name)
{
    const auto found = std::ranges::find(channels, name, &VpcChannel::name);
    if (found == channels.end()) throw std::out_of_range("no channel " + name);
    return *found;
}

Bytes VpcContents::pack(int compressionLevel) const
{
    BytePacker out;
    out.u32(0x70FABADA, version, particleCount, channels.size());
    put(out, boxMin);
    put(out, boxMax);

    std::vector<std::size_t> offsetFields;
    for (const auto& [name, type, values] : channels) {
        out.u32(name.size() + 1).text(name).u8(0).u32(type);
        // The stream's offset and size are unknown until all channel headers are written, so their
        // place is noted and filled with zeros. With "position" as the first channel it is 16 + 24
        // + 4 + 9 + 4 = 57.
        offsetFields.push_back(out.size());
        out.u64(0, 0).zeros(statisticsSize(type));
    }
    for (std::size_t i = 0; i < channels.size(); ++i) {
        const Bytes stream = deflated(channels[i].values, compressionLevel);
        // The size is taken before the stream is appended, so it is the offset in the file at
        // which the stream begins.
        out.patch(offsetFields[i], BytePacker().u64(out.size(), stream.size())).raw(stream);
    }
    return out.bytes();
}

} // namespace support
