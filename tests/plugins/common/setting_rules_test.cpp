/*
 * Feeds single setting values to refusalOf and boundedCount and compares the texts and counts that
 * come back, with no plugin or host involved. refusalOf answers an empty text for a tuple that can
 * be used, else a sentence with the setting, its value and the reason, and the default that takes
 * its place. boundedCount answers a count and a warning together, so a value can be cut and still
 * be used. Expected texts may be fragments, which are matched by substring.
 */
#include "plugins/common/settings/setting_rules.h"

#include <gmock/gmock.h>

#include <cmath>
#include <limits>
#include <vector>

namespace settings {
namespace {

using namespace testing;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

TEST(SettingRules, ValuesThatCannotBeUsedAreNamedWithTheDefaultThatReplacesThem)
{
    struct Case {
        Rule rule;
        const char* name;
        double value;
        const char* refusal; ///< Empty for a value that is used.
    };
    for (const Case& c : {
             // 1e30 still fits a float, whose largest value is about 3.4e38, while the 1e39 of a
             // later row does not.
             Case{kAnyNumber, "polygon_size", 1e30, ""},
             {kAnyNumber, "polygon_size", -2, ""},
             {kAnyNumber, "polygon_size", kNaN,
              "Setting polygon_size=nan is not a finite number; its default 7 is used"},
             {kAnyNumber, "shutter", -kInfinity, "Setting shutter=-inf is not a finite number"},
             {kAnyNumber, "sealevel", 1e39, "Setting sealevel=1e+39 is beyond single precision"},
             {kSize, "radius_10", 0, ""},
             {kSize, "radius3", -0.5, "Setting radius3=-0.5 is negative, where a size is meant"},
             {kPositiveSize, "radius_scale_2", 0, "Setting radius_scale_2=0 is not above 0"},
             {kPositiveSize, "cell_size_1", 1e-4, ""},
             {kShare, "relax", 1, ""},
             {kShare, "core_1", 0, ""},
             {kShare, "relax", 1.5, "Setting relax=1.5 lies outside 0 to 1"},
             {kShare, "splash3", -0.25, "lies outside 0 to 1"},
             {kShare, "core_1", kNaN, "is not a finite number"},
         }) {
        const double fallback = 7;
        const std::string refusal = refusalOf(c.name, c.rule, {&c.value, 1}, {&fallback, 1});
        // Every text contains the empty one, so a value that is used needs the comparison for
        // equality; a substring match would pass whatever was said.
        if (*c.refusal)
            EXPECT_THAT(refusal, HasSubstr(c.refusal)) << c.name << " " << c.value;
        else
            EXPECT_EQ(refusal, "") << c.name << " " << c.value;
    }
}

TEST(SettingRules, OneBadComponentRefusesTheWholeTuple)
{
    const std::vector<double> given{0.5, kNaN, 2}, defaults{0, 0, 1};
    // Only the second component is bad, yet the message prints all three, and the default is named
    // as a whole tuple.
    EXPECT_EQ(refusalOf("translate", kAnyNumber, given, defaults),
              "Setting translate=0.5 nan 2 is not a finite number; its default 0 0 1 is used");
    EXPECT_EQ(refusalOf("translate", kAnyNumber, defaults, defaults), "");
}

TEST(SettingRules, CountsBeyondTheirBoundAreCutToItWithAWarning)
{
    // The bound on threads depends on the machine, so its texts are put together at run time: with
    // 8 processors, 100000 has to give "more than the 8 processors that this process may use; 8 is
    // used".
    const std::uint32_t processors = processorCount();
    ASSERT_GE(processors, 1U);
    const std::string machine = " processors that this process may use; " + std::to_string(processors) + " is used";
    struct Case {
        Rule rule;
        const char* name;
        double value;
        std::uint32_t count;
        std::string warning;
    };
    // Negative counts become 0 without a warning. 4294967296 is 2 to the 32nd and would wrap to 0
    // in 32 bits, so the bound has to be applied before the value is narrowed.
    for (const Case& c :
         {Case{kSteps, "steps", 1000, 1000, ""},
          {kSteps, "steps", 2147483647, 1000,
           "Setting steps=2147483647 is more than the 1000 that a render can finish; 1000 is used"},
          {kSteps, "core_smoothing_steps", 1e30, 1000, "Setting core_smoothing_steps=1e+30 is more than the 1000"},
          {kSteps, "smoothing_steps", 1001.5, 1000, "is more than the 1000"},
          {kSteps, "steps", -3, 0, ""},
          {kThreads, "threads", static_cast<double>(processors), processors, ""},
          {kThreads, "threads", 100000, processors,
           "Setting threads=100000 is more than the " + std::to_string(processors) + machine},
          {kThreads, "threads", 4294967296, processors, "Setting threads=4294967296 is more than"},
          {kThreads, "threads", kInfinity, processors, "Setting threads=inf is more than"},
          {kThreads, "threads", kNaN, 0, "Setting threads=nan is not a number; its default 0 is used"},
          {kThreads, "threads", -1, 0, ""},
          // A count without a bound only saturates.
          {kAnyNumber, "repeat_upos", 1e30, 4294967295, ""}}) {
        const BoundedCount bounded = boundedCount(c.name, c.rule, c.value);
        EXPECT_EQ(bounded.count, c.count) << c.name << " " << c.value;
        EXPECT_THAT(bounded.warning, HasSubstr(c.warning)) << c.name << " " << c.value;
        if (c.warning.empty()) {
            EXPECT_EQ(bounded.warning, "");
        }
    }
}

} // namespace
} // namespace settings
