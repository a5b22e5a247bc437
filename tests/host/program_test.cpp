#include "tests/support/hosted/built_files.h"
#include "tests/support/particle_files.h"

#include <gmock/gmock.h>

namespace support {
namespace {

using namespace testing;

const std::string kMesher = " '" + pluginPath("VRAY_TAVO_nimboMesher") + "' ";

TEST(StandinProgram, DescribesAndRenders)
{
    EXPECT_THAT(runStandin("describe" + kMesher).output,
                StartsWith("kind render procedural\nversion 14.0\nvmproc_minbound real \"-1 -1 -1\"\n"));

    const support::TempDir dir;
    dir.write("drop.00007.bin", packBin({{}}));
    const ProgramRun run = runStandin("render" + kMesher + "--frame 7 'file_path_1=" + dir.file("drop.$F5.bin") +
                                      "' --out " + dir.file("drop.ply"));
    EXPECT_EQ(run.status, 0);
    EXPECT_THAT(run.output, ContainsRegex("\nobjects 1 points [1-9][0-9]* primitives [1-9][0-9]*\n$"));
    EXPECT_GT(readFile(dir.file("drop.ply")).size(), 500U);
}

TEST(StandinProgram, SaysWhatWasWrong)
{
    for (const auto& [arguments, status, message] : std::initializer_list<std::tuple<std::string, int, const char*>>{
             {"--help", 0, "Exit status"},
             {"", 2, "no command"},
             {"paint" + kMesher, 2, "no command paint"},
             {"render" + kMesher + "radius=1", 2, "no argument radius"},
             {"render" + kMesher + "scale=1", 2, "scale takes 3 numbers"},
             {"render" + kMesher + "smooth=lots", 2, "smooth takes a number"},
             {"render" + kMesher + "--set camera:iris=2", 2, "no render setting camera:iris"},
             {"render" + kMesher + "--frame", 2, "--frame needs a value"},
             {"render missing.so", 1, "cannot load"},
             {"render" + kMesher + "--out /dev/full", 1, "cannot write /dev/full"}}) {
        const ProgramRun run = runStandin(arguments);
        EXPECT_EQ(run.status, status) << arguments;
        EXPECT_THAT(run.output, HasSubstr(message));
    }
}

} // namespace
} // namespace support
