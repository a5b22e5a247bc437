/*
 * Runs the whole path from particles to mesh for the different field types and judges the result
 * by its geometry: whether it is closed, its Euler number, volume, bounds and normals. Other tests
 * run the same cloud with different thread counts or memory modes and expect the same surface to
 * the last bit. The remaining ones separate two outcomes that are easily confused: input with
 * nothing to show gives an empty mesh, while unusable sizes or an interruption give no result at
 * all.
 */
#include "core/polygoniser/polygoniser.h"

#include "tests/core/polygoniser/clouds.h"
#include "tests/support/mesh_measures.h"

#include <gmock/gmock.h>

namespace corvane {
namespace {

using namespace support;
using testing::Each;
using enum FieldType;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// The subtractive particles come last here so that they can be left out, but second in the
// function under test.
ParticleSurface polygonise(const Cloud& fluid, const PolygoniserSettings& settings, const Cloud& subtractive = {})
{
    auto surface = polygonizeParticles(fluid, subtractive, settings);
    // A missing result thus fails the test with a message instead of being dereferenced.
    if (!surface) throw std::runtime_error("the particles gave no surface");
    // The optional is a local variable but its content is not, so without the move the whole mesh
    // would be copied.
    return std::move(*surface);
}

Box3 boundsOf(const ParticleSurface& mesh)
{
    // An inverted box takes on the first position as both its corners. For a mesh without
    // positions it stays inverted.
    Box3 bounds = Box3::inverted();
    for (const Vector3D& position : mesh.positions) bounds.expand(position);
    return bounds;
}

/// The corners of every triangle, in an order that does not depend on the mesh's.
std::vector<std::array<double, 9>> sortedTriangles(const ParticleSurface& mesh)
{
    std::vector<std::array<double, 9>> triangles;
    for (const Tuple3U& t : mesh.triangles) {
        // The corners keep their order within the triangle, so a triangle that starts at another
        // corner or is turned over counts as different.
        const Vector3D a = mesh.positions[t[0]], b = mesh.positions[t[1]], c = mesh.positions[t[2]];
        triangles.push_back({a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z});
    }
    std::ranges::sort(triangles);
    return triangles;
}

/// At polygon size 0.05 it spans sixteen blocks, and eight of them meet at the origin.
Cloud longCloud(uint32_t count = 700)
{
    return randomCloud(count, {{-3.2, -0.3, -0.4}, {3.2, 0.4, 0.3}}, 0.05f, 0.1f, 1);
}

TEST(Polygoniser, LoneParticleBecomesAClosedSphereWithOutwardNormals)
{
    const Vector3F centre{0.013f, -0.021f, 0.58f};
    // The last number is the radius at which the surface is expected. For metaballs it lies
    // slightly inside the particle radius of 0.1.
    for (const auto& [type, kernelRadius, radius] :
         {std::tuple{Metaballs, 0.12, 0.09978}, {Spheres, 0.1, 0.1}, {AveragePosition, 0.21, 0.1}}) {
        SCOPED_TRACE(static_cast<int>(type));
        const auto mesh = polygonise({{centre}, {0.1f}}, {type, 0.01, kernelRadius});
        EXPECT_THAT(mesh, IsClosed());
        // One closed surface without handles has the Euler number 2, so this rules out stray
        // fragments and tunnels that a closed mesh could still have.
        EXPECT_EQ(eulerNumber(mesh), 2);
        EXPECT_NEAR(volume(mesh), sphereVolume(radius), 0.01 * sphereVolume(radius));
        for (uint32_t v = 0; v < mesh.positions.size(); ++v) {
            const Vector3D outwards = mesh.positions[v] - centre.as<double>();
            ASSERT_NEAR(outwards.length(), radius, 2e-4);
            // The sign matters as well as the direction: a normal that pointed inwards would give
            // -1.
            ASSERT_NEAR(dot(mesh.normals[v].as<double>(), outwards / outwards.length()), 1, 1e-4);
        }
    }
}

TEST(Polygoniser, AnisotropicFieldHasNothingForALoneParticleAndAnEllipsoidForAPair)
{
    // Many particles in one place are as lone as one.
    for (const auto& [count, scale] : {std::pair{1u, 1.f}, {1u, 1000.f}, {200u, 1.f}, {200u, 1000.f}}) {
        const Cloud lone{Array<Vector3F>(count, Vector3F{1.234f, -0.567f, 3.21f} * scale), {}};
        // The helper throws if there is no result, so this also shows that a lone particle gives a
        // mesh, only without triangles.
        EXPECT_TRUE(polygonise(lone, {Anisotropic, 0.05 * scale, 0.31 * scale, count > 1}).triangles.empty()) << count;
    }

    // A pair 2a apart has the variance a² along its axis, and is given a tenth of that across it. Along the axis the
    // mean follows the node a little, which moves the tips outwards.
    const auto mesh = polygonise({{{1 - 0.03f, 1, 1}, {1 + 0.03f, 1, 1}}, {}}, {Anisotropic, 0.005, 0.15});
    EXPECT_THAT(mesh, IsClosed());
    EXPECT_EQ(eulerNumber(mesh), 2);
    const Vector3D semiAxes = boundsOf(mesh).extent() / 2;
    // A tenth of the variance is 1/√10 of the length: 0.8 * 0.03 / √10 is about 0.0076, one and a
    // half times the polygon size.
    EXPECT_NEAR(semiAxes.y, 0.8 * 0.03 / std::sqrt(10), 2e-4);
    EXPECT_NEAR(semiAxes.z, semiAxes.y, 1e-6);
    EXPECT_GT(semiAxes.x, 0.8 * 0.03);
    EXPECT_LT(semiAxes.x, 1.2 * 0.03);
}

TEST(Polygoniser, CloudOverManyBlocksIsClosedAlsoWhereItIsCarved)
{
    Cloud subtractive = randomCloud(60, {{-3.2, -0.3, -0.4}, {3.2, 0.4, 0.3}}, 0.03f, 0.2f, 2);
    // This sphere reaches down to y = 0.1 and so dents the cloud close to the origin, where the
    // blocks meet.
    subtractive.add({0.1f, 0.9f, 0.2f}, 0.8f);
    // The near side of this sphere is at 502.9 - 500 = 2.9 and almost flat across the cloud, so it
    // cuts off the end in x.
    subtractive.add({502.9f, 0, 0}, 500);

    for (const auto& [type, kernelRadius] : {std::pair{Metaballs, 0.12},
                                             {Spheres, 0.1},
                                             {AveragePosition, 0.1},
                                             {AveragePosition, 0.35},
                                             {Anisotropic, 0.2}}) {
        SCOPED_TRACE(testing::Message() << "type " << static_cast<int>(type) << ", kernel radius " << kernelRadius);
        const PolygoniserSettings settings{
            .fieldType = type, .polygonSize = 0.05, .kernelRadius = kernelRadius, .threads = 4};
        const auto whole = polygonise(longCloud(), settings);
        const auto carved = polygonise(longCloud(), settings, subtractive);
        for (const ParticleSurface* mesh : {&whole, &carved}) {
            EXPECT_THAT(*mesh, IsClosed());
            EXPECT_EQ(unusedVertices(*mesh), 0u);
            EXPECT_TRUE(std::ranges::all_of(mesh->normals, [](Vector3F n) { return std::abs(n.length() - 1) < 1e-6; }));
        }
        EXPECT_GT(boundsOf(whole).max.x, 3.1);
        // The cut at 2.9 plus about one polygon size of 0.05.
        EXPECT_LT(boundsOf(carved).max.x, 2.96);
    }
}

TEST(Polygoniser, ThreadCountChangesNothing)
{
    const Cloud cloud = longCloud(3500);
    for (const FieldType type : kFieldTypes) {
        // The mesh of a single thread is the reference. Equality is exact and includes the order
        // of vertices and triangles, so no result may depend on which thread finishes first.
        const auto one = polygonise(cloud, {type, 0.05, 0.12, true, 0, 1});
        for (const uint32_t threads : {3, 8}) {
            const auto many = polygonise(cloud, {type, 0.05, 0.12, true, 0, threads});
            EXPECT_TRUE(many.positions == one.positions && many.normals == one.normals &&
                        many.triangles == one.triangles && many.particleWeights == one.particleWeights);
        }
    }
}

TEST(Polygoniser, MemoryModeChangesOnlyTheOrder)
{
    // Along z a row of the larger blocks spans several words of the bit sets.
    const Cloud cloud = randomCloud(500, {{-0.3, -0.3, -1}, {0.3, 0.3, 13}}, 0.05f, 0.1f, 3);
    for (const FieldType type : {Metaballs, AveragePosition}) {
        // Another mode may list the triangles in another order, hence the sorting, but it must not
        // move a corner by even one bit.
        const auto expected = sortedTriangles(polygonise(cloud, {type, 0.05, 0.25, true, 0}));
        for (const uint32_t mode : {1, 2, 3})
            EXPECT_TRUE(sortedTriangles(polygonise(cloud, {type, 0.05, 0.25, true, mode})) == expected) << mode;
    }
}

TEST(Polygoniser, DropletsFarApartBothGetTheirSurface)
{
    // At polygon size 0.02 the box around both droplets is 250000 cells a side, about 1.6 * 10^16
    // in all. Only the parts near particles can be stored.
    const Cloud droplets{{{0, 0, 0}, {5000, 5000, 5000}}, {0.1f, 0.1f}};
    for (const FieldType type : {Metaballs, Spheres, AveragePosition}) {
        const auto mesh = polygonise(droplets, {type, 0.02, 0.25, true});
        EXPECT_THAT(mesh, IsClosed());
        // Two spheres with an Euler number of 2 each.
        EXPECT_EQ(eulerNumber(mesh), 4);
        EXPECT_NEAR(boundsOf(mesh).extent().y, 5000.2, 0.002);
    }
}

TEST(Polygoniser, ParticleLargerThanABlockIsWholeEvenWhenItIsNotTheFirst)
{
    // The reach has to come from the largest radius, 0.62, and not from the first one or the
    // kernel radius of 0.05. The small particle lies wholly inside the large one, so the volume is
    // that of a single sphere.
    const auto mesh = polygonise({{{0, 0, 0}, {0.3f, 0.2f, 0.1f}}, {0.01f, 0.62f}}, {Spheres, 0.01, 0.05, false, 0, 4});
    EXPECT_THAT(mesh, IsClosed());
    EXPECT_NEAR(volume(mesh), sphereVolume(0.62), 0.001 * sphereVolume(0.62));
}

TEST(Polygoniser, KernelRadiusWiderThanABlockReachesAcrossIt)
{
    // A whole block lies between the particles, yet each shapes the other's surface. In a larger block they meet.
    const Cloud pair{{{0.57f, 0.3f, 0.3f}, {1.22f, 0.3f, 0.3f}}, {0.1f, 0.1f}};
    const auto mesh = polygonise(pair, {AveragePosition, 0.01, 0.7, false, 0, 4});
    EXPECT_THAT(mesh, IsClosed());
    EXPECT_TRUE(sortedTriangles(mesh) == sortedTriangles(polygonise(pair, {AveragePosition, 0.01, 0.7, false, 1, 4})));
}

TEST(Polygoniser, BadParticlesAreSkipped)
{
    const Cloud good = randomCloud(20, {{0.2, 0.2, 0.2}, {0.6, 0.6, 0.6}}, 0.1f, 0.1f, 4);
    for (const FieldType type : kFieldTypes) {
        Cloud bad;
        // 2e6 stands for values that are finite but too large, and -3e38 is close to the limit of
        // single precision.
        for (const float value : {kNaN, kInfinity, -kInfinity, 2e6f, -3e38f}) {
            bad.add({0.4f, value, 0.4f}, 0.1f);
            // The anisotropic field works without radii, as its own test shows, so there this
            // particle would be a good one.
            if (type != Anisotropic) bad.add({0.4f, 0.4f, 0.4f}, value);
        }
        Cloud mixed = good;
        for (uint32_t i = 0; i < bad.radii.size(); ++i) mixed.add(bad.positions[i], bad.radii[i]);
        // This position has no radius to go with it. It must be skipped without reading past the
        // end of the radii.
        if (type != Anisotropic) mixed.positions.pushBack({0.7f, 0.4f, 0.4f});

        const auto mesh = polygonise(mixed, {type, 0.05, 0.3}, bad);
        EXPECT_THAT(mesh, IsClosed());
        // Exact equality shows that bad particles neither shift the lattice nor, as subtractive
        // ones, carve anything away.
        EXPECT_TRUE(mesh.positions == polygonise(good, {type, 0.05, 0.3}).positions);
        // Skipped particles keep their entry, so a weight can still be found by the index of its
        // particle.
        EXPECT_EQ(mesh.particleWeights.size(), mixed.positions.size());
        EXPECT_TRUE(polygonise(bad, {type, 0.05, 0.3, true}).triangles.empty());
    }
    EXPECT_TRUE(polygonise(good, {FieldType{7}, 0.05, 0.3}, good).triangles.empty());
}

TEST(Polygoniser, UnusableSizesGiveNoResult)
{
    const Cloud particle{{{1, 2, 3}}, {0.1f}};
    for (const double size : {0.0, -0.1, 1e-300, 1e300, double{kNaN}, double{kInfinity}}) {
        EXPECT_FALSE(polygonizeParticles(particle, {}, {AveragePosition, size, 0.3})) << size;
        EXPECT_FALSE(polygonizeParticles(particle, {}, {AveragePosition, 0.05, size})) << size;
    }
    // A kernel radius of 1e5 is usable by itself, but at polygon size 0.05 it reaches over two
    // million cells.
    EXPECT_FALSE(polygonizeParticles(particle, {}, {AveragePosition, 0.05, 1e5}));
    EXPECT_FALSE(polygonizeParticles(Cloud{{{1, 2, 3}}, {1e5f}}, {}, {Metaballs, 0.05, 0.3}));
    // Here the sizes are small but the particle is far out: 9e5 / 1e-4 is node 9 * 10^9, beyond a
    // 32-bit index.
    EXPECT_FALSE(polygonizeParticles(Cloud{{{9e5f, 0, 0}}, {1e-4f}}, {}, {Spheres, 1e-4, 1e-4}));
    // Each of these would cover about 4 * 10^9 nodes, and all 5000 together some 2 * 10^13.
    const Cloud giants{Array<Vector3F>(5000, {}), Array<float>(5000, 1000)};
    EXPECT_FALSE(polygonizeParticles(giants, {}, {Metaballs, 1, 1200}));
}

TEST(Polygoniser, EitherQuestionCanInterruptTheRun)
{
    // The question is put twice in a complete run. A yes to either ends the run without a result
    // and without asking again; 3 is never reached, so that run completes.
    for (const int stopAt : {1, 2, 3}) {
        int asked = 0;
        const PolygoniserSettings settings{
            .polygonSize = 0.05, .kernelRadius = 0.3, .interrupted = [&] { return ++asked == stopAt; }};
        EXPECT_EQ(polygonizeParticles(Cloud{{{1, 2, 3}}, {0.1f}}, {}, settings).has_value(), stopAt == 3);
        EXPECT_EQ(asked, std::min(stopAt, 2));
    }
}

TEST(Polygoniser, WeightsAreOneWhereNoDensityIsMeasured)
{
    const Cloud cloud = randomCloud(20, {{0.2, 0.2, 0.2}, {0.6, 0.6, 0.6}}, 0.1f, 0.1f, 4);
    for (const auto& [type, precise] : {std::pair{Metaballs, true}, {Spheres, true}, {AveragePosition, false}})
        EXPECT_THAT(polygonise(cloud, {type, 0.05, 0.3, precise}).particleWeights, Each(1));

    // Its bell ends before the nearest node.
    const Cloud speck{{{0.5f, 0.5f, 0.5f}}, {0.1f}};
    // With nodes one unit apart the nearest are √0.75, about 0.87, from the speck, further than
    // both radii. No density is gathered, and the weight has to be 1 instead of the outcome of a
    // division by zero.
    for (const double kernelRadius : {0.1, 0.7})
        EXPECT_THAT(polygonise(speck, {AveragePosition, 1, kernelRadius, true}).particleWeights,
                    testing::ElementsAre(1));
}

} // namespace
} // namespace corvane
