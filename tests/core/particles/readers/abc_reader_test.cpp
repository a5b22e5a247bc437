/*
 * Loads Alembic point caches, both sample files and Ogawa archives packed by the tests, through
 * the same loader as the other formats. The cases cover channel values and axis order, counts that
 * disagree, archives without usable points and bytes damaged in place. The channels asked for
 * decide how much of an archive is opened, and so whether damage is noticed.
 */
#include "tests/core/particles/particle_caches.h"
#include "tests/support/ogawa_points.h"

namespace corvane {
namespace {

using namespace support;
using namespace testing;

class AbcReader : public ParticleCaches {
protected:
    // Copies the sample into the fixture's own folder under the same name; the reference is valid
    // until the next add().
    ParticleSequenceRef& addSample(const std::string& name) { return add(name, readFile(ALEMBIC_SAMPLES "/" + name)); }
};

TEST_F(AbcReader, ClippedCacheGivesEveryChannelInAxisOrder)
{
    axisMode = 2;
    for (const char* name : {"points_frame.ogawa.abc", "points_frame.hdf5.abc"}) {
        addSample(name).radiusPP_ = true;
        // The box applies to positions already in the order of mode 2. The survivor is the file's
        // second particle, as its vorticity of 16 is the second of 6, 16, 26.
        const auto frame = load(TAVO::v5_0::BoxZQ(Box3{{1.5, 3, 0}, {9, 9, 9}}));
        ASSERT_THAT(frame.position_, ElementsAre(Vector3F{2, 4, 2}));
        EXPECT_THAT(
            (std::array{frame.velocity_[0], frame.force_[0], frame.normal_[0], frame.texture_[0]}),
            ElementsAre(Vector3F{-1, 4, 3}, Vector3F{13, 12, 11}, Vector3F{19, 18, 17}, Vector3F{1.25, 0.75, 0.5}));
        EXPECT_THAT((std::array{frame.age_[0], frame.isolation_[0], frame.viscosity_[0], frame.density_[0],
                                frame.pressure_[0], frame.mass_[0], frame.temperature_[0], frame.radius_[0],
                                frame.neighbors_[0], frame.vorticity_[0]}),
                    ElementsAre(1.125, 2.125, 3.125, 4.125, 5.125, 6.125, 7.125, 8.125, 13, 16));
        EXPECT_EQ(frame.identity_[0], 101U);
    }
}

TEST_F(AbcReader, PointsAreFoundUnderATransformAndPairsOfTextureValuesAreSpread)
{
    addSample("points_nested.ogawa.abc");
    EXPECT_GT(load().size(), 0U);
    addSample("points_box.ogawa.abc");
    const auto frame = load();
    ASSERT_EQ(frame.size(), 3U);
    // The pair 0.25 and 0.5 lands in x and z, with 0 in y.
    EXPECT_EQ(frame.texture_[0], (Vector3F{0.25, 0, 0.5}));
}

TEST_F(AbcReader, VorticityIsTheHostsXInEveryAxisMode)
{
    // The sample's vorticities are (4, 5, 6), (14, 15, 16)... with the host's x stored last.
    for (const uint32_t mode : {0U, 1U, 2U, 7U}) {
        SCOPED_TRACE(mode);
        axisMode = mode;
        addSample("points_frame.hdf5.abc");
        // The value is the last stored component, 6 of (4, 5, 6), even in mode 0, which reorders
        // nothing.
        EXPECT_THAT(load().vorticity_, ElementsAre(6, 16, 26, 36, 46));
    }
}

TEST_F(AbcReader, CountsThatDisagreeNeverInventParticles)
{
    const Particles particles = distinctParticles(4);
    // A negative count gives no particles, a low one is obeyed, and INT32_MAX stops at the four
    // positions held.
    for (const auto& [stated, expected] : {std::pair{-1, 0U}, {1, 1U}, {4, 4U}, {INT32_MAX, 4U}}) {
        add("a.abc", packOgawaPoints(particles, stated, 2)).maxVelocity_ = 1e9;
        const auto frame = load();
        ASSERT_EQ(frame.size(), expected);
        for (uint32_t i = 0; i < expected; ++i) {
            EXPECT_EQ(frame.position_[i], particles[i].position);
            // Only two velocities are packed, so the particles past them read 0.
            EXPECT_EQ(frame.velocity_[i], i < 2 ? particles[i].velocity : Vector3F{});
        }
    }
}

TEST_F(AbcReader, OtherArchivesAreRejected)
{
    for (const auto& [name, reason] : {std::pair{"points_anim.ogawa.abc", "one sample"},
                                       {"scene.hdf5.abc", "no header"},
                                       {"mesh.ogawa.abc", "no points"}}) {
        addSample(name);
        EXPECT_THAT(load(), IsRejectedFor(reason));
    }
    // Every reason contains the empty text, so this checks the rejection and not its wording.
    EXPECT_THAT(loadFile("junk.abc", randomBytes(99)), IsRejectedFor(""));

    Bytes withoutPositions = packOgawaPoints(distinctParticles(1), 1, 1);
    // Changing one letter of the property's name keeps the file's length and offsets, so only the
    // positions can no longer be found.
    std::ranges::search(withoutPositions, std::string_view("\1\1P")).back() = 'Q';
    EXPECT_THAT(loadFile("q.abc", withoutPositions), IsRejectedFor("P"));
}

TEST_F(AbcReader, ADamagedAttributeOrLinkInfoRejectsTheArchiveWhereItIsRead)
{
    // The sizes of an attribute's type and space end one and three bytes before its name. The attribute belongs to the
    // geometry parameters, which only a read that wants more than positions and velocities opens.
    const Bytes sample = readFile(ALEMBIC_SAMPLES "/points_frame.hdf5.abc");
    const auto at = std::ranges::search(sample, std::string_view("neighbours.info")).begin() - sample.begin();
    // Reads just the bounding box, from a file that is passed directly and not listed in
    // sequences.
    const auto probe = [&](const Bytes& bytes) {
        TAVO::v5_0::BoxZQ box;
        const ParticleSequenceRef file{dir.write("probed.abc", bytes)};
        ParticlesDataStdFileSequence(&sequences, &axisMode, &channels).readAbcBoundingBox(file, box);
        return Box3(box);
    };
    for (const auto offset : {at - 3, at - 1}) {
        SCOPED_TRACE(offset);
        Bytes damaged = sample;
        // This is the high byte of a two-byte size, which becomes at least 0xFF00 = 65280.
        damaged[offset] = 0xFF;
        channels = kAllParticleChannels;
        EXPECT_THAT(loadFile("damaged.abc", damaged), IsRejectedFor("an object header is damaged"));
        channels = channelCode(Channel::Position);
        const auto frame = loadFile("damaged.abc", damaged);
        EXPECT_EQ(frame.size(), 5U);
        EXPECT_TRUE(frame.problems_.empty());
        EXPECT_EQ(probe(damaged).max, probe(sample).max);
    }

    // A group's link info: its message head, version 0 and flags 3, the largest creation index, then the address of
    // the heap of its links, which a damaged byte sends past the end of the file.
    const Bytes linkInfo{2, 0, 0x28, 0, 0, 0, 0, 0, 0, 3};
    const auto links = std::ranges::search(sample, linkInfo).begin() - sample.begin();
    // A pattern that is not found gives the end of the sample, and the write below would then fall
    // outside it.
    ASSERT_LT(links, std::ssize(sample));
    Bytes damaged = sample;
    // The 10 matched bytes and an 8-byte creation index put the address at 18. This is its sixth
    // byte, counting from the lowest.
    damaged[links + 18 + 5] = 0;
    // The loop above ends with only positions asked for.
    channels = kAllParticleChannels;
    EXPECT_THAT(loadFile("damaged.abc", damaged), IsRejectedFor("an object header is damaged"));
}

} // namespace
} // namespace corvane
