// Every file of a render or a cook is the file of the host's frame as the drivers name it: where the next frame has
// another count of digits or loses its sign, where the frame stands after "_", a letter or "-", with an offset, at a
// frame between two, and far from 0. Each case writes with the driver plug-ins and reads with the readers.

#include "host/library/renderer.h"
#include "host/library/scene.h"
#include "host/library/text.h"
#include "tests/support/hosted/node_test.h"
#include "tests/support/hosted/render_settings.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <functional>
#include <thread>

#include <sys/stat.h>

namespace support {
namespace {

using namespace corvane;
using namespace testing;
using standin::Scene;

double meanHeight(const Shape& shape)
{
    double sum = 0;
    for (const Vector3D& position : shape.positions) sum += position.y;
    return shape.positions.empty() ? NAN : sum / static_cast<double>(shape.positions.size());
}

struct Rendered {
    Shape shape; ///< Every object of the render, one after another.
    std::string log;
    std::vector<float> densities; ///< At the origin, of each volume.
};

/// The settings of a reader that waits for the next frame, less the file's name.
struct Waiter {
    const char* plugin;
    std::string settings;
    bool meshes; ///< Reads the mesh driver's files, or else the particle driver's.
};

class HostFrames : public NodeTest {
protected:
    void SetUp() override
    {
        // One triangle at the height of its frame, so that a reader's result tells which frame's file it read.
        scene.addGeometry(scene.addObject("mark"), "shape", [](GU_Detail& cooked, int frame) {
            const double height = frame;
            addShape(cooked, {{{0, height, 0}, {1, height, 0}, {0.5, height, 1}}, {{0, 1, 2}}});
            return true;
        });
    }

    void write(const char* driver, const std::string& pattern, int first, int last, int step = 1)
    {
        const bool sd = std::string_view(driver) == "ROP_VQ_SD_Export";
        const standin::Assignments source = {{"file_name", pattern}, {sd ? "soppath1" : "soppath", "/obj/mark/shape"}};
        ASSERT_TRUE(Scene::render(add<ROP_Node>(driver, source), first, last, step));
    }

    /// Writes the frames with both drivers, meshes to `folder/mesh.PATTERN` and particles to `folder/drops.PATTERN`.
    void writeBoth(const std::string& folder, const std::string& pattern, int first, int last)
    {
        write("ROP_VQ_Mesh_Export", folder + "/mesh." + pattern, first, last);
        write("ROP_VQ_Particle_Export", folder + "/drops." + pattern, first, last);
    }

    std::string folder(const std::string& name)
    {
        const std::string path = dir.file(name);
        std::filesystem::create_directories(path);
        return path;
    }

    Rendered renderAt(double frame, const std::string& settings, const std::string& plugin = "VRAY_TAVO_nimboMesher")
    {
        standin::Renderer renderer(plugins.emplace_back(pluginPath(plugin)), frame);
        configure(renderer, settings);
        internal::CaptureStdout();
        const standin::Rendering rendering = renderer.render();
        Rendered rendered{.shape = joinedShape(rendering), .log = internal::GetCapturedStdout(), .densities = {}};
        for (const standin::RenderObject& object : rendering.objects)
            if (object.volume) rendered.densities.push_back(standin::sampleDensity(*object.volume, {0, 0, 0}));
        return rendered;
    }

    double cookedHeight(double frame, const std::string& plugin, const standin::Assignments& values)
    {
        return meanHeight(shapeOf(Scene::cook(add<SOP_Node>(plugin, values), frame)));
    }

