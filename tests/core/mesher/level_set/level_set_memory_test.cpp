#include "core/mesher/level_set/level_set_memory.h"
#include "core/mesher/level_set/level_set_meshing.h"

#include <gmock/gmock.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cmath>
#include <map>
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

/// Adds `count` spheres strewn over the cube from `low` to `high` along each axis, of radii from `least` to `most`.
void strew(std::mt19937& random, int count, float low, float high, float least, float most,
           std::vector<Vector3F>& positions, std::vector<float>& radii)
{
    std::uniform_real_distribution<float> coordinate(low, high), radius(least, most);
    for (int i = 0; i < count; ++i) {
        positions.push_back({coordinate(random), coordinate(random), coordinate(random)});
        radii.push_back(radius(random));
    }
}

TEST(LevelSetMemory, FindsTheSurfaceWhereSomeLeafAboutOrSomeVoxelOfItsOwnLiesOutsideTheSpheres)
{
    // Spheres of 1.6 to 3 voxels strewn about the origin, so that leaves that they reach into and leaves that they
    // leave empty lie mixed, on both sides of the blocks of leaves that the count asks; and a block of spheres of 2
    // voxels 2 apart amid them, which fills the leaves within it.
    std::mt19937 random(11);
    std::vector<Vector3F> positions;
    std::vector<float> radii;
    strew(random, 1200, -0.4F, 0.4F, 0.016F, 0.03F, positions, radii);
    for (int i = 0; i < 24 * 24 * 24; ++i) {
        positions.push_back(Vector3I{i / 576, i / 24 % 24, i % 24}.as<float>() * 0.02F - Vector3F(0.23F, 0.23F, 0.23F));
        radii.push_back(0.02F);
    }
    // A leaf is inside where some sphere reaches into the box of its voxels. It holds surface where one of the 26
    // leaves about it does not hold it in, or where some of its voxels lie outside every sphere. A leaf holds the
    // leaves beside it in where it is inside, and where only the strewn spheres reach into it, whose particles lie
    // apart in the list, where they hold each of its points two voxels apart, from its second voxel on along each axis.
    std::map<Leaf, std::vector<std::size_t>> inside;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const Vector3D centre = positions[i].as<double>() / 0.01;
        const double voxels = radii[i] / 0.01;
        const auto leaf = [](double at) { return static_cast<int>(std::floor(at / 8)); };
        const auto gap = [](double at, int leaf) { return std::max({8.0 * leaf - at, 0.0, at - (8.0 * leaf + 7)}); };
        for (int x = leaf(centre.x - voxels); x <= leaf(centre.x + voxels); ++x)
            for (int y = leaf(centre.y - voxels); y <= leaf(centre.y + voxels); ++y)
                for (int z = leaf(centre.z - voxels); z <= leaf(centre.z + voxels); ++z)
                    if (Vector3D(gap(centre.x, x), gap(centre.y, y), gap(centre.z, z)).lengthSq() < voxels * voxels)
                        inside[{x, y, z}].push_back(i);
    }
    const auto filled = [&](const Leaf& leaf, const std::vector<std::size_t>& spheres) {
        const auto [x, y, z] = leaf;
        for (int n = 0; n < 512; ++n) {
            const Vector3D voxel(8 * x + n % 8, 8 * y + n / 8 % 8, 8 * z + n / 64);
            bool held = false;
            for (const std::size_t i : spheres)
                held |= (voxel - positions[i].as<double>() / 0.01).lengthSq() < std::pow(radii[i] / 0.01, 2);
            if (!held) return false;
        }
        return true;
    };
    constexpr std::size_t kStrewn = 1200;
    const auto holding = [&](const Leaf& leaf) {
        const auto found = inside.find(leaf);
        if (found == inside.end()) return false;
        const std::vector<std::size_t>& spheres = found->second;
        if (std::ranges::any_of(spheres, [&](std::size_t i) { return i >= kStrewn; })) return true;
        const auto [x, y, z] = leaf;
        for (int n = 0; n < 64; ++n) {
            const Vector3D point(8 * x + 1 + 2 * (n % 4), 8 * y + 1 + 2 * (n / 4 % 4), 8 * z + 1 + 2 * (n / 16));
            if (std::ranges::none_of(spheres, [&](std::size_t i) {
                    return (point - positions[i].as<double>() / 0.01).lengthSq() < std::pow(radii[i] / 0.01, 2);
                }))
                return false;
        }
        return true;
    };
    double surface = 0, notHeldIn = 0;
    for (const auto& [leaf, spheres] : inside) {
        const auto [x, y, z] = leaf;
        bool enclosed = true, within = true;
        for (int n = 0; n < 27; ++n) {
            const Leaf about{x + n % 3 - 1, y + n / 3 % 3 - 1, z + n / 9 - 1};
            enclosed &= holding(about);
            within &= inside.contains(about);
        }
        const bool full = filled(leaf, spheres);
        surface += enclosed && full ? 0 : 1;
        notHeldIn += within && !enclosed ? 1 : 0;
    }
    // Many leaves lie within leaves that the strewn spheres reach into but that do not hold them in.
    ASSERT_GT(notHeldIn, 100);
    ASSERT_LT(surface, static_cast<double>(inside.size()) - 100);
    for (const uint32_t threads : {1U, 4U})
        EXPECT_EQ(countLeaves({positions, radii}, {.voxelSize = 0.01}, INFINITY, threads).surfaceLeaves, surface)
            << threads;
}

