/*
 * Tests the sparse surface, which keeps records only for nodes that were given a value and reads
 * the background elsewhere. Most tests sample a formula or build from a mesh or particles, then
 * compare with the exact distance or with a dense or serial result. Values and the inside, outside
 * and surface marks are separate state: sampled nodes need setIsoValue before polygonizeIndexBox
 * finds cells, whereas the mesh and particle builds set the marks themselves.
 */
#include "core/fields/sparse/sparse_surface.h"

#include "core/fields/dense/dense_surface.h"
#include "core/fields/distance/mesh_distance.h"
#include "tests/support/mesh_builders.h"

namespace corvane {
namespace {

using support::IsClosed;
using Surface = ImplicitSurface3StrategyInterface;

constexpr double kCell = 0.125;
const Box3 kRoom = Box3{}.widened(2);

Mesh cubeMesh(double halfSide)
{
    return weldedWithNormals(support::toMesh(support::cube(Vector3D::all(-halfSide), Vector3D::all(halfSide))), 1);
}

/// `field` at every node of a grid that spans -1.5 to 1.5.
ImplicitSurface3Sparse sampledField(const std::function<double(const Vector3D&)>& field)
{
    ImplicitSurface3Sparse surface;
    surface.setupGrid(25, 25, 25, kCell);
    surface.setBackgroundValue(kUnsetDistance);
    const GridGeometry3Wide grid = surface.gridGeometry();
    for (uint32_t n = 0; n < grid.count; ++n)
        surface.setValueAtIndex(n, static_cast<float>(field(positionOfNode(grid, nodeOfIndex(grid, n)))));
    return surface;
}

/// The largest difference between a stored value and `exact(position)`.
double largestError(const Surface& surface, const std::function<double(const Vector3D&)>& exact)
{
    const GridGeometry3Wide grid = surface.gridGeometry();
    double error = 0;
    // Goes through the records and not the grid, so nodes without a record are not compared.
    for (uint32_t position = 0; position < surface.nodeCount(); ++position) {
        const auto [index, value] = surface.nodeValuePair(position);
        error = std::max(error, std::abs(value - exact(positionOfNode(grid, nodeOfIndex(grid, index)))));
    }
    return error;
}

uint32_t differingNodes(const Surface& a, const Surface& b)
{
    EXPECT_EQ(a.gridGeometry().nodeCounts(), b.gridGeometry().nodeCounts());
    EXPECT_EQ(a.box().min, b.box().min);
    uint32_t differing = 0;
    // Covers stored and unstored nodes alike and compares values exactly. A node that differs in
    // several ways counts once.
    for (uint32_t n = 0; n < a.gridGeometry().count; ++n)
        differing += a.valueAtIndex(n) != b.valueAtIndex(n) || a.isSurface(n) != b.isSurface(n) ||
                     a.isInside(n) != b.isInside(n) || a.isOutside(n) != b.isOutside(n);
    return differing;
}

TEST(SparseSurface, KeepsOneRecordForEachNodeThatWasSet)
{
    const ImplicitSurface3 holder(SurfaceType::Sparse);
    Surface& surface = *holder.active();
    EXPECT_EQ(surface.typeCode(), SurfaceType::Sparse);
    EXPECT_TRUE(surface.isEmpty());
    EXPECT_EQ(surface.redistance(0, 2), 1u);
    surface.setupGrid(4, 5, 6, 1);
    surface.setBackgroundValue(9);
    surface.setValueAtNode(3, 2, 1, 5);
    surface.setValueAtNode(0, 0, 1, -2);
    // Node (3, 2, 1) of the 4 x 5 x 6 grid has the index 3 * 30 + 2 * 6 + 1 = 103, so this
    // replaces its 5 and adds no record. Negating and adding 1 then turn 7 into -6 and -2 into 3,
    // while the background stays 9.
    surface.setValueAtIndex(103, 7);
    surface.negate();
    surface.addToAll(1);
    EXPECT_FALSE(surface.isEmpty());
    ASSERT_EQ(surface.nodeCount(), 2u);
    EXPECT_THAT(surface.nodeValuePair(0), testing::FieldsAre(103u, -6.0F));
    EXPECT_THAT(surface.nodeValuePair(1), testing::FieldsAre(1u, 3.0F));
    EXPECT_EQ(surface.memoryUsage(), 256u * 8);

    ImplicitSurface3Sparse copy;
    copy.copyFrom(surface);
    surface.clear();
    EXPECT_TRUE(surface.isEmpty());
    EXPECT_EQ(surface.valueAtNode(3, 2, 1), 9);
    copy.makeAbsolute();
    EXPECT_EQ(copy.valueAtNode(3, 2, 1), 6);
    // Filling changes stored nodes only: node 1 has a record, and node 2 goes on reading the
    // background.
    copy.fill(4);
    EXPECT_EQ(copy.valueAtIndex(1), 4);
    EXPECT_EQ(copy.valueAtIndex(2), 9);
}

TEST(SparseSurface, LinearFieldIsExactUpToTheFacesOfTheBox)
{
    const auto field = [](const Vector3D& p) { return 2 * p.x - 3 * p.y + p.z + 1; };
    const ImplicitSurface3Sparse surface = sampledField(field);
    const Vector3F slope{2, -3, 1};
    float value = 0;
    Vector3F gradient{};
    for (const Vector3D& point : {Vector3D{0.3, -0.71, 1.02}, Vector3D::all(1.5), Vector3D::all(-1.5)}) {
        ASSERT_TRUE(surface.valueAt(point, value) && surface.gradientAt(point, gradient));
        EXPECT_NEAR(value, field(point), 1e-5);
        EXPECT_LT((gradient - slope).length(), 1e-4);
    }
    gradient = {};
    // The upper x face gives an answer and the lower one is refused. The result is not scaled to
    // unit length, and the refused calls leave it alone, as the comparison with the slope after
    // them shows.
    ASSERT_TRUE(surface.smoothedNormalAt({1.5, 0.2, 0.3}, gradient));
    EXPECT_FALSE(surface.smoothedNormalAt({-1.5, 0.2, 0.3}, gradient));
    EXPECT_FALSE(surface.gradientAt({2, 0, 0}, gradient));
    EXPECT_LT((gradient - slope).length(), 1e-4);
    // Unlike the refused gradient, a refused value is overwritten, here with the background.
    EXPECT_FALSE(surface.valueAt({1.51, 0, 0}, value));
    EXPECT_EQ(value, kUnsetDistance);
}

TEST(SparseStore, DifferencesTurnOneSidedWhereTheRecordsEnd)
{
    SparseImplicitStore store;
    store.setup(centredGrid(9, 2, 2, Vector3D::all(0.5)));
    // The even corners are the four on the lower i side, so layers 2, 3 and 4 hold 4, 9 and 16 and
    // the other layers have no records.
    for (uint32_t i = 2; i <= 4; ++i)
        for (unsigned corner = 0; corner < 8; corner += 2)
            store.setValue(cellCorner({i, 0, 0}, corner), static_cast<float>(i * i));
    // Layer 3 has both neighbours and takes (16 - 4) / 1 = 12. At the ends one neighbour is
    // missing and a single step of 0.5 is used: (9 - 4) / 0.5 = 10 and (16 - 9) / 0.5 = 14.
    for (const auto& [i, slope] : {std::pair{2u, 10.0F}, {3u, 12.0F}, {4u, 14.0F}})
        EXPECT_EQ(store.gradientAtNode({i, 0, 1}), (Vector3F{slope, 0, 0}));
    EXPECT_FALSE(store.curvatureAtNode({3, 0, 0}));

    Vector3F gradient{1, 1, 1};
    // The point lies halfway between layer 4 and layer 5, which has no records. At this level a
    // failure resets the gradient to zero.
    EXPECT_FALSE(store.gradient({0.25, 0, 0}, gradient));
    EXPECT_EQ(gradient, Vector3F{});
}

TEST(SparseSurface, SphereHasItsCurvatureAndPolygonisesAtAnyLevel)
{
    ImplicitSurface3Sparse surface = sampledField([](const Vector3D& p) { return p.length() - 0.7; });
    float curvature = 0, smoothed = 0;
    ASSERT_TRUE(surface.curvatureAt({0.6, 0, 0.8}, curvature) && surface.smoothedCurvatureAt({0.6, 0, 0.8}, smoothed));
    // The curvature is the sum of the two principal ones, 1 / r each, so it is 2 at a distance of
    // 1 from the centre.
    EXPECT_NEAR(curvature, 2, 0.03);
    EXPECT_NEAR(smoothed, 2, 0.03);
    ASSERT_TRUE(surface.curvatureAt({}, curvature));
    EXPECT_EQ(curvature, 0);
    // This point lies in the outermost cell, from 1.375 to 1.5. Curvature is refused there,
    // although values and gradients can be read up to the face.
    EXPECT_FALSE(surface.curvatureAt({1.45, 0, 0}, curvature));

    Mesh mesh;
    EXPECT_EQ(surface.polygonizeIndexBox(mesh, 2, nullptr), 0u);
    // Classifies the nodes, without which the call above found no cells, and moves the radius to
    // 0.7 + 0.31 = 1.01.
    surface.setIsoValue(0.31F);
    EXPECT_TRUE(surface.isOutside(0) && surface.isInside(12 * (625 + 25 + 1)));
    const uint32_t whole = surface.polygonizeIndexBox(mesh, 3, nullptr);
    EXPECT_THAT(mesh, IsClosed());
    EXPECT_NEAR(support::volume(mesh), support::sphereVolume(1.01), 0.05);

    EXPECT_EQ(surface.polygonizeToMesh(mesh, {.iLow = 12}, 2, nullptr), whole / 2);
    // Cells are taken whole: the layer from 0 to 0.125 counts although the box begins at 0.1,
    // which gives the same half as iLow = 12.
    EXPECT_EQ(surface.polygonizeInBox(mesh, {{0.1, -2, -2}, {2, 2, 2}}, 2, nullptr), whole / 2);

    surface.setupGrid(3, 3, 3, kCell);
    EXPECT_EQ(surface.polygonizeIndexBox(mesh, 2, nullptr), 0u);
}

TEST(SparseSurface, SurfaceThroughNodesIsClosed)
{
    ImplicitSurface3Sparse surface = sampledField([](const Vector3D& p) {
        return std::max({std::abs(p.x), std::abs(p.y), std::abs(p.z)});
    });
    surface.setIsoValue(1);
    Mesh cube, ball;
    ASSERT_GT(surface.polygonizeIndexBox(cube, 2, nullptr), 0u);
    EXPECT_THAT(cube, IsClosed());

    // The sphere passes exactly through the four nodes (+-0.5, +-0.5, 2.5).
    const Vector3F position{0, 0, 0.5625F};
    const float radius = 2.0625F, weight = 1;
    surface.buildFromParticles({&position, 1}, {&radius, 1}, {&weight, 1}, 1, 0, Box3{}.widened(4.5), 1);
    // The grid starts two cells below the box, at -6.5, so this node is (0.5, 0.5, 2.5). The
    // squared distance 0.25 + 0.25 + 1.9375^2 equals 2.0625^2 = 4.25390625, and these numbers are
    // exact in binary, so the value can be compared with 0.
    ASSERT_EQ(surface.valueAtNode(7, 7, 9), 0);
    surface.polygonizeIndexBox(ball, 2, nullptr);
    EXPECT_THAT(ball, IsClosed());
}

TEST(SparseSurface, ReclassifyingBeforeRedistancingKeepsTheSigns)
{
    const Vector3F position{0.01F, 0.02F, 0.03F};
    const float radius = 0.6F, weight = 1;
    ImplicitSurface3Sparse fromMesh, fromParticle;
    fromMesh.buildFromMeshBand(support::toMesh(support::icosphere(3)), kCell, 4, DistanceMode::Signed);
    fromParticle.buildFromParticles({&position, 1}, {&radius, 1}, {&weight, 1}, kCell, 0, kRoom, 1);
    for (Surface* surface : {&fromMesh, &fromParticle}) {
        surface->setIsoValue(0);
        surface->redistance(0, 1);
    }
    EXPECT_LT(largestError(fromMesh, [](const Vector3D& p) { return p.length() - 1; }), kCell);
    EXPECT_LT(
        largestError(fromParticle, [&](const Vector3D& p) { return (p - position.as<double>()).length() - radius; }),
        kCell);
}

TEST(SparseSurface, MeshBuildsEqualTheDenseOnes)
{
    const Mesh cube = cubeMesh(0.97);
    ImplicitSurface3Sparse sparse;
    ImplicitSurface3Regular dense;
    const std::function<void(Surface&)> builds[] = {
        [&](Surface& s) { s.buildFromMeshInBox(cube, kCell, kRoom, DistanceMode::Signed, 3); },
        [&](Surface& s) { s.buildFromMeshInBox(cube, kCell, kRoom, DistanceMode::Unsigned, 1); },
        [&](Surface& s) { s.buildFromMeshBand(cube, kCell, 2, DistanceMode::Signed); },
    };
    // Both surfaces are reused from build to build, so that state left from an earlier one would
    // show as a difference.
    for (const auto& build : builds) {
        build(sparse);
        build(dense);
        EXPECT_GT(sparse.countSurface(), 1000u);
        EXPECT_LT(sparse.nodeCount(), dense.nodeCount() / 2);
        EXPECT_EQ(differingNodes(sparse, dense), 0u);
    }

    // Some 4000 nodes along each axis make 6.4e10, more than a 32-bit index can number. The
    // surface has to remain usable for the build that follows.
    EXPECT_THROW(sparse.buildFromMeshInBox(cube, 1e-3, kRoom, DistanceMode::Signed, 1), std::bad_alloc);
    sparse.buildFromMeshInBox(Mesh{}, kCell, kRoom, DistanceMode::Signed, 2);
    EXPECT_TRUE(sparse.isEmpty());
    EXPECT_EQ(sparse.countSurface(), 0u);
}

TEST(SparseSurface, GridInsideAMeshWithoutNormalsIsNegativeThroughout)
{
    ImplicitSurface3Sparse surface;
    surface.buildFromMeshInBox(support::toMesh(support::cube(Vector3D::all(-9), Vector3D::all(9))), 0.5, kRoom,
                               DistanceMode::Signed, 2);
    surface.redistance(0.01F, 2);
    float least = 0, most = 0;
    surface.valueRange(least, most);
    // The faces of the cube lie at 9 and the room ends at 2, so no surface crosses the grid. The
    // sign has to reach all nodes even so, and each one has a record.
    EXPECT_EQ(surface.nodeCount(), surface.gridGeometry().count);
    EXPECT_LT(most, 0);
}

TEST(SparseSurface, RedistancingFillsTheBandAlikeOnAnyNumberOfThreads)
{
    ImplicitSurface3Sparse built;
    built.buildFromMeshBand(support::toMesh(support::icosphere(3)), kCell, 4, DistanceMode::Signed);
    ImplicitSurface3Sparse serial = built;
    // A NaN tolerance has to act like 0: the threaded runs below pass 0 and must reach exactly the
    // same values.
    EXPECT_GT(serial.redistance(NAN, 1), 1u);
    EXPECT_EQ(serial.nodeCount(), built.nodeCount());
    EXPECT_LT(largestError(serial, [](const Vector3D& p) { return p.length() - 1; }), kCell);
    for (const uint32_t threads : {3u, 64u}) {
        ImplicitSurface3Sparse threaded = built;
        threaded.redistance(0, threads);
        EXPECT_EQ(differingNodes(threaded, serial), 0u);
    }

    built.redistanceWithin(0.2F, 0, 2);
    for (uint32_t position = 0; position < built.nodeCount(); ++position) {
        const float full = serial.nodeValuePair(position).value;
        // Only the positive side is cut off. Negative distances stay however deep they are,
        // because the limit is compared with the signed value.
        ASSERT_EQ(built.nodeValuePair(position).value, full > 0.2F ? kUnsetDistance : full);
    }
}

TEST(SparseSurface, LoneParticleBecomesASphere)
{
    const Vector3F positions[] = {{0.01F, 0.02F, 0.03F}, {1.9F, 1.9F, 1.9F}};
    const float radii[] = {0.6F, 0.6F}, weights[] = {1, 0};
    ImplicitSurface3Sparse surface;
    surface.buildFromParticles(positions, radii, weights, kCell, 0, kRoom, 2);
    // The kernel radius is 2 * 0.6 = 1.2, or 9.6 cells, and a ball of that size holds about 3706
    // nodes. The second particle has the weight 0 and adds none.
    EXPECT_NEAR(surface.nodeCount(), support::sphereVolume(1.2 / kCell), 100);
    // Node 18 is the origin, close to the particle's centre. It is too deep to get a distance from
    // the build, and redistancing supplies it.
    EXPECT_EQ(surface.valueAtNode(18, 18, 18), kUnsetDistance);

    Mesh mesh;
    surface.polygonizeIndexBox(mesh, 2, nullptr);
    EXPECT_THAT(mesh, IsClosed());
    EXPECT_NEAR(support::volume(mesh), support::sphereVolume(0.6), 0.04);

    surface.redistance(1e-3F, 3);
    EXPECT_LT(largestError(surface, [&](const Vector3D& p) { return (p - positions[0].as<double>()).length() - 0.6; }),
              kCell);

    surface.buildFromParticles({}, {}, {}, kCell, 0, Box3{}, 2);
    EXPECT_TRUE(surface.isEmpty());
}

} // namespace
} // namespace corvane