    /// The height of the frame that each reader read at `frame`, by its name.
    std::vector<std::pair<std::string, double>> readHeights(double frame, const std::string& meshes,
                                                            const std::string& particles)
    {
        const std::string drops = "file_path_1=" + particles + " radius_1=0.5";
        const std::string range = std::to_string(std::lround(frame) - 9) + " " + std::to_string(std::lround(frame) + 9);
        const Rendered cloud = renderAt(frame, "file_path_1=" + particles + " radius_scale_1=0.3", "VRAY_TAVO_cloud");
        return {
            {"mesher, mesh", meanHeight(renderAt(frame, "insert_bin_mesh=1 bin_mesh=" + meshes).shape)},
            {"stravo, mesh",
             meanHeight(renderAt(frame, "insert_bin_mesh=1 bin_mesh=" + meshes, "VRAY_TAVO_stravoMesh").shape)},
            {"mesher, particles", std::round(meanHeight(renderAt(frame, drops).shape))},
            {"particler", meanHeight(renderAt(frame, drops + " render_type=0", "VRAY_TAVO_nimboParticler").shape)},
            {"particle display",
             cookedHeight(frame, "SOP_TAVO_Particle_Display", {{"seqnum", "1"}, {"fname1", particles}})},
            {"mesher display", cookedHeight(frame, "SOP_TAVO_Mesher_Display",
                                            {{"seqnum", "1"}, {"fname1", particles}, {"display_mesh1", "0"}})},
            {"particle import",
             cookedHeight(frame, "SOP_VQ_Particle_Import", {{"fname", particles}, {"range", range}})},
            // The cloud shows its frame by the density at the origin, where only frame 0 has a particle.
            {"cloud", cloud.densities.size() == 1 && cloud.densities[0] > 0.5F ? 0.0 : NAN},
        };
    }

