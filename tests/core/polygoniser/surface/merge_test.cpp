#include "core/polygoniser/surface/merge.h"

#include "core/polygoniser/surface/block_marcher.h"
#include "tests/support/mesh_measures.h"

#include <gmock/gmock.h>

#include <map>
#include <random>

namespace corvane {
namespace {

using namespace support;

/// Values at the nodes around the origin, where eight blocks meet, in a field that is otherwise 1. The cell size is 1.
struct Patch {
    std::vector<std::pair<Vector3I, float>> values;

    /// Only the blocks in `blocks` are meshed.
    ParticleSurface mesh(const IndexBox& blocks = {Vector3I::all(-1), {}}) const
    {
        const Lattice lattice(1, 0);
        BlockSampleBuffer samples(lattice.blockSize, 1);
        BlockMarcher marcher(lattice);
        std::vector<WorkRecord> records;
        SurfaceStore store;
        std::vector<StoredSurface> surfaces;
        blocks.forEach([&](const Vector3I& block) {
            samples.wipe();
            for (const auto& [node, value] : values)
                if (const Vector3I local = node - lattice.firstNode(block); lattice.sampledNodes().contains(local))
                    samples.set(local, value);
            records.push_back({block, {}});
            surfaces.push_back(store.keep(marcher.marchingCubes33Block(samples, block)));
        });
        return mergeBlockSurfaces(WorkRecords(records), std::move(surfaces), 3);
    }
};

Patch randomPatch(double shareOfZeros)
{
    std::mt19937 random(1);
    Patch patch;
    IndexBox{Vector3I::all(-10), Vector3I::all(10)}.forEach([&](const Vector3I& node) {
        const bool zero = std::bernoulli_distribution(shareOfZeros)(random);
        patch.values.emplace_back(node, zero ? 0 : std::uniform_real_distribution<float>(-1, 1)(random));
    });
    return patch;
}

TEST(BlockSurfaces, RandomValuesGiveAClosedMeshAcrossSeamsWithoutFlatTriangles)
{
    // A crossing next to a zero lies closer to that node than single precision tells.
    for (const double shareOfZeros : {0.0, 0.2}) {
        const ParticleSurface mesh = randomPatch(shareOfZeros).mesh();
        EXPECT_THAT(mesh, IsClosed());
        EXPECT_EQ(unusedVertices(mesh), 0u);
        EXPECT_EQ(trianglesWithoutArea(mesh), 0u);
    }
}

TEST(BlockSurfaces, InteriorPointIsTheMeanOfItsCellsTriangleCorners)
{
    const ParticleSurface mesh = randomPatch(0).mesh();
    const auto cellOf = [](const Vector3D& p) { return std::array{std::floor(p.x), std::floor(p.y), std::floor(p.z)}; };
    const auto isInterior = [&](const Vector3D& p) {
        return p.x != cellOf(p)[0] && p.y != cellOf(p)[1] && p.z != cellOf(p)[2];
    };

    std::map<std::array<double, 3>, std::pair<Vector3D, int>> cornerSums;
    for (const Tuple3U& t : mesh.triangles) {
        auto& [sum, count] =
            cornerSums[cellOf((mesh.positions[t[0]] + mesh.positions[t[1]] + mesh.positions[t[2]]) / 3)];
        for (const uint32_t vertex : t)
            if (!isInterior(mesh.positions[vertex])) sum += mesh.positions[vertex], ++count;
    }
    EXPECT_GT(std::ranges::count_if(mesh.positions, isInterior), 100);
    // A few tunnels lay a triangle in a face of their cell, where it may be counted for the neighbour.
    const auto misplaced = std::ranges::count_if(mesh.positions, [&](const Vector3D& p) {
        const auto& [sum, count] = cornerSums[cellOf(p)];
        return isInterior(p) && (p - sum / count).length() > 1e-9;
    });
    EXPECT_LE(misplaced, 2);
}

TEST(BlockSurfaces, FlatFieldStillGivesUnitNormals)
{
    // Central differences see nothing of a chequerboard.
    Patch patch;
    IndexBox{Vector3I::all(-3), Vector3I::all(3)}.forEach(
        [&](const Vector3I& node) { patch.values.emplace_back(node, (node.x + node.y + node.z) % 2 ? 1 : -1); });
    const ParticleSurface mesh = patch.mesh();
    ASSERT_FALSE(mesh.normals.empty());
    for (const Vector3F& normal : mesh.normals) ASSERT_NEAR(normal.length(), 1, 1e-6);
}

TEST(BlockSurfaces, TrianglesThatNeedAMissingBlockAreDroppedWithTheirVertices)
{
    // Two octahedra. One is cut in half by the seam at x = 0, and all its triangles have corners on that seam.
    const Patch patch{{{{0, 3, 3}, -1}, {{-5, 3, 3}, -1}}};
    const ParticleSurface mesh = patch.mesh({{-1, 0, 0}, {-1, 0, 0}});
    EXPECT_THAT(mesh, IsClosed());
    EXPECT_EQ(mesh.positions.size(), 6u);
    EXPECT_EQ(mesh.normals.size(), 6u);
    EXPECT_NEAR(volume(mesh), 1 / 6.0, 1e-6);
}

} // namespace
} // namespace corvane
