#include "core/cloud/cloud_memory.h"
#include "core/cloud/grid_slot.h"
#include "tests/support/process_memory.h"

#include <gmock/gmock.h>

#include <openvdb/openvdb.h>
#include <openvdb/tools/ParticlesToLevelSet.h>

#include <cstdlib>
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

TEST(CloudMemory, NodesAreThoseThatOpenVdbsRasteriserFills)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<double> spread(-300, 300), radius(0.5, 12);
    std::vector<CloudSweep> scattered, streaks;
    for (int i = 0; i < 400; ++i) {
        const Vector3D head{spread(random), spread(random) / 10, spread(random)};
        scattered.push_back({head, head, radius(random)});
        streaks.push_back({head, head + Vector3D{spread(random), spread(random), spread(random)} / 8, radius(random)});
    }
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

TEST(CloudMemory, TheAddressSpaceOnceStartedLeavesOutTheParticlesHeldBefore)
{
    // Particles drawn over one another fill the leaves of one; each is held, counted and sorted all the same.
    const CloudSweep sphere{{0, 0, 0}, {0, 0, 0}, 40};
    const std::vector<CloudSweep> one{sphere}, many(5000, sphere);
    const CloudDemand single = cloudDemand(one, kSmallest, kHalfWidth, INFINITY, 1, 1);
    const CloudDemand repeated = cloudDemand(many, kSmallest, kHalfWidth, INFINITY, 1, 1);
    ASSERT_EQ(repeated.filled.leaves, single.filled.leaves);
    ASSERT_GT(repeated.particleBytes, single.particleBytes);
    EXPECT_DOUBLE_EQ(repeated.bytes - repeated.particleBytes, single.bytes - single.particleBytes);
    EXPECT_DOUBLE_EQ(startedAddressSpace(repeated), startedAddressSpace(single));
    // Of what the source holds beyond its particles, some lies within the reserve of the allocator's arenas.
    EXPECT_LE(startedAddressSpace(single), single.bytes - single.particleBytes);
    EXPECT_GT(startedAddressSpace(single), 0);
}

TEST(CloudMemory, ASourceIsDrawnUnderALimitOfAddressSpaceBelowWhatItHoldsWhereWhatItMapsFits)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory does not fit in a capped address space";
#endif
    // Particles drawn over one another count at 45 MB as they are drawn, counted and sorted, and fill a few leaves.
    const std::vector<Vector3F> positions(300'000, Vector3F{0, 0, 0});
    const std::vector<float> radii(positions.size(), 0.05F);
    const CloudParticles particles{positions, radii, {}};
    // In a process of its own, on its one thread. Once its particles are held, some 30 MB of address space are left:
    // less than the source holds, and more than it maps.
    const auto drawUnderLimit = [&] {
        const rlimit cap{static_cast<rlim_t>(support::statusBytes("VmSize:") + 50e6), RLIM_INFINITY};
        setrlimit(RLIMIT_AS, &cap);
        std::exit(GridSlot::fromParticles(particles, 0.05F, 1).box() ? 0 : 1);
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(drawUnderLimit(), testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace corvane
