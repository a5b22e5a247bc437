#include "host/library/renderer.h"
#include "tests/support/hosted/built_files.h"
#include "tests/support/particle_files.h"
#include "tests/support/temp_dir.h"

#include <gmock/gmock.h>

#include <cmath>
#include <filesystem>

#include <sys/stat.h>

namespace {

using namespace support;
using namespace testing;

class CloudProcedural : public Test {
protected:
    // The slot number is both argument suffix and file name, so slot 10 reads 10.bin through
    // file_path_10; filling a slot twice would replace its cache.
    void fillSlot(int slot, const Particle& particle)
    {
        const std::string n = std::to_string(slot);
        renderer.setArgument("file_path_" + n, dir.write(n + ".bin", packBin({particle})));
        renderer.setArgument("radius_scale_" + n, "0.5");
    }

    support::TempDir dir;
    standin::Plugin plugin{pluginPath("VRAY_TAVO_cloud")};
    standin::Renderer renderer{plugin};
};

TEST_F(CloudProcedural, RendersTheUsableSlotsInTheHostsAxes)
{
    fillSlot(1, {});
    // A file's x becomes the host's z, so this particle would show at z = -9 if it were not muted.
    fillSlot(2, {.position = {-9, 0, 0}});
    renderer.setArgument("mute_2", "1");
    renderer.setArgument("file_path_3", dir.file("missing.bin"));
    renderer.setArgument("file_path_4", dir.write("damaged.vdb", "not a grid file"));
    // The radius is 2 * 0.5 = 1 and x = 20 becomes z = 20, so the box ends near z = 21, give or
    // take one cell of 0.3.
    fillSlot(10, {.position = {20, 0, 0}, .radius = 2});
    renderer.setArgument("radiusPP_10", "1");
    renderer.setArgument("cell_size_10", "0.3");

    const standin::Rendering rendering = renderer.render();
    const VGEO_Volume& volume = *rendering.objects.at(0).volume;
    EXPECT_FLOAT_EQ(standin::sampleDensity(volume, {0, 0, 0}), 1);
    EXPECT_EQ(standin::sampleDensity(volume, {0, 0, -9}), 0);
    // Slot 1 alone sets this bound; the muted slot would pull it to about -9.5.
    EXPECT_NEAR(rendering.box.min.z, -0.5, 0.06);
    // The last cell of 0.3 within the radius of 1.
    EXPECT_FLOAT_EQ(rendering.box.max.x, 0.9f);
    EXPECT_NEAR(rendering.box.max.z, 21, 0.31);
}

TEST_F(CloudProcedural, SlotIsKeptWhenItsPathNamesAFileOnceExpanded)
{
    setenv("T_CLOUD_FOLDER", dir.path().c_str(), 1);
    dir.write("a.bin", packBin({{}}));
    // The path is handed over unexpanded and no file has that literal name, so a density of 1
    // needs the expansion to come before the file is looked for.
    renderer.setArgument("file_path_1", "$(T_CLOUD_FOLDER)/a.bin");
    renderer.setArgument("radius_scale_1", "0.5");
    const standin::Rendering rendering = renderer.render();
    EXPECT_FLOAT_EQ(standin::sampleDensity(*rendering.objects.at(0).volume, {0, 0, 0}), 1);
}

TEST_F(CloudProcedural, EmptyVolumeAnswersWithTheStatedBox)
{
    // Pins the size of the argument table: adding or removing an argument changes this number.
    EXPECT_EQ(renderer.argumentTable().size(), 105U);
    renderer.setArgument("vmproc_boxstyle", "1");
    renderer.setArgument("vmproc_minbound", "2 -2 3");
    const standin::Rendering rendering = renderer.render();
    const VGEO_Volume& volume = *rendering.objects.at(0).volume;

    std::vector<UT_BoundingBox> boxes;
    // The stated corner is paired with an unset one at 1 1 1 and sorted per axis: x runs from 1 to
    // 2, y from -2 to 1, and the 0.5 passed here widens x to 0.5 to 2.5.
    volume.getBoxes(boxes, 9, 0.5, 9);
    EXPECT_THAT(boxes, ElementsAre(FieldsAre(UT_Vector3{0.5, -2.5, 0.5}, UT_Vector3{2.5, 1.5, 3.5})));
    // The -1 marks what evaluate leaves alone: index 0 gives 0, index 1 gives 5, the length of (3,
    // 4, 0), and index 2 writes nothing.
    float values[] = {-1, -1, -1};
    for (int i = 0; i < 3; ++i) volume.evaluate({3, 4, 0}, {}, 0, 0, i, &values[i]);
    EXPECT_THAT(values, ElementsAre(0, 5, -1));
}

TEST_F(CloudProcedural, ProgramPrintsSamples)
{
    const ProgramRun run = runStandin("render '" + plugin.path() + "' radius_scale_1=0.5 --sample 0,0,0 " +
                                      "--sample 0.6,0,0 file_path_1=" + dir.write("a.bin", packBin({{}})));
    EXPECT_EQ(run.status, 0);
    EXPECT_THAT(run.output, EndsWith("density 0,0,0 1\ndensity 0.6,0,0 0\nobjects 1 points 0 primitives 0\n"));
}

TEST_F(CloudProcedural, ACloudOfNothingSaysWhyInOneLineThatNamesTheFileOrTheSlot)
{
    const std::string fifo = dir.file("cache.bin"), folder = dir.file("folder.bin");
    // An ordinary open of a FIFO for reading blocks until a writer comes, so the slot has to be
    // refused without one.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(folder);
    // 2e12 is a finite float, yet a cache with only such positions is rejected like one without
    // finite positions.
    const std::string empty = dir.write("empty.bin", packBin({})),
                      unplaced = dir.write("nan.bin", packBin(Particles(5, {.position = {std::nanf(""), 0, 0}}))),
                      far = dir.write("far.bin", packBin(Particles(5, {.position = {2e12F, 0, 0}}))),
                      usable = dir.write("one.bin", packBin({{}})), missing = dir.file("missing.bin");
    const std::pair<std::string, std::string> cases[] = {
        {"file_path_1=" + usable + " mute_1=1", "The cloud has no source: every slot is muted or names no file"},
        {"", "The cloud has no source: every slot is muted or names no file"},
        {"file_path_1=" + fifo, "The cloud has no source: file_path_1 " + fifo + " is no regular file"},
        {"file_path_2=" + folder + " file_path_3=" + missing, "The cloud has no source: file_path_2 " + folder +
                                                                  " is no regular file; file_path_3 " + missing +
                                                                  " cannot be read"},
        {"file_path_1=/dev/zero", "The cloud has no source: file_path_1 /dev/zero is no regular file"},
        {"file_path_1=" + empty, "Particle cache empty (its header counts 0): " + empty},
        {"file_path_1=" + unplaced,
         "Particle cache mended (5 positions are not finite, and their particles are left out): " + unplaced},
        {"file_path_1=" + far, "Cloud source rejected (it holds no particle at a finite position): " + far},
    };
    for (const auto& [arguments, words] : cases) {
        const ProgramRun run = runStandin("render '" + plugin.path() + "' " + arguments + " --sample 0,0,0");
        EXPECT_EQ(run.status, 0) << arguments;
        // The newline pins the end of the message, so a further reason after the expected ones
        // fails the case.
        EXPECT_THAT(run.output, HasSubstr(words + "\n")) << arguments;
        EXPECT_THAT(run.output, HasSubstr("density 0,0,0 0\n")) << arguments;
    }

    // A slot that names no regular file is refused by name, and the others render.
    const ProgramRun run = runStandin("render '" + plugin.path() + "' radius_scale_1=0.5 file_path_1=" + usable +
                                      " file_path_2=/dev/zero --sample 0,0,0");
    EXPECT_THAT(run.output, HasSubstr("Cloud source refused: file_path_2 /dev/zero is no regular file\n"));
    EXPECT_THAT(run.output, HasSubstr("density 0,0,0 1\n"));
}

} // namespace
