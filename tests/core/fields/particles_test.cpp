/*
 * Checks fields built from weighted particles against a slow double-precision reference, along
 * with the surfaces and the octree that go with them. The field tests fill a Cloud and pass its
 * view to the plain build and to the build by blocks, then compare whole grids or single nodes
 * whose distance can be worked out by hand. Nodes out of reach must keep the fill value, so a
 * wrong reach shows as a wrong fill. The surface test builds, polygonises and redistances one
 * sphere in that order.
 */
#include "core/fields/particles/averaged_position.h"

#include "core/fields/dense/dense_surface.h"
#include "core/fields/particles/point_octree.h"
#include "tests/support/mesh_builders.h"

#include <random>

namespace corvane {
namespace {

using testing::Each;
using testing::FloatNear;
using testing::Pointwise;

// Neighbouring floats at 1e6 lie 0.0625 apart, so a comparison within 1e-5 still demands exactly
// this value.
constexpr float kFill = 1e6F;

// Entry n of each array belongs to the same particle, and the arrays must be equally long because
// bruteForce reads all three at one index.
struct Cloud {
    std::vector<Vector3F> positions;
    std::vector<float> radii, weights;

    KernelParticles view() const { return {positions, radii, weights}; }
};

GridGeometry3 gridAround(const Vector3D& centre)
{
    GridGeometry3 grid;
    // Three different node counts make swapped axes or strides show. Along y the centre falls
    // halfway between nodes 8 and 9.
    grid.setupCentered(21, 18, 25, Vector3D::all(0.125));
    grid.box.recenter(centre);
    return grid;
}

/// The definition, node by node over all particles.
std::vector<float> bruteForce(const GridGeometry3& grid, const Cloud& cloud, double reach)
{
    const auto meansAt = [&](const Vector3D& x) {
        Vector3D position{};
        double radius = 0, total = 0;
        for (std::size_t n = 0; n < cloud.positions.size(); ++n) {
            const Vector3D p = cloud.positions[n].as<double>();
            const double weight = std::pow(1 - (p - x).lengthSq() / (reach * reach), 3) * cloud.weights[n];
            // Beyond the reach the base is negative and so is its cube, so this one test drops far
            // particles as well as NaN ones.
            if (!(weight > 0)) continue;
            position += weight * p;
            radius += weight * cloud.radii[n];
            total += weight;
        }
        return total > 0 ? std::pair(position / total, radius / total) : std::pair(Vector3D::all(1e4), 0.0);
    };
    std::vector<float> values;
    for (uint32_t n = 0; n < grid.count; ++n) {
        const Vector3D x = grid.nodePosition(n / grid.strideI, n / grid.nz % grid.ny, n % grid.nz);
        const auto [mean, radius] = meansAt(x);
        double stretch = 0;
        for (const Vector3D step : {Vector3D{0.125, 0, 0}, {0, 0.125, 0}, {0, 0, 0.125}}) {
            const Vector3D moved = meansAt(x + step).first - mean;
            stretch = std::max(stretch, 8 * (std::abs(moved.x) + std::abs(moved.y) + std::abs(moved.z)));
        }
        // Up to a stretch of 0.4 the whole radius counts, and from 2 on none of it. At 1.2 the
        // clamp gives 0.5 and the factor is 1 - 0.5^3 = 0.875.
        const double factor = 1 - std::pow(1 - std::clamp((2 - stretch) / 1.6, 0.0, 1.0), 3);
        values.push_back(radius > 0 ? static_cast<float>((x - mean).length() - factor * radius) : kFill);
    }
    return values;
}

TEST(ParticleField, EveryBuildMatchesTheDefinition)
{
    const GridGeometry3 grid = gridAround({3, -2, 5});
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1, 1);
    // The first two particles have unusable positions but valid radii and weights, so a build has
    // to reject them by position.
    Cloud cloud{{{NAN, -2, 5}, {3, 1e30F, 5}}, {0.1F, 0.1F}, {1, 1}};
    for (int n = 0; n < 40; ++n) {
        cloud.positions.push_back(Vector3F{3, -2, 5} + 0.6F * Vector3F{unit(random), unit(random), unit(random)});
        cloud.radii.push_back(0.15F + 0.03F * unit(random));
        cloud.weights.push_back(1 + 0.5F * unit(random));
    }
    const std::vector<float> expected = bruteForce(grid, cloud, 0.375);
    ASSERT_LT(std::ranges::min(expected), -0.05F);

