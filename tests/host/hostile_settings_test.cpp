// Every numeric argument and parameter of every plug-in, one at a time at a hostile value, the others at their
// defaults. Each run must end in a result, which may be empty, or a logged failure: no crash, no hang, no exception in
// the host, and no position that is not a number.

#include "host/library/command_line.h"
#include "host/library/dialog_state.h"
#include "host/library/errors.h"
#include "host/library/node_state.h"
#include "host/library/renderer.h"
#include "host/library/scene.h"
#include "host/library/text.h"
#include "tests/support/hosted/built_files.h"
#include "tests/support/hosted/host_geometry.h"
#include "tests/support/hosted/numeric_settings.h"
#include "tests/support/mesh_files.h"
#include "tests/support/particle_files.h"
#include "tests/support/temp_dir.h"

#include <gmock/gmock.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <regex>
#include <thread>

#include <unistd.h>

extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace support {
namespace {

using namespace testing;
using standin::Assignments;
using standin::Scene;

struct HostileValue {
    const char* text;
    bool realOnly; ///< An integer takes it as the largest int, or as nothing at all.
};

constexpr HostileValue kHostileValues[] = {{"0", false},          {"-1", false}, {"1e30", true},
                                           {"2147483647", false}, {"nan", true}, {"inf", true}};

/// Settings whose hostile values are passed over, with the reason in a word: the switches that wait for a cache, and
/// huge values that only make the work long or large. No value is capped for them.
struct Exemption {
    std::string_view plugin; ///< Empty for every plug-in.
    std::string_view name;
    std::string_view value; ///< Empty for every value.
    std::string_view reason;
};

constexpr Exemption kExemptions[] = {
    {"", "wait_1", "", "wait"},
    {"", "bin_mesh_wait", "", "wait"},
    // The host makes every instance of a multi-parameter.
    {"", "seqnum", "2147483647", "instances"},
    {"", "volumefiltersnum", "2147483647", "instances"},
    {"", "numobj", "2147483647", "instances"},
    // Above 100 the display repeats each particle: this many times over makes 86 million points of four.
    {"SOP_TAVO_Mesher_Display", "lod", "2147483647", "repeats"},
};

bool isExempt(std::string_view plugin, std::string_view name, std::string_view value)
{
    return std::ranges::any_of(kExemptions, [&](const Exemption& exemption) {
        return (exemption.plugin.empty() || exemption.plugin == plugin) && exemption.name == name &&
               (exemption.value.empty() || exemption.value == value);
    });
}

using Setting = NumericSetting;

/// `value` for every component.
std::string repeated(const char* value, std::size_t components)
{
    std::string text = value;
    for (std::size_t i = 1; i < components; ++i) text += std::string(" ") + value;
    return text;
}

// The case that runs, for a crash or a hang to name on the error stream as it was before any capture.
char gRunning[512];
int gConsole = STDERR_FILENO;

/// How one run ended.
struct Outcome {
    std::string escaped; ///< What reached the host, if anything did.
    bool finite = true;  ///< Every position made, and every transform, is a number.
    bool ended = true;   ///< With a result or a failure that the user is shown, where the host shows one.
};

bool allFinite(const GU_Detail& geometry)
{
    for (const corvane::Vector3D& p : shapeOf(geometry).positions)
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
    return true;
}

bool allFinite(const UT_Matrix4& matrix)
{
    for (const auto& row : matrix.rows)
        for (const double value : row)
            if (!std::isfinite(value)) return false;
    return true;
}

/// Runs `work` with the console captured, and notes an exception that leaves it.
template <class Work>
Outcome captured(Work work)
{
    Outcome outcome;
    internal::CaptureStdout();
    internal::CaptureStderr();
    try {
        work(outcome);
    } catch (const std::exception& error) {
        outcome.escaped = error.what();
    } catch (...) {
        outcome.escaped = "an exception of unknown type";
    }
    internal::GetCapturedStdout();
    internal::GetCapturedStderr();
    return outcome;
}

void nameRunningCase()
{
    const char prefix[] = "\nhostile settings: died in ";
    [[maybe_unused]] auto written = write(gConsole, prefix, sizeof prefix - 1);
    written = write(gConsole, gRunning, std::strlen(gRunning));
    written = write(gConsole, "\n", 1);
}

void onFatalSignal(int signal)
{
    nameRunningCase();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

/// Names the running case when the process dies, and ends it when a case runs for more than a minute.
class Watchdog {
public:
    Watchdog() : thread_([this] { watch(); })
    {
        if (gConsole == STDERR_FILENO) gConsole = dup(STDERR_FILENO);
        for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) std::signal(signal, onFatalSignal);
        if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(nameRunningCase);
    }
    ~Watchdog()
    {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }

    void start(const std::string& name)
    {
        const std::lock_guard lock(mutex_);
        std::snprintf(gRunning, sizeof gRunning, "%s", name.c_str());
        started_ = std::chrono::steady_clock::now();
    }

private:
    void watch()
    {
        std::unique_lock lock(mutex_);
        while (!wake_.wait_for(lock, std::chrono::seconds(1), [&] { return stopping_; }))
            if (std::chrono::steady_clock::now() - started_ > std::chrono::minutes(1)) {
                nameRunningCase();
                std::abort();
            }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    std::thread thread_;
};

/// A plug-in with its small valid input, run once for every numeric setting and hostile value.
class HostileSettings : public Test {
protected:
    void SetUp() override
    {
        particles = dir.write("blob.bin", packBin(particlesAt(std::vector<corvane::Vector3F>(
                                              {{0, 0, 0}, {0.1F, 0, 0}, {0, 0.1F, 0}, {0, 0, 0.1F}}))));
        // A wave texture of 2 by 2 texels, so that the mesh is displaced and refined little.
        std::string waves = "P6 2 2 255\n";
        for (int texel = 0; texel < 4; ++texel) waves += {char(texel * 64), char(255 - texel * 64), char(texel * 20)};
        texture = dir.write("waves.ppm", waves);
        dir.write("mesh.1.bin",
                  MeshBinFile{.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, .triangles = {{0, 1, 2}}}.bytes());
    }

    /// Runs `run` for each setting and hostile value, and checks how each run ended.
    template <class Run>
    void sweep(const std::string& plugin, const std::vector<Setting>& settings, Run run)
    {
        ASSERT_THAT(settings, Not(IsEmpty())) << plugin;
        for (const Setting& setting : settings)
            for (const HostileValue& value : kHostileValues) {
                if ((value.realOnly && !setting.isReal) || isExempt(plugin, setting.name, value.text)) continue;
                const std::string name = plugin + " " + setting.name + "=" + value.text;
                watchdog.start(name);
                const Outcome outcome = run(setting.name, repeated(value.text, setting.components));
                EXPECT_EQ(outcome.escaped, "") << name;
                EXPECT_TRUE(outcome.finite) << name << " made positions that are not numbers";
                EXPECT_TRUE(outcome.ended) << name << " ended without a word";
            }
    }

    void sweepProcedural(const std::string& plugin, const Assignments& input)
    {
        const standin::Plugin loaded(pluginPath(plugin));
        sweep(plugin, numericArguments(standin::Renderer(loaded).argumentTable()),
              [&](const std::string& name, const std::string& value) {
                  return captured([&](Outcome& outcome) {
                      standin::Renderer renderer(loaded);
                      for (const auto& [inputName, inputValue] : input) renderer.setArgument(inputName, inputValue);
                      renderer.setArgument(name, value);
                      for (const standin::RenderObject& object : renderer.render().objects) {
                          outcome.finite = outcome.finite && allFinite(object.transform);
                          if (!object.volume) outcome.finite = outcome.finite && allFinite(*object.geometry);
                      }
                  });
              });
    }

    void sweepSurfaceOperator(const std::string& plugin, const Assignments& input)
    {
        const standin::Plugin loaded(pluginPath(plugin));
        Scene described;
        sweep(plugin, numericParameters(described.addNode(loaded)),
              [&](const std::string& name, const std::string& value) {
                  return captured([&](Outcome& outcome) {
                      Scene scene;
                      auto& node = dynamic_cast<SOP_Node&>(scene.addNode(loaded));
                      Scene::set(node, input);
                      Scene::set(node, name, value);
                      outcome.finite = allFinite(Scene::cook(node, 1));
                  });
              });
    }

    void sweepDriver(const std::string& plugin, const std::string& sourceParameter)
    {
        const standin::Plugin loaded(pluginPath(plugin));
        Scene described;
        sweep(plugin, numericParameters(described.addNode(loaded)),
              [&](const std::string& name, const std::string& value) {
                  return captured([&](Outcome& outcome) {
                      Scene scene;
                      scene.addGeometry(scene.addObject("geo"), "shape", [](GU_Detail& cooked, int) {
                          addShape(cooked, tetrahedron());
                          return true;
                      });
                      auto& driver = dynamic_cast<ROP_Node&>(scene.addNode(loaded));
                      Scene::set(driver, sourceParameter, "/obj/geo/shape");
                      // The render sets the frame range itself.
                      const auto frames = standin::parseNumbers(name, value, 0);
                      const int frame = name == "f" ? standin::toInteger(frames[0]) : 1;
                      if (name != "f") Scene::set(driver, name, value);
                      // After the setting, as a change of file type names a default file in the working folder.
                      Scene::set(driver, "file_name", dir.file(plugin + ".out"));
                      // A driver that stops the render says why.
                      outcome.ended = Scene::render(driver, frame, frame) || !messagesOf(driver).empty();
                  });
              });
    }

    /// Every number of a scene document that the command reads, by the name of its parameter. A vector is one.
    void sweepCommand(const std::filesystem::path& document)
    {
        const standin::Plugin loaded(pluginPath("CMD_TAVO_MeshImport"));
        const std::filesystem::path folder = std::filesystem::path(loaded.path()).parent_path();
        setenv("HH", folder.parent_path().c_str(), 1);
        unsetenv("HOUDINI_UI_PATH");
        std::filesystem::copy(document.parent_path() / "cache", dir.file("cache"));
        const Bytes bytes = readFile(document.string());
        const std::string text(bytes.begin(), bytes.end());
        const std::regex number(R"re(<parameter name="([^"]*)"><(int|float|double|vector_3f)>(.*?)</\2>)re");

        std::vector<Setting> settings;
        std::vector<std::smatch> places;
        for (auto match = std::sregex_iterator(text.begin(), text.end(), number); match != std::sregex_iterator();
             ++match) {
            settings.push_back({std::to_string(places.size()) + ":" + (*match)[1].str(), 1, (*match)[2] != "int"});
            places.push_back(*match);
        }
        sweep("CMD_TAVO_MeshImport", settings, [&](const std::string& name, const std::string& value) {
            const std::smatch& place = places.at(std::stoul(name));
            const std::string held =
                place[2] == "vector_3f" ? "<x>" + value + "</x><y>" + value + "</y><z>" + value + "</z>" : value;
            const std::string file = dir.write("scene.xml", text.substr(0, place.position(3)) + held +
                                                                text.substr(place.position(3) + place.length(3)));
            return captured([&](Outcome& outcome) {
                Scene scene;
                scene.addRenderNodeTypes(folder);
                standin::CommandLine commands;
                commands.load(loaded);
                commands.run("tavo_mesh_import");
                AP_Interface& dialog = *standin::DialogState::open().at(0);
                standin::DialogState::enterFile(dialog, file);
                standin::DialogState::press(dialog);
                // The dialog says "Import Successful!", or what went wrong.
                outcome.ended = !standin::DialogState::status(dialog).empty();
            });
        });
    }

    TempDir dir;
    std::string particles;
    std::string texture;
    Watchdog watchdog;
};

// The sweeps of the mesher plug-ins are tests of their own, which a parallel run spreads over the processors.
TEST_F(HostileSettings, NimboMesherEndsInAResultOrALoggedFailure)
{
    sweepProcedural("VRAY_TAVO_nimboMesher", {{"file_path_1", particles}, {"radius_1", "0.1"}});
}

TEST_F(HostileSettings, DisplacedStravoMeshEndsInAResultOrALoggedFailure)
{
    sweepProcedural(
        "VRAY_TAVO_stravoMesh",
        {{"file_path_1", particles}, {"radius_1", "0.1"}, {"displacement", "1"}, {"displacement_file", texture}});
}

TEST_F(HostileSettings, ParticlerAndCloudEndInAResultOrALoggedFailure)
{
    sweepProcedural("VRAY_TAVO_nimboParticler", {{"file_path_1", particles}});
    sweepProcedural("VRAY_TAVO_cloud", {{"file_path_1", particles}, {"radius_scale_1", "0.5"}});
}

TEST_F(HostileSettings, DisplacedMesherDisplayEndsInAResultOrANodeError)
{
    sweepSurfaceOperator(
        "SOP_TAVO_Mesher_Display",
        {{"fname1", particles}, {"display_mesh1", "1"}, {"use_displacement", "1"}, {"displacement_file", texture}});
}

TEST_F(HostileSettings, ParticleDisplayAndImportNodesEndInAResultOrANodeError)
{
    sweepSurfaceOperator("SOP_TAVO_Particle_Display", {{"fname1", particles}});
    sweepSurfaceOperator("SOP_VQ_Particle_Import", {{"fname", particles}, {"range", "1 1"}});
    sweepSurfaceOperator("SOP_VQ_Mesh_Import", {{"fname", dir.file("mesh.$F.bin")}});
}

TEST_F(HostileSettings, ExportDriversEndInAFileOrADriverError)
{
    sweepDriver("ROP_VQ_Particle_Export", "soppath");
    sweepDriver("ROP_VQ_Mesh_Export", "soppath");
    sweepDriver("ROP_VQ_SD_Export", "soppath1");
}

TEST_F(HostileSettings, WhatCannotBeHeldIsAnEmptyResultWithAFailure)
{
    // A density of a trillion points about each particle is a count beyond 32 bits.
    const standin::Plugin particler(pluginPath("VRAY_TAVO_nimboParticler"));
    standin::Renderer renderer(particler);
    for (const auto& [name, value] :
         Assignments{{"file_path_1", particles}, {"is_multipoint", "1"}, {"mp_density", "1e12"}})
        renderer.setArgument(name, value);
    internal::CaptureStderr();
    EXPECT_THAT(renderer.render().objects, IsEmpty());
    EXPECT_THAT(internal::GetCapturedStderr(), HasSubstr("The particles do not fit in memory"));

    // Above 100 the display repeats each particle; past four billion repeats no frame can hold them.
    const standin::Plugin display(pluginPath("SOP_TAVO_Mesher_Display"));
    for (const char* lod : {"1e30", "1e15"}) {
        Scene scene;
        auto& node = dynamic_cast<SOP_Node&>(scene.addNode(display));
        Scene::set(node, {{"fname1", particles}, {"lod", lod}});
        EXPECT_EQ(Scene::cook(node, 1).getNumPoints(), 0) << lod;
        EXPECT_THAT(messagesOf(node), ElementsAre(HasSubstr("more particles than can be held"))) << lod;
    }
}

TEST_F(HostileSettings, SettingsThatCannotBeUsedAreNamedOnTheConsole)
{
    const standin::Plugin stravo(pluginPath("VRAY_TAVO_stravoMesh"));
    const auto console = [&](const Assignments& settings) {
        standin::Renderer renderer(stravo);
        for (const auto& [name, value] : settings) renderer.setArgument(name, value);
        internal::CaptureStdout();
        const standin::Rendering rendering = renderer.render();
        EXPECT_THAT(rendering.objects, Not(IsEmpty()));
        return internal::GetCapturedStdout();
    };
    const Assignments displaced{{"file_path_1", particles}, {"radius_1", "0.1"}, {"displacement", "1"}};
    const std::string missing = dir.file("missing.ppm");
    auto unreadable = displaced;
    unreadable.push_back({"displacement_file", missing});
    EXPECT_THAT(console(unreadable), HasSubstr("The displacement texture " + missing + " cannot be read"));
    auto unscaled = displaced;
    unscaled.insert(unscaled.end(), {{"displacement_file", texture}, {"vertical_scale", "nan"}});
    EXPECT_THAT(console(unscaled), HasSubstr("vertical_scale=nan is not a finite number"));
    unscaled.back().second = "0.5";
    EXPECT_THAT(console(unscaled), Not(HasSubstr("displacement")));

    // The import nodes take a scale that is not a number as 1.
    for (const auto& [plugin, file] :
         {std::pair{"SOP_VQ_Particle_Import", particles}, std::pair{"SOP_VQ_Mesh_Import", dir.file("mesh.$F.bin")}}) {
        const standin::Plugin loaded(pluginPath(plugin));
        Scene scene;
        auto& node = dynamic_cast<SOP_Node&>(scene.addNode(loaded));
        Scene::set(node, {{"fname", file}, {"range", "1 1"}, {"scale", "1"}});
        const Shape plain = shapeOf(Scene::cook(node, 1));
        Scene::set(node, "scale", "nan");
        EXPECT_EQ(shapeOf(Scene::cook(node, 1)).positions, plain.positions) << plugin;
        EXPECT_THAT(messagesOf(node, UT_ERROR_WARNING),
                    ElementsAre("Setting scale=nan is not a finite number; its default 1 is used"))
            << plugin;
    }
}

TEST_F(HostileSettings, MeshImportEndsInNodesOrAFailureStatus)
{
    const char* sceneDir = std::getenv("TAVO_SCENEDIR");
    const std::optional<std::string> saved = sceneDir ? std::optional<std::string>(sceneDir) : std::nullopt;
    sweepCommand(std::filesystem::path(SCENE_SAMPLES) / "scene_newer.xml");
    if (saved)
        setenv("TAVO_SCENEDIR", saved->c_str(), 1);
    else
        unsetenv("TAVO_SCENEDIR");
}

} // namespace
} // namespace support
