/*
 * Checks the six planes built from a camera and the culling of particle arrays against them. The
 * tests share one camera, ten units up the z axis and looking at the origin, and one set of seven
 * particles whose identities tell which survive.
 */
#include "core/particles/camera_frustum.h"

#include <gmock/gmock.h>

namespace corvane {
namespace {

using testing::ElementsAre;

constexpr Vector3F kCamera{0, 0, 10};
constexpr Vector3F kUp{0, 1, 0};

// In order: behind the camera, seen, past the far plane at z = 10 - 1000 = -990, too far left,
// seen, too high and too low.
ParticleArrays twoSeenAmongSeven()
{
    ParticleArrays particles;
    particles.position_ = {{0, 0, 20}, {0, 0, 0}, {0, 0, -995}, {-100, 0, 0}, {2, 0, 0}, {0, 100, 0}, {0, -100, 0}};
    particles.identity_ = {0, 1, 2, 3, 4, 5, 6};
    return particles;
}

TEST(CameraFrustum, PlanesFaceOutwardsAlsoAtNearDistanceZero)
{
    for (const float near : {0.1F, 0.0F}) {
        // A point is outside where the normal's dot product with it plus the offset is positive.
        const Wector3F expected[] = {{0, 0, 1, near - 10},
                                     {0, 0, -1, -990},
                                     {-0.9219F, 0, 0.3875F, -3.8746F},
                                     {0.9219F, 0, 0.3875F, -3.8746F},
                                     {0, -0.9537F, 0.3007F, -3.0071F},
                                     {0, 0.9537F, 0.3007F, -3.0071F}};
        const CameraFrustum frustum = buildCameraFrustum(kCamera, {}, kUp, 35, 1.333F, near, 1000);
        for (std::size_t i = 0; i < frustum.size(); ++i) {
            EXPECT_LT((frustum[i].normal - expected[i].xyz()).length(), 1e-4) << i;
            EXPECT_NEAR(frustum[i].offset, expected[i].w, 2e-4) << i;
        }
    }
}

TEST(CameraFrustum, CullsEveryChannelWithinItsOwnLength)
{
    ParticleArrays particles = twoSeenAmongSeven();
    // Index 1 is both seen and within this shorter array; index 4 is seen but has no age to keep.
    particles.age_ = {10, 11, 12};
    cullParticlesByPlanes(particles, buildCameraFrustum(kCamera, {}, kUp, 35, 1.333F, 0, 1000));
    EXPECT_THAT(particles.position_, ElementsAre(Vector3F{0, 0, 0}, Vector3F{2, 0, 0}));
    EXPECT_THAT(particles.identity_, ElementsAre(1, 4));
    EXPECT_THAT(particles.age_, ElementsAre(11));
    EXPECT_TRUE(particles.mass_.empty());
}

TEST(CameraFrustum, SidesStillCullWhenTheFarPlaneIsOutOfReach)
{
    // In float, 10 - 1e10 loses the 10 and the square of 1e30 overflows. Particle 2 at z = -995
    // now lies before the far plane and stays.
    for (const float far : {1e10F, 1e12F, 1e30F}) {
        ParticleArrays particles = twoSeenAmongSeven();
        cullParticlesByPlanes(particles, buildCameraFrustum(kCamera, {}, kUp, 35, 1.333F, 0.1F, far));
        EXPECT_THAT(particles.identity_, ElementsAre(1, 2, 4)) << far;
    }
}

TEST(CameraFrustum, DegenerateCameraCullsNothing)
{
    // In turn: no view direction, an up vector along the view, no opening angle and no depth.
    for (const CameraFrustum& frustum :
         {buildCameraFrustum(kCamera, kCamera, kUp, 35, 1, 0, 1000),
          buildCameraFrustum(kCamera, {}, {0, 0, 1}, 35, 1, 0, 1000),
          buildCameraFrustum(kCamera, {}, kUp, 0, 1, 0, 1000), buildCameraFrustum(kCamera, {}, kUp, 35, 1, 0, 0)}) {
        ParticleArrays particles = twoSeenAmongSeven();
        cullParticlesByPlanes(particles, frustum);
        EXPECT_EQ(particles.size(), 7U);
    }
}

} // namespace
} // namespace corvane
