#include "core/mesher/level_set/level_set_memory.h"
#include "core/mesher/level_set/level_set_meshing.h"

#include <gmock/gmock.h>

#include <cmath>
#include <numbers>
#include <random>
#include <set>
#include <string>
#include <tuple>

namespace corvane {
namespace {

using Leaf = std::tuple<int, int, int>;

/// The leaves of 8^3 voxels that hold a voxel, at whole index coordinates, within `reach` voxels of a sphere's centre.
std::set<Leaf> leavesByVoxels(std::span<const Vector3F> positions, std::span<const float> radii, double voxelSize,
                              double halfWidth, double more = 0)
{
    std::set<Leaf> leaves;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const Vector3D centre = positions[i].as<double>() / voxelSize;
        const double reach = radii[i] / voxelSize + halfWidth + more;
        const auto from = [&](double at) { return static_cast<int>(std::floor(at - reach)); };
        for (int x = from(centre.x); x <= centre.x + reach; ++x)
            for (int y = from(centre.y); y <= centre.y + reach; ++y)
                for (int z = from(centre.z); z <= centre.z + reach; ++z)
                    if ((Vector3D(x, y, z) - centre).lengthSq() < reach * reach)
                        leaves.insert({x >> 3, y >> 3, z >> 3});
    }
    return leaves;
}

TEST(LevelSetMemory, CountsTheLeavesThatTheSpheresAndTheirBandsReach)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-0.6F, 0.6F), radius(0.016F, 0.12F);
    for (const uint32_t threads : {1U, 4U}) {
        std::vector<Vector3F> positions;
        std::vector<float> radii;
        for (int i = 0; i < 60; ++i) {
            positions.push_back({coordinate(random), coordinate(random), coordinate(random)});
            radii.push_back(radius(random));
        }
        // At voxels of 0.01 the radii run from 1.6 to 12 voxels, the small ones and the large ones counted apart.
        const LeafCount count = countLeaves({positions, radii}, {.voxelSize = 0.01}, INFINITY, threads);
        EXPECT_GE(count.leaves, leavesByVoxels(positions, radii, 0.01, 1).size()) << threads;
        EXPECT_LE(count.leaves, leavesByVoxels(positions, radii, 0.01, 1, 1).size()) << threads;
        EXPECT_GE(count.filledLeaves, count.leaves) << threads;
        EXPECT_FALSE(count.passedMost);
    }
}

TEST(LevelSetMemory, FindsTheSurfaceWhereSomeLeafAboutHoldsNoSphere)
{
    // Spheres of 1.6 to 3 voxels strewn about the origin, so that leaves that they reach into and leaves that they
    // leave empty lie mixed, on both sides of the blocks of leaves that the count asks.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> coordinate(-0.4F, 0.4F), radius(0.016F, 0.03F);
    std::vector<Vector3F> positions;
    std::vector<float> radii;
    for (int i = 0; i < 1200; ++i) {
        positions.push_back({coordinate(random), coordinate(random), coordinate(random)});
        radii.push_back(radius(random));
    }
    // A leaf is inside where some sphere reaches into the box of its voxels; it holds surface unless the 26 leaves
    // about it are inside.
    std::set<Leaf> inside;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const Vector3D centre = positions[i].as<double>() / 0.01;
        const double voxels = radii[i] / 0.01;
        const auto leaf = [](double at) { return static_cast<int>(std::floor(at / 8)); };
        const auto gap = [](double at, int leaf) { return std::max({8.0 * leaf - at, 0.0, at - (8.0 * leaf + 7)}); };
        for (int x = leaf(centre.x - voxels); x <= leaf(centre.x + voxels); ++x)
            for (int y = leaf(centre.y - voxels); y <= leaf(centre.y + voxels); ++y)
                for (int z = leaf(centre.z - voxels); z <= leaf(centre.z + voxels); ++z)
                    if (Vector3D(gap(centre.x, x), gap(centre.y, y), gap(centre.z, z)).lengthSq() < voxels * voxels)
                        inside.insert({x, y, z});
    }
    double surface = 0;
    for (const auto& [x, y, z] : inside) {
        bool enclosed = true;
        for (int n = 0; n < 27; ++n) enclosed &= inside.contains({x + n % 3 - 1, y + n / 3 % 3 - 1, z + n / 9 - 1});
        surface += enclosed ? 0 : 1;
    }
    ASSERT_GT(surface, 100);
    ASSERT_LT(surface, static_cast<double>(inside.size()) - 100);
    for (const uint32_t threads : {1U, 4U})
        EXPECT_EQ(countLeaves({positions, radii}, {.voxelSize = 0.01}, INFINITY, threads).surfaceLeaves, surface)
            << threads;
}

