#pragma once

#include "core/foundation/vector.h"

namespace corvane {

/// A unit vector at right angles to the non-zero `v`.
inline Vector3F perpendicularUnit(const Vector3F& v)
{
    const float xz = v.x * v.x + v.z * v.z;
    const float yz = v.y * v.y + v.z * v.z;
    const Vector3F u{-v.z * xz, v.z * yz, v.x * xz - v.y * yz};
    // That vanishes only for (x, x, 0), to which the z axis is perpendicular.
    return u.lengthSq() > 0 ? u / u.length() : Vector3F{0, 0, 1};
}

/// The unit vector `normal` turned towards `direction` by `fraction` of the angle between them. When either is zero,
/// it stays as it is.
inline Vector3F turnedTowards(const Vector3F& normal, const Vector3F& direction, float fraction)
{
    const Vector3F product = cross(normal, direction);
    const float sine = product.length();
    const float cosine = dot(normal, direction);
    const bool parallel = !(sine > 1e-14F);
    if (parallel && !(cosine < 0)) return normal;

    const Vector3F axis = parallel ? perpendicularUnit(normal) : product / sine;
    const float angle = fraction * std::atan2(sine, cosine);
    return normal * std::cos(angle) + cross(axis, normal) * std::sin(angle);
}

} // namespace corvane
