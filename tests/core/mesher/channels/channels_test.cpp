/*
 * Checks the curvature, splashity and UV channels on shapes whose right values can be worked out
 * by hand. Each test loads a shape into the fixture, runs one computation with the shared stages
 * and set, and reads the channel back per vertex. The shape must be loaded first, since the
 * normals, the computation and the reading all work on the set.
 */
#include "core/mesher/channels/curvature.h"
#include "core/mesher/channels/splashity.h"
#include "core/mesher/channels/uv_mapping.h"
#include "tests/core/mesher/stage.h"

namespace corvane {
namespace {

using namespace support;
using namespace testing;
using Channels = Stage;

TEST_F(Channels, CurvatureIsTheLargerPrincipalOneWithItsSign)
{
    const auto curvatureOf = [&](const Shape& shape, auto normalAt) {
        load(shape);
        // Overwrites the normals with exact ones, so the result depends on the normals the test
        // chose. Turning them inwards is what flips the sign on the sphere.
        std::ranges::transform(shape.positions, set.mesh().editNormals().begin(),
                               [&](const Vector3D& p) { return normalAt(p).template as<float>(); });
        computeCurvature(stages, set);
        return set.read(MeshChannel::Curvature);
    };
    EXPECT_THAT(curvatureOf(icosphere(3, 2), [](const Vector3D& p) { return p / 2; }), Each(FloatNear(0.5, 0.01)));
    EXPECT_THAT(curvatureOf(icosphere(3, 2), [](const Vector3D& p) { return p / -2; }), Each(FloatNear(-0.5, 0.01)));
    EXPECT_THAT(curvatureOf(flatGrid(3, 3), [](const Vector3D&) { return Vector3D{0, 0, 1}; }), Each(0));

    // A sheared grid has obtuse triangles; rolled up it is a cylinder of radius 4.
    Shape cylinder = flatGrid(8, 8, 0.1);
    // The angle includes y, which shears the grid as it is rolled. The distance from the y axis
    // stays 4, so the principal curvatures are 1/4 and 0.
    for (Vector3D& p : cylinder.positions) p = {4 * std::sin((p.x + p.y) / 4), p.y, 4 * std::cos((p.x + p.y) / 4)};
    EXPECT_THAT(curvatureOf(cylinder,
                            [](const Vector3D& p) {
                                return Vector3D{p.x, 0, p.z} / 4;
                            }),
                Each(FloatNear(0.25, 0.005)));
}

TEST_F(Channels, TrianglesWithoutAreaAddNoCurvature)
{
    Shape shape = icosphere(3);
    const auto twin = static_cast<uint32_t>(shape.positions.size());
    shape.positions.push_back(shape.positions[0]);
    // Vertices 0 and twin coincide, so this triangle has no area. The twin belongs to no other
    // triangle and must read 0, while the rest keep the curvature of the sphere.
    shape.triangles.push_back({0, twin, 1});
    load(shape);
    computeCurvature(stages, set);
    EXPECT_THAT(set.read(MeshChannel::Curvature).first(twin), Each(FloatNear(1, 0.1)));
    EXPECT_EQ(set.read(MeshChannel::Curvature)[twin], 0);
}

TEST_F(Channels, SplashityIsLowInTheBodyAndHighInASheet)
{
    ParticleArrays particles;
    for (int i = -6; i <= 6; ++i)
        for (int j = -6; j <= 6; ++j) {
            // One layer at z = 10, the sheet; the next line fills a solid block from -0.6 to 0.6.
            particles.position_.pushBack(Vector3I{i, j, 100}.as<float>() * 0.1F);
            for (int k = -6; k <= 6; ++k) particles.position_.pushBack(Vector3I{i, j, k}.as<float>() * 0.1F);
        }
    // Six particles on the axes, at 0.1, 0.1 and 0.2: the spread along an axis is weight times distance squared.
    for (const Vector3F& offset : {Vector3F{0.1F, 0, 0}, {0, 0.1F, 0}, {0, 0, 0.2F}})
        for (const float side : {-1.0F, 1.0F}) particles.position_.pushBack(Vector3F{-3, 0, 0} + offset * side);
    // The weight falls to zero at 0.4, four particle radii. The spreads are about 0.0099 at 0.1
    // and 0.0330 at 0.2, so the last vertex expects 1 - 0.30 = 0.70.
    const auto spread = [](double r) { return std::pow(1 - std::pow(r / 0.4, 4), 3) * r * r; };
    particles.radius_.resize(particles.size(), 0.1F);

    // In order: inside the block, in the sheet, far from any particle, and amid the six.
    load(Shape{{{0.01, 0.02, 0.03}, {0.01, 0.02, 10}, {0, 0, 5}, {-3, 0, 0}}, {}});
    computeSplashity(stages, set, particles);
    EXPECT_THAT(set.read(MeshChannel::Splashity),
                ElementsAre(FloatNear(0, 0.02), FloatNear(1, 1e-5), 0, FloatNear(1 - spread(0.1) / spread(0.2), 1e-4)));

    particles.radius_.fill(0);
    computeSplashity(stages, set, particles);
    EXPECT_THAT(set.read(MeshChannel::Splashity), Each(0));
}

TEST_F(Channels, UVsSpanTheProjectionBoxOrElseTheMesh)
{
    load(Shape{{{2, 0, 1}, {6, 9, 3}, {3, 0, 2}}, {}});
    stages.offsetU_ = 0.25;
    stages.offsetV_ = 0.5;
    mapUVs(stages, set);
    // The mesh spans x from 2 to 6 and z from 1 to 3, so (3, 0, 2) maps to (1/4, 1/2). The offsets
    // have no effect in this mode.
    EXPECT_THAT(set.read(MeshChannel::UVMap0), ElementsAre(Vector2F{0, 0}, Vector2F{1, 1}, Vector2F{0.25, 0.5}));

    stages.mappingType_ = 2;
    // The box has no extent in z, so v is 0 less the offset of 0.5. For x = 6, u is (6 - 2) / 2 -
    // 0.25 = 1.75.
    stages.projectionBox_ = {{2, 0, 0}, {4, 0, 0}};
    mapUVs(stages, set);
    EXPECT_THAT(set.read(MeshChannel::UVMap0),
                ElementsAre(Vector2F{-0.25, -0.5}, Vector2F{1.75, -0.5}, Vector2F{0.25, -0.5}));
}

} // namespace
} // namespace corvane