TEST(LevelSetMemory, LeavesOutWhatTheRasteriserLeavesOut)
{
    const std::vector<Vector3F> positions{{0, 0, 0}, {1, 0, 0}, {NAN, 0, 0}, {1e9F, 0, 0}, {0, INFINITY, 0}};
    const std::vector<float> radii{0.014F, 1.01F, 0.05F, 0.05F, 0.05F};
    const LeafCount count = countLeaves({positions, radii}, {.voxelSize = 0.01}, INFINITY, 2);
    EXPECT_EQ(count.leaves, 0);
    EXPECT_EQ(count.triangles, 0);
}

TEST(LevelSetMemory, StopsOnceTheLeavesPassTheMostAsked)
{
    const std::vector<Vector3F> positions{{0, 0, 0}};
    const std::vector<float> radii{0.9F};
    // A sphere of 90 voxels fills some 6000 leaves.
    const LeafCount count = countLeaves({positions, radii}, {.voxelSize = 0.01}, 100, 1);
    EXPECT_TRUE(count.passedMost);
    EXPECT_GT(count.leaves, 100);
    EXPECT_LT(count.leaves, 6000);
    const LevelSetDemand demand = levelSetDemand({positions, radii}, {}, {.voxelSize = 0.01}, {.resident = 1e6}, 1);
    EXPECT_TRUE(demand.beyond);
    EXPECT_GT(demand.bytes, 1e6);

    // Spheres of 60 voxels, far apart, shared among the threads: the count that stops still says more than it was
    // given.
    std::vector<Vector3F> apart;
    for (int i = 0; i < 64; ++i) apart.push_back(Vector3I{i % 4, i / 4 % 4, i / 16}.as<float>() * 2);
    const std::vector<float> large(apart.size(), 0.6F);
    std::vector<Vector3F> many;
    for (int i = 0; i < 512; ++i) many.push_back(Vector3I{i % 8, i / 8 % 8, i / 64}.as<float>() * 2);
    const std::vector<float> manyLarge(many.size(), 0.6F);
    for (const uint32_t threads : {1U, 4U}) {
        const LevelSetDemand stopped =
            levelSetDemand({apart, large}, {}, {.voxelSize = 0.01}, {.resident = 1e7}, threads);
        EXPECT_TRUE(stopped.beyond) << threads;
        EXPECT_GT(stopped.bytes, 1e7) << threads;
        // Each sphere fills some 1900 leaves: the threads stop together once all they filled passes the most, each
        // with at most the sphere that it was drawing, short of the 950,000 leaves of them all.
        const LeafCount count = countLeaves({many, manyLarge}, {.voxelSize = 0.01}, 20000, threads);
        EXPECT_TRUE(count.passedMost) << threads;
        EXPECT_LT(count.filledLeaves, 20000 + 1900 * (threads + 1)) << threads;
    }
}

TEST(LevelSetMemory, SmallSpheresStopTheCountAsLargeOnesDo)
{
    // 30,000 spheres of 2 voxels, 10 voxels apart: each fills from 1 to 8 leaves of its own.
    std::vector<Vector3F> positions;
    for (int i = 0; i < 30000; ++i) positions.push_back(Vector3I{i % 50, i / 50 % 50, i / 2500}.as<float>() * 0.1F);
    const std::vector<float> radii(positions.size(), 0.02F);
    const LeafCount all = countLeaves({positions, radii}, {.voxelSize = 0.01}, INFINITY, 4);
    EXPECT_GE(all.filledLeaves, 30000);
    for (const uint32_t threads : {1U, 4U}) {
        const LeafCount count = countLeaves({positions, radii}, {.voxelSize = 0.01}, 20000, threads);
        EXPECT_TRUE(count.passedMost) << threads;
        // Each thread adds the leaves that it fills in steps of 1024, and a step of the leaves about its small spheres
        // may take some 27 more.
        EXPECT_GT(count.filledLeaves, 20000) << threads;
        EXPECT_LT(count.filledLeaves, 20000 + 2 * 1100 * threads) << threads;
    }
}

