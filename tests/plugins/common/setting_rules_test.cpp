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
        const char* name;
        double value;
        const char* refusal; ///< Empty for a value that is used.
    };
    for (const Case& c : {
             Case{"polygon_size", 1e30, ""},
             {"polygon_size", -2, ""},
             {"polygon_size", kNaN, "Setting polygon_size=nan is not a finite number; its default 7 is used"},
             {"shutter", -kInfinity, "Setting shutter=-inf is not a finite number"},
             {"sealevel", 1e39, "Setting sealevel=1e+39 is beyond single precision"},
             {"radius_10", 0, ""},
             {"radius3", -0.5, "Setting radius3=-0.5 is negative, where a size is meant"},
             {"max_velocity_1", -1, "is negative"},
             // Not a radius: a size above 0.
             {"radius_scale_2", 0, "Setting radius_scale_2=0 is not above 0"},
             {"cell_size_1", 1e-4, ""},
             {"relax", 1, ""},
             {"relax", 1.5, "Setting relax=1.5 lies outside 0 to 1"},
             {"tension", -0.25, "lies outside 0 to 1"},
             // The mesh thinning moves each vertex once, and thins nothing at 0 or below.
             {"thinning", -1, ""},
             {"thinning", 2, ""},
             // The splash thinning is a distance.
             {"thinning_size", 2, ""},
             {"splash_thinning_size", -0.5, "Setting splash_thinning_size=-0.5 is negative"},
             {"core_1", 3, ""},
         }) {
        const double fallback = 7;
        const std::string refusal = refusalOf(c.name, {&c.value, 1}, {&fallback, 1});
        if (*c.refusal)
            EXPECT_THAT(refusal, HasSubstr(c.refusal)) << c.name << " " << c.value;
        else
            EXPECT_EQ(refusal, "") << c.name << " " << c.value;
    }
}

TEST(SettingRules, OneBadComponentRefusesTheWholeTuple)
{
    const std::vector<double> given{0.5, kNaN, 2}, defaults{0, 0, 1};
    EXPECT_EQ(refusalOf("translate", given, defaults),
              "Setting translate=0.5 nan 2 is not a finite number; its default 0 0 1 is used");
    EXPECT_EQ(refusalOf("translate", defaults, defaults), "");
}

TEST(SettingRules, CountsBeyondTheirBoundAreCutToItWithAWarning)
{
    struct Case {
        const char* name;
        double value;
        std::uint32_t count;
        const char* warning;
    };
    for (const Case& c :
         {Case{"steps", 1000, 1000, ""},
          {"steps", 2147483647, 1000,
           "Setting steps=2147483647 is more than the 1000 that a render can finish; 1000 is used"},
          {"core_smoothing_steps", 1e30, 1000, "Setting core_smoothing_steps=1e+30 is more than the 1000"},
          {"smoothing_steps", 1001.5, 1000, "is more than the 1000"},
          {"volumefilter_iterations_10", 101, 100, "Setting volumefilter_iterations_10=101 is more than the 100"},
          {"volumefilter_iterations3", 4e9, 100, "is more than the 100"},
          {"steps", -3, 0, ""},
          // A count without a bound only saturates.
          {"threads", 2147483647, 2147483647, ""},
          {"repeat_upos", 1e30, 4294967295, ""}}) {
        const BoundedCount bounded = boundedCount(c.name, c.value);
        EXPECT_EQ(bounded.count, c.count) << c.name << " " << c.value;
        EXPECT_THAT(bounded.warning, HasSubstr(c.warning)) << c.name << " " << c.value;
        if (!*c.warning) {
            EXPECT_EQ(bounded.warning, "");
        }
    }
}

} // namespace
} // namespace settings
