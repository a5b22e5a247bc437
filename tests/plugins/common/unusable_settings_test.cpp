// Every real argument of the render procedurals and every real parameter of the display nodes, one at a time not a
// number, infinite either way or 1e30, and every integer one at its largest value, the others as a small scene has
// them. Each run must end, within the timeout of these tests, hand over only finite positions, and name in a warning
// each setting whose value it does not use as given: one that is not finite never is.

#include "host/library/renderer.h"
#include "host/library/scene.h"
#include "host/library/text.h"
#include "tests/plugins/common/particle_block.h"
#include "tests/support/hosted/built_files.h"
#include "tests/support/hosted/host_geometry.h"
#include "tests/support/hosted/numeric_settings.h"

#include <gmock/gmock.h>

#include <cmath>

namespace support {
namespace {

using namespace testing;
using standin::Assignments;
using standin::Scene;

// Kept as texts, since arguments and parameters are set from texts here. The first three are not
// finite and must be named in a warning; 1e30 is finite and fits a float, so a setting may use it
// as given.
constexpr const char* kRealValues[] = {"nan", "inf", "-inf", "1e30"};
constexpr const char* kLargestInteger = "2147483647";

/// The integers that make a render wait for a file that never comes, and the instance counts, of which the host makes
/// every instance.
constexpr std::string_view kPassedOver[] = {"wait_1", "bin_mesh_wait", "seqnum", "volumefiltersnum"};
/// Each step of these runs over the whole mesh or level set, and more threads than processors only share them.
constexpr std::string_view kStepCounts[] = {"steps",   "core_smoothing_steps",      "smoothing_steps",
                                            "threads", "volumefilter_iterations_1", "volumefilter_iterations1"};

using Setting = NumericSetting;

/// How one run ended.
struct Outcome {
    bool finite = true;
    std::string messages; ///< The console, or the node's warnings.
};

bool isFinite(const corvane::Vector3D& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// An empty geometry passes, as all_of holds for no elements: a run that refuses to mesh anything
// still counts as finite.
bool allFinite(const GU_Detail& geometry)
{
    return std::ranges::all_of(shapeOf(geometry).positions, isFinite);
}

bool allFinite(const UT_BoundingBox& box)
{
    return std::ranges::all_of(
        std::initializer_list<float>{box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z},
        [](float value) { return std::isfinite(value); });
}

bool allFinite(const UT_Matrix4& matrix)
{
    return std::ranges::all_of(matrix.rows, [](const auto& row) {
        return std::ranges::all_of(row, [](double value) { return std::isfinite(value); });
    });
}

// Gives every component of a tuple the same value, parted by spaces: "nan" for 3 components
// becomes "nan nan nan". With 0 or 1 components the value stands alone.
std::string repeated(const std::string& value, std::size_t components)
{
    std::string text = value;
    for (std::size_t i = 1; i < components; ++i) text += " " + value;
    return text;
}

// Sweeps one plugin at a time: sweepProcedural and sweepDisplay list the numeric settings of a
// plugin and hand sweep a function that makes one run, and sweep picks the values and judges each
// Outcome. A run starts from a new renderer or scene, so no bad value is carried into the next
// one.
class UnusableSettings : public Test {
protected:
    UnusableSettings()
    {
        // A ramp of 2 by 2 texels, for the displacement.
        std::string waves = "P6 2 2 255\n";
        // The header is followed by raw bytes, three to a texel. Red climbs 0, 64, 128, 192 while
        // green falls 255, 191, 127, 63, so the displacement differs from texel to texel.
        for (int texel = 0; texel < 4; ++texel) waves += {char(texel * 64), char(255 - texel * 64), char(texel * 20)};
        texture = dir.write("waves.ppm", waves);
    }

    /// Runs `run` for every setting and value, and checks how each run ended.
    template <class Run>
    void sweep(const std::string& plugin, const std::vector<Setting>& settings, Run run)
    {
        // With an empty list the loops below would check nothing and the test would pass.
        ASSERT_THAT(settings, Not(IsEmpty())) << plugin;
        for (const Setting& setting : settings) {
            if (std::ranges::find(kPassedOver, setting.name) != std::end(kPassedOver)) continue;
            // Looked up by name apart from isReal, because a step count may be declared as a real
            // or as an integer setting; the check on bounds below serves both.
            const bool isStepCount = std::ranges::find(kStepCounts, setting.name) != std::end(kStepCounts);
            for (const std::string& value :
                 setting.isReal ? std::vector<std::string>(std::begin(kRealValues), std::end(kRealValues))
                                : std::vector<std::string>{kLargestInteger}) {
                const std::string row = plugin + " " + setting.name + "=" + value;
                const Outcome outcome = run(setting.name, repeated(value, setting.components));
                EXPECT_TRUE(outcome.finite) << row << " handed over positions that are not finite";
                const std::string named = "Setting " + setting.name + "=";
                // A finite value may be used as it is, so a message is demanded only for the three
                // that are not finite. An integer setting has to be named only if it is a step
                // count.
                if (setting.isReal && value != "1e30") {
                    EXPECT_THAT(outcome.messages, HasSubstr(named)) << row << " is not named as refused";
                }
                // Beyond being named, a step count has to say that it was cut: the fragment is the
                // wording of a bounded count's warning, not of a refusal.
                if (isStepCount && (value == kLargestInteger || value == "1e30")) {
                    EXPECT_THAT(outcome.messages, AllOf(HasSubstr(named), HasSubstr("is more than the")))
                        << row << " is not named as bounded";
                }
            }
        }
    }

    // `input` is a list of name=value words parted by spaces. The plugin is loaded once, before
    // the renderers that use it, and so outlives them all.
    void sweepProcedural(const std::string& plugin, const std::string& input)
    {
        const standin::Plugin loaded(pluginPath(plugin));
        sweep(plugin, numericArguments(standin::Renderer(loaded).argumentTable()),
              [&](const std::string& name, const std::string& value) {
                  Outcome outcome;
                  standin::Renderer renderer(loaded);
                  for (std::string word : standin::split(input)) {
                      // The input is split at spaces first, so a tuple within it is written with
                      // commas: a word "name=1,2,3" sets the value "1 2 3".
                      std::ranges::replace(word, ',', ' ');
                      renderer.setArgument(word.substr(0, word.find('=')), word.substr(word.find('=') + 1));
                  }
                  // Set after the input, so that the swept value takes the place of one given
                  // there: radius_1=0.05 of the block must not survive when radius_1=nan is the
                  // case.
                  renderer.setArgument(name, value);
                  // Both streams are captured, so a warning counts on either. Each capture has to
                  // be ended before the next run starts one, as GoogleTest allows a single capture
                  // per stream.
                  internal::CaptureStdout();
                  internal::CaptureStderr();
                  const standin::Rendering rendering = renderer.render();
                  outcome.messages = internal::GetCapturedStdout() + internal::GetCapturedStderr();
                  outcome.finite = allFinite(rendering.box);
                  // For a volume the transform and the box are judged and the test stops at
                  // object.volume, before the geometry is dereferenced.
                  for (const standin::RenderObject& object : rendering.objects)
                      outcome.finite = outcome.finite && allFinite(object.transform) && allFinite(object.box) &&
                                       (object.volume || allFinite(*object.geometry));
                  return outcome;
              });
    }

    // The node in `described` serves to list the parameters and is not cooked. Each run then
    // builds a scene of its own, in which the input is set before the swept value, for the same
    // reason as in sweepProcedural.
    void sweepDisplay(const std::string& plugin, const Assignments& input)
    {
        const standin::Plugin loaded(pluginPath(plugin));
        Scene described;
        sweep(plugin, numericParameters(described.addNode(loaded)),
              [&](const std::string& name, const std::string& value) {
                  Scene scene;
                  // The cast to a reference throws std::bad_cast if the plugin's node is no
                  // SOP_Node, which ends the test instead of cooking a wrong type.
                  auto& node = dynamic_cast<SOP_Node&>(scene.addNode(loaded));
                  Scene::set(node, input);
                  Scene::set(node, name, value);
                  Outcome outcome;
                  outcome.finite = allFinite(Scene::cook(node, 1));
                  // Read after the cook, so that warnings raised while cooking are among them.
                  for (const std::string& warning : messagesOf(node, UT_ERROR_WARNING))
                      outcome.messages += warning + "\n";
                  return outcome;
              });
    }

    /// The block, meshed small enough to be quick.
    std::string meshedBlock() { return "file_path_1=" + writeParticleBlock(dir) + " radius_1=0.05 polygon_size=0.02 "; }

    TempDir dir;
    std::string texture;
};

// Sweeps the whole argument table twice, once with the filtered mesh and once with
// openvdb_meshing=1 and a volume filter, since the switch changes which settings take part in a
// run.
TEST_F(UnusableSettings, NimboMesherOnEitherPath)
{
    sweepProcedural("VRAY_TAVO_nimboMesher", meshedBlock() + "filter_mesh=1 threads=2");
    sweepProcedural("VRAY_TAVO_nimboMesher", meshedBlock() + "openvdb_meshing=1 volumefilter_type_1=0 threads=2");
}

// The optional stages are switched on together, so that a bad value of theirs meets the stage that
// would use it. The texture path comes last because it is appended to the text.
TEST_F(UnusableSettings, StravoMeshWithItsFiltersDisplacementAndMapping)
{
    sweepProcedural("VRAY_TAVO_stravoMesh", meshedBlock() +
                                                "filter_mesh=1 splash_thinning=1 core_smoothing=1 "
                                                "displacement=1 uvw_mapping=2 threads=2 displacement_file=" +
                                                texture);
}

// One block serves both sweeps. It is not taken from meshedBlock, whose radius_1 and polygon_size
// are arguments for meshing.
TEST_F(UnusableSettings, ParticlerAndCloud)
{
    const std::string block = writeParticleBlock(dir);
    sweepProcedural("VRAY_TAVO_nimboParticler", "file_path_1=" + block + " is_multipoint=1 mp_density=2");
    sweepProcedural("VRAY_TAVO_cloud", "file_path_1=" + block + " radius_scale_1=0.05 cell_size_1=0.02");
}

// seqnum=1 makes the one instance whose fname1 and radius1 are set here; the sweep passes seqnum
// over, so it stays 1 in every run.
TEST_F(UnusableSettings, MesherDisplayMeshingAStravoMesh)
{
    sweepDisplay("SOP_TAVO_Mesher_Display", {{"seqnum", "1"},
                                             {"fname1", writeParticleBlock(dir)},
                                             {"radius1", "0.05"},
                                             {"polygon_size", "0.02"},
                                             {"display_mesh1", "1"},
                                             {"stravo_mesh", "1"},
                                             {"filter_mesh", "1"},
                                             {"use_displacement", "1"},
                                             {"displacement_file", texture},
                                             {"uvw_mapping", "2"},
                                             {"threads", "2"}});
}

TEST_F(UnusableSettings, ParticleDisplay)
{
    sweepDisplay("SOP_TAVO_Particle_Display", {{"seqnum", "1"}, {"fname1", writeParticleBlock(dir)}});
}

/// What a procedural hands over, as positions and the densities of a volume at a few of them.
struct Handed {
    std::vector<corvane::Vector3D> positions;
    std::vector<float> densities;
    std::string console;
};

Handed handed(const standin::Plugin& plugin, const std::string& settings)
{
    standin::Renderer renderer(plugin);
    for (std::string word : standin::split(settings))
        renderer.setArgument(word.substr(0, word.find('=')), word.substr(word.find('=') + 1));
    internal::CaptureStdout();
    const standin::Rendering rendering = renderer.render();
    // Taking the captured text here also ends the capture, before any geometry is read. Standard
    // error is not captured, so the checks on `console` concern standard output alone.
    Handed result{{}, {}, internal::GetCapturedStdout()};
    for (const standin::RenderObject& object : rendering.objects) {
        // The geometry is read for volumes too, unlike in the sweep, so each object has to carry
        // one.
        const Shape shape = shapeOf(*object.geometry);
        result.positions.insert(result.positions.end(), shape.positions.begin(), shape.positions.end());
        if (object.volume)
            for (const float x : {0.0F, 0.05F, 0.1F, 0.15F, 0.2F})
                result.densities.push_back(standin::sampleDensity(*object.volume, {x, 0.1F, 0.1F}));
    }
    return result;
}

TEST_F(UnusableSettings, ARefusedValueRendersAsItsDefaultAndIsNamedOnce)
{
    const std::string block = writeParticleBlock(dir);
    // Holds no radius, so that the third case can compare a refused radius_1 with its default. The
    // trailing space lets the cases append more words.
    const std::string fluid = "file_path_1=" + block + " polygon_size=0.02 threads=2 ";
    struct Case {
        const char* plugin;
        std::string settings, refused, standIn;
    };
    // Each row pairs a refused setting with the same setting at its default, written out. The two
    // runs share plugin and other settings, so only the refusal can make them differ.
    for (const Case& c : {
             Case{"VRAY_TAVO_nimboMesher", fluid + "radius_1=0.05 filter_mesh=1", "relax=nan", "relax=0"},
             {"VRAY_TAVO_nimboMesher", fluid + "radius_1=0.05 filter_mesh=1 relax=0.5", "tension=1.5", "tension=0"},
             {"VRAY_TAVO_nimboMesher", fluid, "radius_1=-0.05", "radius_1=0.08"},
             {"VRAY_TAVO_stravoMesh", fluid + "radius_1=0.05 splash_thinning=1", "splash_thinning_size=-2",
              "splash_thinning_size=0.5"},
             {"VRAY_TAVO_nimboParticler", "file_path_1=" + block + " is_multipoint=1 mp_density=2",
              "mp_dispersion=-inf", "mp_dispersion=1"},
             {"VRAY_TAVO_cloud", "file_path_1=" + block, "radius_scale_1=0", "radius_scale_1=0.15"},
         }) {
        SCOPED_TRACE(std::string(c.plugin) + " " + c.refused);
        const standin::Plugin plugin(pluginPath(c.plugin));
        const Handed refused = handed(plugin, c.settings + " " + c.refused),
                     standIn = handed(plugin, c.settings + " " + c.standIn);
        // Compared exactly, without a tolerance: a refused value has to lead to the very same
        // numbers as the default.
        EXPECT_EQ(refused.positions, standIn.positions);
        EXPECT_EQ(refused.densities, standIn.densities);
        // Two empty results would be equal as well, so at least one position or density is
        // demanded.
        EXPECT_THAT(refused.positions.size() + refused.densities.size(), Gt(0U));
        const std::string warning = "Setting " + c.refused;
        const std::size_t first = refused.console.find(warning);
        EXPECT_NE(first, std::string::npos);
        // Looks for a second mention from one character past the first. If there was none, first
        // is npos and first + 1 wraps to 0, so the search starts over and fails nothing more.
        EXPECT_EQ(refused.console.find(warning, first + 1), std::string::npos);
        EXPECT_THAT(standIn.console, Not(HasSubstr("Setting ")));
    }
}

} // namespace
} // namespace support