TEST(LevelSetMemory, LeavesOutWhatTheRasteriserLeavesOut)
{
    const std::vector<Vector3F> positions{{0, 0, 0},   {1, 0, 0},    {NAN, 0, 0},     {0, NAN, 0},
                                          {0, 0, NAN}, {1e9F, 0, 0}, {0, INFINITY, 0}};
    const std::vector<float> radii{0.014F, 1.01F, 0.05F, 0.05F, 0.05F, 0.05F, 0.05F};
    const LeafCount count = countLeaves({positions, radii}, {.voxelSize = 0.01}, INFINITY, 2);
    EXPECT_EQ(count.leaves, 0);
    EXPECT_EQ(count.triangles, 0);
}

TEST(LevelSetMemory, LeavesOutAParticleThatTheRasteriserLeavesOutAmongParticlesAlike)
{
    // A row of like spheres along z, most of them in one place of the rasteriser's order, in which one particle is left
    // out. However it is left out, the others and their neighbours in the list are the same, and so are the figures.
    std::vector<Vector3F> positions;
    for (int i = 0; i < 200; ++i) positions.push_back({0.3F, 0.3F, 0.013F * static_cast<float>(i)});
    const std::vector<float> alike(positions.size(), 0.02F);
    for (const int at : {0, 30, 63, 64, 199}) {
        std::vector<float> radii = alike;
        radii[at] = 0.001F;
        const LeafCount tooSmall = countLeaves({positions, radii}, {.voxelSize = 0.01}, INFINITY, 3);
        ASSERT_GT(tooSmall.leaves, 0);
        for (const Vector3F stray :
             {Vector3F{0.3F, NAN, 1.0F}, Vector3F{0.3F, 1e9F, 1.0F}, Vector3F{0.3F, 0.3F, -INFINITY}}) {
            std::vector<Vector3F> with = positions;
            with[at] = stray;
            const LeafCount count = countLeaves({with, alike}, {.voxelSize = 0.01}, INFINITY, 3);
            EXPECT_EQ(count.leaves, tooSmall.leaves) << "particle " << at << " at " << stray.y << ", " << stray.z;
            EXPECT_EQ(count.filledLeaves, tooSmall.filledLeaves);
            EXPECT_EQ(count.triangles, tooSmall.triangles);
        }
    }
}

