/*
 * Meshes a scene with OpenVDB and times it, giving the baseline that other timings are divided by.
 * An adapter lends the scene's positions and radii to the rasteriser, which fills a level set that
 * is then turned into points and quads; both are dropped on return.
 */
#include "bench/openvdb_baseline.h"

#include "bench/benchmark.h"

#include <openvdb/openvdb.h>
#include <openvdb/tools/ParticlesToLevelSet.h>
#include <openvdb/tools/VolumeToMesh.h>

namespace bench {
namespace {

/// A scene as the particle list that the rasteriser asks for.
struct ParticleList {
    using PosType = openvdb::Vec3R;

    // Held by reference, so the scene must outlive the list.
    const Scene& scene;

    std::size_t size() const { return scene.positions.size(); }

    void getPos(std::size_t i, PosType& position) const
    {
        position = {scene.positions[i].x, scene.positions[i].y, scene.positions[i].z};
    }

    void getPosRad(std::size_t i, PosType& position, openvdb::Real& radius) const
    {
        getPos(i, position);
        radius = scene.radii[i];
    }
};

} // namespace

void meshWithOpenVdb(const Scene& scene)
{
    openvdb::initialize();
    const auto grid = openvdb::createLevelSet<openvdb::FloatGrid>(kPolygonSize);
    openvdb::tools::ParticlesToLevelSet<openvdb::FloatGrid> rasteriser(*grid);
    rasteriser.rasterizeSpheres(ParticleList{scene});
    // Has to come after the last rasterise call and before the grid is read, because it brings the
    // grid up to date.
    rasteriser.finalize();

    std::vector<openvdb::Vec3s> points;
    std::vector<openvdb::Vec4I> quads;
    openvdb::tools::volumeToMesh(*grid, points, quads);
}

double openVdbMeshingSeconds(const Scene& scene)
{
    return bestSeconds([&] { meshWithOpenVdb(scene); });
}

} // namespace bench
