// Step counts that no render could finish, and the host's interrupt. That each run ends is shown by the timeout of
// these tests, which is far shorter than what the unbounded counts would take.

#include "host/library/scene.h"
#include "plugins/common/settings/setting_rules.h"
#include "tests/plugins/common/particle_block.h"
#include "tests/support/hosted/host_geometry.h"
#include "tests/support/hosted/mesher_rendering.h"

#include <gmock/gmock.h>

#include <cmath>

namespace support {
namespace {

using namespace testing;

// The text ends in a space so that callers can append settings directly. A setting appended later
// overrides the one given here, which is how a test replaces threads=2. The block's file lies in
// `dir`, which must therefore outlive the renders that use the text.
std::string block(TempDir& dir)
{
    return "file_path_1=" + writeParticleBlock(dir) + " radius_1=0.05 polygon_size=0.02 threads=2 ";
}

// What one render leaves behind; `shape` stays empty when the render yields no object, so an empty
// triangle list also stands for "nothing rendered".
struct Rendered {
    Shape shape;
    std::string console;
};

// Loads the plugin afresh for each call and captures standard output around render() alone, so
// `console` holds the messages of that render. The shape is taken before the function returns,
// while the rendering and the plugin it came from still exist.
Rendered render(const std::string& plugin, const std::string& settings)
{
    const standin::Plugin loaded(pluginPath(plugin));
    standin::Renderer renderer(loaded);
    configure(renderer, settings);
    internal::CaptureStdout();
    const standin::Rendering rendering = renderer.render();
    Rendered run{{}, internal::GetCapturedStdout()};
    if (!rendering.objects.empty()) run.shape = shapeOf(*rendering.objects[0].geometry);
    return run;
}

/// A mesher display node of `scene` that meshes the particle block, with `settings` besides.
SOP_Node& meshingDisplay(standin::Scene& scene, const standin::Plugin& display, TempDir& dir,
                         const standin::Assignments& settings)
{
    // The cast to a reference throws std::bad_cast if the plugin's node is not a SOP_Node, so a
    // wrong plugin fails the test here and not later.
    auto& node = dynamic_cast<SOP_Node&>(scene.addNode(display));
    standin::Assignments assignments{{"seqnum", "1"},
                                     {"fname1", writeParticleBlock(dir)},
                                     {"radius1", "0.05"},
                                     {"polygon_size", "0.02"},
                                     {"display_mesh1", "1"}};
    assignments.insert(assignments.end(), settings.begin(), settings.end());
    standin::Scene::set(node, assignments);
    return node;
}

// Also true for a shape without positions, so callers check first that there are triangles.
bool allFinite(const Shape& shape)
{
    return std::ranges::all_of(shape.positions, [](const corvane::Vector3D& p) {
        return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
    });
}

// Each case renders twice, once with the endless value and once with what should replace it, and
// the two meshes must agree. A count too high falls to its bound, 1000 steps or 100 filter
// iterations. An infinite offset or a count that is no number falls to its default, so the second
// run leaves that setting out.
TEST(BoundedRuns, EndlessCountsRunToTheirBoundAndAnEndlessOffsetIsRefused)
{
    TempDir dir;
    const std::string fluid = block(dir);
    struct Case {
        // `bounded` holds the settings that the run should amount to, and `warning` the message
        // from the setting's name on, either whole or only its start.
        const char* plugin;
        std::string settings, bounded, warning;
    };
    // `vdb` stops right after the equals sign, so a case has to continue it with the filter type:
    // vdb + "4 ..." reads volumefilter_type_1=4.
    const std::string smoothed = "filter_mesh=1 relax=0.5 ", vdb = "openvdb_meshing=1 volumefilter_type_1=";
    for (const Case& c : {
             Case{"VRAY_TAVO_nimboMesher", smoothed + "steps=2147483647", smoothed + "steps=1000",
                  "steps=2147483647 is more than the 1000 that a render can finish; 1000 is used"},
             {"VRAY_TAVO_stravoMesh", smoothed + "steps=2147483647", smoothed + "steps=1000", "steps=2147483647"},
             {"VRAY_TAVO_stravoMesh", "core_smoothing=1 core_smoothing_steps=2147483647",
              "core_smoothing=1 core_smoothing_steps=1000",
              "core_smoothing_steps=2147483647 is more than the 1000 that a render can finish; 1000 is used"},
             {"VRAY_TAVO_nimboMesher", vdb + "4 volumefilter_iterations_1=2147483647",
              vdb + "4 volumefilter_iterations_1=100",
              "volumefilter_iterations_1=2147483647 is more than the 100 that a render can finish; 100 is used"},
             {"VRAY_TAVO_nimboMesher", vdb + "0 volumefilter_offset_1=-inf", vdb + "0",
              "volumefilter_offset_1=-inf is not a finite number; its default 0 is used"},
             {"VRAY_TAVO_nimboMesher", vdb + "1 volumefilter_mute_1=0 volumefilter_iterations_1=nan",
              vdb + "1 volumefilter_mute_1=0", "volumefilter_iterations_1=nan is not a number; its default 0 is used"},
         }) {
        SCOPED_TRACE(std::string(c.plugin) + " " + c.settings);
        const Rendered endless = render(c.plugin, fluid + c.settings), bounded = render(c.plugin, fluid + c.bounded);
        EXPECT_THAT(endless.console, HasSubstr("Setting " + c.warning));
        EXPECT_THAT(endless.shape.triangles, Not(IsEmpty()));
        EXPECT_TRUE(allFinite(endless.shape));
        // The comparison is exact, without tolerance, so it relies on equal settings giving equal
        // positions on the two threads that `fluid` asks for.
        EXPECT_EQ(endless.shape.positions, bounded.shape.positions);
    }
}

TEST(BoundedRuns, ThreadCountsBeyondTheMachineRunOnItsProcessors)
{
    TempDir dir;
    const std::string fluid = block(dir);
    // The expected number comes from the function in the plugins' own setting rules, so the test
    // fits whatever number of processors the process may use, as long as it is below 100000.
    const std::string processors = std::to_string(settings::processorCount());
    for (const char* plugin : {"VRAY_TAVO_nimboMesher", "VRAY_TAVO_stravoMesh"}) {
        // The mesh of threads=0 is the reference; as every other count must give the same
        // positions, the result may not depend on how the work is split among threads.
        const Shape alone = render(plugin, fluid + "threads=0").shape;
        ASSERT_THAT(alone.triangles, Not(IsEmpty()));
        // The warning shows the number as the host holds it, beyond what an integer can; "nan" has the default.
        for (const auto& [threads, shown] :
             {std::pair{"100000", "100000"}, {"4294967296", "4294967296"}, {"inf", "inf"}, {"-1", ""}, {"nan", ""}}) {
            SCOPED_TRACE(std::string(plugin) + " threads=" + threads);
            const Rendered run = render(plugin, fluid + "threads=" + threads);
            EXPECT_EQ(run.shape.positions, alone.positions);
            const std::string warning = std::string("Setting threads=") + shown + " is more than the " + processors +
                                        " processors that this process may use; " + processors + " is used";
            // Three outcomes are told apart: a count too high is cut with a warning, nan falls to
            // the default with another, and -1 passes without a word. 4294967296 is 2^32, which
            // would become 0 if it were narrowed to 32 bits before the check, and the warning
            // would be lost.
            if (*shown)
                EXPECT_THAT(run.console, HasSubstr(warning));
            else if (std::string(threads) == "nan")
                EXPECT_THAT(run.console, HasSubstr("Setting threads=nan is not a number; its default 0 is used"));
            else
                EXPECT_THAT(run.console, Not(HasSubstr("Setting threads")));
        }
    }

    const standin::Plugin display(pluginPath("SOP_TAVO_Mesher_Display"));
    standin::Scene scene;
    SOP_Node& node = meshingDisplay(scene, display, dir, {{"threads", "100000"}});
    // The cook comes first because the warnings read below are those it leaves on the node.
    EXPECT_THAT(shapeOf(standin::Scene::cook(node, 1)).triangles, Not(IsEmpty()));
    EXPECT_THAT(messagesOf(node, UT_ERROR_WARNING),
                Contains("Setting threads=100000 is more than the " + processors +
                         " processors that this process may use; " + processors + " is used"));
}

TEST(BoundedRuns, TheDisplaysVolumeFilterCountIsBoundedAndAnIterationCountThatIsNoNumberIsNamed)
{
    TempDir dir;
    const standin::Plugin display(pluginPath("SOP_TAVO_Mesher_Display"));
    standin::Scene scene;
    // Each call adds a new node to the same scene, so messages of an earlier node do not mix in.
    // The braces of the pair matter: they fix evaluation from left to right, so the cook is done
    // before its warnings are read. Parentheses would leave that order open.
    const auto meshOf = [&](const standin::Assignments& settings) {
        SOP_Node& node = meshingDisplay(scene, display, dir, settings);
        return std::pair{shapeOf(standin::Scene::cook(node, 1)), messagesOf(node, UT_ERROR_WARNING)};
    };
    // The instances beyond the tenth default to dilating by an offset of 0, which leaves the field as it is.
    const auto [bounded, none] = meshOf({{"volumefiltersnum", "100"}});
    ASSERT_THAT(bounded.triangles, Not(IsEmpty()));
    // 100 is itself allowed: the bound is inclusive, and reaching it gives no warning.
    EXPECT_THAT(none, IsEmpty());
    for (const char* count : {"1e7", "inf"}) {
        SCOPED_TRACE(count);
        const auto [endless, warnings] = meshOf({{"volumefiltersnum", count}});
        EXPECT_EQ(endless.positions, bounded.positions);
        EXPECT_THAT(warnings,
                    Contains(HasSubstr("is more than the 100 volume filters that a cook can run; 100 is used")));
    }
    // Muting is switched off for the first filter, so its iteration count of nan is really read;
    // the default of 0 still leaves a mesh.
    const auto [unfiltered, named] =
        meshOf({{"volumefilter_mute1", "0"}, {"volumefilter_type1", "0"}, {"volumefilter_iterations1", "nan"}});
    EXPECT_THAT(unfiltered.triangles, Not(IsEmpty()));
    EXPECT_THAT(named, Contains("Setting volumefilter_iterations1=nan is not a number; its default 0 is used"));
}

TEST(BoundedRuns, AnInterruptDuringTheStepsLeavesNothingToRender)
{
    TempDir dir;
    const std::string fluid = block(dir);
    for (const auto& [plugin, steps] : {std::pair{"VRAY_TAVO_nimboMesher", "filter_mesh=1 relax=0.5 steps="},
                                        std::pair{"VRAY_TAVO_stravoMesh", "core_smoothing=1 core_smoothing_steps="}}) {
        SCOPED_TRACE(plugin);
        // Meshing asks the host a few times; each step asks once more, and the host says yes at the 500th question.
        standin::Scene::interruptAfter(500);
        // 1000 steps ask more than 500 questions, so the interrupt falls among the steps, and the
        // mesh begun must be dropped, not returned half smoothed.
        EXPECT_THAT(render(plugin, fluid + steps + "1000").shape.triangles, IsEmpty());
        // The first render has used up the count, so it is set again. A single step stays below
        // 500 questions and must give its mesh, which shows that the emptiness above is due to the
        // interrupt.
        standin::Scene::interruptAfter(500);
        EXPECT_THAT(render(plugin, fluid + steps + "1").shape.triangles, Not(IsEmpty()));
        // The count is set through a static function and outlives this test, so it is switched off
        // for the renders that follow.
        standin::Scene::interruptAfter(-1);
    }
}

// The node's tile counts are real numbers, which may reach past what a signed count holds: the sea that they ask for is
// refused in words, as one of a smaller count too many is, and not tiled as though the count were none.
TEST(BoundedRuns, TheDisplaysTileCountsBeyondSignedRangeRefuseTheSea)
{
    TempDir dir;
    const standin::Plugin loaded(pluginPath("SOP_TAVO_Mesher_Display"));
    // 1000000 fits a signed 32-bit count, 3e9 is past its maximum of 2147483647, and 1e30 is past
    // a 64-bit one too.
    for (const char* repeats : {"1000000", "3e9", "1e30"}) {
        SCOPED_TRACE(repeats);
        standin::Scene scene;
        SOP_Node& node = meshingDisplay(scene, loaded, dir,
                                        {{"stravo_mesh", "1"},
                                         {"open_boundaries", "1"},
                                         {"extension", "1"},
                                         {"projection_box_min", "0.05 -0.2 0.05"},
                                         {"projection_box_max", "0.15 10 0.15"},
                                         {"repeat_upos", repeats},
                                         {"threads", "2"}});
        const Shape shape = shapeOf(standin::Scene::cook(node, 1));
        // Only the sea is left out; the mesh of the particles must still come through.
        EXPECT_THAT(shape.triangles, Not(IsEmpty()));
        EXPECT_TRUE(allFinite(shape));
        // AllOf inside Contains asks for both phrases in one and the same message.
        EXPECT_THAT(messagesOf(node, UT_ERROR_WARNING),
                    Contains(AllOf(HasSubstr("copies of its tile"), HasSubstr("it is left out"))));
    }
}

} // namespace
} // namespace support
