/*
 * Meshes a random particle set that has one shared velocity and two fluids split at x = 0, then
 * carries those attributes to the mesh vertices and checks them there. The particle weights that
 * the mesher returns are handed on to the transfer, together with the same positions, radii and
 * kernel radius. The round trip is repeated over several field types and kernel radii, with the
 * precise option off and on.
 */
#include "core/polygoniser/polygoniser.h"
#include "core/polygoniser/transfer/attribute_transfer.h"
#include "tests/support/random_points.h"

#include <gmock/gmock.h>

namespace corvane {
namespace {

constexpr float kRadius = 0.1f;
constexpr Vector3F kVelocity{1.5f, -2.25f, 0.3f};

/// Meshes two fluids side by side, all of whose particles move alike, and carries both facts to the surface.
void expectFullTransfer(FieldType fieldType, double kernelRadius, bool precise)
{
    Array<Vector3F> positions = support::randomPoints(600, {{-0.6, -0.2, -0.3}, {0.6, 0.2, 0.3}}, 1);
    // A clump swells a metaball surface well beyond the particles' own radius.
    positions.resize(positions.size() + 200, {2, 1, 1});
    // Made after the resize, so that the 200 copies at (2, 1, 1) have a radius and a velocity too.
    const Array<float> radii(positions.size(), kRadius);
    const Array<Vector3F> velocities(positions.size(), kVelocity);
    Array<uint32_t> fluidIndices;
    // The comparison yields fluid 0 or 1; the clump at x = 2 falls in fluid 1.
    for (const Vector3F& position : positions) fluidIndices.pushBack(position.x > 0);

    const ParticleSurface mesh =
        polygonizeParticles({positions, radii}, {}, {fieldType, 0.04, kernelRadius, precise}).value();
    const uint32_t count = mesh.positions.size();
    ASSERT_GT(count, 500u);

    // Sized to the vertices, not the particles, and zeroed: a vertex that the transfer skipped
    // would keep 0 and fail the checks.
    Array<Vector3F> velocity(count, {});
    Array<float> left(count, 0), right(count, 0);
    const ChannelTransfer channels[] = {VectorTransfer{velocities, velocity},
                                        FluidWeightTransfer{fluidIndices, left, 0},
                                        FluidWeightTransfer{fluidIndices, right, 1}};
    transferParticleAttributes(mesh.positions, {positions, radii, mesh.particleWeights}, channels,
                               {kernelRadius, false, 2});

    for (uint32_t v = 0; v < count; ++v) {
        ASSERT_EQ(velocity[v], kVelocity) << v;
        ASSERT_NEAR(left[v] + right[v], 1, 1e-6) << v;
        // The widest kernel radius is 3.5 * 0.1 = 0.35, so a vertex more than 0.5 from the
        // dividing plane must get a weight of exactly 0 or 1.
        if (std::abs(mesh.positions[v].x) > 0.5) {
            ASSERT_EQ(right[v], mesh.positions[v].x > 0 ? 1 : 0) << v;
        }
    }
}

TEST(SurfaceTransfer, ConstantVelocityReachesEveryVertexAndFluidWeightsSumToOne)
{
    // The smallest kernel radius that the mesher gives each field, and its default one.
    for (const auto& [fieldType, radii] : {std::pair{FieldType::Metaballs, 1.2},
                                           {FieldType::Metaballs, 3.1},
                                           {FieldType::Spheres, 1.0},
                                           {FieldType::AveragePosition, 1.0},
                                           {FieldType::AveragePosition, 3.5},
                                           {FieldType::Anisotropic, 1.2},
                                           {FieldType::Anisotropic, 3.1}})
        for (const bool precise : {false, true}) {
            SCOPED_TRACE(testing::Message() << static_cast<int>(fieldType) << ' ' << radii << ' ' << precise);
            expectFullTransfer(fieldType, radii * kRadius, precise);
        }
}

} // namespace
} // namespace corvane
