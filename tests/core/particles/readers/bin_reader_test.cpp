/*
 * Packs made-up particles into .bin cache bytes, loads them through the shared fixture and
 * compares the arrays and reported problems with values worked out by hand. loadFile covers the
 * plain case; a test that needs a sequence setting calls add, changes the sequence it returns and
 * then loads. The cases go from field layout and version limits through dropped particles and
 * radius sections to loading on several threads.
 */
#include "tests/core/particles/particle_caches.h"

namespace corvane {
namespace {

using namespace support;
using testing::Each;
using testing::ElementsAre;

using BinReader = ParticleCaches;

TEST_F(BinReader, ReadsTheFieldsOfEachVersionAndZerosForTheOthers)
{
    const struct {
        int version;
        std::size_t fileSize;
    } cases[] = {{2, 320 + 68},     {3, 320 + 80},     {4, 320 + 84},      {5, 320 + 98},       {6, 320 + 98 + 8},
                 {7, 356 + 98 + 8}, {8, 356 + 98 + 8}, {9, 356 + 110 + 8}, {11, 356 + 110 + 8}, {12, 356 + 114 + 8}};
    axisMode = 2;
    for (const auto [version, fileSize] : cases) {
        SCOPED_TRACE(version);
        const Bytes bytes = packBin(distinctParticles(1), version);
        ASSERT_EQ(bytes.size(), fileSize);
        const auto frame = loadFile("a.bin", bytes);
        // Expects the packed value from version `first` on and a zero of the same type before it:
        // since(9, 12) asks for 0 in version 8 and for 12 in version 9.
        const auto since = [&](int first, auto value) {
            return ElementsAre(version >= first ? value : decltype(value){});
        };
        EXPECT_THAT(frame.force_, ElementsAre(Vector3F{9, 8, 7}));
        EXPECT_THAT(frame.vorticity_, since(9, 12));
        EXPECT_THAT(frame.normal_, since(3, Vector3F{15, 14, 13}));
        EXPECT_THAT(frame.neighbors_, since(4, 30));
        EXPECT_THAT(frame.texture_, since(5, Vector3F{18, 17, 16}));
        EXPECT_THAT((Array<float>{frame.age_[0], frame.isolation_[0], frame.viscosity_[0], frame.density_[0],
                                  frame.pressure_[0], frame.mass_[0], frame.temperature_[0]}),
                    ElementsAre(19, 20, 21, 22, 23, 24, 25));
    }
}

TEST_F(BinReader, AVersionBeforeTheOldestIsRejected)
{
    // The version is the 16-bit word at byte 254, little-endian.
    for (const std::int16_t version : {1, 0, -1, -32768}) {
        SCOPED_TRACE(version);
        Bytes bytes = packBin(distinctParticles(3), 2);
        bytes[254] = static_cast<std::uint8_t>(version & 0xFF);
        bytes[255] = static_cast<std::uint8_t>((version >> 8) & 0xFF);
        EXPECT_THAT(loadFile("old.bin", bytes),
                    IsRejectedFor("its version " + std::to_string(version) + " is below 2"));
    }
}

TEST_F(BinReader, TextureAndVorticityKeepTheHostsOrderInEveryAxisMode)
{
    // The host's (x, y, z) is stored as (z, y, x).
    const Bytes bytes = packBin({{.vorticity = {0.3F, 0.2F, 0.1F}, .texture = {0.9F, 0.5F, 0.1F}}});
    for (const uint32_t mode : {0U, 1U, 2U, 7U}) {
        SCOPED_TRACE(mode);
        axisMode = mode;
        const auto frame = loadFile("a.bin", bytes);
        EXPECT_THAT(frame.texture_, ElementsAre(Vector3F{0.1F, 0.5F, 0.9F}));
        // Vorticity is kept as one number, the host's x, which is the last of the three stored
        // components.
        EXPECT_THAT(frame.vorticity_, ElementsAre(0.1F));
    }
}

TEST_F(BinReader, CoreAndSplashBoundTheNeighbourCount)
{
    Particles particles;
    for (const int neighbors : {99, 100, 300, 301, 400, 401}) particles.push_back({.neighbors = neighbors});
    const auto loadBounded = [&](const std::string& name, const Bytes& bytes) {
        ParticleSequenceRef& sequence = add(name, bytes);
        sequence.core_ = sequence.splash_ = 0.25f;
        return load();
    };
    EXPECT_THAT(loadFile("a.bin", packBin(particles)).neighbors_, ElementsAre(99, 100, 300, 301, 400));
    // With both settings at 0.25 the limits are 100 and 300, a quarter of 400 from either end, and
    // a count equal to a limit is kept.
    EXPECT_THAT(loadBounded("a.bin", packBin(particles)).neighbors_, ElementsAre(100, 300));
    // Version 3 records carry no neighbour count, so it reads as 0, falls below 100 and drops all
    // six particles.
    EXPECT_EQ(loadBounded("a.bin", packBin(particles, 3)).size(), 0u);
    // The other two formats keep even the count of 401, so neither these settings nor the fixed
    // limit of 400 applies to them.
    EXPECT_EQ(loadBounded("a.pxy", packProxy(particles)).size(), 6u);
    EXPECT_EQ(loadBounded("a.vpc", packVpc(particles)).size(), 6u);
}

TEST_F(BinReader, RadiusFactorsFollowTheirParticlesPastGapsAndOtherSections)
{
    // The third particle is over the limit of 400 and is dropped, so factors have to be matched by
    // record number: the third survivor gets 5, not 3.
    const Particles particles{{.radius = 2}, {}, {.neighbors = 500, .radius = 3}, {.radius = 5}};
    const Bytes seven = BytePacker().f32(7).bytes();
    for (const int version : {6, 7, 8, 9, 10, 12, 13}) {
        SCOPED_TRACE(version);
        const BinSection other{1, "other", 3, {{1, 2, 3}, {}, {4, 5, 6}, {}}};
        const BinSection radiiByTypeOnly{2, "radius2", 4, {{}, {}, {}, seven}};
        const Bytes bytes = packBin(particles, version, {other, radiiByTypeOnly});
        EXPECT_THAT(loadFile("a.bin", bytes).radius_, Each(0.1f));

        ParticleSequenceRef& sequence = add("a.bin", bytes);
        sequence.radiusPP_ = true;
        sequence.radius_ = 0.5f;
        const auto frame = load();
        // The factors scale the sequence's 0.5: 2 * 0.5 = 1, a missing factor counts as 1, and 5 *
        // 0.5 = 2.5. Below version 13 the section numbered 2 counts as well, giving 2.5 * 7 =
        // 17.5; version 13 ignores it.
        EXPECT_THAT(frame.radius_, ElementsAre(1, 0.5, version < 13 ? 17.5 : 2.5));
        EXPECT_TRUE(frame.problems_.empty());
    }
}

TEST_F(BinReader, AWildElementSizeEndsTheAdditionalData)
{
    for (const int32_t elementSize : {-5, INT32_MAX}) {
        add("a.bin", packBin({{.radius = 2}}, 9, {{1, "", elementSize, {{0}}}})).radiusPP_ = true;
        const auto frame = load();
        // The particle itself survives with the sequence's radius; its factor of 2 would have made
        // this 0.2.
        EXPECT_THAT(frame.radius_, ElementsAre(0.1f));
        EXPECT_THAT(frame, HasOneProblem(CacheProblem::Kind::CutShort));
    }
}

TEST_F(BinReader, ThreadsShareOutTheRecordsAndGiveTheSerialResult)
{
    // Enough records for many blocks, with particles dropped by their neighbour count all over them.
    Particles particles = distinctParticles(30'000);
    for (uint32_t i = 0; i < particles.size(); ++i) {
        // Records 5,000 to 8,999 form a long stretch with nothing kept, and the multiples of 7
        // scatter gaps elsewhere, so a thread cannot tell its place in the output from its first
        // record number.
        if (i % 7 == 0 || (i >= 5'000 && i < 9'000)) particles[i].neighbors = 500;
        if (i % 5 == 0) particles[i].radius = 2;
    }
    Array<Vector3F> positions;
    Array<uint32_t> ids;
    Array<float> radii;
    for (const Particle& p : particles)
        if (p.neighbors <= 400) {
            positions.pushBack(p.position);
            ids.pushBack(static_cast<uint32_t>(p.id));
            radii.pushBack(0.1f * p.radius.value_or(1));
        }

    const Bytes bytes = packBin(particles, 13);
    const auto loadOn = [&](uint32_t threads) {
        add("a.bin", bytes).radiusPP_ = true;
        // Built here and not by the fixture's load, to set the thread count; the sequence list
        // therefore has to be emptied by hand before the next run adds the file again.
        ParticlesDataStdFileSequence frame(&sequences, &axisMode, &channels);
        frame.setThreads(threads);
        frame.load();
        sequences.clear();
        return frame;
    };
    const auto serial = loadOn(1);
    EXPECT_EQ(serial.position_, positions);
    EXPECT_EQ(serial.identity_, ids);
    EXPECT_EQ(serial.radius_, radii);
    EXPECT_TRUE(serial.problems_.empty());
    for (const uint32_t threads : {2, 3, 8}) {
        const auto threaded = loadOn(threads);
        ParticleArrays::forEachArray([&](auto member, Channel channel) {
            EXPECT_EQ(threaded.*member, serial.*member) << threads << " threads, channel " << channelCode(channel);
        });
    }
}

} // namespace
} // namespace corvane
