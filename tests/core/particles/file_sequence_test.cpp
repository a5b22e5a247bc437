/*
 * Loads particle caches of several formats through one sequence loader and checks that they agree.
 * Particles are packed into bytes, listed with add() and read by load(), which empties the list,
 * so a case that loads again lists its file again. The axis mode and the wanted channels reach the
 * loader by address and are set before a load. Later cases feed it cut, miscounted and non-finite
 * data and check both the particles left and the problems reported.
 */
#include "core/particles/file_sequence.h"

#include "tests/core/particles/particle_caches.h"
#include "tests/support/log_recorder.h"
#include "tests/support/ogawa_points.h"

#include <cmath>
#include <limits>

namespace corvane {
namespace {

using namespace support;
using TAVO::v5_0::BoxZQ;
using TAVO::v5_0::ObbZQ;
using testing::Each;
using testing::ElementsAre;

using FileSequence = ParticleCaches;

struct PackedFile {
    std::string name;
    Bytes bytes;
};

// Gives fifteen files: two proxies, one VPC and BIN versions 2 to 13. The extension has to fit the
// content, and some tests choose their expectations by the name's ending.
std::vector<PackedFile> inEveryFormat(const Particles& particles)
{
    std::vector<PackedFile> files{
        {"2.pxy", packProxy(particles, 2.999f)}, {"3.pxy", packProxy(particles, 3)}, {"3.vpc", packVpc(particles)}};
    for (int version = 2; version <= 13; ++version)
        files.push_back({std::to_string(version) + ".bin", packBin(particles, version)});
    return files;
}

TEST_F(FileSequence, EveryFormatGivesTheSameParticlesInEachAxisMode)
{
    // Enough for several blocks of every format.
    const Particles particles = distinctParticles(10'000);
    // The second value tells which stored component becomes x, y and z: in mode 1 a stored (1, 2,
    // 3) is read as (1, 3, 2). Mode 7 must act like mode 2.
    const std::pair<uint32_t, Tuple3U> modes[] = {{0, {0, 1, 2}}, {1, {0, 2, 1}}, {2, {2, 1, 0}}, {7, {2, 1, 0}}};
    for (const auto& [name, bytes] : inEveryFormat(particles)) {
        for (const auto& [mode, order] : modes) {
            SCOPED_TRACE(name + " in mode " + std::to_string(mode));
            const auto reordered = [&](Vector3F Particle::*member) {
                return column<Vector3F>(particles, [&](const Particle& p) {
                    return Vector3F{(p.*member)[order[0]], (p.*member)[order[1]], (p.*member)[order[2]]};
                });
            };
            axisMode = mode;
            const auto frame = loadFile(name, bytes);
            EXPECT_EQ(frame.position_, reordered(&Particle::position));
            EXPECT_EQ(frame.velocity_, reordered(&Particle::velocity));
            EXPECT_EQ(frame.identity_, column<uint32_t>(particles, &Particle::id));
            EXPECT_TRUE(frame.problems_.empty());
        }
    }
}

TEST_F(FileSequence, ClipsByEitherBoxAfterTheChangeOfAxes)
{
    // Read in mode 2 these become (1, 2, 3) on the box's corner, (3, 2, 1) outside, one with a
    // NaN, the origin on the opposite corner, (1.001, 2, 3) just outside and (0.5, 1, 2) inside.
    // Points on a corner count as inside.
    const Vector3F stored[] = {{3, 2, 1}, {1, 2, 3}, {NAN, 0, 0}, {0, 0, 0}, {3, 2, 1.001f}, {2, 1, 0.5f}};
    const BoxZQ box({0, 0, 0}, {1, 2, 3});
    // A centre and three half axes, out of order and one of them negative, that span the same (0,
    // 0, 0) to (1, 2, 3).
    const ObbZQ sameBox({0.5, 1, 1.5}, {0, 0, 1.5}, {0.5, 0, 0}, {0, -1, 0});
    axisMode = 2;
    for (const auto& [name, bytes] : inEveryFormat(particlesAt(stored))) {
        SCOPED_TRACE(name);
        add(name, bytes);
        const auto frame = load(box);
        EXPECT_THAT(frame.identity_, ElementsAre(0, 3, 5));
        EXPECT_THAT(frame.position_, ElementsAre(Vector3F{1, 2, 3}, Vector3F{}, Vector3F{0.5f, 1, 2}));
        add(name, bytes);
        EXPECT_THAT(load(sameBox, true).identity_, ElementsAre(0, 3, 5));
        add(name, bytes);
        // With false the box clips nothing, so 1 and 4 stay, but the particle with a NaN is still
        // left out.
        EXPECT_THAT(load(sameBox, false).identity_, ElementsAre(0, 1, 3, 4, 5));
        add(name, bytes);
        EXPECT_EQ(load(BoxZQ({8, 8, 8}, {9, 9, 9})).size(), 0u);
    }
}

TEST_F(FileSequence, EachSequenceHasItsOwnRadiusAndSpeedLimit)
{
    // Velocities are filled even though only positions are asked for.
    channels = channelCode(Channel::Position);
    for (const auto& [name, bytes] : inEveryFormat({{.velocity = {30, 40, 0}}, {.velocity = {0, 0, 9}}})) {
        add(name, bytes);
        ParticleSequenceRef& limited = add(name, bytes);
        limited.maxVelocity_ = 10;
        limited.radius_ = 2;
        const auto frame = load();
        // (30, 40, 0) has length 50 and is scaled by 10 / 50 to (6, 8, 0), while (0, 0, 9) is
        // under the limit. The first listing of the same file keeps its full speed and the default
        // radius.
        EXPECT_THAT(frame.velocity_,
                    ElementsAre(Vector3F{30, 40, 0}, Vector3F{0, 0, 9}, Vector3F{6, 8, 0}, Vector3F{0, 0, 9}));
        EXPECT_THAT(frame.radius_, ElementsAre(0.1f, 0.1f, 2, 2));
        EXPECT_THAT(frame.fieldWeight_, Each(1));
    }
}

TEST_F(FileSequence, SubtractiveSequencesFillOnlyTheirOwnArrays)
{
    const Particles particles{{.position = {1, 2, 3}, .radius = 3}};
    for (const auto& [name, bytes] :
         {PackedFile{"a.bin", packBin(particles)}, {"a.pxy", packProxy(particles)}, {"a.vpc", packVpc(particles)}}) {
        ParticleSequenceRef& sequence = add(name, bytes);
        sequence.subtractive_ = sequence.radiusPP_ = true;
        sequence.radius_ = 2;
    }
    axisMode = 1;
    const auto frame = load();
    EXPECT_EQ(frame.size(), 0u);
    EXPECT_THAT(frame.subtractivePosition_, Each(Vector3F{1, 3, 2}));
    // The BIN radius is a factor, 3 * 2 = 6; the proxy stores none and takes the sequence's 2; the
    // VPC radius of 3 stands by itself.
    EXPECT_THAT(frame.subtractiveRadius_, ElementsAre(6, 2, 3));
}

TEST_F(FileSequence, BadFilesTakeAFluidIndexAndAreNamedInTheLog)
{
    const Particles one{{.age = 5}};
    Bytes cut = packProxy(distinctParticles(2));
    // Losing one byte spoils the second particle, so one whole particle remains.
    cut.pop_back();

    add("first.bin", packBin(one));
    // An empty path and a missing file leave no message in the log.
    sequences.pushBack({});
    sequences.pushBack({dir.file("missing.bin")});
    add("capitals.BIN", packBin(one));
    // VPC bytes under a BIN name fail on their content. The percent sign must reach the log
    // unchanged.
    add("100%s.bin", packVpc(one));
    add("empty.pxy", packProxy({}));
    add("cut.pxy", cut);
    add("last.vpc", packVpc(one));
    const auto frame = load();
    EXPECT_EQ(frame.sequencesLoaded_, 5u);
    // Index 3 for the cut proxy shows that two of the entries between it and the first file took
    // an index without giving a particle.
    EXPECT_THAT(frame.fluidIndex_, ElementsAre(0, 3, 4));
    EXPECT_THAT(frame.age_, ElementsAre(5, 0, 5));

    const support::LogRecorder log;
    logCacheProblems(support::LogRecorder::sink, frame.problems_);
    EXPECT_EQ(log.messages.size(), 4U);
    EXPECT_THAT(log.at(LogLevel::Warning),
                ElementsAre("Particle cache rejected (its extension is unknown): " + dir.file("capitals.BIN"),
                            "Particle cache rejected (it is not a particle BIN file): " + dir.file("100%s.bin"),
                            "Particle cache empty (its header counts 0): " + dir.file("empty.pxy"),
                            "Particle cache cut short (it holds 1 of 2 particles): " + dir.file("cut.pxy")));
}

TEST_F(FileSequence, ASecondLoadAppendsAndKeepsTheArraysEquallyLong)
{
    add("a.bin", packBin({{.age = 5, .mass = 6}}));
    // The frame holds addresses, so its second load sees the changed channels. Calling its own
    // load() leaves the list filled.
    ParticlesDataStdFileSequence frame(&sequences, &axisMode, &channels);
    for (const Channel channel : {Channel::Age, Channel::Mass}) {
        channels = channelCode(channel);
        frame.load();
    }
    // The count is that of the latest load, not a sum. Each load fills one channel, and the
    // particle from the other load gets 0 there.
    EXPECT_EQ(frame.sequencesLoaded_, 1u);
    EXPECT_THAT(frame.age_, ElementsAre(5, 0));
    EXPECT_THAT(frame.mass_, ElementsAre(0, 6));

    BitSet second(2);
    second.setBit(1);
    frame.keepOnly(second);
    EXPECT_EQ(frame.size(), 1u);
    EXPECT_THAT(frame.mass_, ElementsAre(6));
    EXPECT_TRUE(frame.density_.empty());
}

TEST_F(FileSequence, AFileCutAtAnyLengthGivesAPrefixAndIsReported)
{
    Particles particles = distinctParticles(3);
    for (Particle& p : particles) p.radius = 2;
    for (const auto& [name, bytes] : inEveryFormat(particles)) {
        add(name, bytes).radiusPP_ = true;
        const auto whole = load();
        uint32_t longest = 0;
        for (std::size_t length = 0; length < bytes.size(); ++length) {
            SCOPED_TRACE(name + " cut to " + std::to_string(length));
            add(name, {bytes.begin(), bytes.begin() + length}).radiusPP_ = true;
            const auto part = load();
            ASSERT_EQ(part.sequencesLoaded_, 1u);
            ASSERT_LE(part.size(), whole.size());
            // A cut may go unreported only if the radii, and with them the number of particles,
            // match the whole file's.
            ASSERT_TRUE(!part.problems_.empty() || part.radius_ == whole.radius_);
            longest = std::max(longest, part.size());

            // A radius whose factor is lost stays the sequence's.
            ASSERT_THAT(part.radius_, Each(testing::AnyOf(0.1f, whole.radius_[0])));
            ParticleArrays::forEachArray([&](auto member, Channel channel) {
                const auto& values = part.*member;
                // The comparison takes its length from the cut file's array, so it asks for a
                // prefix; the size check above keeps it within the whole one.
                ASSERT_TRUE(channel == Channel::None ||
                            std::equal(values.begin(), values.end(), (whole.*member).begin()));
            });
        }
        // A cut VPC never yields two of its three particles, while BIN and proxy files keep at
        // least two at some length.
        EXPECT_EQ(longest >= 2, !name.ends_with("vpc")) << name;
    }
}

TEST_F(FileSequence, ValuesThatAreNotFiniteAreMendedAndNamedOncePerFileAndKind)
{
    constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    // The third and fifth positions are bad, which leaves four particles. Of those, three have a
    // bad velocity and two a bad radius.
    const Particles particles{{.position = {1, 2, 3}, .velocity = {kNan, 0, 0}, .radius = kNan},
                              {.position = {4, 5, 6}, .velocity = {0, kInf, 0}, .radius = kInf},
                              {.position = {kNan, 0, 0}, .velocity = {1, 1, 1}},
                              {.position = {7, 8, 9}, .velocity = {0, 0, -kInf}, .radius = 3},
                              {.position = {0, -kInf, 0}},
                              {.position = {1, 1, 1}, .velocity = {3, 4, 0}, .radius = 2}};
    std::vector<PackedFile> files{{"a.bin", packBin(particles)},
                                  {"a.pxy", packProxy(particles)},
                                  {"a.vpc", packVpc(particles)},
                                  {"a.abc", packOgawaPoints(particles, 6, 6)}};
    for (const auto& [name, bytes] : files) {
        // A limit of 0 is a real limit and brings (3, 4, 0) to rest; a limit of 10 leaves its
        // length of 5 alone.
        for (const float limit : {0.0F, 10.0F}) {
            SCOPED_TRACE(name + " limited to " + std::to_string(limit));
            ParticleSequenceRef& sequence = add(name, bytes);
            sequence.maxVelocity_ = limit;
            sequence.radiusPP_ = true;
            const auto frame = load();
            ASSERT_EQ(frame.size(), 4U);
            EXPECT_THAT(frame.velocity_,
                        ElementsAre(Vector3F{}, Vector3F{}, Vector3F{}, Vector3F{3, 4, 0} * limit / 10));
            EXPECT_EQ(frame.leftOut_.notFinite, 2U);

            const support::LogRecorder log;
            logCacheProblems(support::LogRecorder::sink, frame.problems_);
            const std::string file = dir.file(name);
            std::vector<std::string> lines{
                "Particle cache mended (2 positions are not finite, and their particles are left out): " + file,
                "Particle cache mended (3 velocities are not finite and are read as 0): " + file};
            // Radii come from BIN and VPC files alone: a BIN radius is the sequence's times a factor.
            if (!name.ends_with("pxy") && !name.ends_with("abc"))
                lines.push_back("Particle cache mended (2 radii are not finite and are read as the sequence's): " +
                                file);
            EXPECT_THAT(log.at(LogLevel::Warning), testing::ElementsAreArray(lines));
            const float last = name.ends_with("bin") ? 0.2F : name.ends_with("vpc") ? 2.0F : 0.1F;
            // With the sequence's radius of 0.1, the factors 3 and 2 give 0.3 and 0.2 in BIN.
            EXPECT_THAT(frame.radius_, ElementsAre(0.1F, 0.1F,
                                                   name.ends_with("bin")   ? 0.3F
                                                   : name.ends_with("vpc") ? 3.0F
                                                                           : 0.1F,
                                                   last));
        }
    }
}

TEST_F(FileSequence, AWildCountAllocatesNoMoreThanTheFileHolds)
{
    for (const auto& [name, bytes] : inEveryFormat(distinctParticles(3))) {
        const bool vpc = name.ends_with("vpc");
        const std::size_t offset = vpc ? kVpcCountOffset : name.ends_with("bin") ? kBinCountOffset : kProxyCountOffset;
        for (const int32_t count : {4, INT32_MAX, -1, INT32_MIN}) {
            SCOPED_TRACE(name + " announcing " + std::to_string(count));
            const auto frame = loadFile(name, BytePacker().raw(bytes).patch(offset, BytePacker().i32(count)).bytes());
            // A VPC is rejected for any of these counts. The other formats give their three
            // particles when the count is too high and are rejected when it is negative.
            const bool nothing = vpc || count < 0;
            EXPECT_EQ(frame.size(), nothing ? 0 : 3);
            // The size alone would not reveal a buffer reserved from the announced count.
            EXPECT_LE(frame.position_.capacity(), 3u);
            EXPECT_THAT(frame, HasOneProblem(nothing ? CacheProblem::Kind::Rejected : CacheProblem::Kind::CutShort));
        }
    }
}

} // namespace
} // namespace corvane
