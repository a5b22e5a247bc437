/*
 * Builds VPC files in memory, often damaged or odd in one chosen place, and checks what the reader
 * keeps, zeroes or rejects. VpcContents holds the channels and header values until pack turns them
 * into bytes, so a test can change a type, an order or a count first; damage to the packed form is
 * patched into the bytes afterwards. The last tests cover extreme compression, scarce memory and
 * the probe that reads only the bounding box.
 */
#include "tests/core/particles/particle_caches.h"
#include "tests/support/process_memory.h"

#include <sys/resource.h>

namespace corvane {
namespace {

using namespace support;
using TAVO::v5_0::BoxZQ;
using testing::ElementsAre;

using VpcReader = ParticleCaches;

/// While it lives, the process can map only `bytes` more than it has.
class MemoryLimit {
public:
    explicit MemoryLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_AS, &before_);
        // Only the soft limit is lowered. An unprivileged process cannot raise a hard limit again,
        // so changing that one would keep the destructor from restoring the old state.
        const rlimit limit{static_cast<rlim_t>(addressSpaceInUse()) + bytes, before_.rlim_max};
        EXPECT_EQ(setrlimit(RLIMIT_AS, &limit), 0);
    }
    ~MemoryLimit() { setrlimit(RLIMIT_AS, &before_); }

private:
    rlimit before_{};
};

TEST_F(VpcReader, ReadsEveryChannelOfTheKeptParticles)
{
    Particles particles = distinctParticles(3);
    // This position is far enough out for the reader to drop the particle, which is why the
    // neighbour counts below go from 30 to 32.
    particles[1].position.x = 2e12f;
    axisMode = 1;
    const auto frame = loadFile("a.vpc", packVpc(particles));

    particles.erase(particles.begin() + 1);
    EXPECT_EQ(frame.force_[0], (Vector3F{7, 9, 8}));
    EXPECT_EQ(frame.normal_[0], (Vector3F{13, 15, 14}));
    EXPECT_EQ(frame.texture_, column<Vector3F>(particles, &Particle::texture));
    EXPECT_EQ(frame.vorticity_, column<float>(particles, [](const Particle& p) { return p.vorticity.x; }));
    EXPECT_THAT(frame.neighbors_, ElementsAre(30, 32));
    for (const auto& [values, field] : {std::pair{&frame.age_, &Particle::age},
                                        {&frame.isolation_, &Particle::isolation},
                                        {&frame.viscosity_, &Particle::viscosity},
                                        {&frame.density_, &Particle::density},
                                        {&frame.pressure_, &Particle::pressure},
                                        {&frame.mass_, &Particle::mass},
                                        {&frame.temperature_, &Particle::temperature}})
        EXPECT_EQ(*values, column<float>(particles, field));
}

TEST_F(VpcReader, GoesByTheWidthOfAChannel)
{
    VpcContents file(distinctParticles(1));
    // Only the declared type changes, not the payload. Getting 19 back shows that the four bytes
    // are taken as a float whatever four-byte type is declared; the id likewise survives being
    // called a double.
    file.channel("age").type = VpcType::Int32;
    file.channel("id").type = VpcType::Double;
    file.channel("texture") = {"texture", VpcType::Float2, BytePacker().f32(0.5, 0.25).bytes()};
    file.channel("vorticity") = {"vorticity", VpcType::Float3, BytePacker().f32(1, 2, 3).bytes()};
    file.channel("velocity") = {"velocity", VpcType::Double3, BytePacker().f64(1, 2, 3).bytes()};
    // These unusable channels stand before the real "mass", so the reader has to pass over them
    // and go on to the later one of that name.
    for (const VpcType type : {VpcType::Int16, VpcType::Int8, VpcType::Bool, VpcType::Float4})
        file.channels.insert(file.channels.begin(), {"mass", type, Bytes(16)});
    axisMode = 2;

    const auto frame = loadFile("a.vpc", file.pack());
    EXPECT_THAT(frame.age_, ElementsAre(19));
    EXPECT_THAT(frame.mass_, ElementsAre(24));
    EXPECT_THAT(frame.identity_, ElementsAre(100));
    EXPECT_THAT(frame.texture_, ElementsAre(Vector3F{0.5f, 0.25f, 0}));
    EXPECT_THAT(frame.vorticity_, ElementsAre(0));
    EXPECT_THAT(frame.velocity_, ElementsAre(Vector3F{}));

    // Int64 is as wide as the Float2 accepted above, yet it is no texture, so the field falls back
    // to zero.
    file.channel("texture").type = VpcType::Int64;
    EXPECT_THAT(loadFile("a.vpc", file.pack()).texture_, ElementsAre(Vector3F{}));
    // Other channels of an unusable type read as zero, but without positions the whole file is
    // refused.
    file.channel("position") = {"position", VpcType::Double3, Bytes(24)};
    EXPECT_THAT(loadFile("a.vpc", file.pack()), IsRejectedFor("no positions"));
}

TEST_F(VpcReader, RadiiReplaceTheSequencesWhenTheyFollowThePositions)
{
    VpcContents file(Particles{{.radius = 3}});
    add("off.vpc", file.pack());
    add("after.vpc", file.pack()).radiusPP_ = true;
    add("before.vpc", file.select({"radius", "position"}).pack()).radiusPP_ = true;
    // A radius from the file replaces the sequence's 0.1 and does not scale it, so the result is 3
    // and not 0.3. It is ignored when the option is off or the channel comes before the positions.
    EXPECT_THAT(load().radius_, ElementsAre(0.1f, 3, 0.1f));
}

