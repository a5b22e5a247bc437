/*
 * Compares cooking the particle display node on the pool with loading the same cache file in full
 * through `TAVO_Particler`. Both sides check their particle count inside the timed work, so a load
 * or cook that comes up short ends the run instead of giving a time.
 */
#include "bench/benchmark.h"
#include "bench/scenes.h"
#include "core/particler/tavo_particler.h"
#include "host/library/scene.h"
#include "tests/support/hosted/built_files.h"
#include "tests/support/particle_files.h"

namespace bench {
namespace {

void require(bool succeeded)
{
    if (!succeeded) throw std::runtime_error("the pool did not go through the display");
}

void run()
{
    const support::TempDir dir;
    const std::vector<corvane::Vector3F> positions = pool().positions;
    const std::string file = dir.write("pool.bin", support::packBin(support::particlesAt(positions)));
    const standin::Plugin plugin(support::pluginPath("SOP_TAVO_Particle_Display"));

    standin::Scene scene;
    auto& node = static_cast<SOP_Node&>(scene.addNode(plugin));
    standin::Scene::set(node, {{"seqnum", "1"}, {"fname1", file}});
    // One particle in ten, rounded up: 25 particles give 34 / 10 = 3 points.
    const auto shown = static_cast<GA_Size>((positions.size() + 9) / 10);
    const double loading = bestSeconds([&] {
        const TAVO::v5_0::TAVO_Particler all(file.c_str(), 2, 0, false, 100, false, false, false, true, false, false,
                                             false, false, false, false, false, false, false, false);
        require(all.nParticles_ == positions.size());
    });
    reportAtMost("particle display of the pool / loading it",
                 bestSeconds([&] { require(standin::Scene::cook(node, 1).getNumPoints() == shown); }), loading, 2);
}

// Registration assigns by name, so a second group called "display" would replace this one or be
// replaced by it.
const Group group("display", run);

} // namespace
} // namespace bench
