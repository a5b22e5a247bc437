/*
 * Compares the transfer of particle attributes to mesh vertices with a direct search, and checks
 * by hand-sized examples what each kind of channel receives. A vertex takes its value from the
 * narrowest ring of grid cells that holds any weight, so the reference has to follow the same
 * cells and the same cut-offs. Result arrays start with a marker value wherever it matters whether
 * an entry was written as zero or not written at all.
 */
#include "core/polygoniser/transfer/attribute_transfer.h"

#include "core/polygoniser/point_hash_grid.h"
#include "tests/support/random_points.h"

#include <gmock/gmock.h>

#include <limits>
#include <vector>

namespace corvane {
namespace {

using testing::ElementsAre;
using testing::FloatEq;

constexpr float kUntouched = -7;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

Array<float> transferScalar(const Array<Vector3D>& vertices, const TransferParticles& particles,
                            const Array<float>& values, const TransferSettings& settings)
{
    Array<float> result(vertices.size(), kUntouched);
    const ChannelTransfer channels[] = {ScalarTransfer{values, result}};
    transferParticleAttributes(vertices, particles, channels, settings);
    return result;
}

/// Tries every particle against every ring. `ring` is the first to try, and becomes the one that gave the answer.
double bruteForceAverage(const Vector3D& vertex, const TransferParticles& particles, const Array<float>& values,
                         const PointHashGrid& cells, int& ring)
{
    // The first ring with any weight gives the whole answer, and wider rings are not mixed in. If
    // none has any, the ring ends at 5 and the value is 0.
    for (; ring <= 4; ++ring) {
        const Box3 block = Box3{}.widened(ring);
        double sum = 0, total = 0;
        for (uint32_t i = 0; i < values.size(); ++i) {
            const Vector3D position = particles.positions[i].as<double>();
            // Distance is measured in units of the ring's width. With cells of 0.1, a particle 0.1
            // away has q = 1 in ring 1 and the weight 0.75³, about 0.42; in ring 2 it has q = 0.25
            // and about 0.82.
            const double q = (position - vertex).lengthSq() / std::pow(cells.cellSize() * ring, 2);
            // Both limits are needed: the weight reaches zero at two ring widths, but the block of
            // cells ends earlier, one ring width or a little more from the vertex.
            if (q >= 4 || !block.contains((cells.cellOf(position) - cells.cellOf(vertex)).as<double>())) continue;
            const double weight = std::pow(1 - q / 4, 3) * particles.weights[i];
            if (weight <= 1e-4) continue;
            sum += weight * values[i];
            total += weight;
        }
        if (total > 0) return sum / total;
    }
    return 0;
}

TEST(AttributeTransfer, EqualsBruteForceInEveryRingInsideAndOutsideTheGrid)
{
    const Box3 box{{0, 0, 0}, {1.5, 1, 8}};
    const PointList positions = support::randomPoints(300, box, 1);
    const Array<Vector3D> vertices = support::randomPoints<double>(1500, box.widened(0.4), 2);
    const Array<float> radii(positions.size(), 0.03f);
    Array<float> weights, values;
    for (uint32_t i = 0; i < positions.size(); ++i) {
        // A quarter of the particles get the weight zero and must count as if they were absent.
        weights.pushBack(static_cast<float>(i % 4));
        values.pushBack(static_cast<float>(i % 17));
    }
    const TransferParticles particles{positions, radii, weights};
    // The answer depends on where the cell borders lie, so this grid uses the same points and
    // radii as the transfer and cells of half its kernel radius.
    const PointHashGrid cells(positions, radii, 0.1, 1);

    // Entries 1 to 4 count the rings and entry 5 the vertices that no ring could answer. Entry 0
    // is never used.
    std::array<int, 6> answersByRing{};
    for (const bool widestRingOnly : {false, true}) {
        const Array<float> result = transferScalar(vertices, particles, values, {0.2, widestRingOnly, 2});
        for (uint32_t v = 0; v < vertices.size(); ++v) {
            int ring = widestRingOnly ? 4 : 1;
            EXPECT_NEAR(result[v], bruteForceAverage(vertices[v], particles, values, cells, ring), 1e-3) << v;
            ++answersByRing[ring];
        }
    }
    // Shows that the random points exercise every ring and the empty case, so that the comparison
    // above covers them all.
    EXPECT_THAT(std::span(answersByRing).subspan(1), testing::Each(testing::Gt(20)));
}

TEST(AttributeTransfer, DoesNotDependOnTheThreadCount)
{
    const Box3 box{{0, 0, 0}, {3, 3, 3}};
    const PointList positions = support::randomPoints(20000, box, 3);
    // 40001 is divisible by neither 3 nor 8, so the vertices cannot be shared out evenly.
    const Array<Vector3D> vertices = support::randomPoints<double>(40001, box, 4);
    Array<float> values;
    for (const Vector3F& position : positions) values.pushBack(position.x);

    const Array<float> serial = transferScalar(vertices, {positions, {}, {}}, values, {0.2, false, 1});
    for (const uint32_t threads : {3, 8})
        EXPECT_TRUE(transferScalar(vertices, {positions, {}, {}}, values, {0.2, false, threads}) == serial);
}

TEST(AttributeTransfer, EachChannelAveragesTheParticlesThatItHasEntriesFor)
{
    // The first vertex is equally far from the first four particles; only the fifth is near the second vertex.
    const PointList positions{{0.25, 0, 0}, {-0.25, 0, 0}, {0, 0.25, 0}, {0, -0.25, 0}, {9, 0, 0}};
    // The equal distances cancel out, which leaves these weights. The first four add up to 16.
    const Array<float> weights{1, 3, 4, 8, 1};
    const Array<Vector3D> vertices{{0, 0, 0}, {9, 0, 0.1}};

    const Array<Vector3F> velocity{{16, 0, 0}, {0, 16, 0}, {0, 0, 16}, {0, 0, 0}, {0.1f, 0.2f, 0.3f}};
    // Only two particles have an entry, so the divisor is 1 + 3 = 4: u is 4 * 1 / 4 = 1 and v is 8
    // * 3 / 4 = 6. The third component is dropped.
    const Array<Vector3F> texture{{4, 0, 9}, {0, 8, 9}};
    // Three entries give (8 * 1 + 0 * 3 + 2 * 4) / 8 = 2. The fifth particle has none, so the
    // second vertex gets 0.
    const Array<float> age{8, 0, 2};
    // Index 12 belongs to neither channel, but its weight of 8 still counts in the divisor: fluid
    // 0 gets 1/16 and fluid 1 gets (3 + 4)/16.
    const Array<uint32_t> fluidIndex{0, 1, 1, 12};
    Array<Vector3F> vertexVelocity(2);
    Array<Vector2F> uv(2);
    Array<float> vertexAge(2), fluid0(2), fluid1(2), absent(2, kUntouched);
    const ChannelTransfer channels[] = {VectorTransfer{velocity, vertexVelocity},
                                        TextureTransfer{texture, uv},
                                        ScalarTransfer{age, vertexAge},
                                        ScalarTransfer{{}, absent},
                                        FluidWeightTransfer{fluidIndex, fluid0, 0},
                                        FluidWeightTransfer{fluidIndex, fluid1, 1}};
    transferParticleAttributes(vertices, {positions, {}, weights}, channels, {1, false, 1});

    EXPECT_THAT(vertexVelocity, ElementsAre(Vector3F{1, 3, 4}, velocity[4]));
    EXPECT_THAT(uv, ElementsAre(Vector2F{1, 6}, Vector2F{0, 0}));
    EXPECT_THAT(vertexAge, ElementsAre(FloatEq(2), 0));
    EXPECT_THAT(fluid0, ElementsAre(FloatEq(1 / 16.0f), 0));
    EXPECT_THAT(fluid1, ElementsAre(FloatEq(7 / 16.0f), 0));
    EXPECT_THAT(absent, testing::Each(kUntouched));
}

TEST(AttributeTransfer, SurvivesStrayPositionsAndUnusableRadii)
{
    const PointList positions{{0, 0, 0}, {float{kNaN}, 0, 0}, {3e38f, 0, 0}, {5000, 5000, 5000}};
    const Array<float> values{1, 2, 3, 4};
    const Array<Vector3D> vertices{{0.1, 0, 0}, {5000, 5000, 5000.1}, {kNaN, 0, 0}, {1e300, 0, 0}};

    // A vertex without particles in reach is given 0, and so is one whose own position is
    // unusable.
    EXPECT_THAT(transferScalar(vertices, {positions, {}, {}}, values, {0.2, false, 1}), ElementsAre(1, 4, 0, 0));
    // With an unusable kernel radius, in contrast, nothing is written and the array keeps what it
    // held.
    for (const double kernelRadius : {0.0, -1.0, 1e-9, kNaN})
        EXPECT_THAT(transferScalar(vertices, {positions, {}, {}}, values, {kernelRadius, false, 1}),
                    testing::Each(kUntouched));
}

} // namespace
} // namespace corvane
