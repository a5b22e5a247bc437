/*
 * Checks the block-wise field sampler and the particle weights against a slow reference that
 * applies each formula directly to all particles. sceneAround scatters particles about a corner
 * shared by eight blocks, expectBruteForceValues samples those blocks and compares node by node,
 * and BruteForce::value supplies the expected number. Nodes that several blocks sample must also
 * agree exactly. The weights test uses the same scene but only its density function.
 */
#include "core/polygoniser/block_field.h"

#include "core/polygoniser/particle_weights.h"
#include "core/polygoniser/symmetric_eigen.h"
#include "tests/core/polygoniser/clouds.h"

#include <gtest/gtest.h>

#include <map>

namespace corvane {
namespace {

constexpr double kCell = 0.05;
constexpr double kEpsilon = std::numeric_limits<double>::epsilon();

double cubed(double x)
{
    return x * x * x;
}

/// The fields by their definitions: node by node, over all particles, in world units and double precision.
struct BruteForce {
    FieldType type;
    double kernelRadius;
    Cloud fluid, subtractive;
    Array<float> weights;

    // While mean adds up particles, radius and position hold weighted totals; they become averages
    // only in its return value. A weight of 0 means that no particle reaches the node.
    struct Mean {
        double weight = 0, radius = 0;
        Vector3D position{};
    };

    static Vector3D place(const Vector3I& node) { return node.as<double>() * kCell; }
    Vector3D centre(uint32_t p) const { return fluid.positions[p].as<double>(); }
    double distance(uint32_t p, const Vector3I& node) const { return (centre(p) - place(node)).length(); }

    /// `rounding` is 0 to count from the particle's floor node and 0.5 to count from its nearest.
    bool inWindow(uint32_t p, const Vector3I& node, double reach, double rounding) const
    {
        // The window is a cube of whole nodes. A reach of 0.22 is 4.4 cells and rounds to 4, so a
        // particle at 2.6 cells covers nodes -2 to 6 when counted from its floor node 2, and -1 to
        // 7 from its nearest node 3.
        for (int axis = 0; axis < 3; ++axis)
            if (std::abs(node[axis] - std::floor(centre(p)[axis] / kCell + rounding)) > std::round(reach / kCell))
                return false;
        return true;
    }

    double bell(uint32_t p, const Vector3I& node, double reach) const
    {
        const double q = distance(p, node) / reach;
        return q < 1 ? cubed(1 - q * q) : 0;
    }

    double contribution(uint32_t p, const Vector3I& node) const
    {
        // Scaled so that the spline ends at s = 2, the kernel radius. Its two pieces meet at s =
        // 1, where both give 0.25.
        const double s = 2 * distance(p, node) / kernelRadius;
        if (s > 2 || !inWindow(p, node, kernelRadius, 0)) return 0;
        const double spline = s < 1 ? 1 - 1.5 * s * s + 0.75 * cubed(s) : 0.25 * cubed(2 - s);
        const double w = (type == FieldType::Anisotropic ? spline : bell(p, node, kernelRadius)) / weights[p];
        return w > kEpsilon ? w : 0;
    }

    Mean mean(const Vector3I& node) const
    {
        Mean sum;
        for (uint32_t p = 0; p < weights.size(); ++p) {
            const double w = contribution(p, node);
            sum = {sum.weight + w, sum.radius + w * fluid.radii[p], sum.position + w * centre(p)};
        }
        return sum.weight > 0 ? Mean{sum.weight, sum.radius / sum.weight, sum.position / sum.weight} : sum;
    }

