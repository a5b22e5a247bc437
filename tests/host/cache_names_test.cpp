// A scene names its caches in four ways, the frame before or after the extension. Every plug-in that reads a cache, and
// the core's box probe that each carrier exports, must take all four.

#include "core/foundation/value_types.h"
#include "host/library/renderer.h"
#include "host/library/scene.h"
#include "tests/support/hosted/node_test.h"
#include "tests/support/hosted/render_settings.h"
#include "tests/support/ogawa_points.h"
#include "tests/support/particle_files.h"

#include <gmock/gmock.h>

#include <map>

namespace support {
namespace {

using namespace corvane;
using namespace testing;
using standin::Scene;

// Writes one small blob of particles under various file names and asks six readers whether they
// found it. The blob goes through packed() into a file in the test's directory, and readers() then
// runs three renders, two display nodes and the box probe on one path. The file must exist before
// readers() is called. Each reader is judged by what it hands back, not by an error code.
constexpr int kFrame = 12;
constexpr std::uint32_t kFileAxes = 0;
// The probe is looked up by its mangled symbol, so no compiler checks it against BoxProbe. The two
// must change together: PKc, j, j and the closing reference are that type's parameters in order.
constexpr const char* kBoxProbe = "_ZN4TAVO4v5_011tavo_common14getBoundingBoxEPKcjjRNS0_5BoxZQE";
using BoxProbe = void(const char* path, unsigned axisMode, unsigned frame, TAVO::v5_0::BoxZQ& box);

/// 27 particles 0.1 apart around (1, 2, 3).
Particles blob()
{
    Particles particles;
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j)
            for (int k = -1; k <= 1; ++k)
                particles.push_back(
                    {.position = Vector3F{1, 2, 3} + 0.1F * Vector3F{float(i), float(j), float(k)}, .id = 1});
    return particles;
}

// The box of the particles' centres, without radii. It is written in floats and then widened
// because the probe's box is compared with ==, and 0.9F widened is not the double 0.9.
const Box3 kBlobBox{Vector3F{0.9F, 1.9F, 2.9F}.as<double>(), Vector3F{1.1F, 2.1F, 3.1F}.as<double>()};

Bytes packed(const std::string& format, const Particles& particles)
{
    if (format == "pxy") return packProxy(particles);
    if (format == "vpc") return packVpc(particles);
    if (format == "abc")
        return packOgawaPoints(particles, static_cast<std::int32_t>(particles.size()), particles.size());
    // Any format name not matched above, a mistyped one included, ends up as BIN.
    return packBin(particles);
}

class CacheNames : public NodeTest {
protected:
    standin::Rendering render(const std::string& plugin, const std::string& settings)
    {
        standin::Renderer renderer(plugins.emplace_back(pluginPath(plugin)), kFrame);
        configure(renderer, settings);
        internal::CaptureStdout();
        standin::Rendering rendering = renderer.render();
        internal::GetCapturedStdout();
        return rendering;
    }

    std::size_t displayed(const char* plugin, const std::string& path)
    {
        auto& display = add<SOP_Node>(plugin, {{"seqnum", "1"}, {"fname1", path}});
        return static_cast<std::size_t>(Scene::cook(display, kFrame).getNumPoints());
    }

    Box3 probed(const std::string& path)
    {
        const auto probe = plugins.emplace_back(pluginPath("VRAY_TAVO_nimboMesher")).find<BoxProbe>(kBoxProbe);
        TAVO::v5_0::BoxZQ box;
        probe(path.c_str(), kFileAxes, kFrame, box);
        return box;
    }

    /// Whether each reader took the cache that `path` names at frame 12.
    std::map<std::string, bool> readers(const std::string& path)
    {
        const std::string slot = "file_path_1=" + path + " ";
        const auto meshed = render("VRAY_TAVO_nimboMesher", slot + "radius_1=0.1 polygon_size=0.05");
        const auto particles = render("VRAY_TAVO_nimboParticler", slot);
        const auto cloud = render("VRAY_TAVO_cloud", slot);
        // The blob's centre is (1, 2, 3) in the file but is sampled at (3, 2, 1) in the cloud,
        // whose render exchanges x and z, while the probe is asked for the file's own axes. The
        // at(0) calls need an object from the mesher and the cloud even when they refuse the
        // cache.
        return {
            {"mesher procedural", meshed.objects.at(0).geometry->getNumPrimitives() > 0},
            {"particle procedural", particles.objects.size() == blob().size()},
            {"cloud procedural", standin::sampleDensity(*cloud.objects.at(0).volume, {3, 2, 1}) > 0},
            {"mesher display", displayed("SOP_TAVO_Mesher_Display", path) == blob().size()},
            {"particle display", displayed("SOP_TAVO_Particle_Display", path) > 0},
            {"box probe", probed(path) == kBlobBox},
        };
    }
};

TEST_F(CacheNames, EveryReaderTakesTheFormatBeforeOrAfterTheFrame)
{
    // The file as the scene has it, and the name with the frame token that stands for it.
    const std::tuple<std::string, std::string, std::string> named[] = {
        {"bin", "Fluid.00012.bin", "Fluid.$F5.bin"}, {"bin", "Fluid.bin.00012", "Fluid.bin.$F5"},
        {"bin", "Fluid00012.bin", "Fluid$F5.bin"},   {"bin", "Fluid_00012.bin", "Fluid_$F5.bin"},
        {"pxy", "Fluid.pxy.00012", "Fluid.pxy.$F5"}, {"vpc", "Fluid.vpc.00012", "Fluid.vpc.$F5"},
        {"abc", "Fluid.abc.00012", "Fluid.abc.$F5"},
    };
    for (const auto& [format, file, token] : named) {
        SCOPED_TRACE(file);
        dir.write(file, packed(format, blob()));
        for (const auto& [reader, took] : readers(dir.file(token))) EXPECT_TRUE(took) << reader;
    }
}

TEST_F(CacheNames, ALastPartThatIsNoFrameNumberIsTheExtension)
{
    // The contents are valid BIN, so a refusal can come only from the name. "v2" ends in a digit
    // and "12a" begins with the frame's own digits, so neither a look at the last character nor a
    // number parse that stops early is enough.
    for (const char* file : {"Fluid.bin.v2", "Fluid.bin.12a"}) {
        SCOPED_TRACE(file);
        for (const auto& [reader, took] : readers(dir.write(file, packBin(blob())))) EXPECT_FALSE(took) << reader;
    }
}

} // namespace
} // namespace support