    const std::vector<Waiter> waiters = {
        {"VRAY_TAVO_nimboMesher", "insert_bin_mesh=1 bin_mesh_wait=1 bin_mesh=", true},
        {"VRAY_TAVO_stravoMesh", "insert_bin_mesh=1 bin_mesh_wait=1 bin_mesh=", true},
        {"VRAY_TAVO_nimboParticler", "render_type=0 wait_1=1 file_path_1=", false},
    };
};

TEST_F(HostFrames, AWaitEndsWhenTheDriverHasWrittenTheNextFrameAndNotBefore)
{
    // The next frame has another count of digits, or loses its minus, or the frame stands after a name.
    const std::pair<const char*, int> cases[] = {
        {"$F4.bin", -100}, {"$F2.bin", -1},  {"$F3.bin", -10}, {"$F5.bin", -1000}, {"$F6.bin", -10000},
        {"$F.bin", -10},   {"$F.bin", 9},    {"$F5.bin", 7},   {"x_$F5.bin", -2},  {"x$F5.bin", -2},
        {"x-$F5.bin", -1}, {"x_$F.bin", -1}, {"x$F3.bin", 99}, {"x-$F5.bin", 0},   {"x-$F.bin", 0},
    };
    int index = 0;
    for (const auto& [pattern, frame] : cases) {
        SCOPED_TRACE(std::string(pattern) + " at " + std::to_string(frame));
        const std::string files = folder("w" + std::to_string(index++));
        // The frame before is there too, which a wait for the wrong name could take for the next one.
        writeBoth(files, pattern, frame - 1, frame);
        for (const Waiter& waiter : waiters) {
            SCOPED_TRACE(waiter.plugin);
            const std::string named = files + (waiter.meshes ? "/mesh." : "/drops.") + pattern;
            const std::string next = standin::expandVariables(named, frame + 1);
            Scene::interruptAfter(2);
            const Rendered stopped = renderAt(frame, waiter.settings + named, waiter.plugin);
            EXPECT_THAT(stopped.shape.positions, IsEmpty());
            EXPECT_THAT(stopped.log, HasSubstr("Stopped waiting for "));
            EXPECT_THAT(stopped.log, HasSubstr(next));
        }
        writeBoth(files, pattern, frame + 1, frame + 1);
        for (const Waiter& waiter : waiters) {
            SCOPED_TRACE(waiter.plugin);
            const std::string named = files + (waiter.meshes ? "/mesh." : "/drops.") + pattern;
            // A wait for another name would never end: the interrupt ends it, and so the test.
            Scene::interruptAfter(100);
            const Rendered whole = renderAt(frame, waiter.settings + named, waiter.plugin);
            Scene::interruptAfter(-1);
            EXPECT_THAT(whole.shape.positions, SizeIs(3));
            EXPECT_DOUBLE_EQ(meanHeight(whole.shape), frame);
            EXPECT_THAT(whole.log, Not(HasSubstr("Next frame")));
        }
    }
}

TEST_F(HostFrames, AWaitEndsAtTheLookAfterTheNextFrameArrives)
{
    const std::string files = folder("waiting"), later = folder("later");
    write("ROP_VQ_Mesh_Export", files + "/mesh.$F4.bin", -100, -100);
    write("ROP_VQ_Mesh_Export", later + "/mesh.$F4.bin", -99, -99);
    std::jthread driver([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        std::filesystem::rename(later + "/mesh.-099.bin", files + "/mesh.-099.bin");
    });
    const Rendered rendered = renderAt(-100, "insert_bin_mesh=1 bin_mesh_wait=1 bin_mesh=" + files + "/mesh.$F4.bin");
    EXPECT_DOUBLE_EQ(meanHeight(rendered.shape), -100);
    const std::vector<std::string> lines = standin::split(rendered.log, '\n');
    EXPECT_THAT(lines, Contains(HasSubstr("Next frame ")).Times(1));
    EXPECT_THAT(lines, Contains(HasSubstr(files + "/mesh.-099.bin")));
}

TEST_F(HostFrames, AnOffsetMovesTheFrameInTheWidthOfTheTokenThatWroteIt)
{
    struct Case {
        const char* pattern;
        int frame, offset;
    };
    const Case cases[] = {
        {"$F.bin", 10, 1},     {"$F.bin", 100, 1},     {"$F2.bin", -1, -1}, {"$F.bin", 10000, 1}, {"$F3.bin", 10000, 1},
        {"$F4.bin", 10000, 1}, {"$F2.bin", 10, 1},     {"$F5.bin", 7, 2},   {"$F.bin", 9, -1},    {"v3_$F.bin", -3, 2},
        {"x_$F5.bin", -2, 1},  {"x$F3.bin", -100, -1}, {"v2-$F.bin", 0, 1}, {"x-$F4.bin", 0, -1},
    };
    int index = 0;
    for (const auto& [pattern, frame, offset] : cases) {
        SCOPED_TRACE(std::string(pattern) + " at " + std::to_string(frame) + " less " + std::to_string(offset));
        const std::string meshes = folder("o" + std::to_string(index++)) + "/mesh." + pattern;
        write("ROP_VQ_Mesh_Export", meshes, frame - offset, frame - offset);
        write("ROP_VQ_Mesh_Export", meshes, frame, frame);
        const std::string settings =
            "insert_bin_mesh=1 bin_mesh_offset=" + std::to_string(offset) + " bin_mesh=" + meshes;
        for (const char* plugin : {"VRAY_TAVO_nimboMesher", "VRAY_TAVO_stravoMesh"}) {
            const Rendered rendered = renderAt(frame, settings, plugin);
            EXPECT_THAT(rendered.shape.triangles, SizeIs(1)) << plugin;
            EXPECT_DOUBLE_EQ(meanHeight(rendered.shape), frame - offset) << plugin;
            EXPECT_THAT(rendered.log, Not(HasSubstr("as it is named"))) << plugin;
        }
        // The mesh node's probe finds the frames -9999 to 9999.
        if (std::abs(frame) <= 9999) {
            const standin::Assignments node = {{"fname", meshes}, {"offset", std::to_string(offset)}};
            EXPECT_DOUBLE_EQ(cookedHeight(frame, "SOP_VQ_Mesh_Import", node), frame - offset);
        }
    }
}

TEST_F(HostFrames, BeforeTheFirstFrameEveryReaderShowsFrameZeroWhereverTheFrameStands)
{
    int index = 0;
    for (const char* pattern : {"$F5.bin", "x_$F5.bin", "x$F5.bin", "x-$F4.bin", "x_$F.bin"}) {
        SCOPED_TRACE(pattern);
        const std::string files = folder("z" + std::to_string(index++));
        writeBoth(files, pattern, 0, 1);
        for (const auto& [reader, height] : readHeights(-3, files + "/mesh." + pattern, files + "/drops." + pattern))
            EXPECT_DOUBLE_EQ(height, 0) << reader;
    }
}

TEST_F(HostFrames, OneRenderBetweenTwoFramesReadsTheNearestForEveryFile)
{
    // A flat box about the triangle of its frame, its faces clockwise as the host's are.
    scene.addGeometry(scene.addObject("clip"), "box", [](GU_Detail& cooked, int frame) {
        Shape box = cube({-1, frame - 0.6, -1}, {2, frame + 0.6, 2});
        for (Tuple3U& face : box.triangles) std::swap(face[0], face[2]);
        addShape(cooked, box);
        return true;
    });
    const std::string files = folder("between");
    writeBoth(files, "$F5.bin", 1, 3);
    ASSERT_TRUE(
        Scene::render(add<ROP_Node>("ROP_VQ_SD_Export",
                                    {{"file_name", files + "/clip.sd"}, {"soppath1", "/obj/clip/box"}, {"mode1", "1"}}),
                      1, 3));
    const std::string meshes = files + "/mesh.$F5.bin", particles = files + "/drops.$F5.bin";

    // The files that the mesher numbers itself are of frame 2 as well: the mesh, named without a token by the host,
    // and the clip object, a frame of one scene, whose box about frame 2's drops cuts them all away.
    EXPECT_DOUBLE_EQ(meanHeight(renderAt(2.4999999, "insert_bin_mesh=1 bin_mesh=" + meshes).shape), 2);
    const std::string drops = "radius_1=0.3 file_path_1=" + particles;
    EXPECT_THAT(renderAt(2.4999999, drops).shape.positions, Not(IsEmpty()));
    EXPECT_THAT(renderAt(2.4999999, drops + " object_clip=1 clip_file_1=" + files + "/clip.sd").shape.positions,
                IsEmpty());
    for (const auto& [reader, height] : readHeights(2.4999999, meshes, particles)) {
        if (reader != "cloud") {
            EXPECT_DOUBLE_EQ(height, 2) << reader;
        }
    }
}

TEST_F(HostFrames, AHalfLessAnUlpIsFrameZeroForRendersAndCooksAlike)
{
    const std::string files = folder("half");
    writeBoth(files, "$F5.bin", -1, 1);
    for (const double frame : {0.49999999999999994, -0.49999999999999994}) {
        SCOPED_TRACE(frame);
        for (const auto& [reader, height] : readHeights(frame, files + "/mesh.$F5.bin", files + "/drops.$F5.bin"))
            EXPECT_DOUBLE_EQ(height, 0) << reader;
    }
}

TEST_F(HostFrames, FramesFarFromZeroAreNamedExactly)
{
    const std::string files = folder("far");
    for (const char* driver : {"ROP_VQ_Mesh_Export", "ROP_VQ_Particle_Export"}) {
        write(driver, files + "/" + driver + ".$F.bin", 12582913, 12582916);
        write(driver, files + "/" + driver + ".$F.bin", 2147483640, 2147483647, 3);
        write(driver, files + "/" + driver + ".$F.bin", -2147483647, -2147483647);
        std::vector<std::string> written;
        for (const auto& entry : std::filesystem::directory_iterator(files))
            if (entry.path().filename().string().starts_with(driver)) written.push_back(entry.path().filename());
        const std::string name(driver);
        EXPECT_THAT(written,
                    UnorderedElementsAre(name + ".12582913.bin", name + ".12582914.bin", name + ".12582915.bin",
                                         name + ".12582916.bin", name + ".2147483640.bin", name + ".2147483643.bin",
                                         name + ".2147483646.bin", name + ".-2147483647.bin"));
    }
    // Each frame's file holds that frame, as far as single precision can tell it.
    const std::string meshes = files + "/ROP_VQ_Mesh_Export.$F.bin";
    const std::string particles = files + "/ROP_VQ_Particle_Export.$F.bin";
    for (const int frame : {12582914, 12582915}) {
        EXPECT_DOUBLE_EQ(meanHeight(renderAt(frame, "insert_bin_mesh=1 bin_mesh=" + meshes).shape), frame);
        EXPECT_DOUBLE_EQ(cookedHeight(frame, "SOP_TAVO_Particle_Display", {{"seqnum", "1"}, {"fname1", particles}}),
                         frame);
        EXPECT_DOUBLE_EQ(cookedHeight(frame, "SOP_VQ_Particle_Import",
                                      {{"fname", particles}, {"range", "12582913 12582916"}, {"offset", "1"}}),
                         frame - 1);
        EXPECT_DOUBLE_EQ(meanHeight(renderAt(frame, "insert_bin_mesh=1 bin_mesh_offset=1 bin_mesh=" + meshes).shape),
                         frame - 1);
    }
    EXPECT_THAT(renderAt(2147483643, "insert_bin_mesh=1 bin_mesh_offset=3 bin_mesh=" + meshes).shape.triangles,
                SizeIs(1));
}

TEST_F(HostFrames, AMeshNameWhoseDigitsAreNoFrameIsReadAsItIsNamed)
{
    // Whether the name is renumbered, so that a file of another name is looked for first.
    const std::tuple<const char*, int, bool> cases[] = {
        {"ocean_20240101.bin", 0, true}, {"tank12345.bin", 0, true}, {"mesh_v2.bin", 1, true}, {"v1.2.bin", 1, true},
        {"2024.bin", 1, true},           {"mesh_v2.bin", 0, false},  {"2024.bin", 0, false},
    };
    for (const auto& [name, offset, renumbered] : cases) {
        SCOPED_TRACE(std::string(name) + " less " + std::to_string(offset));
        write("ROP_VQ_Mesh_Export", dir.file(name), 1, 1);
        const std::string settings =
            "insert_bin_mesh=1 bin_mesh_offset=" + std::to_string(offset) + " bin_mesh=" + dir.file(name);
        const Rendered rendered = renderAt(5, settings);
        EXPECT_THAT(rendered.shape.triangles, SizeIs(1));
        EXPECT_DOUBLE_EQ(meanHeight(rendered.shape), 1);
        const std::vector<std::string> lines = standin::split(rendered.log, '\n');
        EXPECT_THAT(lines, Contains(HasSubstr(dir.file(name) + " is read as it is named")).Times(renumbered ? 1 : 0));
        // Digits that are no frame have no next frame: the mesh does not wait for one, which would never come.
        if (renumbered) {
            Scene::interruptAfter(100);
            const Rendered waited = renderAt(5, settings + " bin_mesh_wait=1");
            Scene::interruptAfter(-1);
            EXPECT_DOUBLE_EQ(meanHeight(waited.shape), 1);
            EXPECT_THAT(waited.log, Not(HasSubstr("Next frame")));
        }
    }
}

TEST_F(HostFrames, TheCloudTakesTheHostsFrameAsTheOtherReadersDo)
{
    // A cache named for frame -3, whose file is missing, is no file of frame 5: nobody reads frame 0 in its place.
    write("ROP_VQ_Particle_Export", dir.file("static.$F5.bin"), 0, 0);
    const std::string missing = dir.file("static.-0003.bin");
    const Rendered cloud = renderAt(5, "radius_scale_1=0.3 file_path_1=" + missing, "VRAY_TAVO_cloud");
    EXPECT_THAT(cloud.densities, ElementsAre(0.0F));
    EXPECT_THAT(renderAt(5, "radius_1=0.5 file_path_1=" + missing).shape.positions, IsEmpty());
    EXPECT_THAT(renderAt(5, "render_type=0 file_path_1=" + missing, "VRAY_TAVO_nimboParticler").shape.positions,
                IsEmpty());
    // At frame -3 it is the cache's pre-roll, and frame 0 shows.
    EXPECT_THAT(renderAt(-3, "radius_scale_1=0.3 file_path_1=" + missing, "VRAY_TAVO_cloud").densities,
                ElementsAre(Gt(0.5F)));
}

TEST_F(HostFrames, AFifoNamedAsAFrameIsRefusedAtOnceAndOneNamedAsTheNextEndsAWait)
{
    // Opening a FIFO to read waits for a writer that never comes.
    const std::string files = folder("fifo");
    for (const char* name : {"/mesh.00001.bin", "/mesh.00002.bin", "/clip.sd", "/wave.bin"})
        ASSERT_EQ(mkfifo((files + name).c_str(), 0600), 0) << name;
    EXPECT_THAT(renderAt(1, "insert_bin_mesh=1 bin_mesh=" + files + "/mesh.$F5.bin").shape.positions, IsEmpty());
    EXPECT_THAT(
        renderAt(1, "insert_undula=1 undula=" + files + "/wave.bin object_clip=1 clip_file_1=" + files + "/clip.sd")
            .shape.positions,
        IsEmpty());

    write("ROP_VQ_Mesh_Export", files + "/mesh.$F5.bin", 0, 0);
    const Rendered waited = renderAt(0, "insert_bin_mesh=1 bin_mesh_wait=1 bin_mesh=" + files + "/mesh.$F5.bin");
    EXPECT_DOUBLE_EQ(meanHeight(waited.shape), 0);
    EXPECT_THAT(waited.log, Not(HasSubstr("Next frame")));
}

} // namespace
} // namespace support
