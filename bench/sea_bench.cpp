#include "bench/benchmark.h"
#include "bench/scenes.h"
#include "core/foundation/tavo_common.h"
#include "core/mesher/ocean/wave_surface_extension.h"

namespace bench {
namespace {

using namespace corvane;

struct SeaTimes {
    double meshing;
    double sea;
};

/// Meshes the scene, then cuts it at `box`, whose floor runs under its top surface, and builds the sea around it,
/// with the shore fall-off and the far tiles in an extension mesh.
SeaTimes timeSea(const Scene& scene, const Box3& box)
{
    MesherStages stages;
    stages.polygonSize_ = kPolygonSize;
    stages.smoothRadius_ = 3.5 * kParticleRadius;
    stages.threads_ = TAVO::v5_0::tavo_common::getNumberOfProcs();
    stages.openBoundaries_ = stages.seaExtension_ = stages.falloff_ = true;
    stages.projectionBox_ = box;
    stages.falloffOffset_ = 0.5;
    stages.falloffBandwidth_ = 2;

    MeshChannelSet set;
    Mesh extension;
    const double meshing = bestSeconds(
        [&] {
            auto surface = polygonizeParticles(
                {scene.positions, scene.radii}, {},
                {.polygonSize = kPolygonSize, .kernelRadius = stages.smoothRadius_, .threads = stages.threads_});
            set.mesh().editPositions() = std::move(surface->positions);
            set.mesh().editNormals() = std::move(surface->normals);
            set.mesh().editTriangles() = std::move(surface->triangles);
        },
        1);
    const double sea = bestSeconds([&] { extendWaveSurface(stages, set, extension); }, 1);
    return {meshing, sea};
}

void measureSea()
{
    // The pool's top surface lies between 1.5 and 2.5, its underside below 0.5.
    const SeaTimes small = timeSea(pool(), {{1, 0.8, 1}, {31, 5, 31}});
    const SeaTimes large = timeSea(pool(4), {{1, 0.8, 1}, {127, 5, 31}});
    reportTime("pool, sea", small.sea);
    reportAtMost("pool, sea over meshing", small.sea, small.meshing, 1);
    reportAtMost("pool four times as large, sea", large.sea, small.sea, 5);
}

const Group sea("sea", measureSea);

} // namespace
} // namespace bench