    for (const uint32_t threads : {1, 3}) {
        std::vector<float> values(grid.count);
        for (const KernelSums sums : {KernelSums::Double, KernelSums::EveryWeight}) {
            buildAveragedPositionField(grid, values, cloud.view(), 0.375F, kFill, sums, threads);
            EXPECT_THAT(values, Pointwise(FloatNear(1e-5F), expected));
        }
        // Leaves of one cell, of a few, and a single one.
        for (const double budget : {0.0, 0.2 * threads, 1e9}) {
            buildAveragedPositionFieldByBlocks(grid, values, cloud.view(), 0.375F, kFill, threads, budget);
            EXPECT_THAT(values, Pointwise(FloatNear(1e-5F), expected)) << budget;
        }
    }
}

TEST(ParticleField, ParticleOutsideTheGridReachesIntoIt)
{
    const GridGeometry3 grid = gridAround({0, 0.0625, 0});
    const Cloud cloud{{{1.375F, 0, 0}}, {0.2F}, {1}};
    // The grid ends at x = 1.25, which puts this node 0.125 from the particle. Node 17 is at
    // 0.875, and its distance of 0.5 exceeds the reach of 0.4.
    const uint32_t nearest = grid.nodeIndex(20, 8, 12);
    std::vector<float> values(grid.count);
    buildAveragedPositionField(grid, values, cloud.view(), 0.4F, kFill, KernelSums::Single, 2);
    EXPECT_NEAR(values[nearest], 0.125 - 0.2, 1e-6);
    EXPECT_EQ(values[grid.nodeIndex(17, 8, 12)], kFill);
    buildAveragedPositionFieldByBlocks(grid, values, cloud.view(), 0.4F, kFill, 2, 1);
    EXPECT_NEAR(values[nearest], 0.125 - 0.2, 1e-6);

    buildAveragedPositionFieldByBlocks(grid, values, {}, 0.4F, kFill, 2, 1);
    EXPECT_THAT(values, Each(kFill));
}

TEST(ParticleField, NodesThatNoParticleReachesKeepTheFill)
{
    // Around the point that stands in for the mean position of a node without particles.
    const GridGeometry3 grid = gridAround(Vector3D::all(1e4));
    const uint32_t reached = grid.nodeIndex(10, 8, 12);
    const Cloud cloud{{grid.nodePosition(10, 8, 12).as<float>()}, {0.1F}, {1}};
    std::vector<float> values(grid.count);
    for (const KernelSums sums : {KernelSums::Single, KernelSums::Double, KernelSums::EveryWeight}) {
        buildAveragedPositionField(grid, values, cloud.view(), 0.25F, kFill, sums, 2);
        EXPECT_NEAR(values[reached], -0.1, 1e-3);
        EXPECT_EQ(values[0], kFill);
        // The reach is two cells and the weight is 0 at that distance, so offsets with a squared
        // length of 0 to 3 count: 1 + 6 + 12 + 8 = 27 nodes.
        EXPECT_EQ(std::ranges::count(values, kFill), grid.count - 27);
    }
    buildAveragedPositionFieldByBlocks(grid, values, cloud.view(), 0.25F, kFill, 2, 1);
    EXPECT_NEAR(values[reached], -0.1, 1e-3);
    EXPECT_EQ(std::ranges::count(values, kFill), grid.count - 27);
}

TEST(ParticleField, SmoothingWidensTheKernelFromTwoToFiveRadii)
{
    const float radii[] = {0.25F, 0.5F, NAN};
    // The NaN is passed over and the largest radius decides: 2 * 0.5 = 1 and 5 * 0.5 = 2.5.
    EXPECT_EQ(kernelRadiusFor(radii, 0), 1);
    EXPECT_EQ(kernelRadiusFor(radii, 100), 2.5);
}

TEST(ParticleSurface, LoneParticleBecomesASphereWithValuesOnlyNearIt)
{
    const Cloud cloud{{{3, 2, 1}}, {0.5F}, {1}};
    const Box3 box{{2, 1, 0}, {4, 3, 2}};
    const double h = 0.0625;
    ImplicitSurface3Regular inDouble, inSingle, inBlocks;
    inDouble.buildFromParticles(cloud.positions, cloud.radii, cloud.weights, h, 0, box, 2);
    inSingle.buildFromParticlesSingle(cloud.positions, cloud.radii, cloud.weights, h, 0, box, 2);
    inBlocks.buildFromParticlesInBox(cloud.positions, cloud.radii, cloud.weights, h, 0, box, 2, 1);

    for (ImplicitSurface3Regular* surface : {&inDouble, &inSingle, &inBlocks}) {
        // The grid starts two cells below the box, so node 18 lies 1.125 from its corner on each
        // axis, at the particle itself. It holds the fill although it is inside, and only
        // redistancing gives it a distance.
        const uint32_t centre = surface->field().grid().nodeIndex(18, 18, 18);
        EXPECT_EQ(surface->valueAtIndex(centre), kFill);
        EXPECT_TRUE(surface->isInside(centre));
        // Node 0 is about 1.95 from the particle, beyond the kernel radius of 1. Only the build by
        // blocks marks such a node as outside.
        EXPECT_EQ(surface->isOutside(0), surface == &inBlocks);

        Mesh mesh;
        surface->polygonizeIndexBox(mesh, 2, nullptr);
        EXPECT_THAT(mesh, support::IsClosed());
        EXPECT_NEAR(support::volume(mesh) / support::sphereVolume(0.5), 1, 0.015);
        surface->polygonizeInBox(mesh, {{3, 0, 0}, {9, 9, 9}}, 2, nullptr);
        // The box keeps the half with x >= 3, whose area is 2 * pi * 0.25.
        EXPECT_NEAR(support::area(mesh), std::numbers::pi / 2, 0.02);

        surface->redistance(1e-3F, 2);
        EXPECT_NEAR(surface->valueAtIndex(centre), -0.5, 2 * h);
        EXPECT_NEAR(surface->valueAtNode(0, 18, 18), 18 * h - 0.5, h);
    }
}

TEST(PointOctree, CountsPointsInTheLeavesOfTheirOctants)
{
    GridGeometry3 field;
    field.setupCentered(5, 3, 3, Vector3D::all(1));
    PointOctree octree;
    buildPointOctree(octree, field, 1);
    for (const Vector3D point : {Vector3D{1.5, -0.5, 0.5}, {1, -1, 0}, {2, 0, 0}, {NAN, 0, 0}})
        octreeInsertPoint(octree, point, 2);
    ASSERT_EQ(octree.nodes.size(), 3U);
    // Each child number holds one bit per axis, x lowest, and the first step gives the high bits.
    // So 5 = 101 and then 3 = 011 lead to x = 11, y = 01 and z = 10, the cell (3, 1, 2).
    const OctreeNode& leaf = octree.nodes[octree.nodes[octree.nodes[0].children[5]].children[3]];
    // This is true with four points counted, so it says nothing about the count.
    EXPECT_TRUE(isEmptyOctreeNode(leaf));
    EXPECT_EQ(leaf.count, 4U);
    EXPECT_EQ(leaf.cell, (Tuple3U{3, 1, 2}));
}

} // namespace
} // namespace corvane
