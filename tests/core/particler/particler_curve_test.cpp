/*
 * Builds small curves from keys and evaluates them between, at and beyond those keys. The expected
 * values follow from simple lines and parabolas.
 */
#include "core/particler/particler_curve.h"

#include <gtest/gtest.h>

namespace {

using Curve = corvane::ParticlerCurve;

Curve curveOf(std::initializer_list<Curve::Key> keys)
{
    Curve curve;
    for (const Curve::Key& key : keys) curve.addKey(key);
    return curve;
}

TEST(ParticlerCurve, ModesContinueTheCurveBeyondItsKeys)
{
    // The keys are given in reverse, so `addKey` has to sort them by time. The line rises by 2 per
    // unit: at 2.25 a cycle repeats 0.25 and gives 1.5, and two passed cycles add 2 x 2 with the
    // offset, making 5.5.
    Curve curve = curveOf({{1, 3}, {0, 1}});
    for (const auto& [mode, after] : {std::pair{Curve::kZero, 0.0},
                                      {Curve::kHold, 3},
                                      {Curve::kCycle, 1.5},
                                      {Curve::kCycleWithOffset, 5.5},
                                      {Curve::kExtrapolate, 5.5}}) {
        curve.beforeMode = curve.afterMode = mode;
        EXPECT_DOUBLE_EQ(curve.evaluate(2.25), after) << mode;
        // Before the first key the other four modes hold its value; a continued line would give
        // -1.
        EXPECT_EQ(curve.evaluate(-1), mode == Curve::kZero ? 0 : 1);
    }
}

TEST(ParticlerCurve, StepsHoldUpToTheirKeyAndTheNewestOfEqualKeysComesFirst)
{
    // The later key's type rules the segment, and its own time still belongs to the old value.
    EXPECT_EQ(curveOf({{0, 1}, {1, 2, Curve::kStep}}).evaluate(1), 1);
    const Curve jump = curveOf({{0, 5}, {0, 7}});
    EXPECT_EQ(jump.evaluate(-1), 7);
    EXPECT_EQ(jump.evaluate(1), 5);
}

TEST(ParticlerCurve, FullEaseMakesAStraightSegmentTwoParabolas)
{
    const Curve curve = curveOf({{.type = Curve::kOwnSlopes, .outTangent = 1, .easeFrom = 1},
                                 {.time = 1, .value = 1, .type = Curve::kOwnSlopes, .inTangent = 1, .easeTo = 1}});
    // With full ease the halves are 2t² and 1 - 2(1 - t)², so 0.25 gives 0.125 and 0.75 gives
    // 0.875.
    EXPECT_NEAR(curve.evaluate(0.25), 0.125, 1e-4);
    EXPECT_NEAR(curve.evaluate(0.75), 0.875, 1e-4);
}

} // namespace
