/*
 * Tests fields and surfaces kept in a voxel tree, where distances are held in a narrow band and
 * the background stands for the rest. The field tests show which operations change the background
 * as well as the stored nodes. The surface tests build from meshes or triangles and compare
 * samples with exact distances. The last one meshes a hand-filled tree directly, to check the
 * topology around a single odd voxel.
 */
#include "core/fields/vdb/vdb_surface.h"

#include "core/fields/vdb/voxel_tree.h"

#include "tests/support/mesh_builders.h"

namespace corvane {
namespace {

using support::IsClosed;

constexpr double kCell = 0.125;
constexpr Box3 kRoom{{-2, -2, -2}, {2, 2, 2}};

Mesh twoUnitCube()
{
    return support::toMesh(support::cube({-1, -1, -1}, {1, 1, 1}));
}

double distanceFromCube(const Vector3D& p)
{
    // Per axis this is |p| - 1. Outside, the positive parts form the distance, so (1.3, 1.4, 0)
    // gives 0.5. Inside, the part nearest to 0 counts, so (0.5, 0, 0) gives -0.5.
    const Vector3D beyond = componentMax(p, -p) - Vector3D::all(1);
    return componentMax(beyond, {}).length() + std::min(0.0, std::max({beyond.x, beyond.y, beyond.z}));
}

float valueAt(const ImplicitSurface3StrategyInterface& surface, const Vector3D& point)
{
    float value = 0;
    EXPECT_TRUE(surface.valueAt(point, value));
    return value;
}

TEST(VdbField, NodesThatAreNotStoredReadAsTheBackground)
{
    ScalarField3_VDB<float> field;
    EXPECT_TRUE(field.isEmpty());
    field.setup(20, 20, 20, 0.5);
    EXPECT_EQ(field.box(), (Box3{{-5, -5, -5}, {5, 5, 5}}));
    // With no stored nodes there is nothing to fill, whereas addToAll also raises the background,
    // from 0 to 1.
    field.fill(7);
    field.addToAll(1);
    EXPECT_EQ(field.sampleValue({0.3, 0, 0}), 1);

    field.setAt(10, 10, 10, 5);
    field.scaleAll(-2);
    // Halfway between node 10, now -10, and an unstored neighbour that reads the scaled background
    // of -2.
    EXPECT_EQ(field.sampleValue({0.25, 0, 0}), -6);
    EXPECT_EQ(field.valueRef(0, 0, 0), -2);
    field.absAll();
    float min = 0, max = 0;
    field.minMax(min, max);
    EXPECT_EQ(std::pair(min, max), std::pair(10.0F, 10.0F));

    field.fill(NAN);
    // Filling writes the whole leaf of 8 x 8 x 8 nodes around node 10, which covers 8 to 15 on
    // each axis. Node 16 belongs to the next leaf and still reads the background, made positive by
    // absAll.
    EXPECT_TRUE(std::isnan(field.valueRef(15, 15, 15)));
    EXPECT_EQ(field.valueRef(16, 15, 15), 2);
    EXPECT_TRUE(field.hasNonFinite());
    field.resetToBackground();
    EXPECT_EQ(field.valueRef(10, 10, 10), 2);
    field.clear();
    EXPECT_TRUE(field.isEmpty());
}

TEST(VdbField, IntsAreOnlySampledOnNodes)
{
    ScalarField3_VDB<int> field;
    field.setBackground(9);
    field.setup(2, 2, 2, 1);
    EXPECT_EQ(field.sampleValue({0, 0, 0}), 9);
    // Between nodes an int field returns 0 and does not blend, and outside its box it returns
    // INT32_MAX.
    EXPECT_EQ(field.sampleValue({0.5, 0.5, 0.5}), 0);
    EXPECT_EQ(field.sampleValue({3, 0, 0}), INT32_MAX);
}

TEST(VdbSurface, CubeFarFromTheCornerOfItsBoxHasItsDistancesInTheBand)
{
    for (const DistanceMode mode : {DistanceMode::Signed, DistanceMode::Unsigned}) {
        const ImplicitSurface3 holder(SurfaceType::Vdb);
        auto& surface = *holder.active();
        surface.buildFromMeshInBox(twoUnitCube(), kCell, kRoom, mode, 2);
        EXPECT_EQ(surface.box().min, Vector3D::all(-2 - 3 * kCell));
        EXPECT_GE(surface.box().max.x, 1 + 3 * kCell);
        EXPECT_EQ(surface.backgroundValue(), 3 * kCell);
        const GridGeometry3Wide grid = surface.gridGeometry();
        for (uint32_t n = 0; n < grid.count; ++n) {
            const Vector3D p = positionOfNode(grid, nodeOfIndex(grid, n));
            // The band reaches three cells, 0.375, to either side. Farther away the value stays at
            // that limit, negative inside when the mode is signed.
            const double expected = std::clamp(distanceFromCube(p), -3 * kCell, 3 * kCell);
            ASSERT_NEAR(valueAt(surface, p), mode == DistanceMode::Signed ? expected : std::abs(expected), 0.5 * kCell);
        }
    }
}

TEST(VdbSurface, SphereHasItsGradientAndCurvatureAndACopyMeshesWhereItIsMoved)
{
    ImplicitSurface3_VDB sphere, copy;
    sphere.buildFromMeshWideBand(support::toMesh(support::icosphere(4)), kCell, DistanceMode::Signed);
    EXPECT_EQ(sphere.backgroundValue(), 6 * kCell);
    Vector3F gradient{};
    float curvature = 0;
    EXPECT_TRUE(sphere.gradientAt({0.6, 0, -0.8}, gradient) && sphere.curvatureAt({0.6, 0, -0.8}, curvature));
    EXPECT_FALSE(sphere.gradientAt({9, 0, 0}, gradient) || sphere.curvatureAt({9, 0, 0}, curvature));
    EXPECT_LT((gradient - Vector3F{0.6F, 0, -0.8F}).length(), 0.02);
    EXPECT_NEAR(curvature, 2, 0.1);

    // Copied before the original is negated, so the copy must keep its own values. Its iso value
    // of 0.25 lies within the band of 0.75 and gives the radius 1.25.
    copy.copyFrom(sphere);
    sphere.negate();
    EXPECT_EQ(valueAt(sphere, {0, 0, 0}), 6 * kCell);
    EXPECT_EQ(sphere.backgroundValue(), -6 * kCell);

    copy.recenter(copy.box().center() + Vector3D{10, 0, 0});
    copy.setIsoValue(0.25F);
    Mesh mesh;
    EXPECT_GT(copy.polygonizeToMesh(mesh, {}, 2, nullptr), 0U);
    EXPECT_THAT(mesh, IsClosed());
    EXPECT_NEAR(support::volume(mesh) / support::sphereVolume(1.25), 1, 0.015);
    EXPECT_NEAR(mesh.getBoundingBox().center().x, 10, 0.01);
}

TEST(VdbSurface, UnusableInputIsLeftOutOrRefused)
{
    const Vector3F points[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {NAN, 0, 0}, {1e30F, 0, 0}};
    const Tuple3U triangles[] = {{0, 1, 3}, {0, 1, 4}, {0, 1, 2}};
    ImplicitSurface3_VDB surface;
    surface.buildFromTriangles(points, triangles, {}, kCell, 2 * kCell, DistanceMode::Unsigned);
    EXPECT_NEAR(valueAt(surface, {0.25, 0.25, 0.5}), 0.5, 0.01);
    // The first two triangles use the NaN and the 1e30 point and are left out. The third still
    // reports 2, its place in the caller's list.
    EXPECT_EQ(surface.closestTriangle().sampleValue({0.25, 0.25, 0.125}), 2);

    surface.buildFromMeshBand(Mesh(), kCell, 1, DistanceMode::Signed);
    EXPECT_EQ(surface.gridGeometry().nodeCounts(), (Tuple3U{1, 1, 1}));
    EXPECT_THROW(surface.buildFromMeshInBox(twoUnitCube(), 0, kRoom, DistanceMode::Signed, 1), std::bad_alloc);
}

TEST(VoxelTreeMesh, VoxelAtTheIsoValueInsideLeavesNoGrainOfFlatTriangles)
{
    // The voxels around it put their points where it lies, and what would be a bubble has no size.
    for (const double iso : {0.0, 0.25}) {
        VoxelTree<float> levelSet(1);
        levelSet.place({{2, 2, 2}, 0.1});
        for (uint32_t i = 1; i <= 8; ++i)
            for (uint32_t j = 1; j <= 8; ++j)
                for (uint32_t k = 1; k <= 8; ++k) levelSet.setValue({i, j, k}, -1);
        // Must follow the loops, which would overwrite it with -1.
        levelSet.setValue({4, 4, 4}, static_cast<float>(iso));
        Mesh mesh;
        convertVolumeToMesh(levelSet, iso, mesh, 2);
        EXPECT_THAT(mesh, IsClosed());
        EXPECT_EQ(support::trianglesWithoutArea(mesh), 0U);
        // One closed surface shaped like a ball has the Euler number 2, and a separate bubble
        // around the voxel would add another 2.
        EXPECT_EQ(support::eulerNumber(mesh), 2);
        EXPECT_EQ(support::unusedVertices(mesh), 0U);
        EXPECT_EQ(mesh.normals().size(), mesh.positions().size());
    }
}

} // namespace
} // namespace corvane
