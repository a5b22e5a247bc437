/*
 * Prepares a triangle for repeated queries and tests it against a box. The constructor runs the
 * preparation, which stores edge directions, lengths, planes and the obtuse flag. The box test
 * reads both corners and planes, so a changed corner calls for preparing again.
 */
#include "core/meshmodel/algorithms/triangle3.h"

namespace corvane {
namespace {

Wector3D edgeBetween(const Vector3D& from, const Vector3D& to)
{
    const double length = (to - from).length();
    const Vector3D direction = (to - from) * (1 / length);
    return {direction.x, direction.y, direction.z, length};
}

bool isPiercedBy(const Triangle3& triangle, const Vector3D& start, const Vector3D& end)
{
    const double s0 = triangle.plane.signedDistance(start);
    const double s1 = triangle.plane.signedDistance(end);
    // Ends on the same side mean no crossing. Past this line s0 and s1 differ, so the division
    // below is never by zero; 3 and -1 put the crossing 3/4 of the way along.
    if ((s0 >= 0) == (s1 >= 0)) return false;
    const Vector3D crossing = start + s0 / (s0 - s1) * (end - start);
    return triangle.edgePlane0.signedDistance(crossing) <= 0 && triangle.edgePlane1.signedDistance(crossing) <= 0 &&
           triangle.edgePlane2.signedDistance(crossing) <= 0;
}

} // namespace

void Triangle3::precompute()
{
    e0 = edgeBetween(p0, p1);
    e1 = edgeBetween(p1, p2);
    e2 = edgeBetween(p2, p0);
    plane.fromPointAndVectors(p0, e0.xyz(), e1.xyz());
    edgePlane0.fromPointAndVectors(p0, e0.xyz(), plane.normal);
    edgePlane1.fromPointAndVectors(p1, e1.xyz(), plane.normal);
    edgePlane2.fromPointAndVectors(p2, e2.xyz(), plane.normal);
    // The edges run head to tail, so a positive dot product of two successive ones means a corner
    // of more than 90 degrees.
    const bool obtuse = dot(e0.xyz(), e1.xyz()) > 0 || dot(e1.xyz(), e2.xyz()) > 0 || dot(e2.xyz(), e0.xyz()) > 0;
    flags = obtuse ? TRI_OBTUSE : 0;
}

bool Triangle3::overlapsBox(const Box3& box) const
{
    if (box.contains(p0) || box.contains(p1) || box.contains(p2)) return true;
    if (box.intersectsSegment(p0, p1) || box.intersectsSegment(p1, p2) || box.intersectsSegment(p2, p0)) return true;

    // With its whole outline outside, the triangle can only cut right through the box, and so through a diagonal.
    const auto corner = [&box](unsigned number) -> Vector3D {
        return {(number & 1 ? box.max : box.min).x, (number & 2 ? box.max : box.min).y,
                (number & 4 ? box.max : box.min).z};
    };
    // 7 - start flips all three bits, which gives the opposite corner: 0-7, 1-6, 2-5 and 3-4 are
    // the four diagonals.
    for (unsigned start = 0; start < 4; ++start)
        if (isPiercedBy(*this, corner(start), corner(7 - start))) return true;
    return false;
}

} // namespace corvane
