// The frames of a render are the frames of the files that the drivers write and that every reader takes back, before
// frame 0 as after it.

#include "host/library/renderer.h"
#include "host/library/scene.h"
#include "host/library/text.h"
#include "tests/support/hosted/node_test.h"
#include "tests/support/hosted/render_settings.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <functional>

namespace support {
namespace {

using namespace corvane;
using namespace testing;
using standin::Scene;

/// What the source shows at frame f: 1 - f triangles side by side at the height 10 f, so that every frame from 0
/// down has a count and a place of its own.
Shape frameShape(int frame)
{
    Shape shape;
    for (int k = 0; k < 1 - frame; ++k) {
        const auto first = static_cast<std::uint32_t>(shape.positions.size());
        for (const double x : {0.0, 1.0, 0.5})
            shape.positions.push_back({3.0 * k + x, 10.0 * frame, x == 0.5 ? 1.0 : 0.0});
        shape.triangles.push_back({first, first + 1, first + 2});
    }
    return shape;
}

double meanHeight(const Shape& shape)
{
    double sum = 0;
    for (const Vector3D& position : shape.positions) sum += position.y;
    return shape.positions.empty() ? NAN : sum / static_cast<double>(shape.positions.size());
}

class FrameNumbers : public NodeTest {
protected:
    void SetUp() override
    {
        scene.addGeometry(scene.addObject("geo"), "shape", [](GU_Detail& cooked, int frame) {
            addShape(cooked, frameShape(frame));
            return true;
        });
    }

    /// Writes the frames with a driver whose output goes to `pattern`.
    void exportFrames(const std::string& driver, const std::string& pattern, int first, int last, int step = 1)
    {
        ASSERT_TRUE(Scene::render(add<ROP_Node>(driver, {{"file_name", pattern}, {"soppath", "/obj/geo/shape"}}), first,
                                  last, step));
    }

    /// Every object of the render, one after another.
    Shape renderedAt(int frame, const std::string& settings, const std::string& plugin = "VRAY_TAVO_nimboMesher")
    {
        standin::Renderer renderer(plugins.emplace_back(pluginPath(plugin)), frame);
        configure(renderer, settings);
        internal::CaptureStdout();
        const standin::Rendering rendering = renderer.render();
        internal::GetCapturedStdout();
        return joinedShape(rendering);
    }

    Shape importedAt(int frame, const std::string& plugin, const standin::Assignments& values)
    {
        return shapeOf(Scene::cook(add<SOP_Node>(plugin, values), frame));
    }

