/*
 * Packs particles into an Ogawa file from the leaves up: a group stores the references of its
 * children, so they are appended before it. Container appends nodes and hands out their
 * references, Headers builds the descriptions of properties, and packOgawaPoints joins both into
 * one tree. The root's position is known only at the end, when it replaces the placeholder at
 * offset 8.
 */
#include "tests/support/ogawa_points.h"

namespace support {
namespace {

using Reference = std::uint64_t;

constexpr Reference kDataBit = Reference{1} << 63;
constexpr std::size_t kKeyBytes = 16;
constexpr std::size_t kHashBytes = 32;

enum Kind { kCompound, kScalar, kArray };
enum BaseType { kInt32 = 6, kUint64 = 7, kFloat32 = 10, kFloat64 = 11 };

/// Each call appends a node and answers its reference.
struct Container {
    // The top bit tells a data block from a group: the first node, at offset 16, has the reference
    // 0x8000000000000010 as data and 0x10 as a group.
    Reference data(const BytePacker& content)
    {
        const Reference reference = file.size() | kDataBit;
        file.u64(content.size()).raw(content.bytes());
        return reference;
    }

    Reference group(std::initializer_list<Reference> entries)
    {
        const Reference reference = file.size();
        file.u64(entries.size());
        for (const Reference entry : entries) file.u64(entry);
        return reference;
    }

    // The second child is a data reference with offset 0: an empty block, stored nowhere, in the
    // place of the dimensions.
    Reference array(const BytePacker& sample) { return group({data(sample), kDataBit}); }

    BytePacker file = BytePacker().text("Ogawa").u8(0xFF, 0, 1).u64(0);
};

/// The headers of a compound's properties, which have no metadata and at most one sample.
struct Headers : BytePacker {
    Headers& add(std::string_view name, Kind kind = kCompound, int type = 0, int extent = 0)
    {
        constexpr int kAllSamplesEqual = 1 << 11;
        // A compound has no more than a zero word before its name. For the others the fields share
        // one word: "P" gives 2 | 10 << 4 | 1 << 11 | 3 << 12 = 0x38A2. The name's length takes
        // one byte, so 255 is its limit.
        if (kind == kCompound)
            u32(0);
        else
            u32(kind | type << 4 | kAllSamplesEqual | extent << 12).u8(1);
        u8(name.size()).text(name);
        return *this;
    }
};

} // namespace

Bytes packOgawaPoints(const Particles& particles, std::int32_t statedCount, std::size_t valueCount)
{
    BytePacker positions, velocities, ids;
    for (BytePacker* sample : {&positions, &velocities, &ids}) sample->zeros(kKeyBytes);
    for (const Particle& p : particles) positions.f32(p.position.x, p.position.y, p.position.z);
    // `valueCount` must not exceed the number of particles, as span::first requires.
    for (const Particle& p : std::span(particles).first(valueCount)) {
        velocities.f32(p.velocity.x, p.velocity.y, p.velocity.z);
        ids.u64(p.id);
    }

    Container out;
    Headers columns;
    // Headers must come in the order of the schema's children below, where the block of headers
    // itself is the last child.
    columns.add("P", kArray, kFloat32, 3).add(".velocities", kArray, kFloat32, 3).add(".pointIds", kArray, kUint64, 1);
    const Reference bounds = out.group({out.data(BytePacker().zeros(kKeyBytes + 6 * sizeof(double)))});
    columns.add(".selfBnds", kScalar, kFloat64, 6);
    const Reference schema =
        out.group({out.array(positions), out.array(velocities), out.array(ids), bounds, out.data(columns)});
    const Reference points =
        out.group({out.group({schema, out.data(Headers().add(".geom"))}), out.data(BytePacker().zeros(kHashBytes))});

    const Reference count = out.group({out.data(BytePacker().zeros(kKeyBytes).i32(statedCount))});
    const Reference header = out.group({count, out.data(Headers().add("n_particles", kScalar, kInt32, 1))});
    const Reference top = out.group({out.group({header, out.data(Headers().add("header"))}), points,
                                     out.data(BytePacker().u32(9).text("particles").u8(1).zeros(kHashBytes))});

    const std::string_view metadata = "schema=AbcGeom_Points_v1;schemaObjTitle=AbcGeom_Points_v1:.geom";
    const Reference root = out.group({out.data(BytePacker().i32(0)), out.data(BytePacker().i32(10505)), top, kDataBit,
                                      out.data(BytePacker().u32(1).f64(1).u32(1).f64(0)),
                                      out.data(BytePacker().u8(metadata.size()).text(metadata))});
    return out.file.patch(8, BytePacker().u64(root)).bytes();
}

} // namespace support
