/*
 * Streams particles through the renderer plugin and checks three costs: peak memory a particle,
 * how time grows with the particle count, and instancing a file against loading it again and
 * again. The cache is written when a render is prepared, so the measured closure covers only
 * setting up a renderer and streaming its objects.
 */
#include "bench/benchmark.h"
#include "host/library/ply.h"
#include "tests/support/hosted/built_files.h"
#include "tests/support/hosted/render_settings.h"
#include "tests/support/particle_files.h"

namespace bench {
namespace {

constexpr std::uint32_t kFew = 100'000, kMany = 2'000'000;

/// Renders `count` particles, dropping each object as it arrives.
std::function<void()> renderOf(const standin::Plugin& plugin, const support::TempDir& dir, std::uint32_t count,
                               const std::string& settings = "")
{
    const std::vector<corvane::Vector3F> positions(count, {0, 0, 5});
    const std::string cache = dir.write(std::to_string(count) + ".bin", packBin(support::particlesAt(positions)));
    // Path, settings and count are copied because the closure outlives this call. The plugin is
    // held by reference and the cache stays on disk, so both the plugin and the directory must
    // outlive the closure.
    return [=, &plugin] {
        standin::Renderer renderer(plugin);
        support::configure(renderer, "file_path_1=" + cache + " " + settings);
        std::uint32_t objects = 0;
        // Counts just the objects that have points, so an empty object makes the total fall short
        // and the run throw.
        renderer.stream([&](standin::RenderObject& object) { objects += object.geometry->getNumPoints() > 0; });
        if (objects != count) throw std::runtime_error("particles were lost");
    };
}

void run()
{
    const support::TempDir dir;
    const standin::Plugin plugin(support::pluginPath("VRAY_TAVO_nimboParticler"));
    const auto many = renderOf(plugin, dir, kMany);
    // Turns MiB into bytes. At 400 bytes a particle, 2,000,000 particles may take 800,000,000
    // bytes, about 763 MiB.
    reportAtMost("points, peak bytes a particle", peakMemory(many) * (1 << 20), kMany, 400);
    const double few = bestSeconds(renderOf(plugin, dir, kFew));
    // Scales the small run by 20: if it takes 0.1 s, the large one is set against 2 s and may take
    // 2.5 s.
    reportAtMost("points, 2 million / 20 x 100,000", bestSeconds(many), few * kMany / kFew, 1.25);

    GU_Detail cube;
    cube.meshCube({{-1, -1, -1}, {1, 1, 1}});
    const std::string file = dir.file("cube.ply");
    const standin::PlacedGeometry part{&cube};
    standin::writePly(file, {&part, 1});
    const double loading = bestSeconds([&] {
        for (std::uint32_t i = 0; i < kFew; ++i) cube.load(file.c_str());
    });
    reportAtMost("instances / loading the file for each",
                 bestSeconds(renderOf(plugin, dir, kFew, "render_type=4 instance_obj=" + file)), loading, 0.75);
}

const Group group("particler", run);

} // namespace
} // namespace bench
