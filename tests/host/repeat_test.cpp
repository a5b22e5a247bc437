// A farm's renderer runs a plug-in hundreds of times in one process: what a run leaves behind must not add up.

#include "host/library/renderer.h"
#include "host/library/scene.h"
#include "host/library/text.h"
#include "tests/support/hosted/built_files.h"
#include "tests/support/hosted/host_geometry.h"
#include "tests/support/mesh_files.h"
#include "tests/support/particle_files.h"
#include "tests/support/temp_dir.h"

#include <gmock/gmock.h>
#include <tbb/global_control.h>

#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers' allocator counts the bytes in use; GCC does not install the header that declares this.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace support {
namespace {

using namespace testing;
using standin::Scene;

constexpr int kWarmUp = 20;
constexpr int kRuns = 200;
/// What may settle after the warm-up without being kept by a run. Some 360 bytes kept at every run pass it.
constexpr std::size_t kSlackBytes = 64 * 1024;

/// The bytes that the program holds on the heap, whose count does not depend on how the allocator keeps freed memory.
std::size_t heapInUse()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

std::size_t openFiles()
{
    const std::filesystem::directory_iterator files("/proc/self/fd");
    return static_cast<std::size_t>(std::distance(begin(files), end(files)));
}

/// One run of a plug-in, which answers whether it made what it should. What it prints is dropped.
using Run = std::function<bool()>;

/// Runs `run` `runs` times on a thread of its own, so that what the allocator keeps for a thread goes back at its end.
/// False when a run failed, which ends the series.
bool runSeries(const Run& run, int runs)
{
    bool made = true;
    std::thread([&] {
        for (int count = 0; count < runs && made; ++count) {
            internal::CaptureStdout();
            made = run();
            internal::GetCapturedStdout();
        }
    }).join();
    return made;
}

/// Runs `run` `kRuns` times, and expects the runs after the warm-up to keep neither memory nor files.
void expectSteady(const std::string& name, const Run& run)
{
    SCOPED_TRACE(name);
    ASSERT_TRUE(runSeries(run, kWarmUp));
    const std::size_t heap = heapInUse(), files = openFiles();
    ASSERT_TRUE(runSeries(run, kRuns - kWarmUp));
    EXPECT_LE(heapInUse(), heap + kSlackBytes);
    EXPECT_EQ(openFiles(), files);
}

class RepeatedRuns : public Test {
protected:
    const standin::Plugin& plugin(const std::string& name)
    {
        return plugins_.try_emplace(name, pluginPath(name)).first->second;
    }

    const TempDir dir;
    const std::string particles = dir.write(
        "blob.bin",
        packBin(particlesAt(std::vector<corvane::Vector3F>({{0, 0, 0}, {0.1F, 0, 0}, {0, 0.1F, 0}, {0, 0, 0.1F}}))));
    const std::string mesh = dir.write(
        "mesh.1.bin", MeshBinFile{.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, .triangles = {{0, 1, 2}}}.bytes());

private:
    // Members of the fixture, the plug-ins outlive the scene of a test and its nodes.
    std::map<std::string, standin::Plugin> plugins_;
};

TEST_F(RepeatedRuns, RendersCooksAndExportsKeepNoMemoryOrFiles)
{
    // The grid library's tasks run on the calling thread. Its pool starts workers as the load allows, and each keeps
    // caches of its own for the process's life: on a busy machine one that starts late in a series counts as growth.
    const tbb::global_control oneThread(tbb::global_control::max_allowed_parallelism, 1);
    for (const auto& [name, arguments] : std::initializer_list<std::pair<const char*, std::string>>{
             {"VRAY_TAVO_nimboMesher", "threads=2 file_path_1=" + particles},
             {"VRAY_TAVO_stravoMesh", "threads=2 file_path_1=" + particles + " radius_1=0.1"},
             {"VRAY_TAVO_nimboParticler", "file_path_1=" + particles},
             {"VRAY_TAVO_cloud", "file_path_1=" + particles + " radius_scale_1=0.5"}}) {
        const standin::Plugin& procedural = plugin(name);
        expectSteady(name, [&] {
            standin::Renderer renderer(procedural);
            for (const std::string& assignment : standin::split(arguments))
                renderer.setArgument(assignment.substr(0, assignment.find('=')),
                                     assignment.substr(assignment.find('=') + 1));
            const standin::Rendering rendering = renderer.render();
            return std::ranges::any_of(rendering.objects, [](const standin::RenderObject& object) {
                return object.volume || object.geometry->getNumPoints() > 0;
            });
        });
    }

    // The import nodes keep the frame of the cook alone; a window or range of frames that they may keep has its size.
    Scene scene;
    for (const auto& [name, values] : std::initializer_list<std::pair<const char*, standin::Assignments>>{
             {"SOP_TAVO_Mesher_Display", {{"fname1", particles}, {"display_mesh1", "1"}, {"threads", "2"}}},
             {"SOP_TAVO_Particle_Display", {{"fname1", particles}}},
             {"SOP_VQ_Particle_Import", {{"fname", particles}, {"range", "1 1"}}},
             {"SOP_VQ_Mesh_Import", {{"fname", dir.file("mesh.$F.bin")}}}}) {
        auto& node = dynamic_cast<SOP_Node&>(scene.addNode(plugin(name)));
        Scene::set(node, values);
        expectSteady(name, [&] { return Scene::cook(node, 1).getNumPoints() > 0 && messagesOf(node).empty(); });
    }

    OBJ_Node& object = scene.addObject("geo");
    scene.addGeometry(object, "shape", [](GU_Detail& cooked, int) {
        addShape(cooked, tetrahedron());
        return true;
    });
    for (const std::string name : {"ROP_VQ_Particle_Export", "ROP_VQ_Mesh_Export", "ROP_VQ_SD_Export"}) {
        const std::string file = dir.file(name + ".out");
        auto& driver = dynamic_cast<ROP_Node&>(scene.addNode(plugin(name)));
        Scene::set(driver,
                   {{"file_name", file}, {name == "ROP_VQ_SD_Export" ? "soppath1" : "soppath", "/obj/geo/shape"}});
        expectSteady(name, [&] {
            std::filesystem::remove(file);
            return Scene::render(driver, 1, 1) && std::filesystem::file_size(file) > 0;
        });
    }
}

} // namespace
} // namespace support
