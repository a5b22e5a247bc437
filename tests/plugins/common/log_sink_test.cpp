#include "plugins/common/procedural/log_sink.h"

#include <gtest/gtest.h>

namespace procedural {
namespace {

TEST(LogSink, RoutesByLevelAndCutsLongMessages)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    for (const int level : {-1, 1, 2, 5, 6}) printLogMessage(level, "level %d", level);
    printLogMessage(4, "%s", std::string(600, 'x').c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "TAVO v2015.0.0.0008 level 2\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "TAVO v2015.0.0.0008 level 1\ntime: TAVO v2015.0.0.0008 level 5\n"
                                                      "TAVO v2015.0.0.0008 " +
                                                          std::string(511, 'x') + "\n");
}

} // namespace
} // namespace procedural