/// `count` spheres of `radius` at random in a cube of side `side`.
std::pair<std::vector<Vector3F>, std::vector<float>> strewn(int count, float side, float radius, unsigned seed = 3)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> coordinate(0, side);
    std::vector<Vector3F> positions;
    for (int i = 0; i < count; ++i) positions.push_back({coordinate(random), coordinate(random), coordinate(random)});
    return {positions, std::vector<float>(positions.size(), radius)};
}

TEST(LevelSetMemory, StopsOnceWhatTheTreesHoldPassesTheRoom)
{
    const std::vector<Vector3F> positions{{0, 0, 0}};
    const std::vector<float> radii{0.9F};
    // A sphere of 90 voxels fills some 6000 leaves, of some 2 KiB each.
    const LeafCount count = countLeaves({positions, radii}, {.voxelSize = 0.01}, 1e6, 1);
    EXPECT_TRUE(count.passedMost);
    EXPECT_GT(count.filledLeaves, 1e6 / 2200);
    EXPECT_LT(count.filledLeaves, 6000);
    const LevelSetDemand demand = levelSetDemand({positions, radii}, {}, {.voxelSize = 0.01}, {.resident = 1e6}, 1);
    EXPECT_TRUE(demand.beyond);
    EXPECT_GT(demand.bytes, 1e6);

    // A shape of each kind, shared among the threads. The threads stop together once all they filled passes the room,
    // each with at most a step of 1024 leaves and the sphere that it was drawing, with its internal nodes, beyond it;
    // what the threads hold of their own counts in the room.
    std::vector<Vector3F> large;
    for (int i = 0; i < 512; ++i) large.push_back(Vector3I{i % 8, i / 8 % 8, i / 64}.as<float>() * 2);
    // Spheres of 2 voxels, 10 voxels apart, each filling from 1 to 8 leaves of its own.
    std::vector<Vector3F> small;
    for (int i = 0; i < 30000; ++i) small.push_back(Vector3I{i % 50, i / 50 % 50, i / 2500}.as<float>() * 0.1F);
    // Sparse spray, whose drops of 2.5 voxels fill a few leaves each and lie mostly alone in an internal node of
    // 128^3 voxels: the nodes take some 50 times the bytes of the leaves.
    const auto [spray, sprayRadii] = strewn(20000, 100, 0.1F);
    // Spheres of 60 voxels, each followed in the list by 2000 of 2 voxels, 10 voxels apart, away from it: one slab
    // fills both kinds, some 1800 leaves of each large sphere and a leaf of each small sphere's centre, and stops among
    // them.
    std::vector<Vector3F> both;
    std::vector<float> bothRadii;
    for (int group = 0; group < 10; ++group) {
        both.push_back(Vector3F{2.0F * static_cast<float>(group), 0, 0});
        bothRadii.push_back(0.6F);
        for (int i = 0; i < 2000; ++i) {
            both.push_back(Vector3F{2.0F * static_cast<float>(group), 1, 0} +
                           Vector3I{i % 20, i / 20 % 10, i / 200}.as<float>() * 0.1F);
            bothRadii.push_back(0.02F);
        }
    }
    struct Shape {
        const char* name;
        std::vector<Vector3F> positions;
        std::vector<float> radii;
        double voxelSize, room, slack; ///< in bytes: what a thread may fill beyond its last step
    };
    const auto alike = [](const std::vector<Vector3F>& positions, float radius) {
        return std::vector<float>(positions.size(), radius);
    };
    for (const Shape& shape : {Shape{"60 voxels apart", large, alike(large, 0.6F), 0.01, 4e7, 8e6},
                               Shape{"2 voxels apart", small, alike(small, 0.02F), 0.01, 4e7, 4e6},
                               Shape{"sparse spray", spray, alike(spray, 0.1F), 0.04, 1e8, 4e6},
                               Shape{"large and small together", both, bothRadii, 0.01, 4e7, 8e6}}) {
        const std::vector<float>& radii = shape.radii;
        for (const uint32_t threads : {1U, 4U}) {
            const LevelSetDemand stopped = levelSetDemand({shape.positions, radii}, {}, {.voxelSize = shape.voxelSize},
                                                          {.resident = shape.room}, threads);
            EXPECT_TRUE(stopped.beyond) << shape.name << ", " << threads;
            EXPECT_GT(stopped.bytes, shape.room) << shape.name << ", " << threads;
            EXPECT_LT(stopped.inTrees, shape.room + shape.slack * (threads + 1)) << shape.name << ", " << threads;
        }
    }
}