TEST(LevelSetMemory, GivesTheSameFiguresHoweverItsSpheresAreWeighed)
{
    // A jittered block of spheres of 2 voxels a radius, 2 voxels apart as a pool's are, amid spheres strewn about it
    // of 1.5 to 12 voxels: the small ones and the large ones, merged and apart.
    std::mt19937 random(5);
    std::uniform_real_distribution<float> jitter(-0.004F, 0.004F), coordinate(-0.3F, 0.8F), radius(0.015F, 0.12F);
    std::vector<Vector3F> positions;
    std::vector<float> radii;
    for (int i = 0; i < 24 * 24 * 24; ++i) {
        positions.push_back(Vector3I{i / 576, i / 24 % 24, i % 24}.as<float>() * 0.02F +
                            Vector3F{jitter(random), jitter(random), jitter(random)});
        radii.push_back(0.02F);
    }
    for (int i = 0; i < 300; ++i) {
        positions.push_back({coordinate(random), coordinate(random), coordinate(random)});
        radii.push_back(radius(random));
    }
    // The figures are fixed: a count that weighs the spheres in other ways must give every one of them, to the last
    // bit of the triangles' sum, which the order of its adding fixes.
    struct Row {
        const char* plan;
        LevelSetPlan shape;
        uint32_t threads;
        double leaves, filledLeaves, filledNodes, lowerNodes, surfaceLeaves, triangles;
    };
    const std::vector<Row> rows{
        {"as drawn", {.voxelSize = 0.01}, 1, 2869, 2869, 8, 8, 2073, 0x1.5b8a68b6fp+18},
        {"as drawn", {.voxelSize = 0.01}, 3, 2869, 3378, 17, 8, 2073, 0x1.5b8a68b6fp+18},
        // Small spheres that reach 5 voxels, and so the leaves on both sides of their own along an axis.
        {"wide band", {.voxelSize = 0.01, .halfWidth = 3}, 3, 3403, 4046, 18, 8, 2073, 0x1.5b8a68b6fp+18},
        // Small spheres that reach 4.5 voxels, the most that reaches the leaf on one side only.
        {"grown", {.voxelSize = 0.01, .growth = 1.5, .widening = 1.5}, 3, 3279, 3878, 18, 8, 2122, 0x1.6e881b548p+18},
        {"strewn", {.voxelSize = 0.01, .growth = -0.5, .strewn = true}, 3, 2869, 3378, 17, 8, 2342, 0x1.11bfd744bp+19},
    };
    for (const Row& row : rows) {
        const LeafCount count = countLeaves({positions, radii}, row.shape, INFINITY, row.threads);
        const std::string label = std::string(row.plan) + " on " + std::to_string(row.threads);
        EXPECT_EQ(count.leaves, row.leaves) << label;
        EXPECT_EQ(count.filledLeaves, row.filledLeaves) << label;
        // The block lies about the origin, so that each of its lower nodes lies in an upper node of its own.
        EXPECT_EQ(count.filledLowerNodes, row.filledNodes) << label;
        EXPECT_EQ(count.filledUpperNodes, row.filledNodes) << label;
        EXPECT_EQ(count.lowerNodes, row.lowerNodes) << label;
        EXPECT_EQ(count.surfaceLeaves, row.surfaceLeaves) << label;
        EXPECT_EQ(count.triangles, row.triangles) << label;
    }
}

TEST(LevelSetMemory, ForeseesTheTrianglesOfALoneSphere)
{
    // Quads join the voxels on either side of the surface: a sphere gives 1.5 quads, 3 triangles, for each square
    // voxel of its area.
    for (const float radius : {0.03F, 0.2F}) {
        const std::vector<Vector3F> positions{{0.013F, -0.021F, 0.007F}};
        const std::vector<float> radii{radius};
        const double expected = 12 * std::numbers::pi * std::pow(radius / 0.01, 2);
        EXPECT_NEAR(countLeaves({positions, radii}, {.voxelSize = 0.01}, INFINITY, 2).triangles, expected,
                    0.05 * expected)
            << radius;
    }
}

} // namespace
} // namespace corvane