    const std::string meshes = dir.file("mex.$F5.bin");
    const std::string particles = dir.file("pex.$F5.bin");
};

TEST_F(FrameNumbers, ANegativeFrameReadsWhatTheDriversWroteForIt)
{
    exportFrames("ROP_VQ_Mesh_Export", meshes, -3, -1);
    exportFrames("ROP_VQ_Particle_Export", particles, -3, -1);
    EXPECT_TRUE(std::filesystem::exists(dir.file("mex.-0002.bin")));

    const Shape inserted = renderedAt(-2, "insert_bin_mesh=1 bin_mesh=" + meshes);
    EXPECT_EQ(inserted.triangles.size(), 3U);
    EXPECT_DOUBLE_EQ(meanHeight(inserted), -20);

    // The nine points of frame -2 as drops of radius 0.5 make one blob about their middle.
    const Shape meshed = renderedAt(-2, "file_path_1=" + particles + " radius_1=0.5");
    ASSERT_FALSE(meshed.positions.empty());
    EXPECT_NEAR(meanHeight(meshed), -20, 0.05);

    const Shape points = importedAt(-2, "SOP_VQ_Particle_Import", {{"fname", particles}, {"range", "-3 -1"}});
    EXPECT_EQ(points.positions.size(), 9U);
    EXPECT_DOUBLE_EQ(meanHeight(points), -20);

    SOP_Node& meshNode = add<SOP_Node>("SOP_VQ_Mesh_Import", {{"fname", meshes}});
    const Shape imported = shapeOf(Scene::cook(meshNode, -2));
    EXPECT_EQ(imported.triangles.size(), 3U);
    EXPECT_DOUBLE_EQ(meanHeight(imported), -20);
    EXPECT_EQ(meshNode.evalInt("range", 0, 0), -3);
    EXPECT_EQ(meshNode.evalInt("range", 1, 0), -1);
}

TEST_F(FrameNumbers, ANegativeFrameWithoutAFileOfItsOwnReadsFrameZeros)
{
    exportFrames("ROP_VQ_Mesh_Export", meshes, -1, 0);
    exportFrames("ROP_VQ_Particle_Export", particles, -1, 0);

    EXPECT_EQ(renderedAt(-5, "insert_bin_mesh=1 bin_mesh=" + meshes).triangles.size(), 1U);
    // An offset that moves the frame below 0 goes by the same rule.
    const std::string frameZero = "insert_bin_mesh=1 bin_mesh=" + dir.file("mex.00000.bin");
    EXPECT_EQ(renderedAt(2, frameZero + " bin_mesh_offset=3").triangles.size(), 2U);
    EXPECT_EQ(renderedAt(2, frameZero + " bin_mesh_offset=7").triangles.size(), 1U);
    EXPECT_NEAR(meanHeight(renderedAt(-5, "file_path_1=" + particles + " radius_1=0.5")), 0, 0.05);
    EXPECT_DOUBLE_EQ(meanHeight(importedAt(-5, "SOP_VQ_Particle_Import", {{"fname", particles}, {"range", "-9 0"}})),
                     0);
}

TEST_F(FrameNumbers, TheDisplaysAndTheCloudReadANegativeFramesFileOrElseFrameZeros)
{
    exportFrames("ROP_VQ_Particle_Export", particles, -3, 0);
    ASSERT_FALSE(std::filesystem::exists(dir.file("pex.-0005.bin")));

    const auto displayed = [this](const char* plugin, const standin::Assignments& values) {
        return [this, plugin, values](int frame) {
            standin::Assignments all = {{"seqnum", "1"}, {"fname1", particles}};
            all.insert(all.end(), values.begin(), values.end());
            return meanHeight(importedAt(frame, plugin, all));
        };
    };
    const standin::Plugin& cloud = plugins.emplace_back(pluginPath("VRAY_TAVO_cloud"));
    // The cloud's box is the box of its particles' spheres.
    const auto clouded = [&](int frame) {
        standin::Renderer renderer(cloud, frame);
        renderer.setArgument("file_path_1", particles);
        internal::CaptureStdout();
        const standin::Rendering rendering = renderer.render();
        internal::GetCapturedStdout();
        return (rendering.box.min.y + rendering.box.max.y) / 2.0;
    };
    const std::pair<const char*, std::function<double(int)>> readers[] = {
        {"particle display", displayed("SOP_TAVO_Particle_Display", {})},
        {"mesher display, particles", displayed("SOP_TAVO_Mesher_Display", {{"display_mesh1", "0"}})},
        {"mesher display, mesh", displayed("SOP_TAVO_Mesher_Display", {{"display_mesh1", "1"}, {"radius1", "0.5"}})},
        {"cloud", clouded},
    };
    for (const auto& [reader, heightAt] : readers) {
        EXPECT_NEAR(heightAt(-2), -20, 0.1) << reader;
        EXPECT_NEAR(heightAt(-5), 0, 0.1) << reader;
    }
}

TEST_F(FrameNumbers, WavesClipObjectsAndTheParticlersCachesGoByTheSameRule)
{
    // A closed box about the drops of each frame, its faces clockwise as the host's are.
    scene.addGeometry(scene.addObject("clip"), "box", [](GU_Detail& cooked, int frame) {
        Shape box = cube({-2, 10.0 * frame - 2, -2}, {12, 10.0 * frame + 2, 4});
        for (Tuple3U& face : box.triangles) std::swap(face[0], face[2]);
        addShape(cooked, box);
        return true;
    });
    exportFrames("ROP_VQ_Mesh_Export", meshes, -2, 0);
    exportFrames("ROP_VQ_Particle_Export", particles, -2, 0);
    const std::string clips = dir.file("clip.$F5.sd");
    for (const int frame : {-2, 0})
        ASSERT_TRUE(Scene::render(
            add<ROP_Node>("ROP_VQ_SD_Export", {{"file_name", clips}, {"soppath1", "/obj/clip/box"}}), frame, frame));

    // Frame -2 has files of its own; frame -5 reads frame 0's.
    for (const auto& [frame, height, points] : {std::tuple{-2, -20.0, 9U}, {-5, 0.0, 3U}}) {
        SCOPED_TRACE(frame);
        const Shape wave = renderedAt(frame, "insert_undula=1 qz_radius=0.3 undula=" + meshes);
        ASSERT_FALSE(wave.positions.empty());
        EXPECT_NEAR(meanHeight(wave), height, 0.05);

        // Only the box of the frame that the drops come from encloses them.
        const std::string drops = "file_path_1=" + particles + " radius_1=0.5";
        EXPECT_THAT(renderedAt(frame, drops).positions, Not(IsEmpty()));
        EXPECT_THAT(renderedAt(frame, drops + " object_clip=1 clip_file_1=" + clips).positions, IsEmpty());

        const Shape particler = renderedAt(frame, drops + " render_type=0", "VRAY_TAVO_nimboParticler");
        EXPECT_EQ(particler.positions.size(), points);
        EXPECT_DOUBLE_EQ(meanHeight(particler), height);
    }
}

/// The host's frame token of `width`, 0 for the bare one.
std::string tokenOf(int width)
{
    return width == 0 ? "$F" : "$F" + std::to_string(width);
}

TEST_F(FrameNumbers, EveryReaderReadsWhatTheDriversWroteAtItsFrameInEveryWidth)
{
    // One triangle at the height of the frame, so that a reader's result tells which frame's file it read.
    scene.addGeometry(scene.addObject("mark"), "shape", [](GU_Detail& cooked, int frame) {
        const double height = frame;
        addShape(cooked, {{{0, height, 0}, {1, height, 0}, {0.5, height, 1}}, {{0, 1, 2}}});
        return true;
    });
    const auto write = [&](const char* driver, const std::string& pattern, int first, int last, int step) {
        const bool sd = std::string_view(driver) == "ROP_VQ_SD_Export";
        const standin::Assignments source = {{"file_name", pattern},
                                             {sd ? "soppath1" : "soppath", sd ? "/obj/clip/box" : "/obj/mark/shape"}};
        ASSERT_TRUE(Scene::render(add<ROP_Node>(driver, source), first, last, step));
    };
    // A box about the triangle of its frame, its faces clockwise as the host's are.
    scene.addGeometry(scene.addObject("clip"), "box", [](GU_Detail& cooked, int frame) {
        Shape box = cube({-2, frame - 2.0, -2}, {3, frame + 2.0, 3});
        for (Tuple3U& face : box.triangles) std::swap(face[0], face[2]);
        addShape(cooked, box);
        return true;
    });

    for (const int width : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}) {
        for (const int frame : {-10001, -10000, -9999, -3, 0, 3, 99999}) {
            for (const int step : {1, 2}) {
                SCOPED_TRACE(tokenOf(width) + " at " + std::to_string(frame) + " by " + std::to_string(step));
                // A folder of its own, so that the mesh node's probe finds only these frames.
                const std::string folder =
                    dir.file("w" + std::to_string(width) + "f" + std::to_string(frame) + "s" + std::to_string(step));
                std::filesystem::create_directory(folder);
                const std::string meshes = folder + "/mesh." + tokenOf(width) + ".bin";
                const std::string particles = folder + "/drops." + tokenOf(width) + ".bin";
                const std::string clips = folder + "/clip." + tokenOf(width) + ".sd";
                write("ROP_VQ_Mesh_Export", meshes, frame, frame + step, step);
                write("ROP_VQ_Particle_Export", particles, frame, frame + step, step);
                // An SD render writes one scene of its frames, named for the first.
                write("ROP_VQ_SD_Export", clips, frame, frame, 1);
                if (step == 2) {
                    ASSERT_FALSE(std::filesystem::exists(standin::expandVariables(meshes, frame + 1)));
                }

                const std::string drops = "file_path_1=" + particles + " radius_1=0.5";
                for (const int shown : {frame, frame + step}) {
                    SCOPED_TRACE(shown);
                    const Shape inserted = renderedAt(shown, "insert_bin_mesh=1 bin_mesh=" + meshes);
                    EXPECT_EQ(inserted.triangles.size(), 1U);
                    EXPECT_DOUBLE_EQ(meanHeight(inserted), shown);
                    EXPECT_NEAR(meanHeight(renderedAt(shown, drops)), shown, 0.05);
                    EXPECT_DOUBLE_EQ(
                        meanHeight(renderedAt(shown, drops + " render_type=0", "VRAY_TAVO_nimboParticler")), shown);
                    const std::string range = std::to_string(shown) + " " + std::to_string(shown);
                    EXPECT_DOUBLE_EQ(meanHeight(importedAt(shown, "SOP_VQ_Particle_Import",
                                                           {{"fname", particles}, {"range", range}})),
                                     shown);
                    EXPECT_DOUBLE_EQ(meanHeight(importedAt(shown, "SOP_TAVO_Particle_Display",
                                                           {{"seqnum", "1"}, {"fname1", particles}})),
                                     shown);
                    // The mesh node takes its range from the first unbroken run of files among the frames -9999 to
                    // 9999.
                    if (std::abs(shown) <= 9999 && (shown == frame || step == 1)) {
                        EXPECT_DOUBLE_EQ(meanHeight(importedAt(shown, "SOP_VQ_Mesh_Import", {{"fname", meshes}})),
                                         shown);
                    }
                }
                // Only the box of the drops' own frame encloses them.
                EXPECT_THAT(renderedAt(frame, drops + " object_clip=1 clip_file_1=" + clips).positions, IsEmpty());
            }
        }
    }
}

TEST_F(FrameNumbers, AMeshCacheNamedWithoutAFrameRendersAtEveryFrame)
{
    for (const char* name : {"box.bin", "longname_box.bin", "R/box.bin"}) {
        std::filesystem::create_directories(std::filesystem::path(dir.file(name)).parent_path());
        exportFrames("ROP_VQ_Mesh_Export", dir.file(name), -1, -1);
        for (const int frame : {-10001, -3, 0, 3, 99999}) {
            const Shape inserted = renderedAt(frame, "insert_bin_mesh=1 bin_mesh=" + dir.file(name));
            EXPECT_EQ(inserted.triangles.size(), 2U) << name << " " << frame;
            EXPECT_DOUBLE_EQ(meanHeight(inserted), -10) << name << " " << frame;
        }
    }
}

TEST_F(FrameNumbers, ARenderWithAStepWritesOnlyItsFrames)
{
    for (const char* driver : {"ROP_VQ_Mesh_Export", "ROP_VQ_Particle_Export"}) {
        const std::string pattern = dir.file(std::string(driver) + ".$F.bin");
        exportFrames(driver, pattern, -4, 1, 2);
        for (int frame = -4; frame <= 1; ++frame)
            EXPECT_EQ(std::filesystem::exists(standin::expandVariables(pattern, frame)), frame % 2 == 0)
                << driver << " " << frame;
    }
}

} // namespace
} // namespace support
