// A render reads the files of one frame, the one that the host's "$F" gives, whether the host names them or a plug-in
// does; and a render that waits for a frame's file can be stopped.

#include "core/foundation/file_frame.h"
#include "host/library/renderer.h"
#include "host/library/scene.h"
#include "host/library/text.h"
#include "tests/support/hosted/node_test.h"
#include "tests/support/hosted/render_settings.h"
#include "tests/support/particle_files.h"

#include <gmock/gmock.h>

#include <functional>

namespace support {
namespace {

using namespace corvane;
using namespace testing;
using standin::Scene;

/// The frames that the sources write, and that a render between two frames reads from.
constexpr int kFirstFrame = -4;
constexpr int kLastFrame = 3;

/// One triangle at the height 10 f.
Shape frameShape(int frame)
{
    return {{{0, 10.0 * frame, 0}, {0.4, 10.0 * frame, 0}, {0.2, 10.0 * frame, 0.4}}, {{0, 1, 2}}};
}

double meanOf(const std::vector<Vector3D>& positions, double Vector3D::*axis)
{
    double sum = 0;
    for (const Vector3D& position : positions) sum += position.*axis;
    return positions.empty() ? NAN : sum / static_cast<double>(positions.size());
}

struct Rendered {
    Shape shape; ///< Every object of the render, one after another.
    std::string log;
    UT_BoundingBox box;
};

class RenderFrames : public NodeTest {
protected:
    Rendered renderAt(double frame, const std::string& settings, const std::string& plugin = "VRAY_TAVO_nimboMesher")
    {
        standin::Renderer renderer(plugins.emplace_back(pluginPath(plugin)), frame);
        configure(renderer, settings);
        internal::CaptureStdout();
        const standin::Rendering rendering = renderer.render();
        return {.shape = joinedShape(rendering), .log = internal::GetCapturedStdout(), .box = rendering.box};
    }

    Shape cookedAt(double frame, const std::string& plugin, const standin::Assignments& values)
    {
        return shapeOf(Scene::cook(add<SOP_Node>(plugin, values), frame));
    }

    /// Writes the frames `first` to `last` with a driver set to `values`.
    void exportFrames(const std::string& driver, const standin::Assignments& values, int first, int last)
    {
        ASSERT_TRUE(Scene::render(add<ROP_Node>(driver, values), first, last));
    }

