/*
 * Runs the particle pipeline from an option string and a cache file to filled output arrays. The
 * fixture packs particles into a file, builds parameters that point at it, and calls either
 * `getTAVOParticles` or `getTAVOParticlesBuckets`. The tests then cover thinning, channels,
 * clipping, waiting, children, radii and buckets, followed by direct `import` calls and the
 * parsing of parameters. Most inputs use `row`, where position, speed and id are the same number,
 * so a result shows which particle it came from. Log callbacks serve both to check messages and to
 * act while a call is running.
 */
#include "core/particler/particle_buckets.h"

#include "core/foundation/random.h"
#include "tests/support/log_recorder.h"
#include "tests/support/particle_files.h"
#include "tests/support/random_points.h"

#include <gmock/gmock.h>

#include <fstream>
#include <memory>

namespace {

using namespace corvane;
using namespace TAVO::v5_0;
using namespace support;
using namespace testing;

// Copies `count` floats, so the array must hold that many and may be freed afterwards.
std::vector<float> values(const float* array, std::size_t count)
{
    return {array, array + count};
}

auto near(const std::vector<float>& expected)
{
    // Also fails when the lengths differ.
    return Pointwise(FloatNear(2e-6F), expected);
}

/// Particle i lies at x = i, moves along x at speed i and has the id i.
Particles row(uint32_t count)
{
    Particles particles;
    for (uint32_t i = 0; i < count; ++i) particles.push_back({{float(i), 0, 0}, {float(i), 0, 0}, i});
    return particles;
}

struct Particler : Test {
    // Reuses one file name, so a second call within a test replaces the first cache.
    std::string write(const Particles& particles) { return dir.write("water.bin", packBin(particles, 13)); }

    TAVO_ParticlerParams paramsFor(const Particles& particles, const std::string& options)
    {
        // The file comes first, so a further `-tavo_fileSeq` among the options adds another
        // sequence behind it.
        return TAVO_ParticlerParams(("-tavo_fileSeq " + write(particles) + " " + options).c_str());
    }

    TAVO_Particler run(const Particles& particles, const std::string& options)
    {
        TAVO_ParticlerParams params = paramsFor(particles, options);
        TAVO_Particler set;
        // A failure marks the test but does not stop it; the set is returned either way.
        EXPECT_TRUE(getTAVOParticles(&params, &set));
        return set;
    }

    std::vector<TAVO_ParticleBucket> buckets(const Particles& particles, uint32_t cells)
    {
        // The radius becomes the padding of the buckets. The unit clip box does not limit them:
        // callers pass points up to 10 and expect their cells.
        TAVO_ParticlerParams params = paramsFor(particles, "-tavo_radius 0.25 -tavo_boxClip 1 -tavo_box 0 0 0 1 1 1");
        TAVO_ParticleBuckets out;
        EXPECT_TRUE(getTAVOParticlesBuckets(&params, &cells, &out));
        // Owns the array from here on. The returned vector is built before the owner is destroyed,
        // so copying from the array is still valid.
        const std::unique_ptr<TAVO_ParticleBucket[]> owner(out.buckets);
        return {out.buckets, out.buckets + out.nBuckets};
    }

