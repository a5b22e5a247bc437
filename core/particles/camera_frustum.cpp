#include "core/particles/camera_frustum.h"

#include <cfloat>
#include <numbers>

namespace corvane {
namespace {

template <class T>
Vector3<T> unit(const Vector3<T>& v)
{
    return v * (1 / v.length());
}

CameraPlane planeThrough(const Vector3F& first, const Vector3F& second, const Vector3F& third)
{
    // The squared length grows with the fourth power of the far distance, which can overflow a float.
    const Vector3F normal = unit(cross((second - first).as<double>(), (third - first).as<double>())).as<float>();
    return {normal, -dot(normal, first)};
}

struct Section {
    Vector3F topRight, topLeft, bottomLeft, bottomRight;
};

} // namespace

CameraFrustum buildCameraFrustum(const Vector3F& position, const Vector3F& target, const Vector3F& up, float fov,
                                 float ratio, float nearDistance, float farDistance)
{
    const auto slope = static_cast<float>(std::tan(fov * 0.5 * (std::numbers::pi / 180)));
    const Vector3F back = unit(position - target);
    const Vector3F right = unit(cross(up, back));
    const Vector3F trueUp = cross(back, right);
    const auto sectionAt = [&](float distance) {
        const Vector3F centre = position - back * distance;
        const Vector3F across = right * (slope * distance * ratio);
        const Vector3F rise = trueUp * (slope * distance);
        return Section{centre + across + rise, centre - across + rise, centre - across - rise, centre + across - rise};
    };
    const Section near = sectionAt(nearDistance);
    const Section far = sectionAt(farDistance);

    // The planes are spanned by the camera and the far corners: the near corners coincide at distance 0, and close to
    // it they are too near each other to give a direction.
    const CameraPlane farPlane = planeThrough(far.topRight, far.bottomRight, far.topLeft);
    const Vector3F nearNormal = isFinite(farPlane.normal) ? back : farPlane.normal;
    return {
        CameraPlane{nearNormal, -dot(nearNormal, near.topRight)}, farPlane,
        planeThrough(position, far.topLeft, far.bottomLeft),      planeThrough(position, far.bottomRight, far.topRight),
        planeThrough(position, far.bottomLeft, far.bottomRight),  planeThrough(position, far.topRight, far.topLeft)};
}

void cullParticlesByPlanes(ParticleArrays& particles, std::span<const CameraPlane> planes)
{
    BitSet kept(particles.size(), true);
    for (uint32_t i = 0; i < particles.size(); ++i) {
        const auto excludes = [&](const CameraPlane& plane) {
            return plane.distanceTo(particles.position_[i]) > FLT_EPSILON;
        };
        if (std::ranges::any_of(planes, excludes)) kept.clearBit(i);
    }
    particles.keepOnly(kept);
}

} // namespace corvane
