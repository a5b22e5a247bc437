#pragma once

#include "core/particles/particle_arrays.h"

#include <array>

namespace corvane {

/// A plane with a unit normal that points out of the frustum.
struct CameraPlane {
    Vector3F normal;
    float offset;

    /// Positive outside.
    float distanceTo(const Vector3F& point) const { return dot(point, normal) + offset; }
};

/// Near, far, left, right, bottom, top.
using CameraFrustum = std::array<CameraPlane, 6>;

/// `fov` is the vertical field of view in degrees, `ratio` the width over the height; `up` need not be a unit vector or
/// square to the view. A camera without a view direction or a field of view gives planes of NaN, which cull nothing.
CameraFrustum buildCameraFrustum(const Vector3F& position, const Vector3F& target, const Vector3F& up, float fov,
                                 float ratio, float nearDistance, float farDistance);

/// Removes the particles that lie outside any of the planes by more than rounding.
void cullParticlesByPlanes(ParticleArrays& particles, std::span<const CameraPlane> planes);

} // namespace corvane
