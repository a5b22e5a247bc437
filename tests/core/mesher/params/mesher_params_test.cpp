/*
 * Checks how mesher settings are built, from an option string or from ready-made groups, and how
 * they are copied and printed. Tests read the fields back directly or go through dumpOf, which
 * turns the printed settings into lines to match. The two ways of building differ in places, such
 * as the order of the fall-off values. The camera's frame, less a group's offset where one is set,
 * fills the $F marks in file paths.
 */
#include "core/mesher/params/mesher_params.h"

#include "tests/support/log_recorder.h"

#include <gmock/gmock.h>

namespace TAVO::v5_0 {
namespace {

using testing::Contains;
using testing::IsSupersetOf;

// Takes the parameters by value, so replacing the callback leaves the caller's object alone. The
// recorder has to exist before printing, and only the lines at Verbose level are returned.
std::vector<std::string> dumpOf(TAVO_MesherParams params)
{
    const support::LogRecorder log;
    params.mesherSystem_.logCallback_ = support::LogRecorder::sink;
    params.printParams();
    return log.at(corvane::LogLevel::Verbose);
}

TEST(MesherParams, ChannelFlagsGiveTheCodeAndTheCount)
{
    EXPECT_EQ(TAVO_MesherParams("").mesherMagnitudes_.magCode_, 7U);
    const auto few = TAVO_MesherParams("-tavo_magVelocity 0 -tavo_magTexture 1 -tavo_magIdentity 1").mesherMagnitudes_;
    // Velocity off clears bit 1 of the default 7 and leaves 5; the other two switches add 0x4020.
    EXPECT_EQ(few.magCode_, 0x4025U);
    EXPECT_EQ(few.getNumber(), 0U);
    const TAVO_MesherMagnitudes all(1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0);
    EXPECT_EQ(all.magCode_, 0x3FFFFU);
    // All 18 bits give 14, which fits a count that leaves out bits 0, 2, 5 and 14, the four set in
    // 0x4025 above.
    EXPECT_EQ(all.getNumber(), 14U);
}

TEST(MesherParams, FallOffIsOrderedByTheFullConstructorOnly)
{
    // Negative values become 0, and a width below the offset is raised to it: 1 and 2 give 2 and
    // 2, while 2 and -1 give 2 and 0.
    for (const auto [width, offset, keptWidth, keptOffset] : {std::array{1, 2, 2, 2}, {-3, -1, 0, 0}, {2, -1, 2, 0}}) {
        const TAVO_MesherBoundaries group(false, {}, false, false, false, true, false, 0, width, offset, 1, 1, 1, 1);
        EXPECT_EQ(group.falloffBandwidth_, keptWidth);
        EXPECT_EQ(group.falloffOffset_, keptOffset);
    }
    const TAVO_MesherParams params("-tavo_extensionFalloffBandwidth 1 -tavo_extensionFalloffOffset 2");
    EXPECT_EQ(params.mesherBoundaries_.falloffBandwidth_, 1);
}

TEST(MesherParams, GroupsConstructorResolvesEveryPathWithItsOwnOffset)
{
    setenv("TAVO_TEST_SHOT", "/shot", 1);
    TAVO_MesherCamera camera;
    // The host's "$F" makes this frame 11.
    camera.frame_ = 10.7F;
    TAVO_MesherClipping clipping;
    for (int i = 0; i < 70; ++i) clipping.setFile("$TAVO_TEST_SHOT/box.$F2.sd");
    const TAVO_MesherSequence sequences[] = {{"$TAVO_TEST_SHOT/a.$F4.bin", 1, false, 0, 0, 1, 0, false, 3},
                                             {"b.$F3.bin", 1, false, 0, 0, 1, 0, false, 12}};
    TAVO_MesherDisplacement displacement;
    displacement.setFile("map.$F1.tif");
    displacement.offset_ = 1;

    const TAVO_MesherParams params({}, camera, {}, TAVO_MesherVolumeFilters(), clipping, {}, {}, sequences,
                                   {true, "w", 0, 0, 0}, {"m.$f2.bin", 2, false, true}, {}, displacement, {}, {}, 2);
    // The offset is subtracted from the frame: 11 - 3 = 8, padded to four digits by $F4. The
    // environment variable is expanded here.
    EXPECT_STREQ(params.mesherSequence_[0].fileSeq_, "/shot/a.0008.bin");
    // No file of frame -1 exists, so frame 0's is read.
    EXPECT_STREQ(params.mesherSequence_[1].fileSeq_, "b.000.bin");
    // Clip paths get the frame without an offset, and their environment variable stays as written.
    // Index 69 is the last of the seventy entries.
    EXPECT_STREQ(params.mesherClipping_.getFile(69), "$TAVO_TEST_SHOT/box.11.sd");
    // 11 - 1 = 10 has two digits, so the 1 in $F1 is a least width and does not cut the number.
    EXPECT_STREQ(params.mesherDisplacement_.file_, "map.10.tif");
    EXPECT_STREQ(params.mesherImportVQMeshes_.filesBin_, "m.09.bin");
    EXPECT_STREQ(params.mesherUndula_.fileQZ_, nullptr);
}

TEST(MesherParams, CopiesAreDeepAndMayBeGivenTheirOwnText)
{
    TAVO_MesherParams copy("-tavo_fileSeq x.bin");
    {
        // The source is destroyed at the end of this block, so the checks below hold only if the
        // copy owns its text and lists. The assignment also has to replace the sequence that the
        // copy started with.
        TAVO_MesherParams source("-tavo_fileSeq a.bin -tavo_fileSeq b.bin -tavo_filesClip c.sd");
        source.setName("Particle Mesh");
        copy = source;
    }
    const TAVO_MesherParams& same = copy;
    copy = same;
    // Skipping the nine characters of "Particle " passes a pointer into the name's own text, so
    // setName must read it before releasing the old buffer. The next line does the same with a
    // sequence's path.
    copy.setName(copy.getName() + 9);
    copy.mesherSequence_[1].setFile(copy.mesherSequence_[1].fileSeq_);
    EXPECT_STREQ(copy.getName(), "Mesh");
    EXPECT_STREQ(copy.mesherSequence_[1].fileSeq_, "b.bin");
    EXPECT_STREQ(copy.mesherClipping_.getFile(0), "c.sd");
}

TEST(MesherOptions, ListsAreDealtOutInOrder)
{
    // Quotes keep a space inside a value, a line break separates words, and junk is passed over.
    // The nth use of a list switch goes to the nth entry, so the lone radius and offset reach just
    // the first sequence.
    const TAVO_MesherParams params(R"(-frame 12.9 -tavo_fileSeq "my shot/a.$F4.bin" junk -tavo_fileSeq b.$F4.bin
        -tavo_radius 0.1 -tavo_seqOffset 2 -tavo_volumeFilterType 1 -tavo_volumeFilterType 3 -tavo_volumeFilterEnable 1
        -tavo_volumeFilterIterations -4 -tavo_volumeFilterIterations 6 -tavo_volumeFilterOffset 2.5)");
    ASSERT_EQ(params.mesherSequence_.size(), 2U);
    // Frame 12.9 counts as 13: less the offset 2 it gives 11 here, and with no offset it stays 13
    // in the second sequence.
    EXPECT_STREQ(params.mesherSequence_[0].fileSeq_, "my shot/a.0011.bin");
    EXPECT_STREQ(params.mesherSequence_[1].fileSeq_, "b.0013.bin");
    EXPECT_EQ(params.mesherSequence_[0].radius_, 0.1F);
    EXPECT_EQ(params.mesherSequence_[1].radius_, 0.05F);

    const auto filter = [&](uint32_t i) {
        const TAVO_VolumeFilter& f = params.mesherVolumeFilters_[i];
        return std::tuple(static_cast<int>(f.type_), f.enabled_, f.iterations_, f.offset_);
    };
    ASSERT_EQ(params.mesherVolumeFilters_.size(), 2U);
    EXPECT_EQ(filter(0), std::tuple(1, true, 0U, 2.5F));
    // Type 3 in the options is stored as 5, so the option's number is not always the enumerator's
    // value.
    EXPECT_EQ(filter(1), std::tuple(5, false, 6U, 0.0F));
}

TEST(MesherOptions, LastValueWinsAndNegativeCountsAreZero)
{
    const TAVO_MesherParams params("-tavo_memoryMode 1 -tavo_memoryMode 2 -tavo_threads -1 -tavo_steps -3 "
                                   "-tavo_extensionRepeatUpos -2 -tavo_projectionBox 1 2 3 4 5 6 -tavo_smooth");
    // Whole lines are compared, padding included. The final switch has no value after it and reads
    // as 0.
    EXPECT_THAT(dumpOf(params),
                IsSupersetOf({"mesherSystem_.memoryMode_           <2>", "mesherSystem_.threads_             <0>",
                              "mesherFilters_.steps_              <0>", "mesherBoundaries_.repeatUpos_     <0>",
                              "mesherGlobals_.smooth_             <0.000000>"}));
    EXPECT_EQ(params.mesherBoundaries_.projectionBox_, BoxZQ({1, 2, 3}, {4, 5, 6}));
}

TEST(MesherOptions, ValuesAreTakenAsTheyStandAndOneThatSpellsALaterSwitchActsAsItToo)
{
    const TAVO_MesherParams params(
        "-tavo_displacementFile -tavo_fileSeq x.bin -tavo_fileQZ y -tavo_extensionFalloffBandwidth 1 "
        "-tavo_extensionFalloffOffset 2 -tavo_volumeFilterEnable 1 -tavo_filesClip");
    // The word after a switch is its value even when it spells another switch. Here it becomes the
    // displacement path and then still takes x.bin as a sequence.
    EXPECT_STREQ(params.mesherDisplacement_.file_, "-tavo_fileSeq");
    ASSERT_EQ(params.mesherSequence_.size(), 1U);
    EXPECT_STREQ(params.mesherSequence_[0].fileSeq_, "x.bin");
    // A path of one character names no wave file; the fall-off is kept as given; enabling alone adds no filter step.
    EXPECT_EQ(params.mesherUndula_.fileQZ_, nullptr);
    EXPECT_EQ(std::pair(params.mesherBoundaries_.falloffBandwidth_, params.mesherBoundaries_.falloffOffset_),
              std::pair(1.0, 2.0));
    EXPECT_EQ(params.mesherVolumeFilters_.size(), 0U);
    // A switch at the end reads an empty value.
    ASSERT_EQ(params.mesherClipping_.getNumberOfObjects(), 1);
    EXPECT_STREQ(params.mesherClipping_.getFile(0), "");
}

TEST(MesherOptions, EmptyStringGivesTheDefaultsButAUnitClipBox)
{
    const TAVO_MesherParams options("");
    const TAVO_MesherParams defaults;
    // The dumps match although the clip boxes differ, so the boxes have to be probed with points.
    EXPECT_EQ(dumpOf(options), dumpOf(defaults));
    EXPECT_TRUE(defaults.mesherClipping_.bounds_.isInside({1e6, 0, 0}));
    EXPECT_FALSE(options.mesherClipping_.bounds_.isInside({1e6, 0, 0}));
    EXPECT_TRUE(options.mesherClipping_.bounds_.isInside({0.5, -0.5, 0.5}));
}

TEST(MesherOptions, ClipBoxFollowsTheAxisSetupAndAnUnknownOneActsAsTwo)
{
    const auto boxIn = [](const std::string& axis) {
        const std::string box = "-tavo_boundedPosition 1 2 3 -tavo_boundedScale 8 1 1 -tavo_boundedRotation 20 40 70";
        return TAVO_MesherParams((box + " -tavo_axis " + axis).c_str()).mesherClipping_.bounds_;
    };
    EXPECT_TRUE(boxIn("0").isInside({1, 2, 3}));
    // The probe for setup 2 is the given position with x and z exchanged.
    EXPECT_TRUE(boxIn("2").isInside({3, 2, 1}));
    const corvane::ObbD unknown = boxIn("9").record(), two = boxIn("2").record();
    EXPECT_EQ(unknown.center, two.center);
    EXPECT_TRUE(std::ranges::equal(unknown.axes, two.axes));
}

TEST(MesherParams, DumpLinesKeepTheirOwnSpacing)
{
    TAVO_MesherParams params("-tavo_projectionBox -1 0 -2 3 4.5 6 -tavo_cameraPosition 1 2 3 -tavo_magSplashity 1");
    params.setName("shot");
    const auto lines = dumpOf(params);
    // Gaps differ from line to line and are matched character by character. The camera distance,
    // frame and ratio are not in the options, so their lines show defaults.
    EXPECT_THAT(lines, IsSupersetOf({
                           "name_ shot",
                           "mesherCamera_.position_            <1.000000 2.000000 3.000000>",
                           "mesherCamera_.fovRatio_            <1.333000>",
                           "mesherCamera_.frame_               <0.000000>",
                           "mesherMagnitudes_.splashity_      <1>",
                           "mesherOptimize_.cameraDistance_     <10.000000>",
                           "mesherUndula_.insertUndula_    <0>",
                           // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one line of the dump, split to fit
                           "mesherBoundaries_.projectionBox_  <-1.000000> <0.000000> <-2.000000> - <3.000000> "
                           "<4.500000> <6.000000>",
                           "mesherBoundaries_.falloffBandwidth_  <0.000000>",
                       }));
    // The two labels differ by the trailing underscore alone, and each must be printed once.
    EXPECT_EQ(std::ranges::count(lines, "mesherGlobals_.precise_            <0>"), 1);
    EXPECT_EQ(std::ranges::count(lines, "mesherGlobals_.precise             <0>"), 1);
}

TEST(MesherParams, DumpHasALineForEachClipObjectAndNineForEachSequence)
{
    TAVO_MesherParams().printParams();
    const auto defaults = dumpOf({});
    EXPECT_EQ(defaults.size(), 133U);
    EXPECT_THAT(defaults, IsSupersetOf({"name_ NULL", "mesherUndula_.fileQZ_            <(null)>"}));

    const auto filled = dumpOf(TAVO_MesherParams("-tavo_fileSeq a.bin -tavo_fileSeq b.bin -tavo_filesClip c.sd"));
    // Two sequences of nine lines add 18 and one clip object adds 1, so 152 lines in all.
    EXPECT_EQ(filled.size(), 133U + 18 + 1);
    EXPECT_THAT(filled, Contains("mesherSequence_.fileSeq_           <b.bin>"));
}

} // namespace
} // namespace TAVO::v5_0