TEST(LevelSetMemory, CountsALeafThatSmallAndLargeSpheresBothFillOnce)
{
    // Drops of 2 voxels first, then spheres of 20 voxels over the same cube, which fill the drops' leaves again: the
    // tree holds each leaf once, so a room of what the whole count finds the trees to hold, and a step of 1024 leaves
    // more, is never passed.
    auto [positions, radii] = strewn(20000, 1.6F, 0.02F);
    for (int i = 0; i < 729; ++i) {
        positions.push_back(Vector3I{i % 9, i / 9 % 9, i / 81}.as<float>() * 0.2F);
        radii.push_back(0.2F);
    }
    const LevelSetPlan plan{.voxelSize = 0.01};
    for (const uint32_t threads : {1U, 3U}) {
        const LevelSetDemand whole = levelSetDemand({positions, radii}, {}, plan, {}, threads);
        ASSERT_FALSE(whole.beyond);
        const LeafCount count = countLeaves({positions, radii}, plan, whole.inTrees + 1024 * 2100, threads);
        EXPECT_FALSE(count.passedMost) << threads;
        // The drops' leaves are a good share of what the trees hold.
        const LeafCount drops =
            countLeaves({std::span(positions).first(20000), std::span(radii).first(20000)}, plan, INFINITY, threads);
        EXPECT_GT(drops.filledLeaves, count.filledLeaves / 3) << threads;
    }
}

TEST(LevelSetMemory, ACountThatStoppedSaysWhatTheLevelSetTookWithoutTheThreadsReserve)
{
    // Threads that would reserve more than the room: the count stops at once, and its figure is of the level set.
    const auto [positions, radii] = strewn(2000, 10, 0.1F);
    const LevelSetPlan plan{.voxelSize = 0.04, .threadReserve = {.stacks = 120 << 20, .arenas = 960.0 * (1 << 20)}};
    const LevelSetDemand demand = levelSetDemand({positions, radii}, {}, plan, {.addressSpace = 200 << 20}, 15);
    EXPECT_TRUE(demand.beyond);
    EXPECT_LE(demand.addressSpace, demand.bytes);
    // The whole count holds the reserve beside the level set.
    const LevelSetDemand whole = levelSetDemand({positions, radii}, {}, plan, {}, 15);
    EXPECT_FALSE(whole.beyond);
    EXPECT_GT(whole.addressSpace, whole.bytes + plan.threadReserve.stacks);
}

TEST(LevelSetMemory, ARoomOfItsOwnAddressSpaceEstimateHoldsTheLevelSet)
{
    // A block of spheres of 10 voxels, whose trees take most of what it takes, on threads that map new arenas and on
    // threads whose arenas are mapped already, whose unused reserve holds the trees.
    std::vector<Vector3F> positions;
    for (int i = 0; i < 2000; ++i) positions.push_back(Vector3I{i % 20, i / 20 % 10, i / 200}.as<float>() * 0.03F);
    const std::vector<float> radii(positions.size(), 0.05F);
    constexpr double kMiB = 1 << 20;
    for (const ThreadReserve& reserve : {ThreadReserve{.stacks = 88 * kMiB, .arenas = 960 * kMiB},
                                         ThreadReserve{.stacks = 88 * kMiB, .idle = 960 * kMiB, .held = 960 * kMiB}}) {
        const LevelSetPlan plan{.voxelSize = 0.005, .threadReserve = reserve};
        const LevelSetDemand whole = levelSetDemand({positions, radii}, {}, plan, {}, 15);
        const LevelSetDemand within =
            levelSetDemand({positions, radii}, {}, plan, {.addressSpace = whole.addressSpace}, 15);
        EXPECT_FALSE(within.beyond) << reserve.arenas;
        EXPECT_EQ(within.addressSpace, whole.addressSpace) << reserve.arenas;
        // A room a tenth of the level set short of it is passed.
        const LevelSetDemand tight =
            levelSetDemand({positions, radii}, {}, plan, {.addressSpace = whole.addressSpace - whole.bytes / 10}, 15);
        EXPECT_TRUE(tight.beyond || tight.addressSpace > whole.addressSpace - whole.bytes / 10) << reserve.arenas;
    }
}