TEST_F(VpcReader, RejectsAMalformedHeaderOrTable)
{
    // Offsets for a file whose only channel is "position": the name's size at 40, its eight
    // letters from 44, the closing zero at 52, then the four-byte type and the data offset.
    constexpr std::size_t kNameSize = 40, kNul = 52, kType = 53, kOffset = 57;
    const struct {
        std::size_t position;
        BytePacker replacement;
        const char* reason;
    } cases[] = {
        {0, BytePacker().u32(0x00FABADA), "not a particle VPC"},
        {4, BytePacker().u32(4), "version"},
        {8, BytePacker().u32(0), "no particles"},
        {8, BytePacker().u32(1), "\"position\""},
        {12, BytePacker().u32(0), "no channels"},
        {12, BytePacker().u32(0xFFFFFFFF), "header"},
        {kNameSize, BytePacker().u32(1).u8(0), "name"},
        {kNameSize, BytePacker().u32(0xFFFFFFFF), "header"},
        {kNul, BytePacker().text("s"), "name"},
        {kType, BytePacker().u32(0), "type"},
        {kType, BytePacker().u32(12), "type"},
        {kOffset, BytePacker().i64(-1), "\"position\""},
        {kOffset, BytePacker().u64(0), "\"position\""},
    };
    const Bytes sound = VpcContents(distinctParticles(2)).select({"position"}).pack();
    for (const auto& [position, replacement, reason] : cases)
        EXPECT_THAT(loadFile("a.vpc", BytePacker().raw(sound).patch(position, replacement).bytes()),
                    IsRejectedFor(reason));
}

TEST_F(VpcReader, ADamagedChannelMattersOnlyWhenItIsWanted)
{
    Bytes bytes = VpcContents(distinctParticles(2)).select({"position", "age"}).pack(0);
    // Level 0 stores the data unpacked, and a zlib stream ends in a four-byte Adler-32. The fifth
    // byte from the end is thus the last data byte, and flipping a bit in it upsets the checksum
    // but not the length.
    bytes[bytes.size() - 5] ^= 1;
    EXPECT_THAT(loadFile("a.vpc", bytes), IsRejectedFor("\"age\""));
    channels = channelCode(Channel::Mass);
    EXPECT_THAT(loadFile("a.vpc", bytes).mass_, ElementsAre(0, 0));
}

TEST_F(VpcReader, AcceptsTheDensestStreamThatZlibWrites)
{
    VpcContents file(Particles{});
    file.particleCount = 1'000'000;
    file.channels = {{"position", VpcType::Float3, Bytes(12'000'000)}};
    file.version = 0;
    channels = 0;
    EXPECT_EQ(loadFile("a.vpc", file.pack(9)).size(), 1'000'000u);
}

TEST_F(VpcReader, TellsAGarbledCountFromALackOfMemory)
{
    VpcContents file(Particles{});
    file.particleCount = 6'000'000;
    file.channels = {{"position", VpcType::Float3, Bytes(72'000'000)}};
    const Bytes sound = file.pack();
    const Bytes garbled = BytePacker().raw(sound).patch(kVpcCountOffset, BytePacker().u32(20'000'000)).bytes();
    // The garbled count asks for 20,000,000 * 12 = 240,000,000 bytes. Deflate can reach about 1032
    // to 1, so the compressed size alone does not disprove that count.
    ASSERT_GT(garbled.size() * 1032, 240'000'000u);

    // Set only after packing, which needs far more memory itself. The 32 MiB left are too few for
    // the 72,000,000 bytes of sound positions.
    const MemoryLimit limit(32 << 20);
    EXPECT_THAT(loadFile("a.vpc", garbled), IsRejectedFor("\"position\""));
    EXPECT_THROW(loadFile("a.vpc", sound), std::bad_alloc);
}

TEST_F(VpcReader, TheProbeGivesTheHeadersBoxOrLeavesTheCallers)
{
    const auto probe = [&](std::span<const uint8_t> bytes) {
        BoxZQ box;
        ParticlesDataStdFileSequence(&sequences, &axisMode, &channels)
            .readVpcBoundingBox(dir.write("a.vpc", bytes).c_str(), box);
        return box;
    };
    VpcContents file(distinctParticles(1));
    file.boxMin = {-1, 0, 2};
    file.boxMax = {3, 4, 5};
    const Bytes bytes = file.pack();
    for (const BoxZQ& expected : {BoxZQ({-1, 0, 2}, {3, 4, 5}), {{-1, 2, 0}, {3, 5, 4}}, {{2, 0, -1}, {5, 4, 3}}}) {
        // The first 40 bytes are enough for the box; with one byte less, the caller's box stays as
        // it was.
        EXPECT_EQ(probe(std::span(bytes).first(40)), expected);
        ++axisMode;
    }
    EXPECT_EQ(probe(std::span(bytes).first(39)), BoxZQ());
    file.version = 4;
    EXPECT_EQ(probe(file.pack()), BoxZQ());
}

} // namespace
} // namespace corvane
