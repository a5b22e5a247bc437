// The stand-in program with its address space capped, as a render farm caps the memory of a job: what cannot be held
// is refused in words, what fails on the way hands over nothing, and every run ends with a status, never a signal.

#include "host/interface/entry_points.h"
#include "host/library/command_line.h"
#include "host/library/dialog_state.h"
#include "host/library/node_state.h"
#include "host/library/renderer.h"
#include "host/library/scene.h"
#include "tests/support/hosted/built_files.h"
#include "tests/support/hosted/host_geometry.h"
#include "tests/support/mesh_builders.h"
#include "tests/support/mesh_files.h"
#include "tests/support/particle_files.h"
#include "tests/support/process_memory.h"
#include "tests/support/temp_dir.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <regex>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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

    /// The fluid of the block, cut by a box inside it and continued as a sea.
    standin::Assignments seaArguments() const
    {
        return {{"file_path_1", block},
                {"radius_1", "0.05"},
                {"polygon_size", "0.02"},
                {"open_boundaries", "1"},
                {"extension", "1"},
                {"projection_box_min", "0.2 -0.2 0.2"},
                {"projection_box_max", "0.8 10 0.8"}};
    }

    std::string sea(const std::string& repeats) const
    {
        std::string words = "render '" + pluginPath("VRAY_TAVO_stravoMesh") + "' " + repeats;
        for (const auto& [name, value] : seaArguments()) words += " " + name + "='" + value + "'";
        return words;
    }

    TempDir dir;
    std::string block;
};

/// A size as the refusals give it, such as "1.2 GiB", in MiB.
double mebibytesSaid(const std::string& size)
{
    return std::stod(size) * (size.ends_with("GiB") ? 1024 : 1);
}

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

    // Within the count, but not within 768 MiB even on one thread, as its cells alone take more than the room that the
    // program leaves under that cap: refused before it is drawn, and the second slot renders.
    const ProgramRun run = runCapped(
        3 * kGibibyte / 4, render("VRAY_TAVO_cloud", "cell_size_1=0.0015 file_path_2='" + block + "'" + sample));
    EXPECT_EQ(run.status, 0) << run.output;
    std::smatch said;
    ASSERT_TRUE(std::regex_search(run.output, said,
                                  std::regex("Cloud source rejected \\(its particles, of radius up to 0.15, would fill "
                                             "up to [0-9.e+]+ cells of 0.0015, (some|more than) ([0-9.]+ (GiB|MiB)) of "
                                             "address space on [0-9]+ threads?, where ([0-9.]+ MiB) are free\\)")))
        << run.output;
    // A count that stopped passed what is free.
    if (said[1] == "more than") {
        EXPECT_GE(mebibytesSaid(said[2]), mebibytesSaid(said[4]));
    }
    EXPECT_EQ(densityLine(run), alone);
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
    EXPECT_THAT(
        run.output,
        HasSubstr("VRAY_TAVO_StravoMesh::render() - Not enough memory to finish, freeing geometry and exiting"));
    EXPECT_EQ(handedOver(run), "objects 0 points 0 primitives 0");
}

/// How a run of the stand-in program in a child process ended, and the most memory that the child held.
struct MeasuredRun {
    ProgramRun run;
    double peakMiB = 0;
};

