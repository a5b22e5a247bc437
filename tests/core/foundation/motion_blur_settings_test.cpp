/*
 * Checks how a string of options becomes sample positions and their offsets in time. Each test
 * builds MotionBlurSettings from a string and compares both lists with worked values. The offsets
 * are in seconds, at 25 frames a second where the options give no rate, and an explicit -shutter
 * list takes the place of evenly spread steps.
 */
#include "core/foundation/motion_blur_settings.h"

#include <gmock/gmock.h>

namespace TAVO::v5_0 {
namespace {

// The trailing space lets a test append options, and a later option overrides the same one in
// here.
const std::string kThreeSteps = "-tavo_motionBlur 1 -tavo_motionBlurSteps 3 -tavo_shutterAngle 180 ";

void expectValues(std::span<const float> actual, const std::vector<float>& expected)
{
    // Pointwise also fails if the lengths differ.
    EXPECT_THAT(std::vector(actual.begin(), actual.end()), testing::Pointwise(testing::FloatNear(1e-5f), expected));
}

TEST(MotionBlurSettings, SpreadsTheSamplesOverTheShutter)
{
    // An angle of 180 is half of 360, so three steps span half a frame and lie 0.25 apart, which
    // is 0.25 / 25 = 0.01 s. With type 1 the spread positions are on the scale of the offsets:
    // frame 2 at rate 10 gives the centre 20, and 0.25 / 10 = 0.025 to each side. In the last case
    // the -shutter values end where they stop rising, so .5 and the 2 after it are dropped.
    const struct {
        std::string options;
        std::vector<float> positions, offsets;
    } cases[] = {
        {kThreeSteps + "-tavo_motionBlurTiming 1", {-0.25, 0, 0.25}, {-0.01, 0, 0.01}},
        {kThreeSteps + "-tavo_motionBlurTiming 1 -tavo_motionBlurRMS 1", {0, 0.25, 0.5}, {-0.01, 0, 0.01}},
        {kThreeSteps + "-unknown 7 -tavo_motionBlurTiming 2", {-0.5, -0.25, 0}, {-0.02, -0.01, 0}},
        {kThreeSteps + "-tavo_motionBlurTiming 3", {0, 0.25, 0.5}, {0, 0.01, 0.02}},
        {kThreeSteps + "-tavo_motionBlurType 1", {0, 0.01, 0.02}, {0, 0.01, 0.02}},
        {kThreeSteps +
             "-tavo_motionBlurType 1 -tavo_motionBlurTiming 1 -tavo_motionBlurRMS 1 -tavo_frame 2 -tavo_fps 10",
         {19.975, 20, 20.025},
         {-0.025, 0, 0.025}},
        {"-shutter -0.25 0 0.25", {-0.25, 0, 0.25}, {-0.01, 0, 0.01}},
        {kThreeSteps + "-tavo_motionBlurType 1 -shutter [ 1 - 2 ] -tavo_fps 10 3", {1, 2}, {0.1, 0.2}},
        {"-tavo_frame -shutter 0 1 .5 2", {0, 1}, {0, 0.04}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        const MotionBlurSettings settings(c.options.c_str());
        EXPECT_TRUE(settings.isMotionBlur());
        EXPECT_EQ(settings.steps(), c.positions.size());
        expectValues(settings.positions(), c.positions);
        expectValues(settings.offsets(), c.offsets);
    }
}

TEST(MotionBlurSettings, TakesAtMostAThousandAndTwentyFourSteps)
{
    // Two thousand million samples would take sixteen gigabytes.
    for (const char* steps : {"1024", "1025", "2147483647"}) {
        // The joined string dies with this statement, so the settings must have taken their values
        // from it by then.
        const MotionBlurSettings settings(
            (std::string("-tavo_motionBlur 1 -tavo_shutterAngle 180 -tavo_motionBlurSteps ") + steps).c_str());
        // This must stop the test on failure, as element 1023 is read below.
        ASSERT_EQ(settings.steps(), 1024u) << steps;
        EXPECT_FLOAT_EQ(settings.positions()[0], 0);
        EXPECT_FLOAT_EQ(settings.positions()[1023], 0.5f);
        EXPECT_FLOAT_EQ(settings.offsets()[1023], 0.02f);
    }
}

TEST(MotionBlurSettings, CopiesOutliveTheirSource)
{
    auto source = std::make_unique<MotionBlurSettings>("-shutter 0 1");
    const MotionBlurSettings constructed(*source);
    MotionBlurSettings assigned(kThreeSteps.c_str());
    assigned = *source;
    assigned = std::as_const(assigned);
    // With the source gone, a copy that still pointed into its lists would read freed memory.
    source.reset();
    for (const MotionBlurSettings* copy : {&constructed, &std::as_const(assigned)}) {
        expectValues(copy->positions(), {0, 1});
        expectValues(copy->offsets(), {0, 0.04});
    }
}

TEST(MotionBlurSettings, FallsBackToOneSample)
{
    // Each change must undo the three steps before it. 0.5 and 0.500001 differ as floats, but lie
    // too close to count as two samples.
    for (const char* change : {"-tavo_motionBlur 0", "-tavo_motionBlur true", "-tavo_motionBlurSteps -3",
                               "-shutter 0.5", "-shutter 0.5 0.5", "-shutter 0.5 0.500001"}) {
        const MotionBlurSettings settings((kThreeSteps + change).c_str());
        EXPECT_EQ(settings.steps(), 1u) << change;
        EXPECT_FALSE(settings.isMotionBlur());
        // steps() is 1 here while both lists are empty, so it is no bound for indexing them.
        EXPECT_TRUE(settings.positions().empty() && settings.offsets().empty());
    }
}

} // namespace
} // namespace TAVO::v5_0