    double smoothStep(const Vector3I& node, const Mean& here) const
    {
        double spread = 0;
        for (const Vector3I& step : {Vector3I{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}) {
            const Vector3D d = mean(node + step).position - here.position;
            spread = std::max(spread, (std::abs(d.x) + std::abs(d.y) + std::abs(d.z)) / kCell);
        }
        // Falls from 1 at a spread of 0.4 cells to 0 at 2 cells without a jump: 0.4 gives x = 1
        // and 1 - 3 + 3 = 1, while 1.2 gives x = 0.5 and 0.875. Beyond 2 cells x is negative and
        // the result is held at 0.
        const double x = (2 - spread) / 1.6;
        return spread < 0.4 ? 1 : std::max(0.0, cubed(x) - 3 * x * x + 3 * x);
    }

    double anisotropic(const Vector3I& node, const Mean& m) const
    {
        SymmetricMatrix3 c{};
        for (uint32_t p = 0; p < weights.size(); ++p)
            c += SymmetricMatrix3::outer(centre(p) - m.position, contribution(p, node));
        // Catches a node with no particles, or with a single one, whose spread about its own mean
        // is nil. It has to come before the division by m.weight, which may be 0.
        if (std::max({c.xx, c.yy, c.zz}) <= 100 * kEpsilon) return 600000;

        auto [values, vectors] = jacobiEigen3(c * (1 / m.weight));
        // No axis may have less than a tenth of the largest variance, and then all are scaled up
        // together if the smallest is under one cell squared. For example (0.004, 0.001, 0.0001)
        // becomes (0.004, 0.001, 0.0004) and, times 6.25, (0.025, 0.00625, 0.0025).
        values = componentMax(values, Vector3D::all(0.1 * values.x));
        if (values.z < kCell * kCell) values *= kCell * kCell / values.z;
        double sum = 0;
        for (int i = 0; i < 3; ++i) sum += std::pow(dot(vectors[i], m.position - place(node)), 2) / values[i];
        return 1 - smoothStep(node, m) + std::sqrt(sum) - 0.8;
    }

    double value(const Vector3I& node) const
    {
        // Subtractive particles win over the fluid: a node inside one gets a fixed value, whatever
        // fluid is near.
        for (uint32_t p = 0; p < subtractive.radii.size(); ++p)
            if ((subtractive.positions[p].as<double>() - place(node)).length() < subtractive.radii[p])
                return type == FieldType::AveragePosition ? 1.7 * kCell : 0;

        double metaballs = 1, spheres = kernelRadius;
        for (uint32_t p = 0; p < weights.size(); ++p) {
            // A lone particle brings this close to 0 at its own radius, where q = 0.5 and 2.36 *
            // 0.421875 is about 0.996.
            metaballs -= 2.36 * bell(p, node, 2 * fluid.radii[p]);
            if (inWindow(p, node, 2 * fluid.radii[p], 0.5))
                spheres = std::min(spheres, distance(p, node) - fluid.radii[p]);
        }
        if (type == FieldType::Metaballs) return metaballs;
        if (type == FieldType::Spheres) return spheres;

        const Mean m = mean(node);
        if (type == FieldType::Anisotropic) return anisotropic(node, m);
        return m.weight > 0 ? (m.position - place(node)).length() - smoothStep(node, m) * m.radius : 1.7 * kCell;
    }

    double density(const Vector3D& point) const
    {
        const Vector3D cells = point / kCell;
        const Vector3I low = Vector3D{std::floor(cells.x), std::floor(cells.y), std::floor(cells.z)}.as<int>();
        double sum = 0;
        IndexBox{low, low + Vector3I::all(1)}.forEach([&](const Vector3I& node) {
            // Each of the eight nodes around the point counts by its nearness: at 2.25 cells along
            // an axis, node 2 gets 0.75 and node 3 gets 0.25.
            const Vector3D d = cells - node.as<double>();
            for (uint32_t p = 0; p < fluid.radii.size(); ++p)
                sum += bell(p, node, kernelRadius) * (1 - std::abs(d.x)) * (1 - std::abs(d.y)) * (1 - std::abs(d.z));
        });
        return sum;
    }
};

/// Around a corner where eight blocks meet. The kernel radius of 4.4 cells is cut short by its window of 4.
BruteForce sceneAround(const Vector3I& corner, FieldType type)
{
    const Box3 box = Box3{BruteForce::place(corner), BruteForce::place(corner)}.widened(0.25);
    BruteForce scene{type, 0.22f, randomCloud(28, box, 0.02f, 0.12f, 1), randomCloud(3, box, 0.06f, 0.2f, 2), {}};
    // The weights differ from 0.5 to 4.5, so a sampler that left out the division by them would
    // not match.
    for (uint32_t p = 0; p < 28; ++p) scene.weights.pushBack(0.5f + static_cast<float>(p % 5));
    return scene;
}

void expectBruteForceValues(const Vector3I& corner, FieldType type)
{
    const BruteForce scene = sceneAround(corner, type);
    const ParticleField field(scene.fluid, scene.subtractive, {type, kCell, scene.kernelRadius});
    auto built = buildWorkRecords(field.fluid, 1);
    ASSERT_TRUE(built);
    auto& records = *built;
    records.addSubtractiveParticles(field.subtractive);
    ASSERT_EQ(records.size(), 8u);

    BlockField blockField(field, scene.weights);
    std::map<std::array<int, 3>, float> seen;
    for (uint32_t position = 0; position < records.size(); ++position) {
        const WorkRecord& record = records[position];
        const BlockSampleBuffer& samples = blockField.sample(record);
        const Vector3I first = field.lattice.firstNode(record.block);
        // Particles lie up to 5 cells from the corner along each axis and reach less than 5
        // further, so 11 nodes each way take in everything they touch and some empty nodes beyond.
        const IndexBox near{corner - Vector3I::all(11), corner + Vector3I::all(11)};
        near.clippedTo({first, first + Vector3I::all(samples.size() - 2)}).forEach([&](const Vector3I& node) {
            if (testing::Test::HasFailure()) return;
            const float value = *samples.valueAt(node - first);
            // The first block to reach a node is held to the reference within a tolerance; a later
            // block must repeat the first one's float exactly.
            const auto [known, isNew] = seen.try_emplace({node.x, node.y, node.z}, value);
            const double tolerance = type == FieldType::Anisotropic ? 1e-3 : 1e-5;
            if (isNew)
                EXPECT_NEAR(value, scene.value(node), tolerance) << node.x << ' ' << node.y << ' ' << node.z;
            else
                EXPECT_EQ(value, known->second) << "two blocks disagree";
        });
    }
}

TEST(BlockField, EqualsBruteForceAndIsTheSameOnBothSidesOfASeam)
{
    // The second corner is 17,700 nodes out along x, or 885 world units. Floats there are about
    // 6e-5 apart, coarser than the 1e-5 tolerance, so rounding in world coordinates would show.
    for (const Vector3I& corner : {Vector3I{}, Vector3I{-300, 2, 170} * 59})
        for (const FieldType type : kFieldTypes) {
            SCOPED_TRACE(static_cast<int>(type));
            expectBruteForceValues(corner, type);
        }
}

TEST(ParticleWeights, AreTheDensityInterpolatedFromTheLattice)
{
    const BruteForce scene = sceneAround({59, 0, -59}, FieldType::AveragePosition);
    const auto measured = measureParticleWeights(scene.fluid, 0.22f, Lattice(kCell, 0), 3);
    ASSERT_TRUE(measured);
    const auto& weights = *measured;
    for (uint32_t p = 0; p < scene.fluid.radii.size(); ++p)
        EXPECT_NEAR(weights[p], scene.density(scene.centre(p)), 1e-5);
}

} // namespace
} // namespace corvane
