/*
 * Renders both mesher plugins with cache paths that hold environment variables and frame tokens,
 * and checks that a slot is used exactly when its expanded path names a file. The primitive count
 * shows whether anything was meshed, and the console which file was read.
 */
#include "host/library/renderer.h"
#include "tests/support/hosted/built_files.h"
#include "tests/support/hosted/render_settings.h"
#include "tests/support/particle_files.h"
#include "tests/support/temp_dir.h"

#include <gmock/gmock.h>

#include <cstdlib>

namespace {

using namespace support;
using namespace testing;

constexpr const char* kMeshers[] = {"VRAY_TAVO_nimboMesher", "VRAY_TAVO_stravoMesh"};
// The frame decides the file name: $F5 turns 12 into 00012, which matches the cache written below,
// and $F4 into 0012, which matches none.
constexpr int kFrame = 12;

struct Meshed {
    std::int64_t primitives;
    std::string console;
};

Meshed render(const standin::Plugin& plugin, const std::string& path)
{
    standin::Renderer renderer(plugin, kFrame);
    configure(renderer, "file_path_1=" + path + " radius_1=0.5");
    internal::CaptureStdout();
    const standin::Rendering rendering = renderer.render();
    const std::string console = internal::GetCapturedStdout();
    // A render without objects counts as 0 primitives, so callers need not tell the two apart.
    return {rendering.objects.empty() ? 0 : rendering.objects[0].geometry->getNumPrimitives(), console};
}

TEST(MesherArguments, CacheSlotIsKeptWhenItsPathNamesAFileOnceExpanded)
{
    const support::TempDir dir;
    const std::string file = dir.write("fluid.00012.bin", packBin({{.position = {1, 2, 3}}}));
    setenv("T_CACHE_FOLDER", dir.path().c_str(), 1);
    // The variable might be set in the environment that runs the tests, so it is removed to make
    // sure that its path cannot resolve.
    unsetenv("T_NO_FOLDER");
    for (const char* name : kMeshers) {
        const standin::Plugin plugin(pluginPath(name));
        for (const char* folder : {"$(T_CACHE_FOLDER)", "${T_CACHE_FOLDER}", "$T_CACHE_FOLDER"}) {
            SCOPED_TRACE(std::string(name) + " " + folder);
            const Meshed meshed = render(plugin, std::string(folder) + "/fluid.$F5.bin");
            EXPECT_GT(meshed.primitives, 0);
            EXPECT_THAT(meshed.console, HasSubstr("meshing particles from " + file));
        }
        for (const std::string path : {"$(T_CACHE_FOLDER)/fluid.$F4.bin", "$(T_NO_FOLDER)/fluid.$F5.bin"}) {
            SCOPED_TRACE(std::string(name) + " " + path);
            const Meshed meshed = render(plugin, path);
            EXPECT_EQ(meshed.primitives, 0);
            EXPECT_THAT(meshed.console, Not(HasSubstr("meshing particles from")));
        }
    }
}

} // namespace
