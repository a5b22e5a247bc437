/*
 * Times the polygoniser in three groups: meshing against OpenVDB, velocity transfer against that
 * same baseline, and growth with scene size and thread count. A table of fields supplies the
 * settings, one helper turns a scene and a field into a mesh, and the timing functions wrap that
 * helper or use its result. Kernel radii are kept in particle radii and scaled to scene units
 * where they are passed on.
 */
#include "bench/benchmark.h"
#include "bench/openvdb_baseline.h"
#include "bench/scenes.h"
#include "core/polygoniser/polygoniser.h"
#include "core/polygoniser/transfer/attribute_transfer.h"

#include <thread>

namespace bench {
namespace {

using corvane::FieldType;

struct Field {
    std::string name;
    FieldType type;
    /// In particle radii: what the mesher makes of smooth 0 for spheres, and of smooth 50 for the others.
    double kernelRadius;
    bool precise = false;
};

const Field kSpheres{"spheres", FieldType::Spheres, 1};
const Field kMetaballs{"metaballs", FieldType::Metaballs, 3.1};
const Field kDefault{"default field", FieldType::AveragePosition, 3.5};
const Field kPrecise{"precise default field", FieldType::AveragePosition, 3.5, true};
const Field kAnisotropic{"anisotropic field", FieldType::Anisotropic, 3.1};

const uint32_t kAllThreads = std::thread::hardware_concurrency();

corvane::ParticleSurface surfaceOf(const Scene& scene, const Field& field, uint32_t threads)
{
    const corvane::PolygoniserSettings settings{.fieldType = field.type,
                                                .polygonSize = kPolygonSize,
                                                .kernelRadius = field.kernelRadius * kParticleRadius,
                                                .precise = field.precise,
                                                .threads = threads};
    auto surface = corvane::polygonizeParticles({scene.positions, scene.radii}, {}, settings);
    // A failed run throws, so it can't count as a very quick one.
    if (!surface) throw std::runtime_error("the scene could not be polygonised");
    // Moves the mesh out of its wrapper, which keeps a copy of its arrays out of the timing.
    return std::move(*surface);
}

double meshingSeconds(const Scene& scene, const Field& field, int runs = 3, uint32_t threads = kAllThreads)
{
    return bestSeconds([&] { surfaceOf(scene, field, threads); }, runs);
}

double velocityTransferSeconds(const Scene& scene, const Field& field)
{
    // Meshed once, outside the timing. The transfer reads this mesh's particle weights, so scene,
    // field and kernel radius must be the same in both steps.
    const corvane::ParticleSurface mesh = surfaceOf(scene, field, kAllThreads);
    const std::vector<corvane::Vector3F> velocities(scene.positions.size(), {1, 2, 3});
    // One slot for each mesh vertex, allocated ahead of the timing and written again by each run.
    corvane::Array<corvane::Vector3F> received(mesh.positions.size());
    const corvane::ChannelTransfer channels[] = {corvane::VectorTransfer{velocities, received}};
    return bestSeconds([&] {
        transferParticleAttributes(mesh.positions, {scene.positions, scene.radii, mesh.particleWeights}, channels,
                                   {.kernelRadius = field.kernelRadius * kParticleRadius, .threads = kAllThreads});
    });
}

void compareWithOpenVdb(const std::string& name, const Scene& scene, double defaultFieldTarget)
{
    // Timed once and shared by the three fields, so their ratios can be compared with each other.
    const double baseline = openVdbMeshingSeconds(scene);
    // The first entry names the pair type, from which the list takes its element type; the bare
    // braces after it rely on that. A target of 0.6 lets a field take 1.2 s where OpenVDB takes 2
    // s.
    for (const auto& [field, target] : {std::pair{kSpheres, 0.6}, {kMetaballs, 0.6}, {kDefault, defaultFieldTarget}})
        reportAtMost(name + ", " + field.name + ", over OpenVDB", meshingSeconds(scene, field), baseline, target);
}

void measureSpeed()
{
    compareWithOpenVdb("pool", pool(), 1.5);
    compareWithOpenVdb("spray", spray(), 1.0);
}

void measureTransfer()
{
    const Scene scene = pool();
    // The baseline is OpenVDB's whole meshing, while the other side is the transfer alone, without
    // the meshing before it.
    const double baseline = openVdbMeshingSeconds(scene);
    for (const Field& field : {kSpheres, kMetaballs, kDefault})
        reportAtMost("pool, velocity, " + field.name + ", over OpenVDB", velocityTransferSeconds(scene, field),
                     baseline, 0.5);
}

void measureScaling()
{
    // With five times the particles, time in strict proportion would give a ratio of 5; the limit
    // of 6 leaves a fifth on top for faster growth.
    const Scene small = pool(), large = pool(5);
    for (const Field& field : {kSpheres, kMetaballs, kDefault, kPrecise, kAnisotropic})
        reportAtMost("pool five times as large, " + field.name, meshingSeconds(large, field, 2),
                     meshingSeconds(small, field, 2), 6);
    // The string type is spelled out because a deduced pair would hold a character pointer, and
    // joining the label with + would not compile. The ratio must reach 4: a mesh that takes 8 s on
    // one thread has to take 2 s or less on eight.
    for (const auto& [name, scene] : {std::pair<std::string, Scene>{"pool", small}, {"spray", spray()}})
        for (const Field& field : {kSpheres, kMetaballs, kDefault})
            reportAtLeast(name + ", " + field.name + ", 1 thread over 8", meshingSeconds(scene, field, 2, 1),
                          meshingSeconds(scene, field, 2, 8), 4);
}

const Group speed("polygoniser", measureSpeed);
const Group transfer("transfer", measureTransfer);
const Group scaling("polygoniser-scaling", measureScaling);

} // namespace
} // namespace bench
