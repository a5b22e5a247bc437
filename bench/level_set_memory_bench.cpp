#include "bench/benchmark.h"
#include "bench/scenes.h"
#include "core/foundation/tavo_common.h"
#include "core/mesher/level_set/level_set_memory.h"
#include "core/mesher/level_set/level_set_meshing.h"
#include "host/library/renderer.h"
#include "tests/support/hosted/built_files.h"
#include "tests/support/particle_files.h"
#include "tests/support/temp_dir.h"

// The memory that the mesher's OpenVDB path foresees for a level set, beside the most that the process's resident
// size rises while it draws and meshes it: the estimate is to lie at or above the peak, and not far above.

namespace bench {
namespace {

using namespace corvane;

/// Particles that are given, not read.
class GivenParticles : public ParticlesData {
public:
    explicit GivenParticles(const Scene& scene)
    {
        for (std::size_t i = 0; i < scene.positions.size(); ++i) {
            position_.pushBack(scene.positions[i]);
            radius_.pushBack(scene.radii[i]);
        }
    }

    void load() override {}
};

/// A block of `nx` by `ny` by `nz` particles 0.03 apart, of radius 0.05.
Scene block(int nx, int ny, int nz)
{
    Scene scene;
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j)
            for (int k = 0; k < nz; ++k) {
                scene.positions.push_back(Vector3I{i, j, k}.as<float>() * 0.03F);
                scene.radii.push_back(0.05F);
            }
    return scene;
}

struct Case {
    const char* name;
    Scene scene;
    double voxelSize;
    bool filtered = false;
};

MesherStages stagesOf(const Case& run)
{
    MesherStages stages;
    stages.polygonSize_ = run.voxelSize;
    stages.threads_ = TAVO::v5_0::tavo_common::getNumberOfProcs();
    if (run.filtered)
        stages.volumeFilters_.pushBack(
            {.type = StageVolumeFilter::Type::Gaussian, .width = 1, .iterations = 2, .enabled = true});
    return stages;
}

void measureCase(const Case& run)
{
    const GivenParticles particles(run.scene);
    const MesherStages stages = stagesOf(run);
    // The band of the Gaussian filter of width 1.
    const LevelSetPlan plan{.voxelSize = run.voxelSize, .halfWidth = run.filtered ? 3.0 : 1.0};
    const double estimate =
        levelSetDemand({particles.position_, particles.radius_}, {}, plan, INFINITY, stages.threads_).bytes;
    Mesh mesh;
    const double peak = peakMemory([&] { meshWithOpenVDB(stages, particles, nullptr, mesh); }) * (1 << 20);
    if (mesh.triangles().empty()) throw std::runtime_error(std::string(run.name) + " gave no surface");
    reportAtMost(std::string(run.name) + ", estimate over peak", estimate, peak, 1.5);
    reportAtLeast(std::string(run.name) + ", estimate over peak", estimate, peak, 1);
}

/// The estimate beside the whole render of the pool on the OpenVDB path, both on every processor.
void measureCost()
{
    const support::TempDir dir;
    const Scene scene = pool();
    const std::string cache = dir.write("pool.00001.bin", support::packBin(support::particlesAt(scene.positions)));
    const standin::Plugin plugin(support::pluginPath("VRAY_TAVO_nimboMesher"));
    standin::Renderer renderer(plugin);
    renderer.setArgument("file_path_1", cache);
    renderer.setArgument("radius_1", std::to_string(kParticleRadius));
    renderer.setArgument("polygon_size", std::to_string(kPolygonSize));
    renderer.setArgument("openvdb_meshing", "1");
    const double render = bestSeconds([&] { renderer.render(); });

    const GivenParticles particles(scene);
    const double estimate = bestSeconds([&] {
        levelSetDemand({particles.position_, particles.radius_}, {}, {.voxelSize = kPolygonSize}, INFINITY,
                       TAVO::v5_0::tavo_common::getNumberOfProcs());
    });
    reportAtMost("pool, estimate over the render", estimate, render, 0.02);
}

void measureLevelSetMemory()
{
    for (const Case& run : {
             Case{"pool, 2 voxels a radius", pool(), 0.05},
             Case{"pool, 4 voxels a radius", pool(), 0.025},
             Case{"pool, 2 voxels a radius, filtered", pool(), 0.05, true},
             Case{"pool 8 times as long, 2 voxels a radius", pool(8), 0.05},
             Case{"spray, 2 voxels a radius", spray(), 0.05},
             Case{"block, 25 voxels a radius", block(20, 10, 20), 0.002},
             Case{"block, 50 voxels a radius", block(20, 10, 20), 0.001},
             Case{"small block, 50 voxels a radius", block(10, 6, 10), 0.001},
         })
        measureCase(run);
    measureCost();
}

const Group group("level set memory", measureLevelSetMemory);

} // namespace
} // namespace bench
