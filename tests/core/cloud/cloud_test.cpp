/*
 * Builds clouds from particle caches and grid files written to a temporary directory, then checks
 * the densities, boxes and segment tests they answer. The fixture describes a source, turns a list
 * of sources into a cloud and reads its box back; warnings from the build go to the recorder's
 * sink and are read through `log`, which is cleared before a repeated build whose messages are
 * compared. Refused sources are built beside a sound one, to show that they cost the cloud nothing
 * else. The last test needs no cloud: it parses an option string into sources.
 */
#include "core/cloud/tavo_cloud.h"

#include "tests/core/cloud/grid_files.h"
#include "tests/support/log_recorder.h"
#include "tests/support/particle_files.h"
#include "tests/support/temp_dir.h"

#include <gmock/gmock.h>

#include <thread>

namespace {

using namespace corvane;
using namespace support;
using namespace testing;
using namespace TAVO::v5_0;

class Cloud : public Test {
protected:
    // Unless a test changes the fields afterwards, the radius is 0.5, or ten cells of 0.05, and
    // the motion factor is 1.
    TAVO_CloudSequence source(const std::string& path, uint32_t axis = 2, float cellSize = 0.05f)
    {
        return {path.c_str(), 0, cellSize, 0.5f, false, axis, 0, 1};
    }
    // Each call overwrites `drop.bin`, so a test can hold only one particle this way. Axis 0 keeps
    // the particle's x along the cloud's x, which the trail test relies on.
    TAVO_CloudSequence drop(const Particle& particle) { return source(dir.write("drop.bin", packBin({particle})), 0); }
    // Each call overwrites `a.vdb`, so sources from two calls would read the blocks of the later
    // one.
    std::string grids(const std::vector<GridBlock>& blocks) { return writeGridFile(dir.file("a.vdb"), blocks); }

    /// A copy, which has to outlive the cloud that was built.
    TAVO_Cloud build(const std::vector<TAVO_CloudSequence>& sources)
    {
        TAVO_Cloud built, copy;
        // A refused source does not fail `init`: tests pass a bad source alone and still expect
        // true here.
        EXPECT_TRUE(built.init(sources.data(), sources.size(), LogRecorder::sink, nullptr));
        return copy = built;
    }

    static Box3 boxOf(const TAVO_Cloud& cloud)
    {
        VectorZQ min, max;
        cloud.getBoundingBox(min, max);
        return {min, max};
    }