/// `words` of the stand-in program, run with at most `bytes` of address space, or of the limited `resource`.
MeasuredRun runMeasured(long bytes, const std::vector<std::string>& words, int resource = RLIMIT_AS)
{
    int output[2];
    if (pipe(output) != 0) throw std::runtime_error("no pipe");
    const pid_t child = fork();
    if (child == 0) {
        dup2(output[1], STDOUT_FILENO);
        dup2(output[1], STDERR_FILENO);
        close(output[0]);
        const rlimit cap{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
        setrlimit(resource, &cap);
        std::vector<char*> argv;
        const std::string program = TAVO_BUILD_DIR "/bin/standin";
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(output[1]);
    MeasuredRun measured;
    char buffer[4096];
    for (ssize_t got = 0; (got = read(output[0], buffer, sizeof buffer)) > 0;) measured.run.output.append(buffer, got);
    close(output[0]);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    measured.run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    measured.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024;
    return measured;
}

/// The three ways to an OpenVDB level set of the particles in `cache`, of radius 0.05, at `polygonSize`, on 4 threads.
std::vector<std::vector<std::string>> openVdbRuns(const std::string& cache, const std::string& polygonSize)
{
    const std::vector<std::string> procedural{"file_path_1=" + cache, "radius_1=0.05", "polygon_size=" + polygonSize,
                                              "openvdb_meshing=1", "threads=4"};
    std::vector<std::vector<std::string>> runs;
    for (const char* plugin : {"VRAY_TAVO_nimboMesher", "VRAY_TAVO_stravoMesh"}) {
        runs.push_back({"render", pluginPath(plugin)});
        runs.back().insert(runs.back().end(), procedural.begin(), procedural.end());
    }
    runs.push_back({"cook", pluginPath("SOP_TAVO_Mesher_Display"), "fname1=" + cache, "radius1=0.05", "display_mesh1=1",
                    "openvdb_meshing=1", "polygon_size=" + polygonSize, "threads=4"});
    return runs;
}

TEST_F(AddressSpace, OpenVDBMeshingThatCannotBeHeldIsRefusedBeforeItStarts)
{
    std::vector<corvane::Vector3F> positions;
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 6; ++j)
            for (int k = 0; k < 10; ++k) positions.push_back(corvane::Vector3I{i, j, k}.as<float>() * 0.075F);
    // A block of 10 by 6 by 10 spheres of radius 0.05, 0.075 apart, with a third of each one's surface outside the
    // others.
    const std::string cache = dir.write("loose_block.bin", packBin(particlesAt(positions)));

    // Some 49 million triangles, which take about 7 GiB: the count stops once it passes what the address space leaves.
    for (const std::vector<std::string>& words : openVdbRuns(cache, "0.0006")) {
        const MeasuredRun measured = runMeasured(4L << 30, words);
        std::smatch said;
        ASSERT_TRUE(std::regex_search(
            measured.run.output, said,
            std::regex("OpenVDB meshing at polygon size 0.0006 would need more than ([0-9.]+ GiB) of address space for "
                       "the level set of 600 particles on 4 threads; ([0-9.]+ (GiB|MiB)) are free; nothing is meshed")))
            << words[1] << measured.run.output;
        // What it would need is no less than what is free, which the count passed.
        EXPECT_GE(mebibytesSaid(said[1]), mebibytesSaid(said[2])) << words[1];
        EXPECT_THAT(measured.run.output, HasSubstr(" primitives 0")) << words[1];
        // The refusal comes before the level set.
        EXPECT_LT(measured.peakMiB, 1024) << words[1];
    }

    // Some 19.6 million triangles, which take about 2.5 GiB, and 2.7 GiB of address space.
    for (const std::vector<std::string>& words : openVdbRuns(cache, "0.001")) {
        const MeasuredRun measured = runMeasured(5L << 30, words);
        EXPECT_EQ(measured.run.status, 0) << words[1] << measured.run.output;
        EXPECT_THAT(measured.run.output, Not(HasSubstr("nothing is meshed"))) << words[1];
        EXPECT_THAT(measured.run.output, ContainsRegex("primitives [1-9][0-9]{6,}")) << words[1];
    }
}

TEST_F(AddressSpace, OpenVDBMeshingHoldsWhatItsThreadsReserveAgainstTheAddressSpace)
{
    // Each thread of the work may take an arena of the allocator that reserves 64 MiB: 8 threads want more than a cap
    // of 640 MiB leaves, which 2 threads do not. The program maps some 400 MiB before it meshes, a figure that moves by
    // tens of MiB from run to run, so the cap lies far from both. They may be refused before they start, or with the
    // level set.
    const auto words = [&](const char* threads) {
        return std::vector<std::string>{"render",
                                        pluginPath("VRAY_TAVO_nimboMesher"),
                                        "file_path_1=" + block,
                                        "radius_1=0.05",
                                        "polygon_size=0.02",
                                        "openvdb_meshing=1",
                                        std::string("threads=") + threads};
    };
    constexpr long kAddressCap = 640L << 20;
    // A data limit counts what is made writable, the stacks among it, and not what the arenas only reserve: the 8
    // threads mesh under 900 MiB of it, and under 100 MiB their stacks do not fit.
    constexpr long kDataCap = 900L << 20;
    const auto refusal = [](const std::string& of, const std::string& reserve) {
        return "OpenVDB meshing at polygon size 0.02 would need (about|more than|some) [0-9.]+ (GiB|MiB) of " + of +
               " for (the level set of 4000 particles on 8 threads|the " + reserve +
               " of its 8 threads); [0-9.]+ (GiB|MiB) are free; nothing is meshed";
    };
    struct Case {
        long cap;
        int resource;
        const char* threads;
        std::string refused; ///< the words of the refusal, or empty where the block is meshed
    };
    for (const Case& run :
         {Case{kAddressCap, RLIMIT_AS, "8", refusal("address space", "stacks and arenas")},
          {kAddressCap, RLIMIT_AS, "2", ""},
          {kDataCap, RLIMIT_DATA, "8", ""},
          {kDataCap / 9, RLIMIT_DATA, "8", refusal("writable memory under the data limit", "stacks")}}) {
        const MeasuredRun measured = runMeasured(run.cap, words(run.threads), run.resource);
        const std::string label = std::to_string(run.cap >> 20) + " MiB, " + run.threads + " threads";
        EXPECT_EQ(measured.run.status, 0) << label << measured.run.output;
        if (run.refused.empty()) {
            EXPECT_THAT(measured.run.output, Not(HasSubstr("nothing is meshed"))) << label;
            EXPECT_THAT(handedOver(measured.run), ContainsRegex("primitives [1-9]")) << label;
        } else {
            EXPECT_THAT(measured.run.output, ContainsRegex(run.refused)) << label;
            EXPECT_THAT(handedOver(measured.run), EndsWith(" primitives 0")) << label;
        }
    }
}

/// How a capped run in a child process ended.
enum class Ending { Returned = 0, Escaped = 3, Killed = 4 };

/// A piece of work made ready, and then run with little memory: false when an exception has left the plug-in.
using Work = std::function<bool()>;

/// Makes the work ready with `prepare`, then runs it in a child process with `headroom` bytes of address space left,
/// so that only what the plug-in does runs short of memory.
Ending runWithHeadroom(const std::function<Work()>& prepare, long headroom)
{
    const pid_t child = fork();
    if (child == 0) {
        const Work work = prepare();
        std::fflush(nullptr);
        const rlimit cap{static_cast<rlim_t>(addressSpaceInUse() + headroom), RLIM_INFINITY};
        if (setrlimit(RLIMIT_AS, &cap) != 0) _exit(static_cast<int>(Ending::Killed));
        bool kept = false;
        try {
            kept = work();
        } catch (...) {
        }
        _exit(static_cast<int>(kept ? Ending::Returned : Ending::Escaped));
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return Ending::Killed;
    return static_cast<Ending>(WEXITSTATUS(status));
}

/// Less than the work needs, up to more than it needs.
constexpr long kHeadrooms[] = {0, 1L << 20, 4L << 20, 16L << 20, 64L << 20, 256L << 20, 1L << 30};

// The cloud's particles run on TBB's threads, which end the process when one of them cannot start, as it cannot with
// next to no room: the sweep leaves them out. The mesher's OpenVDB path holds the address space of its threads against
// the room before it starts them, and refuses in words where they would not fit.
TEST_F(AddressSpace, NoExceptionLeavesAProceduralThatRunsOutOfMemory)
{
    const std::pair<const char*, standin::Assignments> runs[] = {
        {"VRAY_TAVO_nimboMesher", {{"file_path_1", block}, {"radius_1", "0.05"}, {"polygon_size", "0.02"}}},
        {"VRAY_TAVO_nimboMesher",
         {{"file_path_1", block},
          {"radius_1", "0.05"},
          {"polygon_size", "0.02"},
          {"openvdb_meshing", "1"},
          {"threads", "4"}}},
        {"VRAY_TAVO_stravoMesh", seaArguments()},
        {"VRAY_TAVO_nimboParticler", {{"file_path_1", block}}},
    };
    for (const auto& [plugin, input] : runs) {
        const standin::Plugin loaded(pluginPath(plugin));
        // The renderer runs nothing outside the plug-in's calls: what leaves `render` has left the plug-in.
        const auto prepare = [&]() -> Work {
            auto renderer = std::make_shared<standin::Renderer>(loaded);
            for (const auto& [name, value] : input) renderer->setArgument(name, value);
            std::shared_ptr<VRAY_Procedural> procedural(loaded.find<decltype(allocProcedural)>("allocProcedural")(""));
            return [renderer, procedural] {
                renderer->render(*procedural);
                return true;
            };
        };
        for (const long headroom : kHeadrooms)
            EXPECT_EQ(runWithHeadroom(prepare, headroom), Ending::Returned)
                << plugin << " with " << headroom << " bytes to spare";
    }
}

/// Whether the host has caught an exception from the node's cook, which it reports with the code 0.
bool caughtByTheHost(const OP_Node& node)
{
    return std::ranges::any_of(standin::NodeState::of(node).messages,
                               [](const standin::NodeMessage& message) { return message.code == 0; });
}

TEST_F(AddressSpace, NoExceptionLeavesANodeOrDriverThatRunsOutOfMemory)
{
    const std::pair<const char*, standin::Assignments> nodes[] = {
        {"SOP_TAVO_Mesher_Display", {{"fname1", block}, {"display_mesh1", "1"}}},
        {"SOP_TAVO_Particle_Display", {{"fname1", block}}},
        {"SOP_VQ_Particle_Import", {{"fname", block}, {"range", "1 1"}}},
        {"SOP_VQ_Mesh_Import", {{"fname", dir.file("mesh.$F.bin")}}},
    };
    dir.write("mesh.1.bin",
              MeshBinFile{.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, .triangles = {{0, 1, 2}}}.bytes());
    for (const auto& [plugin, input] : nodes) {
        const standin::Plugin loaded(pluginPath(plugin));
        const auto prepare = [&]() -> Work {
            auto scene = std::make_shared<standin::Scene>();
            auto& node = dynamic_cast<SOP_Node&>(scene->addNode(loaded));
            standin::Scene::set(node, input);
            // A cook that fails leaves no part of its output.
            return [scene, &node] {
                if (caughtByTheHost(node)) return false;
                const GU_Detail& output = standin::Scene::cook(node, 1);
                return !caughtByTheHost(node) &&
                       (node.error() < UT_ERROR_ABORT || output.getNumPoints() + output.getNumPrimitives() == 0);
            };
        };
        for (const long headroom : kHeadrooms)
            EXPECT_EQ(runWithHeadroom(prepare, headroom), Ending::Returned)
                << plugin << " with " << headroom << " bytes to spare";
    }

    for (const auto& [plugin, source] : {std::pair{"ROP_VQ_Particle_Export", "soppath"},
                                         {"ROP_VQ_Mesh_Export", "soppath"},
                                         {"ROP_VQ_SD_Export", "soppath1"}}) {
        const standin::Plugin loaded(pluginPath(plugin));
        const auto prepare = [&]() -> Work {
            auto scene = std::make_shared<standin::Scene>();
            scene->addGeometry(scene->addObject("geo"), "shape", [](GU_Detail& cooked, int) {
                addShape(cooked, tetrahedron());
                return true;
            });
            auto& driver = dynamic_cast<ROP_Node&>(scene->addNode(loaded));
            standin::Scene::set(driver, source, "/obj/geo/shape");
            standin::Scene::set(driver, "file_name", dir.file(std::string(plugin) + ".out"));
            return [scene, &driver] { return (standin::Scene::render(driver, 1, 1), true); };
        };
        for (const long headroom : kHeadrooms)
            EXPECT_EQ(runWithHeadroom(prepare, headroom), Ending::Returned)
                << plugin << " with " << headroom << " bytes to spare";
    }
}

TEST_F(AddressSpace, NoExceptionLeavesTheCommandThatRunsOutOfMemory)
{
    const standin::Plugin loaded(pluginPath("CMD_TAVO_MeshImport"));
    const std::filesystem::path folder = std::filesystem::path(loaded.path()).parent_path();
    const std::filesystem::path samples = SCENE_SAMPLES;
    setenv("HH", folder.parent_path().c_str(), 1);
    unsetenv("HOUDINI_UI_PATH");
    const auto prepare = [&]() -> Work {
        auto scene = std::make_shared<standin::Scene>();
        scene->addRenderNodeTypes(folder);
        auto commands = std::make_shared<standin::CommandLine>();
        commands->load(loaded);
        commands->run("tavo_mesh_import");
        AP_Interface* dialog = standin::DialogState::open().at(0);
        standin::DialogState::enterFile(*dialog, (samples / "scene_newer.xml").string());
        return [scene, commands, dialog] { return (standin::DialogState::press(*dialog), true); };
    };
    for (const long headroom : kHeadrooms)
        EXPECT_EQ(runWithHeadroom(prepare, headroom), Ending::Returned) << headroom << " bytes to spare";
}

} // namespace
} // namespace support
