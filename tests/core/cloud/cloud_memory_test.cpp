#include "core/cloud/cloud_memory.h"
#include "core/cloud/grid_slot.h"
#include "tests/support/process_memory.h"

#include <gmock/gmock.h>

#include <openvdb/openvdb.h>
#include <openvdb/tools/ParticlesToLevelSet.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>

#include <sys/resource.h>

namespace corvane {
namespace {

constexpr double kHalfWidth = 3;
constexpr double kSmallest = 0.5;

/// The sweeps as OpenVDB's particle list, in cells of 1.
class Particles {
public:
    using PosType = openvdb::Vec3R;

    explicit Particles(std::span<const CloudSweep> sweeps) : sweeps_(sweeps) {}

    std::size_t size() const { return sweeps_.size(); }

    void getPos(std::size_t n, PosType& position) const
    {
        const Vector3D& head = sweeps_[n].head;
        position = {head.x, head.y, head.z};
    }

    void getPosRad(std::size_t n, PosType& position, openvdb::Real& radius) const
    {
        getPos(n, position);
        radius = sweeps_[n].radius;
    }

    void getPosRadVel(std::size_t n, PosType& position, openvdb::Real& radius, PosType& velocity) const
    {
        getPosRad(n, position, radius);
        const Vector3D trail = sweeps_[n].head - sweeps_[n].tail;
        velocity = {trail.x, trail.y, trail.z};
    }

private:
    std::span<const CloudSweep> sweeps_;
};

/// The leaves and internal nodes of the tree that OpenVDB's rasteriser fills for the sweeps on one thread.
CloudNodes drawnByOpenVdb(std::span<const CloudSweep> sweeps, bool trails)
{
    openvdb::initialize();
    const openvdb::FloatGrid::Ptr grid = openvdb::FloatGrid::create(static_cast<float>(kHalfWidth));
    grid->setGridClass(openvdb::GRID_LEVEL_SET);
    openvdb::tools::ParticlesToLevelSet<openvdb::FloatGrid> rasteriser(*grid);
    rasteriser.setRmin(kSmallest);
    rasteriser.setRmax(1e15);
    rasteriser.setGrainSize(0);
    const Particles particles(sweeps);
    trails ? rasteriser.rasterizeTrails(particles, 1.0) : rasteriser.rasterizeSpheres(particles);
    const auto nodes = grid->tree().nodeCount();
    return {.leaves = static_cast<double>(nodes[0]),
            .lowerNodes = static_cast<double>(nodes[1]),
            .upperNodes = static_cast<double>(nodes[2])};
}

/// Spheres at random in a slab `spread` wide and `thinner` times thinner, of radius up to `largest`, and as many
/// streaks from the same heads, of up to `spread` / `shorter` along each axis.
struct Scatter {
    std::vector<CloudSweep> spheres, streaks;
};

Scatter scatter(uint32_t seed, int count, double spread, double thinner, double largest, double shorter)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> at(-spread, spread), radius(0.5, largest);
    Scatter scattered;
    for (int i = 0; i < count; ++i) {
        const Vector3D head{at(random), at(random) / thinner, at(random)};
        scattered.spheres.push_back({head, head, radius(random)});
        scattered.streaks.push_back(
            {head, head + Vector3D{at(random), at(random), at(random)} / shorter, radius(random)});
    }
    return scattered;
}

TEST(CloudMemory, NodesAreThoseThatOpenVdbsRasteriserFills)
{
    const auto [scattered, streaks] = scatter(5, 400, 300, 10, 12, 8);
    const struct {
        const char* name;
        std::vector<CloudSweep> sweeps;
        bool trails;
    } cases[] = {
        {"a sphere off the cells", {{{0.3, 0.7, -0.2}, {0.3, 0.7, -0.2}, 6.4}}, false},
        {"a sphere across upper nodes", {{{4096, -4096, 0}, {4096, -4096, 0}, 30}}, false},
        {"a trail", {{{10.5, 2, 3}, {-150, 40.2, 17}, 5}}, true},
        {"scattered spheres", scattered, false},
        {"streaks", streaks, true},
    };
    for (const auto& [name, sweeps, trails] : cases) {
        SCOPED_TRACE(name);
        const CloudNodes expected = drawnByOpenVdb(sweeps, trails);
        const CloudDemand demand = cloudDemand(sweeps, kSmallest, kHalfWidth, INFINITY, 1, 1);
        EXPECT_EQ(demand.filled.leaves, expected.leaves);
        EXPECT_EQ(demand.filled.lowerNodes, expected.lowerNodes);
        EXPECT_EQ(demand.filled.upperNodes, expected.upperNodes);
        EXPECT_FALSE(demand.beyond);
        // Threads of their own fill the same leaves at least once between them.
        EXPECT_GE(cloudDemand(sweeps, kSmallest, kHalfWidth, INFINITY, 4, 4).filled.leaves, expected.leaves);
    }
}

TEST(CloudMemory, TheCountStopsOnceItPassesWhatIsAvailable)
{
    // A sphere of 400 cells fills some 500,000 leaves.
    const std::vector<CloudSweep> large{{{0, 0, 0}, {0, 0, 0}, 400}};
    const CloudDemand whole = cloudDemand(large, kSmallest, kHalfWidth, INFINITY, 2, 2);
    ASSERT_GT(whole.filled.leaves, 400'000);
    for (const double available : {1e3, 1e8}) {
        const CloudDemand stopped = cloudDemand(large, kSmallest, kHalfWidth, available, 2, 2);
        EXPECT_TRUE(stopped.beyond) << available;
        EXPECT_GT(stopped.bytes, available);
        EXPECT_LT(stopped.filled.leaves, whole.filled.leaves / 4) << available;
    }
    EXPECT_FALSE(cloudDemand(large, kSmallest, kHalfWidth, whole.bytes, 2, 1).beyond);
    EXPECT_EQ(cloudDemand({}, kSmallest, kHalfWidth, 0, 2, 2).bytes, 0);
}

TEST(CloudMemory, TheCountStopsOnceTheInternalNodesPassWhatIsAvailable)
{
    // Drops of 2.5 cells strewn 4096 cells apart, the side of an upper node, each well inside its leaves' lower and
    // upper node: each drop fills a few leaves and an internal node of each level of its own.
    constexpr int kDrops = 2000;
    constexpr double kLeafBytes = 2700; // what the estimate counts for a leaf
    std::vector<CloudSweep> strewn;
    for (int i = 0; i < kDrops; ++i) {
        const Vector3D head = Vector3D{i % 50 - 25.0, i / 50 - 20.0, i % 7 * 1.0} * 4096 + Vector3D::all(100.5);
        strewn.push_back({head, head, 2.5});
    }
    const CloudDemand whole = cloudDemand(strewn, kSmallest, kHalfWidth, INFINITY, 1, 1);
    ASSERT_EQ(whole.filled.lowerNodes, kDrops);
    ASSERT_EQ(whole.filled.upperNodes, kDrops);
    // A room that the leaves alone stay far below, and that the nodes of a quarter of the drops pass.
    const double room = whole.bytes / 4;
    ASSERT_LT(whole.filled.leaves * kLeafBytes + whole.particleBytes, room / 2);
    const auto expectStoppedEarly = [&](const CloudDemand& demand, const char* how) {
        SCOPED_TRACE(how);
        EXPECT_TRUE(demand.beyond);
        EXPECT_GT(demand.bytes, room);
        EXPECT_LT(demand.bytes, whole.bytes / 3);
        EXPECT_LT(demand.filled.upperNodes, kDrops / 3);
    };
    expectStoppedEarly(cloudDemand(strewn, kSmallest, kHalfWidth, room, 1, 1), "on one thread");
    expectStoppedEarly(cloudDemand(strewn, kSmallest, kHalfWidth, room, 4, 4), "on four threads");
    // Each number of threads stops at its own room, and one without a bound goes on to the end.
    const std::vector<CloudDemand> each =
        cloudDemands(strewn, kSmallest, kHalfWidth, std::vector<double>{room, room, room, INFINITY});
    expectStoppedEarly(each[0], "one of those counted at once");
    expectStoppedEarly(each[2], "three of those counted at once");
    EXPECT_FALSE(each[3].beyond);
    EXPECT_EQ(each[3].filled.upperNodes, kDrops);

    // Given just the room that they take, none stops, and the figures are those of the whole count.
    for (const uint32_t threads : {1U, 4U}) {
        const CloudDemand alone = cloudDemand(strewn, kSmallest, kHalfWidth, INFINITY, threads, threads);
        const CloudDemand fitting = cloudDemand(strewn, kSmallest, kHalfWidth, alone.bytes, threads, threads);
        EXPECT_FALSE(fitting.beyond) << threads;
        EXPECT_EQ(fitting.bytes, alone.bytes) << threads;
        EXPECT_EQ(fitting.filled.leaves, alone.filled.leaves) << threads;
    }
    std::vector<double> exact;
    for (const CloudDemand& demand : cloudDemands(strewn, kSmallest, kHalfWidth, std::vector<double>(4, INFINITY)))
        exact.push_back(demand.bytes);
    const std::vector<CloudDemand> fitting = cloudDemands(strewn, kSmallest, kHalfWidth, exact);
    for (std::size_t k = 0; k < exact.size(); ++k) {
        EXPECT_FALSE(fitting[k].beyond) << k + 1;
        EXPECT_EQ(fitting[k].bytes, exact[k]) << k + 1;
    }
}

TEST(CloudMemory, OneCountGivesWhatEachNumberOfThreadsFills)
{
    // Spheres close together, each beside another, that a later run in the rasteriser's order fills again, and streaks
    // that reach across runs.
    const auto [spheres, streaks] = scatter(11, 300, 60, 4, 9, 3);
    std::vector<CloudSweep> clustered = spheres;
    for (const CloudSweep& sphere : spheres) {
        const Vector3D beside = sphere.head + Vector3D::all(1.5);
        clustered.push_back({beside, beside, 9 - sphere.radius});
    }
    // More threads than particles leave some runs empty.
    const std::vector<CloudSweep> few{
        {{0, 0, 0}, {0, 0, 0}, 20}, {{9, 0, 0}, {9, 0, 0}, 20}, {{90, 0, 0}, {90, 0, 0}, 5}};
    constexpr uint32_t kMost = 9;
    const std::vector<double> unbounded(kMost, INFINITY);
    for (const auto& [name, sweeps] : {std::pair{"clustered", clustered}, {"streaks", streaks}, {"few", few}}) {
        SCOPED_TRACE(name);
        const std::vector<CloudDemand> all = cloudDemands(sweeps, kSmallest, kHalfWidth, unbounded);
        ASSERT_EQ(all.size(), kMost);
        // Each thread count's own count, whose threads each fill a set of their own.
        for (uint32_t threads = 1; threads <= kMost; ++threads) {
            const CloudDemand alone = cloudDemand(sweeps, kSmallest, kHalfWidth, INFINITY, threads, threads);
            const CloudDemand& shared = all[threads - 1];
            EXPECT_EQ(shared.filled.leaves, alone.filled.leaves) << threads;
            EXPECT_EQ(shared.filled.lowerNodes, alone.filled.lowerNodes) << threads;
            EXPECT_EQ(shared.filled.upperNodes, alone.filled.upperNodes) << threads;
            EXPECT_DOUBLE_EQ(shared.bytes, alone.bytes) << threads;
            EXPECT_FALSE(shared.beyond);
            // Nor does a count stop before it passes what it is given, where particles fill what others did.
            EXPECT_FALSE(cloudDemand(sweeps, kSmallest, kHalfWidth, alone.bytes, threads, threads).beyond) << threads;
        }
        std::vector<double> exact(kMost);
        for (uint32_t threads = 1; threads <= kMost; ++threads) exact[threads - 1] = all[threads - 1].bytes;
        EXPECT_THAT(cloudDemands(sweeps, kSmallest, kHalfWidth, exact),
                    testing::Each(testing::Field(&CloudDemand::beyond, false)));
        // The runs overlap more as they shorten.
        EXPECT_GT(all.back().filled.leaves, all.front().filled.leaves);
    }
}

TEST(CloudMemory, OneCountStopsOnEachNumberOfThreadsAtItsOwnRoom)
{
    // Two spheres of 200 cells, each of some 60,000 leaves, one after the other: on one thread the count fits what it
    // is given, on two it passes it, and on three it has no room even for its threads.
    const std::vector<CloudSweep> large{{{0, 0, 0}, {0, 0, 0}, 200}, {{1000, 0, 0}, {1000, 0, 0}, 200}};
    const std::vector<CloudDemand> whole = cloudDemands(large, kSmallest, kHalfWidth, std::vector<double>(2, INFINITY));
    ASSERT_GT(whole[0].filled.leaves, 100'000);
    const std::vector<double> available{whole[0].bytes, whole[0].bytes / 3, 1e3};
    const std::vector<CloudDemand> stopped = cloudDemands(large, kSmallest, kHalfWidth, available);
    EXPECT_FALSE(stopped[0].beyond);
    EXPECT_EQ(stopped[0].filled.leaves, whole[0].filled.leaves);
    EXPECT_TRUE(stopped[1].beyond);
    EXPECT_GT(stopped[1].bytes, available[1]);
    EXPECT_LT(stopped[1].filled.leaves, whole[1].filled.leaves / 2);
    EXPECT_TRUE(stopped[2].beyond);
    EXPECT_EQ(stopped[2].filled.leaves, 0);
    // Once every thread count has passed its room, the count goes no further.
    const std::vector<CloudDemand> none = cloudDemands(large, kSmallest, kHalfWidth, std::vector<double>(4, 1e8));
    for (const CloudDemand& demand : none) {
        EXPECT_TRUE(demand.beyond);
        EXPECT_LT(demand.filled.leaves, whole[0].filled.leaves / 4);
    }
    EXPECT_TRUE(cloudDemands({}, kSmallest, kHalfWidth, available).front().bytes == 0);
}

TEST(CloudMemory, TheAddressSpaceOnceStartedCountsTheSubheapsPastTheArenasReserve)
{
    // Threads that have started and ended leave their arenas of the allocator free, with most of their reserve unused,
    // for those that draw next.
    musterCoreThreads(4);
    const ThreadReserve reserve = threadAddressSpace(0, 0);
    if (reserve.idle + reserve.held < 4 * 48.0 * (1 << 20))
        GTEST_SKIP() << "the allocator here keeps no arenas of the usual size";
    // Particles drawn over one another fill the leaves of one; each is held, counted and sorted all the same.
    const CloudSweep sphere{{0, 0, 0}, {0, 0, 0}, 40};
    const std::vector<CloudSweep> one{sphere}, many(5000, sphere), large{{{0, 0, 0}, {0, 0, 0}, 400}};
    const CloudDemand single = cloudDemand(one, kSmallest, kHalfWidth, INFINITY, 1, 1);
    const CloudDemand repeated = cloudDemand(many, kSmallest, kHalfWidth, INFINITY, 1, 1);
    ASSERT_EQ(repeated.filled.leaves, single.filled.leaves);
    ASSERT_GT(repeated.particleBytes, single.particleBytes);
    EXPECT_DOUBLE_EQ(repeated.bytes - repeated.particleBytes, single.bytes - single.particleBytes);
    EXPECT_DOUBLE_EQ(startedAddressSpace(repeated, 4, true), startedAddressSpace(single, 4, true));
    // A few MB for each of four threads lie within their arenas' reserve, beside the upper nodes mapped apart.
    const double few = single.bytes - single.particleBytes;
    EXPECT_LT(startedAddressSpace(single, 4, true), few / 2);
    EXPECT_GT(startedAddressSpace(single, 4, true), 0);
    // What passes the reserve maps subheaps for all of it, the last of each thread's in part.
    const CloudDemand whole = cloudDemand(large, kSmallest, kHalfWidth, INFINITY, 4, 4);
    const double most = whole.bytes - whole.particleBytes, subheaps = 4 * 64.0 * (1 << 20);
    ASSERT_GT(most, 1e9);
    EXPECT_GT(startedAddressSpace(whole, 4, true), most - subheaps);
    EXPECT_LT(startedAddressSpace(whole, 4, true), most + subheaps / 2);
    // What the caller's thread draws grows its heap by as much.
    EXPECT_DOUBLE_EQ(startedAddressSpace(single, 4, false), few);
}

TEST(CloudMemory, TheThreadsAreTheMostThatFit)
{
    // Whatever fits on 2 to 6 of 15 threads, or 3 of 4, is drawn on that many, not on a half or a quarter of those
    // asked.
    for (const auto& [asked, most] : {std::pair{15U, 15U},
                                      {15U, 14U},
                                      {15U, 6U},
                                      {15U, 5U},
                                      {15U, 4U},
                                      {15U, 3U},
                                      {15U, 2U},
                                      {15U, 1U},
                                      {15U, 0U},
                                      {4U, 3U},
                                      {4U, 4U},
                                      {1U, 0U}}) {
        std::vector<uint32_t> asks;
        const uint32_t chosen = mostThreadsThatFit(asked, [&](uint32_t threads) {
            asks.push_back(threads);
            return threads <= most;
        });
        EXPECT_EQ(chosen, std::max(1U, most)) << most << " of " << asked;
        if (asked > 1) {
            EXPECT_EQ(asks.front(), asked);
        }
        EXPECT_THAT(asks, testing::Each(testing::AllOf(testing::Gt(1U), testing::Le(asked))));
    }
}

TEST(CloudMemory, ASourceIsDrawnUnderALimitOfTheAddressSpaceThatItsEstimateLeaves)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory does not fit in a capped address space";
#endif
    // A block of spheres that fills some 10 MB, and particles drawn over one another that count at 45 MB as they are
    // drawn, counted and sorted. In a process of its own, on four threads: the estimate, which starts them, then the
    // source once more under a limit that leaves the estimate free.
    std::vector<Vector3F> positions(300'000, Vector3F{0, 0, 0});
    for (int x = 0; x < 40; ++x)
        for (int y = 0; y < 20; ++y)
            for (int z = 0; z < 40; ++z) positions.push_back(Vector3F{0.03F * x, 0.03F * y, 0.03F * z});
    const std::vector<float> radii(positions.size(), 0.05F);
    const CloudParticles particles{positions, radii, {}};
    const auto drawUnderLimit = [&] {
        const double before = support::addressSpaceInUse();
        const double estimate = GridSlot::demandOf(particles, 0.02F, 4, INFINITY).addressBytes;
        const rlimit cap{static_cast<rlim_t>(before + estimate), RLIM_INFINITY};
        setrlimit(RLIMIT_AS, &cap);
        std::exit(GridSlot::fromParticles(particles, 0.02F, 4).box() ? 0 : 1);
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(drawUnderLimit(), testing::ExitedWithCode(0), "");
}

TEST(CloudMemory, AFieldIsFreedOnTheThreadThatLetsItGoWithoutTakingMemory)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory does not fit in a capped address space";
#endif
    // A block of spheres that fills some 600 leaves, drawn by the leading thread alone, so that none of TBB's threads
    // has started. In a process of its own, the field is then let go under a limit that leaves too little address
    // space for a thread's stack: its nodes are freed where it is let go, or the process would end.
    std::vector<Vector3F> positions;
    for (int x = 0; x < 20; ++x)
        for (int y = 0; y < 20; ++y)
            for (int z = 0; z < 20; ++z) positions.push_back(Vector3F{0.03F * x, 0.03F * y, 0.03F * z});
    const std::vector<float> radii(positions.size(), 0.05F);
    const auto freeUnderLimit = [&] {
        std::optional<GridSlot> field = GridSlot::fromParticles({positions, radii, {}}, 0.01F, 1);
        const double threads = support::statusBytes("Threads:");
        const rlimit cap{static_cast<rlim_t>(addressSpaceInUse() + (1 << 20)), RLIM_INFINITY};
        setrlimit(RLIMIT_AS, &cap);
        field.reset();
        // Nor does any thread start to free it.
        std::_Exit(support::statusBytes("Threads:") == threads ? 0 : 1);
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(freeUnderLimit(), testing::ExitedWithCode(0), "");
}

TEST(CloudMemory, ASourceThatFitsOnNoNumberOfThreadsIsRefusedOnceItsCountPassesTheRoomOfOne)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory does not fit in a capped address space";
#endif
    // A sphere of 210 cells, which fills some 80,000 leaves. In a process of its own, under a limit that leaves one
    // thread 48 MiB less than the sphere takes on it, asked for eight threads, whose stacks and arenas would leave
    // more.
    const std::vector<Vector3F> positions{{0, 0, 0}};
    const std::vector<float> radii{2.1F};
    const CloudParticles particles{positions, radii, {}};
    const auto refuse = [&] {
        const double bytes = GridSlot::demandOf(particles, 0.01F, 1, INFINITY).bytes;
        const double room = bytes - 48.0 * (1 << 20) - addressSpaceBelowHeld(threadAddressSpace(0, 0));
        if (room < 16.0 * (1 << 20)) {
            std::fputs("the allocator's arenas here leave more than the sphere takes", stderr);
            std::exit(2);
        }
        const rlimit cap{static_cast<rlim_t>(addressSpaceInUse() + room), RLIM_INFINITY};
        setrlimit(RLIMIT_AS, &cap);
        try {
            GridSlot::fromParticles(particles, 0.01F, 8);
        } catch (const std::runtime_error& error) {
            std::fputs(error.what(), stderr);
            std::exit(0);
        }
        std::exit(1);
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(refuse(), testing::ExitedWithCode(0), "more than [0-9.]+ MiB of address space on 1 thread,");
}

} // namespace
} // namespace corvane
