#pragma once

#include "core/foundation/vector.h"

namespace corvane {

/// The points p with `normal` . p + `offset` = 0. The normal has unit length.
struct Plane3 {
    Vector3D normal;
    double offset;

    /// Positive on the side that the normal points to.
    constexpr double signedDistance(const Vector3D& point) const { return dot(normal, point) + offset; }

    /// The point of the plane nearest to `point`.
    constexpr Vector3D project(const Vector3D& point) const { return point - signedDistance(point) * normal; }

    /// Becomes the plane through `point` whose normal runs along u x v, and returns the length of that product.
    /// Parallel vectors leave the plane non-finite.
    double fromPointAndVectors(const Vector3D& point, const Vector3D& u, const Vector3D& v)
    {
        const Vector3D product = cross(u, v);
        const double length = product.length();
        normal = product / length;
        offset = -dot(normal, point);
        return length;
    }
};

} // namespace corvane
