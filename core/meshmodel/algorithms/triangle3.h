#pragma once

#include "core/foundation/flags.h"
#include "core/foundation/geometry/box3.h"
#include "core/meshmodel/algorithms/plane3.h"

namespace corvane {

/// A triangle with the edges and planes that repeated queries need. They are not finite for a degenerate triangle.
struct Triangle3 {
    std::uint32_t flags = 0; ///< `TRI_OBTUSE` or 0.
    Vector3D p0, p1, p2;
    Wector3D e0, e1, e2; ///< Unit direction and length of the edge that starts at p0, p1 and p2.
    Plane3 plane;
    Plane3 edgePlane0, edgePlane1, edgePlane2; ///< Upright on the triangle through each edge, facing outwards.

    Triangle3(const Vector3D& a, const Vector3D& b, const Vector3D& c) : p0(a), p1(b), p2(c) { precompute(); }

    /// Derives all other fields from the corners.
    void precompute();

    bool isObtuse() const { return (flags & TRI_OBTUSE) != 0; }

    /// Touching counts.
    bool overlapsBox(const Box3& box) const;
};

/// Writes the point of the segment from `a` to `b` that is nearest to `query`. `direction` is the segment's unit
/// direction and length. Returns how far along that direction `query` lies from `a`, unclamped.
inline double closestPointOnSegment(const Vector3D& a, const Vector3D& b, const Wector3D& direction,
                                    const Vector3D& query, Vector3D& closest)
{
    const double t = dot(query - a, direction.xyz());
    closest = t <= 0 ? a : t >= direction.w ? b : a + t * direction.xyz();
    return t;
}

} // namespace corvane