    support::TempDir dir;
};

TEST_F(Particler, ThinsByScrambledIdentity)
{
    // The selection goes by a scrambled id and not by a count, so 50 percent of 1000 gives 501,
    // and it comes out the same in each run.
    for (const auto& [percent, kept] : {std::pair{"100", 1000U}, {"50", 501U}, {"25", 253U}}) {
        const auto set = run(row(1000), std::string("-tavo_magIdentity 1 -tavo_percentTotalParticles ") + percent);
        ASSERT_EQ(set.nParticles_, kept);
        // The x coordinate gives back the id before scrambling, which wraps at 32 bits. Id 1
        // becomes 1103515245 + 12345 = 1103527590.
        for (uint32_t i = 0; i < kept; ++i)
            ASSERT_EQ(uint32_t(set.identity_[i]), uint32_t(set.position_[3 * i]) * 1103515245U + 12345U);
    }
}

TEST_F(Particler, ThinsACacheWithoutIdentitiesAtRandom)
{
    // These particles have equal ids, so a choice by id would keep or drop them together. About
    // 300 survivors with either setting show that chance decides.
    for (const std::string identity : {"0", "1"}) {
        // Seeding in both passes makes the random choice repeatable.
        sharedRandom().seed(1);
        EXPECT_NEAR(run(Particles(1000), "-tavo_percentTotalParticles 30 -tavo_magIdentity " + identity).nParticles_,
                    300, 50);
    }
}

TEST_F(Particler, HandsOutTheChannelsAskedFor)
{
    const Particles particles = distinctParticles(3);
    TAVO_ParticlerParams params = paramsFor(particles, "-tavo_maxVel 1e9");
    // A channel that is switched off leaves its pointer null, as the checks on velocity and
    // identity show.
    params.particlerMagnitudes_ = {false, true, true, true, true, true,  true, true,
                                   true,  true, true, true, true, false, false};
    TAVO_Particler set;
    getTAVOParticles(&params, &set);
    ASSERT_EQ(set.nParticles_, 3U);
    EXPECT_EQ(set.velocity_, nullptr);
    EXPECT_EQ(set.identity_, nullptr);
    // The last of three particles: its vectors start at index 6 and its texture pair at index 4,
    // so mixed-up strides would show.
    const Particle& p = particles[2];
    // A BIN file stores the host's (u, v, w) as (w, v, u).
    EXPECT_THAT((std::vector{set.normal_[7], set.force_[8], set.texture_[4], set.texture_[5], set.neighbors_[2],
                             set.age_[2], set.isolation_[2], set.viscosity_[2], set.density_[2], set.pressure_[2],
                             set.mass_[2], set.temperature_[2]}),
                ElementsAre(p.normal.y, p.force.z, p.texture.z, p.texture.y, p.neighbors, p.age, p.isolation,
                            p.viscosity, p.density, p.pressure, p.mass, p.temperature));
    // Vorticity appears as one number repeated over three components. It has to be nonzero and
    // differ from that of the particle before.
    EXPECT_THAT(values(set.vorticity_ + 6, 3), Each(AllOf(set.vorticity_[6], Ne(0), Ne(set.vorticity_[5]))));
}

TEST_F(Particler, ClipsByBoxAndCamera)
{
    // Keeps x = 2, 3 and 4. Their bounds include the radius, 2 - 0.5 = 1.5 and 4 + 0.5 = 4.5, and
    // the fastest one moves at (4, 0, 0).
    const auto boxed = run(row(10), "-tavo_radius 0.5 -tavo_boxClip 1 -tavo_box 1.5 -1 -1 4.5 1 1");
    EXPECT_EQ(boxed.nParticles_, 3U);
    EXPECT_THAT(boxed.bboxMin_, ElementsAre(1.5, -0.5, -0.5));
    EXPECT_THAT(boxed.bboxMax_, ElementsAre(4.5, 0.5, 0.5));
    EXPECT_THAT(boxed.velocityMax_, ElementsAre(4, 0, 0));
    // At distance 3, half of 90 degrees covers 3 units, and the ratio widens this to 4.5. That
    // leaves x = 0 to 4.
    EXPECT_EQ(
        run(row(10), "-tavo_cameraClip 1 -tavo_cameraPosition 0 0 -3 -tavo_fov 90 -tavo_fovRatio 1.5").nParticles_, 5U);
}

TEST_F(Particler, SkipsMissingFilesAndNamesBadOnes)
{
    const std::string bad = dir.write("bad.bin", "not a cache");
    // Three sequences: a good one, a missing one and a garbled one. The missing file neither stops
    // the run, even with waiting switched on, nor gives a warning.
    TAVO_ParticlerParams params =
        paramsFor(row(2), "-tavo_wait 1 -tavo_fileSeq " + dir.file("none.bin") + " -tavo_fileSeq " + bad);
    const LogRecorder log;
    params.particlerSystem_.logCallback_ = LogRecorder::sink;
    TAVO_Particler set;
    EXPECT_TRUE(getTAVOParticles(&params, &set));
    EXPECT_EQ(set.nParticles_, 2U);
    EXPECT_THAT(log.at(LogLevel::Warning), ElementsAre(HasSubstr(bad)));
}

// Global because the log callback is a plain function without a user pointer.
std::string nextFrame;

/// A wait announces itself in the log, which lets the frame arrive.
void deliverNextFrame(int, const char*, ...)
{
    // The temporary stream creates an empty file and closes it at once; its existence is enough.
    std::ofstream{nextFrame};
}

TEST_F(Particler, WaitsForTheNextFrameWhenAsked)
{
    nextFrame = dir.file("row00008.bin");
    const std::string file = dir.write("row00007.bin", packBin(row(2)));
    // The pass without waiting must come first, since the other one creates the next frame's file
    // and it stays there.
    for (const bool wait : {false, true}) {
        TAVO_ParticlerParams params(("-tavo_fileSeq " + file + " -tavo_wait " + std::to_string(wait)).c_str());
        params.particlerSystem_.logCallback_ = deliverNextFrame;
        TAVO_Particler set;
        getTAVOParticles(&params, &set);
        EXPECT_EQ(set.nParticles_, 2U);
        // The file exists just when the callback ran, so this tells whether a wait took place.
        EXPECT_EQ(std::ifstream(nextFrame).is_open(), wait);
    }
}

TEST_F(Particler, ChildrenSurroundTheirParentAndStretchAlongItsVelocity)
{
    const std::string options = "-tavo_isMultiPoint 1 -tavo_mpDensity 2 -tavo_mpDispersion 1 -tavo_mpDeformation 1";
    const auto resting = run({{.id = 1}}, options);
    // One parent and two children, with the parent stored first; its children start at float 3.
    ASSERT_EQ(resting.nParticles_, 3U);
    EXPECT_THAT(values(resting.position_ + 3, 6),
                near({-0.635253F, -0.227001F, -0.283498F, -0.169957F, -0.560286F, -0.478240F}));
    const auto moving = run({{{0, 0, 1}, {0, 2, 0}, 1}}, options);
    // The first component of the resting offset now runs along the velocity, here y, and is
    // stretched by 3, which is 1 + deformation 1 x speed 2. The second goes to x, and the third is
    // subtracted from the parent's z: 1 + 0.283498.
    EXPECT_THAT(values(moving.position_ + 3, 3), near({-0.227001F, 3 * -0.635253F, 1.283498F}));

    const auto fractional = run(row(2), "-tavo_isMultiPoint 1 -tavo_mpDensity 2.5");
    ASSERT_EQ(fractional.nParticles_, 8U);
    // Both parents come first, then three children for each of them with the parent's identity:
    // entries 2 to 4 belong to parent 0 and 5 to 7 to parent 1.
    for (uint32_t i = 2; i < 8; ++i) EXPECT_EQ(fractional.identity_[i], fractional.identity_[(i - 2) / 3]);
    // A density this small gives no children, and the parents remain.
    EXPECT_EQ(run(row(2), "-tavo_isMultiPoint 1 -tavo_mpDensity 0.0005").nParticles_, 2U);
}

TEST_F(Particler, TooManyChildrenFailCleanly)
{
    // 1e300 exceeds what an integer type can hold, while 2000 x 3e6 = 6e9 is a plain number that
    // overflows 32 bits. Either way the set must end up empty.
    for (const std::string density : {"1e300", "3e6"}) {
        TAVO_ParticlerParams params = paramsFor(row(2000), "-tavo_isMultiPoint 1 -tavo_mpDensity " + density);
        TAVO_Particler set;
        EXPECT_FALSE(getTAVOParticles(&params, &set));
        EXPECT_EQ(set.nParticles_, 0U);
    }
}

TEST_F(Particler, RandomRadiiFillTheirRange)
{
    const auto set = run(row(1000), "-tavo_radius 1 -tavo_percentRandomSize 20");
    // The bounds are 1 ± 20 percent. Values near both ends prove that the whole range is used.
    EXPECT_THAT(values(set.radius_, 1000),
                AllOf(Each(AllOf(Ge(0.8F), Le(1.2F))), Contains(Lt(0.81F)), Contains(Gt(1.19F))));
}

TEST_F(Particler, CurvesScaleTheRadii)
{
    // Spreads the heights evenly over 0 to 1, so five heights lie at 0, 0.25, 0.5, 0.75 and 1.
    // Takes none or at least two heights, because a single one would divide 0 by 0.
    const auto curve = [](const std::string& name, std::vector<double> heights, int type) {
        std::string text = name == "mag" ? "-tavo_scaledByMagnitude 1" : "-tavo_scaledByCameraDistance 1";
        const std::string key = " -tavo_" + name + "Control";
        for (std::size_t i = 0; i < heights.size(); ++i)
            text += key + "Point " + std::to_string(i / (heights.size() - 1.0)) + key + "Value " +
                    std::to_string(heights[i]) + key + "Type " + std::to_string(type);
        return text + " -tavo_radius 1 ";
    };
    // The four speeds are 0 to 3. In the first case they map to 0.125, 0.375, 0.625 and 0.875; the
    // inner two give exact squares, while the end segments deviate. Equal limits split without a
    // division: speeds up to 1 take the first height, faster ones the last. Type 1 follows 3t² -
    // 2t³, so 0.25 gives 0.15625. A curve without keys leaves the radius alone. From the camera at
    // x = -1 the distances are 1 to 4, so the last particle shrinks to 0.
    const std::pair<std::string, std::vector<float>> cases[] = {
        {curve("mag", {0, 0.0625, 0.25, 0.5625, 1}, 2) + "-tavo_magMinValue -0.5 -tavo_magMaxValue 3.5",
         {0.01953125F, 0.140625F, 0.390625F, 0.80078125F}},
        {curve("mag", {2, 3}, 0) + "-tavo_magMinValue 1 -tavo_magMaxValue 1", {2, 2, 3, 3}},
        {curve("mag", {0, 1}, 1) + "-tavo_magMaxValue 4", {0, 0.15625F, 0.5F, 0.84375F}},
        {curve("mag", {}, 0), {1, 1, 1, 1}},
        {curve("cam", {0, 1, 0}, 7) + "-tavo_cameraPosition -1 0 0 -tavo_camMaxDistance 4", {0.5F, 1, 0.5F, 0}},
    };
    for (const auto& [options, radii] : cases)
        EXPECT_THAT(values(run(row(4), options).radius_, 4), near(radii)) << options;
}

TEST_F(Particler, BucketsEqualABruteForceBinning)
{
    auto points = randomPoints(60, {{0, 0, 0}, {10, 5, 2}}, 1);
    // The two corner points fix the extent at 10 x 5 x 2 whatever the random points are. The third
    // lies so far out that it must be ignored, or it would stretch the grid.
    for (const Vector3F point : {Vector3F{0, 0, 0}, {10, 5, 2}, {3, 2e6F, 1}}) points.pushBack(point);
    const auto found = buckets(particlesAt(points), 10);

    // Ten cells along the longest side would have size 1. The small margin keeps points on the
    // outer border inside the grid.
    const double size = 1 + 1.1920928955078125e-05;
    std::size_t next = 0;
    for (int cell = 0; cell < 100; ++cell) {
        // Cells are numbered with z fastest and x slowest: cell 37 is at x = 3, y = 18 % 5 = 3, z
        // = 1.
        const Vector3I place{cell / 10, cell / 2 % 5, cell % 2};
        // The grid is widened about the centre of the points, so the margin spreads over both
        // sides.
        const Vector3D min = Vector3D{5, 2.5, 1} + (place.as<double>() - Vector3D{5, 2.5, 1}) * size;
        const Box3 box{min, min + Vector3D::all(size)};
        // Empty cells have no bucket, so `next` moves on for occupied ones alone.
        if (std::ranges::none_of(points, [&](const Vector3F& p) { return box.contains(p.as<double>()); })) continue;
        const TAVO_ParticleBucket& bucket = found.at(next++);
        EXPECT_LT((Vector3D(bucket.min) - box.min).length() + (Vector3D(bucket.max) - box.max).length(), 1e-9);
        EXPECT_EQ(bucket.padding, 0.25);
    }
    // Catches surplus buckets, which the loop would not look at.
    EXPECT_EQ(found.size(), next);
}

TEST_F(Particler, BucketsSurviveDegenerateGrids)
{
    EXPECT_THAT(buckets({}, 4), IsEmpty());
    EXPECT_THAT(buckets({{{2e6F, 0, 0}}}, 4), IsEmpty());
    EXPECT_THAT(buckets(row(5), 0), SizeIs(1));
    // The largest possible cell count still yields one bucket per separate point.
    EXPECT_THAT(buckets({{{0, 0, 0}}, {{9, 9, 9}}, {{9, 0, 9}}}, UINT32_MAX), SizeIs(3));
    const auto point = buckets(Particles(3), 4);
    ASSERT_THAT(point, SizeIs(1));
    // Points at one place have no extent, so the margin is all that is left of the cell size.
    EXPECT_DOUBLE_EQ(point[0].max.x - point[0].min.x, 1.1920928955078125e-05);
}

TEST_F(Particler, ImportKeepsEvenStepsAndTheWholeFramesBox)
{
    dir.write("row00007.bin", packBin(row(5)));
    // 50 percent takes every second particle and 40 percent leaves two of five. Zero and a tiny
    // share still keep the first. 200 percent puts one more between neighbours, 5 + 4 = 9, and a
    // share too large to hold gives none.
    const std::pair<float, std::vector<int32_t>> cases[] = {
        {100, {0, 1, 2, 3, 4}},
        {50, {0, 2, 4}},
        {40, {0, 2}},
        {0, {0}},
        {1e-38F, {0}},
        {200, {0, 1, 1, 2, 2, 3, 3, 4, 4}},
        {1e30F, {}},
    };
    // One set is used for the whole list, so each import also has to replace what the previous one
    // left.
    TAVO_Particler set;
    for (const auto& [percent, ids] : cases) {
        set.import(dir.file("row$F5.bin").c_str(), 0, 7, false, percent,
                   channelCode(Channel::Position, Channel::Identity));
        EXPECT_EQ(std::vector(set.identity_, set.identity_ + set.nParticles_), ids) << percent;
        // The box covers the whole frame, 4 plus the radius 0.1, even when just particle 0 is
        // kept. Without particles it falls back to 1.
        EXPECT_FLOAT_EQ(set.bboxMax_[0], ids.empty() ? 1 : 4.1F);
    }
}

TEST_F(Particler, ImportNamesAGarbledCacheAndOneThatCannotBeHeldInTheLog)
{
    LogRecorder log;
    const std::string junk = dir.write("junk.bin", "junk"), file = write(row(3));
    TAVO_Particler set;
    set.import(junk.c_str(), 0, 0, false, 100, channelCode(Channel::Position), LogRecorder::sink);
    EXPECT_EQ(set.nParticles_, 0U);
    set.import(file.c_str(), 0, 0, false, 1e30F, channelCode(Channel::Position), LogRecorder::sink);
    EXPECT_EQ(set.nParticles_, 0U);
    // A file that cannot be understood is a warning, while a valid one whose enlarged particle
    // count does not fit is an error. Both messages end with the path.
    EXPECT_THAT(log.at(LogLevel::Warning), ElementsAre("Particle cache rejected (its header is incomplete): " + junk));
    EXPECT_THAT(log.at(LogLevel::Error), ElementsAre("The particles do not fit in memory: " + file));
}

TEST_F(Particler, MotionBlurMovesADeepCopy)
{
    const std::string file = write({{.position = {1, 2, 3}, .velocity = {2, 0, 0}, .neighbors = 9, .radius = 2.5F}});
    const TAVO_Particler set(file.c_str(), 0, 0, true, 100, true, false, false, true, false, false, false, false, false,
                             false, false, false, false, false);
    // The copy receives the moved positions, and the unchanged original shows that they do not
    // share arrays.
    TAVO_Particler moved = set;
    set.getMotionBlurParticles(moved, 0.5F);
    EXPECT_THAT(values(set.position_, 3), ElementsAre(1, 2, 3));
    // Position plus velocity times shift: 1 + 2 x 0.5 = 2.
    EXPECT_THAT(values(moved.position_, 3), ElementsAre(2, 2, 3));
    EXPECT_EQ(moved.neighbors_[0], 9);
    EXPECT_EQ(moved.texture_, nullptr);
    // The lower x bound still belongs to the unmoved position, 1 - 0.25, where 0.25 is a tenth of
    // the packed radius.
    EXPECT_THAT(moved.bboxMin_, ElementsAre(0.75, 1.75, 2.75));
}

TEST(ParticlerParams, ListedSwitchesGoToTheirSequenceOrKeyAndOutliveTheOriginal)
{
    // The n-th use of a switch goes to the n-th sequence or key, wherever it stands. The single
    // radius therefore belongs to the first file and the single value to key 0. Quotes allow a
    // space in the path.
    auto original = std::make_unique<TAVO_ParticlerParams>(
        "-tavo_fileSeq \"a b$F3.bin\" -tavo_fileSeq c$F3.bin -tavo_radius 0.5 -tavo_seqOffset 2 -tavo_frame 10 "
        "-tavo_magVelocity 0 -tavo_magNeighbors 1 -tavo_magControlPoint 0.25 -tavo_magControlPoint 1 "
        "-tavo_magControlValue 7");
    TAVO_ParticlerParams params = *original;
    // Destroying the original before printing proves that the copy has its own strings and lists.
    original.reset();

    const LogRecorder log;
    params.particlerSystem_.logCallback_ = LogRecorder::sink;
    params.printParams();
    // Frame 10 less offset 2 gives 008 in the first name. The second sequence had no offset and
    // prints its pattern as written, with the default radius. Other lines may be logged too.
    EXPECT_THAT(
        log.at(LogLevel::Verbose),
        IsSupersetOf(
            {"particlerSequence_.fileSeq_           <a b008.bin>", "particlerSequence_.fileSeq_           <c$F3.bin>",
             "particlerSequence_.radius_            <0.500000>", "particlerSequence_.radius_            <0.100000>",
             "magPointControl 0  Value               <7.000000>", "magPointControl 1  Value               <0.000000>",
             "particlerCamera_.frame_               <10.000000>", "particlerMagnitudes_.magCode_         <19>"}));
}

TEST(ParticlerParams, GroupsResolveTheFrameLessTheOffset)
{
    TAVO_ParticlerCamera camera;
    camera.frame_ = 12.7F;
    const TAVO_ParticlerSequence sequences[] = {{"a$F4.bin", 1, false, 0, 0, 1, false, 2}, {}};
    const TAVO_ParticlerParams params({}, {}, camera, {}, {}, {}, sequences, {}, 2);
    // The frame is rounded, not cut off: 12.7 less 2 is 10.7 and gives 0011. A sequence without a
    // file name keeps its null pointer.
    EXPECT_STREQ(params.particlerSequences_[0].fileSeq_, "a0011.bin");
    EXPECT_STREQ(params.particlerSequences_[1].fileSeq_, nullptr);
}

} // namespace