    const std::string meshes = dir.file("mesh.$F5.bin");
    const std::string particles = dir.file("drops.$F5.bin");
    const std::string clips = dir.file("clips.sd");
};

TEST(FileFrame, IsTheFrameOfTheHostsFrameToken)
{
    for (const double frame : {0.0, 2.4, 2.5, 2.6, -0.5, -2.5, -3.5, -3.6, 99999.5, -10000.5})
        EXPECT_EQ(fileFrame(frame), std::stoi(standin::expandVariables("$F", frame))) << frame;
    // Held to the range of the host's frames, which an offset cannot leave either.
    EXPECT_EQ(fileFrame(1e30), INT32_MAX);
    EXPECT_EQ(fileFrame(-1e30, 1), INT32_MIN);
    EXPECT_EQ(fileFrame(-1e30, -1), INT32_MIN + 1);
    EXPECT_EQ(fileFrame(1e30, INT32_MIN), INT32_MAX);
    EXPECT_EQ(fileFrame(NAN, 2), -2);
    EXPECT_EQ(fileFrame(2.5, 3), 0);
}

TEST_F(RenderFrames, EveryReaderBetweenTwoFramesReadsTheFrameOfTheHostsToken)
{
    scene.addGeometry(scene.addObject("geo"), "shape", [](GU_Detail& cooked, int frame) {
        addShape(cooked, frameShape(frame));
        return true;
    });
    // A closed box about the drops of each frame, its faces clockwise as the host's are.
    scene.addGeometry(scene.addObject("clip"), "box", [](GU_Detail& cooked, int frame) {
        Shape box = cube({-2, 10.0 * frame - 2, -2}, {2, 10.0 * frame + 2, 2});
        for (Tuple3U& face : box.triangles) std::swap(face[0], face[2]);
        addShape(cooked, box);
        return true;
    });
    exportFrames("ROP_VQ_Mesh_Export", {{"file_name", meshes}, {"soppath", "/obj/geo/shape"}}, kFirstFrame, kLastFrame);
    exportFrames("ROP_VQ_Particle_Export", {{"file_name", particles}, {"soppath", "/obj/geo/shape"}}, kFirstFrame,
                 kLastFrame);
    exportFrames("ROP_VQ_SD_Export", {{"file_name", clips}, {"soppath1", "/obj/clip/box"}, {"mode1", "1"}}, kFirstFrame,
                 kLastFrame);

    const std::string drops = "radius_1=0.5 file_path_1=" + particles;
    using Height = std::function<double(double)>;
    const auto rendered = [this](const std::string& settings, const char* plugin) -> Height {
        return
            [=, this](double frame) { return meanOf(renderAt(frame, settings, plugin).shape.positions, &Vector3D::y); };
    };
    const auto cooked = [this](const char* plugin, const standin::Assignments& values) -> Height {
        return [=, this](double frame) { return meanOf(cookedAt(frame, plugin, values).positions, &Vector3D::y); };
    };
    const auto clouded = [this](double frame) {
        const UT_BoundingBox box = renderAt(frame, "file_path_1=" + particles, "VRAY_TAVO_cloud").box;
        return (box.min.y + box.max.y) / 2;
    };
    const std::pair<const char*, Height> readers[] = {
        {"mesher", rendered(drops, "VRAY_TAVO_nimboMesher")},
        {"mesher's bin_mesh", rendered("insert_bin_mesh=1 bin_mesh=" + meshes, "VRAY_TAVO_nimboMesher")},
        {"Stravo mesher", rendered(drops, "VRAY_TAVO_stravoMesh")},
        {"particler", rendered(drops + " render_type=0", "VRAY_TAVO_nimboParticler")},
        {"cloud", clouded},
        {"mesher display",
         cooked("SOP_TAVO_Mesher_Display",
                {{"seqnum", "1"}, {"fname1", particles}, {"display_mesh1", "1"}, {"radius1", "0.5"}})},
        {"particle display", cooked("SOP_TAVO_Particle_Display", {{"seqnum", "1"}, {"fname1", particles}})},
        {"particle import", cooked("SOP_VQ_Particle_Import", {{"fname", particles}, {"range", "-9 9"}})},
        {"mesh import", cooked("SOP_VQ_Mesh_Import", {{"fname", meshes}})},
    };
    // The host's "$F" gives 3 at 2.6 and -4 at -3.6; frame -6 has no files, and reads frame 0's, but for the mesh
    // import node, whose probe keeps it to the frames that have them.
    for (const auto& [frame, height] : {std::pair{2.6, 30.0}, {-3.6, -40.0}, {-5.6, 0.0}})
        for (const auto& [reader, heightAt] : readers) {
            if (frame > kFirstFrame - 1 || reader != std::string_view("mesh import")) {
                EXPECT_NEAR(heightAt(frame), height, 0.1) << reader << " " << frame;
            }
        }

    // Halves go away from zero, in the host's names and in the plug-ins' own.
    for (const auto& [frame, height] : {std::pair{2.5, 30.0}, {-3.5, -40.0}}) {
        EXPECT_NEAR(readers[0].second(frame), height, 0.1) << frame;
        EXPECT_NEAR(readers[1].second(frame), height, 0.1) << frame;
        // Only the box of the frame that the drops come from encloses them.
        EXPECT_THAT(renderAt(frame, drops).shape.positions, Not(IsEmpty())) << frame;
        EXPECT_THAT(renderAt(frame, drops + " object_clip=1 clip_file_1=" + clips).shape.positions, IsEmpty()) << frame;
    }
}

TEST_F(RenderFrames, TheMesherDisplayCutsAnAnimatedClipObjectWhereTheRenderCutsIt)
{
    // A box of one unit along the host's x about x = f at frame f.
    scene.addGeometry(scene.addObject("clip"), "box", [](GU_Detail& cooked, int frame) {
        Shape box = cube({frame - 0.5, -1, -1}, {frame + 0.5, 1, 1});
        for (Tuple3U& face : box.triangles) std::swap(face[0], face[2]);
        addShape(cooked, box);
        return true;
    });
    exportFrames("ROP_VQ_SD_Export", {{"file_name", clips}, {"soppath1", "/obj/clip/box"}, {"mode1", "1"}}, 1, 9);
    // A rod of drops along the host's x from -1 to 11, which the caches hold as their z.
    std::vector<Vector3F> rod;
    for (int i = -10; i <= 110; ++i) rod.push_back({0, 0, 0.1F * static_cast<float>(i)});
    const std::string rodFile = dir.write("rod.bin", packBin(particlesAt(rod)));

    for (const int frame : {1, 5, 9}) {
        SCOPED_TRACE(frame);
        const Shape render =
            renderAt(frame, "file_path_1=" + rodFile +
                                " radius_1=0.1 polygon_size=0.05 object_clip=1 inside=0 clip_file_1=" + clips)
                .shape;
        const Shape display = cookedAt(frame, "SOP_TAVO_Mesher_Display",
                                       {{"seqnum", "1"},
                                        {"fname1", rodFile},
                                        {"display_mesh1", "1"},
                                        {"radius1", "0.1"},
                                        {"polygon_size", "0.05"},
                                        {"object_clip", "1"},
                                        {"inside", "0"},
                                        {"clip_file_1", clips}});
        for (const Shape* kept : {&render, &display}) {
            ASSERT_THAT(kept->positions, Not(IsEmpty()));
            EXPECT_NEAR(meanOf(kept->positions, &Vector3D::x), frame, 0.1);
            const auto [left, right] = std::ranges::minmax(kept->positions, {}, &Vector3D::x);
            EXPECT_NEAR(left.x, frame - 0.5, 0.15);
            EXPECT_NEAR(right.x, frame + 0.5, 0.15);
        }
    }
}

TEST_F(RenderFrames, AWaitForTheNextFrameEndsWhenItIsThereOrTheHostIsInterrupted)
{
    scene.addGeometry(scene.addObject("geo"), "shape", [](GU_Detail& cooked, int frame) {
        addShape(cooked, frameShape(frame));
        return true;
    });
    exportFrames("ROP_VQ_Mesh_Export", {{"file_name", meshes}, {"soppath", "/obj/geo/shape"}}, 1, 2);
    exportFrames("ROP_VQ_Particle_Export", {{"file_name", particles}, {"soppath", "/obj/geo/shape"}}, 1, 2);
    const std::pair<const char*, std::string> waits[] = {
        {"VRAY_TAVO_nimboMesher", "insert_bin_mesh=1 bin_mesh_wait=1 bin_mesh=" + meshes},
        {"VRAY_TAVO_nimboParticler", "render_type=0 wait_1=1 file_path_1=" + particles},
    };
    for (const auto& [plugin, settings] : waits) {
        SCOPED_TRACE(plugin);
        // Frame 2 is written, so frame 1 is whole.
        const Rendered whole = renderAt(1, settings, plugin);
        EXPECT_THAT(whole.shape.positions, SizeIs(3));
        EXPECT_THAT(whole.log, Not(HasSubstr("Next frame")));

        // Frame 3 never comes; the interrupt stops the wait at its third question, before it looks again.
        Scene::interruptAfter(2);
        const Rendered stopped = renderAt(2, settings, plugin);
        EXPECT_THAT(stopped.shape.positions, IsEmpty());
        const std::string next = standin::expandVariables(settings.substr(settings.rfind('=') + 1), 3);
        const std::string looked = "Next frame " + next + " doesn't exist waiting 3 secs...";
        const std::vector<std::string> lines = standin::split(stopped.log, '\n');
        EXPECT_THAT(lines,
                    AllOf(Contains(EndsWith(looked)).Times(1), Contains(EndsWith("Stopped waiting for " + next))));
    }
}

} // namespace
} // namespace support