TEST(LevelSetMemory, CountsTheHolesInWhatTheLevelSetLeavesOfTheRoom)
{
    // A block of spheres of 10 voxels and holes of 5 strewn in it, which take less than the block.
    std::vector<Vector3F> positions;
    for (int i = 0; i < 2000; ++i) positions.push_back(Vector3I{i % 20, i / 20 % 10, i / 200}.as<float>() * 0.03F);
    const std::vector<float> radii(positions.size(), 0.05F);
    auto [holes, holeRadii] = strewn(300, 0.6F, 0.025F);
    for (Vector3F& hole : holes) hole.y *= 0.5F;
    const LevelSetPlan plan{.voxelSize = 0.005};
    const LevelSetDemand block = levelSetDemand({positions, radii}, {}, plan, {}, 4);
    const LevelSetDemand carved = levelSetDemand({positions, radii}, {holes, holeRadii}, plan, {}, 4);
    const double holesTake = carved.bytes - block.bytes;
    ASSERT_GT(holesTake, 0);
    ASSERT_LT(holesTake, block.bytes);
    // Room for the block and a tenth of what the holes take, most of which their surface takes once the trees are
    // filled: more than the holes alone.
    const double room = block.bytes + holesTake / 10;
    const LevelSetDemand stopped = levelSetDemand({positions, radii}, {holes, holeRadii}, plan, {.resident = room}, 4);
    EXPECT_TRUE(stopped.beyond);
    EXPECT_LT(stopped.bytes, carved.bytes);
    EXPECT_GT(stopped.bytes, block.bytes);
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
        {"as drawn", {.voxelSize = 0.01}, 1, 2869, 2869, 8, 8, 2216, 0x1.77608eee38p+18},
        {"as drawn", {.voxelSize = 0.01}, 3, 2869, 3378, 17, 8, 2216, 0x1.77608eee38p+18},
        // Small spheres that reach 5 voxels, and so the leaves on both sides of their own along an axis.
        {"wide band", {.voxelSize = 0.01, .halfWidth = 3}, 3, 3403, 4046, 18, 8, 2216, 0x1.77608eee38p+18},
        // Small spheres that reach 4.5 voxels, the most that reaches the leaf on one side only.
        {"grown", {.voxelSize = 0.01, .growth = 1.5, .widening = 1.5}, 3, 3279, 3878, 18, 8, 2300, 0x1.9088ae892p+18},
        {"strewn", {.voxelSize = 0.01, .growth = -0.5, .strewn = true}, 3, 2869, 3378, 17, 8, 2342, 0x1.f0bdffd848p+18},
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

TEST(LevelSetMemory, GivesTheSameFiguresWhicheverAxisIsWhich)
{
    // Small spheres in no order, of 1.6 to 3.5 voxels a radius: a foam strewn at random beside a block 2 voxels apart
    // whose sides cut through leaves. The grid, its leaves and the points within them look alike along every axis, so
    // that turning the axes about one another moves no figure but the last bits of the triangles' sum.
    std::mt19937 random(13);
    std::vector<Vector3F> positions;
    std::vector<float> radii;
    strew(random, 12000, 0, 0.6F, 0.016F, 0.035F, positions, radii);
    for (int i = 0; i < 13 * 9 * 11; ++i) {
        positions.push_back(Vector3I{i / 99, i / 11 % 9, i % 11}.as<float>() * 0.02F + Vector3F(0.65F, 0.05F, 0.13F));
        radii.push_back(0.021F);
    }
    std::shuffle(positions.begin() + 12000, positions.end(), random);
    const LeafCount as = countLeaves({positions, radii}, {.voxelSize = 0.01}, INFINITY, 3);
    ASSERT_GT(as.surfaceLeaves, 100);
    for (int turn = 1; turn < 3; ++turn) {
        std::vector<Vector3F> turned;
        for (const Vector3F& at : positions)
            turned.push_back(turn == 1 ? Vector3F(at.z, at.x, at.y) : Vector3F(at.y, at.z, at.x));
        const LeafCount count = countLeaves({turned, radii}, {.voxelSize = 0.01}, INFINITY, 3);
        EXPECT_EQ(count.leaves, as.leaves) << turn;
        EXPECT_EQ(count.surfaceLeaves, as.surfaceLeaves) << turn;
        EXPECT_NEAR(count.triangles, as.triangles, 1e-5 * as.triangles) << turn;
    }
}

TEST(LevelSetMemory, GivesTheSameFiguresOnWhateverThreadsCountIt)
{
    // A jittered lattice of small spheres of 1.6 to 3.5 voxels a radius, 2 apart, 12 leaves across, counted for 6
    // threads: each slab is counted in pieces of a column of leaves at most, which any thread takes on and which end in
    // any order. A leaf beside three of them sums what they make of it in an order that shows in the last bits of the
    // triangles, which are to be the same on one thread or on several, every time.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> jitter(-0.002F, 0.002F), radius(0.016F, 0.035F);
    std::vector<Vector3F> positions;
    std::vector<float> radii;
    for (int i = 0; i < 48 * 6 * 40; ++i) {
        positions.push_back(Vector3I{i / 240, i / 40 % 6, i % 40}.as<float>() * 0.02F +
                            Vector3F{jitter(random), jitter(random), jitter(random)});
        radii.push_back(radius(random));
    }
    const auto figures = [](const LeafCount& count) {
        return std::vector<double>{count.leaves,           count.filledLeaves, count.filledLowerNodes,
                                   count.filledUpperNodes, count.lowerNodes,   count.surfaceLeaves,
                                   count.triangles};
    };
    for (const LevelSetPlan& plan :
         {LevelSetPlan{.voxelSize = 0.01}, LevelSetPlan{.voxelSize = 0.01, .strewn = true}}) {
        const LeafCount alone = tbb::task_arena(1).execute([&] {
            return countLeaves({positions, radii}, plan, INFINITY, 6);
        });
        ASSERT_GT(alone.surfaceLeaves, 0);
        for (int run = 0; run < 4; ++run) {
            const LeafCount count = tbb::task_arena(6).execute([&] {
                return countLeaves({positions, radii}, plan, INFINITY, 6);
            });
            EXPECT_EQ(figures(count), figures(alone)) << plan.strewn << ", run " << run;
        }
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

TEST(LevelSetMemory, ForeseesTheTrianglesOfAChainOfSpheres)
{
    // Small spheres side by side along a line, as the particles of the list follow one another: the union's surface is
    // a tube of the spheres' radius, the band of length `apart` that each sphere keeps between its neighbours, and a
    // half sphere at either end. 3 triangles for each square voxel, as a lone sphere gives.
    struct Chain {
        const char* name;
        Vector3F step; ///< from one particle to the next, in voxels of 0.01
        float radius;  ///< in voxels
        int particles;
    };
    for (const Chain& chain : {Chain{"2 voxels a radius, 1 apart, along y", {0, 1, 0}, 2, 600},
                               Chain{"3 voxels a radius, 2 apart, along x", {2, 0, 0}, 3, 300}}) {
        std::vector<Vector3F> positions;
        for (int i = 0; i < chain.particles; ++i)
            positions.push_back((Vector3F{0.3F, 0.2F, 0.1F} + chain.step * static_cast<float>(i)) * 0.01F);
        const std::vector<float> radii(positions.size(), chain.radius * 0.01F);
        const double apart = chain.step.length(), r = chain.radius;
        const double expected =
            3 * (2 * std::numbers::pi * r * apart * (chain.particles - 1) + 4 * std::numbers::pi * r * r);
        const double triangles = countLeaves({positions, radii}, {.voxelSize = 0.01}, INFINITY, 2).triangles;
        EXPECT_NEAR(triangles, expected, 0.1 * expected) << chain.name;
        // Each particle listed twice over: of two spheres that are alike, one keeps the surface.
        std::vector<Vector3F> twice;
        for (const Vector3F& position : positions) twice.insert(twice.end(), 2, position);
        const std::vector<float> twiceRadii(twice.size(), radii.front());
        EXPECT_GE(countLeaves({twice, twiceRadii}, {.voxelSize = 0.01}, INFINITY, 2).triangles, triangles)
            << chain.name;
    }
}

TEST(LevelSetMemory, ForeseesTheTrianglesOfDropsStrewnAFewToALeaf)
{
    // Drops of 2 voxels a radius strewn at random, some 1.7 to a leaf of 8^3 voxels: most lie apart and keep their
    // whole surface, so that a leaf holds more than a merged body's leaf would. The union's surface is what each
    // sphere keeps outside the others, found by points spread evenly over each sphere, 3 triangles for each square
    // voxel.
    const auto [positions, radii] = strewn(20000, 18, 0.2F);
    constexpr double kVoxel = 0.1, kRadius = 2;
    constexpr int kPoints = 400;
    std::map<Leaf, std::vector<Vector3D>> cells;
    const auto cellOf = [](const Vector3D& at) {
        return Leaf{static_cast<int>(std::floor(at.x / 4)), static_cast<int>(std::floor(at.y / 4)),
                    static_cast<int>(std::floor(at.z / 4))};
    };
    for (const Vector3F& position : positions) {
        const Vector3D centre = position.as<double>() / kVoxel;
        cells[cellOf(centre)].push_back(centre);
    }
    double uncovered = 0;
    for (const Vector3F& position : positions) {
        const Vector3D centre = position.as<double>() / kVoxel;
        const auto [cx, cy, cz] = cellOf(centre);
        std::vector<Vector3D> others;
        for (int c = 0; c < 27; ++c) {
            const auto found = cells.find({cx + c % 3 - 1, cy + c / 3 % 3 - 1, cz + c / 9 - 1});
            if (found == cells.end()) continue;
            for (const Vector3D& other : found->second)
                if (!(other == centre) && (other - centre).lengthSq() < 4 * kRadius * kRadius) others.push_back(other);
        }
        for (int n = 0; n < kPoints; ++n) {
            // A spiral of points, each standing for an equal share of the sphere's area.
            const double z = 1 - (2 * n + 1.0) / kPoints, ring = std::sqrt(1 - z * z);
            const double angle = n * std::numbers::pi * (3 - std::sqrt(5.0));
            const Vector3D at = centre + Vector3D(ring * std::cos(angle), ring * std::sin(angle), z) * kRadius;
            const bool inside = std::ranges::any_of(
                others, [&](const Vector3D& other) { return (at - other).lengthSq() < kRadius * kRadius; });
            uncovered += inside ? 0 : 1;
        }
    }
    const double expected = 3 * 4 * std::numbers::pi * kRadius * kRadius * uncovered / kPoints;
    ASSERT_GT(expected, 0.7 * 20000 * 12 * std::numbers::pi * kRadius * kRadius);
    for (const uint32_t threads : {1U, 4U}) {
        const double triangles = countLeaves({positions, radii}, {.voxelSize = kVoxel}, INFINITY, threads).triangles;
        EXPECT_GE(triangles, expected) << threads;
        EXPECT_LE(triangles, 1.2 * expected) << threads;
    }
}

} // namespace
} // namespace corvane
