/*
 * Sends messages of several levels through both log callbacks and compares the exact text that
 * reaches standard output and standard error.
 */
#include "plugins/common/procedural/log_sink.h"

#include "core/foundation/callbacks.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace procedural {
namespace {

TEST(LogSink, RoutesByLevelAndCutsLongMessages)
{
    // The cloud's lines show the bare version, those of the other procedurals a "v" before it.
    const std::pair<corvane::LogCallback, std::string> sinks[] = {{printLogMessage, "TAVO v2015.0.0.0008 "},
                                                                  {printCloudLogMessage, "TAVO 2015.0.0.0008 "}};
    for (const auto& [sink, prefix] : sinks) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        // Level 2 goes to standard error, 1 and 5 to standard output with "time: " before the
        // prefix of 5, while -1 and 6 print nothing.
        for (const int level : {-1, 1, 2, 5, 6}) sink(level, "level %d", level);
        // Of 600 characters 511 remain; the prefix is not counted.
        sink(4, "%s", std::string(600, 'x').c_str());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), prefix + "level 2\n");
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  prefix + "level 1\ntime: " + prefix + "level 5\n" + prefix + std::string(511, 'x') + "\n");
    }
}

} // namespace
} // namespace procedural