    // Where a written grid block lies under axis mode 2, the default of `source`.
    const Box3 block{{11, 2, 3}, {12, 3, 4}};
    support::TempDir dir;
    LogRecorder log;
};

TEST_F(Cloud, ParticleRampsToOneOverThreeCellsAndSourcesAddUp)
{
    const TAVO_CloudSequence resting = drop({});
    const TAVO_Cloud once = build({resting}), twice = build({resting, resting});
    // The radius is 0.5 and the ramp three cells of 0.05, so density is 1 up to 0.35 and 0 from
    // 0.5; 0.425 is halfway and gives 0.5. Far and NaN positions must read as empty.
    for (const auto& [x, density] : {std::pair{0.0, 1.0}, {0.3, 1}, {0.425, 0.5}, {0.6, 0}, {1e30, 0}, {NAN, 0}}) {
        EXPECT_NEAR(once.getDensityOct({x, 0, 0}), density, 1e-4) << x;
        EXPECT_NEAR(twice.getDensityOct({x, 0, 0}), 2 * density, 1e-4) << x;
    }
}

TEST_F(Cloud, TrailsFollowBehindForTheMotionFactor)
{
    TAVO_CloudSequence moving = drop({.velocity = {4, 0, 0}});
    // The trail runs against the velocity: 4 times the factor 1 reaches back to -4, and the factor
    // 0.5 below halves that. Field type 1 draws no trail, so the box shrinks to the sphere. The
    // tolerance of 0.06 is just over one cell.
    EXPECT_NEAR(boxOf(build({moving})).min.x, -4, 0.3);
    EXPECT_NEAR(boxOf(build({moving})).max.x, 0.5, 0.06);
    moving.motionFactor_ = 0.5;
    EXPECT_NEAR(boxOf(build({moving})).min.x, -2, 0.3);
    moving.fieldType_ = 1;
    EXPECT_NEAR(boxOf(build({moving})).min.x, -0.5, 0.06);
}

TEST_F(Cloud, ParticlesThatNoGridCanAddressAreLeftOut)
{
    for (const Particle& wild :
         {Particle{.radius = 1e10f}, {.radius = NAN}, {.position = {1e11f, 0, 0}, .radius = 1}}) {
        TAVO_CloudSequence cache = source(dir.write("wild.bin", packBin({{.radius = 1}, wild})));
        // Makes the particles' own radii count, which the oversized and NaN ones need. The sound
        // particle must survive beside each wild one, so the source as a whole is not refused.
        cache.radiusPP_ = true;
        const Box3 box = boxOf(build({cache}));
        EXPECT_NEAR(box.min.x, -0.5, 0.06);
        EXPECT_NEAR(box.max.x, 0.5, 0.06);
    }
}

TEST_F(Cloud, GridsAreChosenByNameAndThenByFileOrder)
{
    std::vector<GridBlock> blocks{{"ints", 9, false},    {"z", 1},           {"a", 9}, {"solid_distance", -2},
                                  {"fluid_distance", 3}, {"vortana_mist", 4}};
    // Each pass drops the last block. The three known names win in turn although they stand last
    // in the file; then only "ints", "z" and "a" are left, and "z" gives 1 because the integer
    // grid is passed over and "z" precedes "a".
    for (const float expected : {4, 3, -2, 1}) {
        EXPECT_EQ(build({source(grids(blocks))}).getDensityOct(block.center()), expected);
        blocks.pop_back();
    }
}

TEST_F(Cloud, AxisModesMoveAGridAndItsBox)
{
    const std::string path = grids({{"vortana_mist", 2}});
    // Mode 0 swaps x and z, mode 1 turns (x, y, z) into (z, x, y), and mode 2 leaves the block in
    // place.
    const Box3 expected[] = {{{3, 2, 11}, {4, 3, 12}}, {{3, 11, 2}, {4, 12, 3}}, block};
    for (uint32_t axis = 0; axis < 3; ++axis) {
        const TAVO_Cloud cloud = build({source(path, axis)});
        EXPECT_EQ(boxOf(cloud), expected[axis]);
        EXPECT_EQ(cloud.getDensityOct(expected[axis].center()), 2);
        // An eighth past the face, three quarters of the value 2 remain: density fades out beyond
        // the box instead of stopping at it.
        EXPECT_EQ(cloud.getDensityOct(expected[axis].max + Vector3D{0.125, 0, 0}), 1.5);
    }
}

TEST_F(Cloud, BoxHoldsAllFieldsButSegmentsMeetEachAlone)
{
    const TAVO_Cloud cloud = build({drop({}), source(grids({{"a", 1}}))});
    EXPECT_EQ(boxOf(cloud).max, block.max);
    EXPECT_NEAR(boxOf(cloud).min.y, -0.5, 0.06);
    EXPECT_TRUE(cloud.intersectionBBOct({0, 0, 0}, {0, 9, 0}));
    EXPECT_TRUE(cloud.intersectionBBOct({11.5, -9, 3.5}, {11.5, 9, 3.5}));
    // This segment crosses the box about both fields but passes between them, so testing the joint
    // box alone would wrongly report a hit.
    EXPECT_FALSE(cloud.intersectionBBOct({5, -9, 2}, {5, 9, 2}));
}

TEST_F(Cloud, UnusableSourceIsNamedOnceAndTheOthersStay)
{
    const TAVO_CloudSequence sound = source(grids({{"vortana_mist", 1}}));
    // Must follow the call to `grids` above, which writes the file. The same bytes then serve
    // under an upper-case extension and cut short by 20 bytes.
    const Bytes whole = readFile(dir.file("a.vdb"));
    // In `ints.vdb` the preferred name holds integers: the source is refused, with no falling back
    // to the usable grid "a".
    for (const TAVO_CloudSequence& bad :
         {source(dir.write("text.vdb", "not a grid file")), source(dir.write("capitals.VDB", whole)),
          source(dir.write("cut.vdb", std::span(whole).first(whole.size() - 20))),
          source(writeGridFile(dir.file("ints.vdb"), {{"vortana_mist", 1, false}, {"a", 1}})),
          source(dir.write("text.bin", "not a cache")), source(dir.write("cell.bin", packBin({{}})), 2, 0),
          source(dir.write("tiny.bin", packBin({{}})), 2, 1e-7F)}) {
        log.messages.clear();
        const TAVO_Cloud cloud = build({bad, sound});
        EXPECT_THAT(log.at(LogLevel::Warning), ElementsAre(EndsWith(bad.fileSeq_.printable())));
        EXPECT_EQ(boxOf(cloud), block);
        EXPECT_EQ(cloud.getDensityOct(block.center()), 1);
        // Built only after the log was checked, since it warns about the same source again. With
        // nothing usable the box is the default one.
        EXPECT_EQ(boxOf(build({bad})), Box3{});
    }
    // A cell too small for a grid's transform is said in the cloud's words, not the library's.
    log.messages.clear();
    build({source(dir.write("tiny.bin", packBin({{}})), 2, 1e-7F)});
    EXPECT_THAT(log.at(LogLevel::Warning), ElementsAre(HasSubstr("(the cell size 1e-07 is too small for a grid)")));
}

TEST_F(Cloud, SourceThatWouldFillTooManyCellsIsRefusedWithItsNumbers)
{
    const TAVO_CloudSequence sound = source(grids({{"vortana_mist", 1}}));
    TAVO_CloudSequence large = source(dir.write("large.bin", packBin({{}})));
    // 100 / 0.05 is 2000 cells, and 4 more on either side make 4008 across; cubed, that is the
    // 6.44e+10 expected below.
    large.radius_ = 100;
    // A trail of 20000 cells along the diagonal spans some 11,547 on each axis, so its box would
    // hold over 1.5e+12 cells. The expected 3.09e+08 shows that the estimate follows the trail
    // instead.
    TAVO_CloudSequence streak = source(dir.write("streak.bin", packBin({{.velocity = {1e5f, 1e5f, 1e5f}}})));
    streak.radius_ = 5;
    TAVO_CloudSequence vast = source(dir.write("vast.bin", packBin({{}})));
    vast.radius_ = 1e30f;
    // A sphere of 5000 cells, with the band and a cell for rounding on either side; one of 2000; one of 100, tapering
    // along a trail of 20000 cells, as the reader shortens the velocity to 1000.
    const std::pair<TAVO_CloudSequence, const char*> requests[] = {
        {source(dir.write("fine.bin", packBin({{}})), 2, 1e-4f),
         "radius up to 0.5, would fill up to 1e+12 cells of 0.0001, more than 1.34e+08"},
        {large, "radius up to 100, would fill up to 6.44e+10 cells of 0.05"},
        {streak, "radius up to 5, would fill up to 3.09e+08 cells of 0.05"},
        // Spheres beyond what the rasteriser draws, or under half a cell, would leave the source empty.
        {vast, "radius up to 1e+30, draw nothing in cells of 0.05"},
        {source(dir.write("coarse.bin", packBin({{}})), 2, 1e30f), "radius up to 0.5, draw nothing in cells of 1e+30"},
    };
    for (const auto& [request, numbers] : requests) {
        log.messages.clear();
        const TAVO_Cloud cloud = build({request, sound});
        EXPECT_THAT(log.at(LogLevel::Warning),
                    ElementsAre(AllOf(StartsWith("Cloud source rejected (its particles, of "), HasSubstr(numbers),
                                      EndsWith(request.fileSeq_.printable()))));
        EXPECT_EQ(boxOf(cloud), block);
    }
}

TEST_F(Cloud, ParticlesFarApartAreMeasuredByTheCellsAboutThemNotByTheBoxBetween)
{
    // Together the particles' boxes, and the box about them all, hold well over the cells that a source may fill;
    // the two clusters themselves hold few.
    std::vector<Particle> clusters(6000, Particle{.radius = 0.5f});
    // Every other particle moves away, leaving 3000 at each place. The box about both is over 2000
    // cells wide, or more than 8e+09 cells.
    for (std::size_t i = 0; i < clusters.size(); i += 2) clusters[i].position = {100, 100, 100};
    TAVO_CloudSequence cache = source(dir.write("clusters.bin", packBin(clusters)));
    cache.fieldType_ = 1;
    const TAVO_Cloud cloud = build({cache});
    EXPECT_THAT(log.at(LogLevel::Warning), IsEmpty());
    // Thousands of particles on one spot still give 1: within a source they merge, whereas
    // separate sources add up.
    EXPECT_NEAR(cloud.getDensityOct({0, 0, 0}), 1, 1e-4);
    EXPECT_NEAR(cloud.getDensityOct({100, 100, 100}), 1, 1e-4);
}

TEST_F(Cloud, EightThreadsAgreeWithOne)
{
    const TAVO_Cloud cloud = build({drop({.velocity = {1, 0, 0}})});
    const auto sampleLine = [&] {
        std::vector<float> densities;
        for (int i = -2000; i < 2000; ++i) densities.push_back(cloud.getDensityOct({i * 5e-4, i * 1e-4, 0.1}));
        return densities;
    };
    // Sized before the threads start and never resized, so each thread can write its own element
    // through a reference without a lock.
    std::vector<std::vector<float>> results(8);
    {
        // The inner scope joins the threads before the results are read. They are also the first
        // to query this cloud, so anything set up on a first query would be set up by all of them
        // at once.
        std::vector<std::jthread> threads;
        threads.reserve(results.size());
        for (auto& result : results) threads.emplace_back([&] { result = sampleLine(); });
    }
    EXPECT_THAT(results, Each(sampleLine()));
    // Equal results would prove little if every sample were empty, so the line must also cross the
    // dense core.
    EXPECT_THAT(results[0], Contains(Gt(0.9f)));
}

TEST(CloudOptions, ListsAreMatchedToFilesByPosition)
{
    const auto parse = [](const char* options) {
        TAVO_CloudSequence* array;
        unsigned count;
        getTAVOCloudParameters(options, &array, &count);
        // The caller owns the array and releases it with `delete[]`; the rows copy the file names
        // out before that happens.
        const std::unique_ptr<TAVO_CloudSequence[]> owner(array);
        std::vector<std::tuple<std::string, int, float, float, bool, int, int, float>> rows;
        for (const TAVO_CloudSequence& s : std::span(array, count))
            rows.emplace_back(s.fileSeq_.printable(), s.type_, s.cellSize_, s.radius_, s.radiusPP_, s.axis_,
                              s.fieldType_, s.motionFactor_);
        return rows;
    };
    // Single values go to the first file and the second keeps the defaults, even where an option
    // precedes the file names. Frame 7.9 rounds to 8, padded to three digits by `$F3`.
    EXPECT_THAT(parse("-tavo_radius 2 -tavo_fileSeq \"/a b.$F3.vdb\" -tavo_fileSeq /c.bin -tavo_type 0 -tavo_axis 2 "
                      "-tavo_cellSize 3 -tavo_radiusPP 2 -tavo_fieldType 1 -tavo_motionFactor 4 -tavo_frame 7.9"),
                ElementsAre(FieldsAre("/a b.008.vdb", 0, 3, 2, true, 2, 1, 4),
                            FieldsAre("/c.bin", 1, 0.1f, 0.1f, false, 0, 0, 1)));
    // Without a frame option, frame 0 is used.
    EXPECT_EQ(std::get<0>(parse("-tavo_fileSeq /a.$F2.bin").at(0)), "/a.00.bin");
    EXPECT_THAT(parse("-tavo_radius 2"), IsEmpty());
}

} // namespace
