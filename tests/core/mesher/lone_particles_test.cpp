#include "core/mesher/lone_particles.h"

#include "tests/support/random_points.h"

#include <gmock/gmock.h>

#include <atomic>
#include <climits>
#include <limits>

namespace corvane {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

/// Every particle against every other.
uint32_t lonesByEveryPair(std::span<const Vector3F> positions, double reach)
{
    const auto inAField = [](const Vector3F& p) {
        return std::abs(p.x) <= 1e6 && std::abs(p.y) <= 1e6 && std::abs(p.z) <= 1e6;
    };
    uint32_t lone = 0;
    for (const Vector3F& p : positions) {
        if (!inAField(p)) continue;
        bool accompanied = false;
        for (const Vector3F& q : positions) {
            const double distance = (q.as<double>() - p.as<double>()).lengthSq();
            accompanied = accompanied || (inAField(q) && distance > 0 && distance <= reach * reach);
        }
        lone += accompanied ? 0 : 1;
    }
    return lone;
}

/// Particles spread over `box`, with pairs a third of `reach` apart at every tenth place, and strays beside them.
Array<Vector3F> cloudWithStrays(const Box3& box, double reach, unsigned seed)
{
    Array<Vector3F> positions = support::randomPoints(2000, box, seed);
    for (uint32_t i = 0; i < 2000; i += 10)
        positions.pushBack(positions[i] + Vector3F::all(static_cast<float>(reach / 3)));
    for (const Vector3F stray : std::initializer_list<Vector3F>{{3e38F, 0, 0},
                                                                {-3e38F, 3e38F, -3e38F},
                                                                {kNaN, 0.5F, 0.5F},
                                                                {0.5F, kInfinity, 0.5F},
                                                                {-kInfinity, -kInfinity, -kInfinity},
                                                                {2e6F, 0.5F, 0.5F},
                                                                {5e5F, 5e5F, 5e5F}})
        positions.pushBack(stray);
    // Two at one place are no company for each other; the pair beside them is.
    positions.pushBack({0.25F, 0.25F, 0.25F});
    positions.pushBack({0.25F, 0.25F, 0.25F});
    return positions;
}

TEST(LoneParticles, CountIsThatOfEveryPairWhateverStraysAndThreads)
{
    const struct {
        const char* name;
        Box3 box;
        double reach;
    } cases[] = {
        {"dense", {{0, 0, 0}, {1, 1, 1}}, 0.05},
        {"sparse", {{0, 0, 0}, {1, 1, 1}}, 0.01},
        {"a reach of 1e-3 near strays", {{-0.2, -0.2, -0.2}, {0.2, 0.2, 0.2}}, 1e-3},
        // Ten million reaches across: more cells than a grid counts along an axis.
        {"spread to the limit", {{-1e6, -1e6, -1e6}, {1e6, 1e6, 1e6}}, 0.2},
        {"a reach beyond the spread", {{0, 0, 0}, {1, 1, 1}}, 1e30},
    };
    for (const auto& [name, box, reach] : cases) {
        SCOPED_TRACE(name);
        const Array<Vector3F> positions = cloudWithStrays(box, reach, 7);
        const uint32_t expected = lonesByEveryPair(positions, reach);
        for (const uint32_t threads : {1U, 3U, 1000U})
            EXPECT_EQ(countLoneParticles(positions, reach, threads, nullptr), expected);
    }
}

TEST(LoneParticles, ReachThatCannotBeSearchedCountsNone)
{
    const Array<Vector3F> positions{{0, 0, 0}, {1, 0, 0}};
    for (const double reach : {0.0, -1.0, double(kNaN), double(kInfinity)})
        EXPECT_EQ(countLoneParticles(positions, reach, 3, nullptr), 0U) << reach;
    EXPECT_EQ(countLoneParticles(positions, 0.5, 3, nullptr), 2U);
    EXPECT_EQ(countLoneParticles({}, 0.5, 3, nullptr), 0U);
}

std::atomic<int> questions = 0;
std::atomic<int> stopAfter = INT_MAX;

int countQuestion()
{
    return ++questions > stopAfter ? 1 : 0;
}

TEST(LoneParticles, AStrayFarOutCostsThePoolNoMoreWork)
{
    // A pool of a unit where most particles are lone, which the search must look about in full, and once a stray
    // far out beside it. The interrupt is asked as the distances are measured, so its questions count the work.
    Array<Vector3F> pool = support::randomPoints(5000, {{0, 0, 0}, {1, 1, 1}}, 11);
    constexpr double kReach = 0.02;
    const auto questionsFor = [&](std::span<const Vector3F> positions) {
        questions = 0;
        EXPECT_EQ(countLoneParticles(positions, kReach, 1, countQuestion), lonesByEveryPair(positions, kReach));
        return questions.load();
    };
    const int alone = questionsFor(pool);
    pool.pushBack({9e5F, 0.5F, 0.5F});
    const int withStray = questionsFor(pool);
    EXPECT_LE(withStray, alone + 1);
}

TEST(LoneParticles, ACountThatIsStoppedGivesNoAnswer)
{
    const Array<Vector3F> pool = support::randomPoints(20000, {{0, 0, 0}, {1, 1, 1}}, 5);
    stopAfter = 1;
    questions = 0;
    EXPECT_EQ(countLoneParticles(pool, 0.2, 3, countQuestion), std::nullopt);
    stopAfter = INT_MAX;
    EXPECT_EQ(countLoneParticles(pool, 0.2, 3, nullptr), 0U);
}

} // namespace
} // namespace corvane
