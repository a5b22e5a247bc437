// The stand-in program with its address space capped, as a render farm caps the memory of a job: what cannot be held
// is refused in words, what fails on the way hands over nothing, and every run ends with a status, never a signal.

#include "tests/support/hosted/built_files.h"
#include "tests/support/particle_files.h"
#include "tests/support/temp_dir.h"

#include <gmock/gmock.h>

#include <regex>

namespace support {
namespace {

using namespace testing;

constexpr long kGibibyte = 1 << 20; // in the kibibytes of `ulimit -v`

/// `arguments` of the stand-in program, run with at most `kibibytes` of address space.
ProgramRun runCapped(long kibibytes, const std::string& arguments)
{
    return runCommand("ulimit -v " + std::to_string(kibibytes) + " && exec '" TAVO_BUILD_DIR "/bin/standin' " +
                      arguments);
}

/// The objects, points and primitives that the run reports.
std::string handedOver(const ProgramRun& run)
{
    std::smatch match;
    return std::regex_search(run.output, match, std::regex("objects \\d+ points \\d+ primitives \\d+")) ? match.str()
                                                                                                        : "";
}

std::string densityLine(const ProgramRun& run)
{
    std::smatch match;
    return std::regex_search(run.output, match, std::regex("density [-0-9.e,]+ [^\n]*")) ? match.str() : "";
}

class AddressSpace : public Test {
protected:
    void SetUp() override
    {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        GTEST_SKIP() << "a sanitizer's shadow memory does not fit in a capped address space";
#endif
        // A block of 20 by 10 by 20 particles, 0.03 apart.
        std::vector<corvane::Vector3F> positions;
        for (int i = 0; i < 20; ++i)
            for (int j = 0; j < 10; ++j)
                for (int k = 0; k < 20; ++k) positions.push_back({0.2F + 0.03F * i, 0.03F * j, 0.2F + 0.03F * k});
        block = dir.write("block.bin", packBin(particlesAt(positions)));
    }

    std::string render(const std::string& plugin, const std::string& arguments) const
    {
        return "render '" + pluginPath(plugin) + "' file_path_1='" + block + "' " + arguments;
    }

    std::string sea(const std::string& repeats) const
    {
        return render("VRAY_TAVO_stravoMesh", "radius_1=0.05 polygon_size=0.02 open_boundaries=1 extension=1 "
                                              "projection_box_min='0.2 -0.2 0.2' projection_box_max='0.8 10 0.8' " +
                                                  repeats);
    }

    TempDir dir;
    std::string block;
};

TEST_F(AddressSpace, CloudRefusesASourceThatCannotBeHeldAndRendersTheOthers)
{
    const std::string sample = " --sample 0.5,0.1,0.5";
    const std::string alone = densityLine(runStandin(render("VRAY_TAVO_cloud", sample)));
    ASSERT_THAT(alone, StartsWith("density 0.5,0.1,0.5 0.9"));
    for (const auto& [request, numbers] :
         {std::pair{"cell_size_1=1e-4", "radius up to 0.15, would fill up to 4.33e+11 cells of 0.0001"},
          {"radius_scale_1=100", "radius up to 100, would fill up to 6.48e+10 cells of 0.05"}}) {
        const ProgramRun run = runCapped(
            4 * kGibibyte, render("VRAY_TAVO_cloud", std::string(request) + " file_path_2='" + block + "'" + sample));
        EXPECT_EQ(run.status, 0) << request << run.output;
        EXPECT_THAT(run.output, HasSubstr("Cloud source rejected (its particles, of " + std::string(numbers)))
            << request;
        // The second slot, the same cache at the defaults, is all there is.
        EXPECT_EQ(densityLine(run), alone) << request;
    }
}

TEST_F(AddressSpace, SeaRefusesTileCopiesThatCannotBeHeld)
{
    for (const long cap : {4 * kGibibyte, 8 * kGibibyte}) {
        const ProgramRun run = runCapped(cap, sea("repeat_upos=100000"));
        EXPECT_EQ(run.status, 0) << cap << run.output;
        EXPECT_THAT(run.output, HasSubstr("The sea's 2100231 copies of its tile of 1800 triangles would make "
                                          "3780415800 triangles, more than 268435456: it is left out"))
            << cap;
        // The fluid alone, uncut.
        EXPECT_THAT(handedOver(run), StartsWith("objects 1 ")) << cap;
    }
}

TEST_F(AddressSpace, SeaRenderThatRunsOutOfMemoryHandsOverNothing)
{
    // 105231 copies of the tile fit the limit of the sea's triangles, but not in 2 GiB: 190 million triangles.
    const ProgramRun run = runCapped(2 * kGibibyte, sea("repeat_upos=5000"));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_THAT(run.output, HasSubstr("Unknown exception encountered, freeing geometry and exiting"));
    EXPECT_EQ(handedOver(run), "objects 0 points 0 primitives 0");
}

} // namespace
} // namespace support
