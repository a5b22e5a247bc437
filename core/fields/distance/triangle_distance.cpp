/*
 * Finds the point of a triangle nearest to a query, together with the face, edge or vertex that it
 * lies on. The query is tested against the three edge planes first, and each edge that it lies
 * beyond offers its nearest point. A query beyond no edge projects onto the face.
 */
#include "core/fields/distance/triangle_distance.h"

#include "core/meshmodel/algorithms/triangle_measures.h"

#include <optional>

namespace corvane {
namespace {

using std::uint32_t;

ClosestFeature closestPointOnTriangleEdge(uint32_t edge, const Vector3D& start, const Vector3D& end,
                                          const Wector3D& direction, const Vector3D& query)
{
    // With edge 2, from `p2` to `p0`, t <= 0 gives code 4 + 2 = Vertex2, t at or past the length
    // `direction.w` gives 4 + 0 = Vertex0, and anything between gives 1 + 2 = Edge20. The order of
    // `TriangleFeature` must therefore stay as it is.
    Vector3D point;
    const double t = closestPointOnSegment(start, end, direction, query, point);
    constexpr auto firstEdge = static_cast<uint32_t>(TriangleFeature::Edge01);
    constexpr auto firstVertex = static_cast<uint32_t>(TriangleFeature::Vertex0);
    const uint32_t code = t <= 0             ? firstVertex + edge
                          : t >= direction.w ? firstVertex + nextCorner(edge)
                                             : firstEdge + edge;
    return {point, TriangleFeature{code}, (point - query).lengthSq()};
}

} // namespace

ClosestFeature triangleClosestFeature(const Triangle3& triangle, const Vector3D& query)
{
    std::optional<ClosestFeature> best;
    // At an acute corner, a query beyond both edges has that corner as its nearest point on either
    // edge, so the first edge found settles the answer.
    const auto tryEdge = [&](uint32_t edge, const Plane3& side, const Vector3D& start, const Vector3D& end,
                             const Wector3D& direction) {
        // Only at an obtuse corner can a point beyond two edges be nearer to one of them than to the other.
        if ((best && !triangle.isObtuse()) || !(side.signedDistance(query) > 0)) return;
        const ClosestFeature found = closestPointOnTriangleEdge(edge, start, end, direction, query);
        if (!best || found.distanceSquared < best->distanceSquared) best = found;
    };
    tryEdge(0, triangle.edgePlane0, triangle.p0, triangle.p1, triangle.e0);
    tryEdge(1, triangle.edgePlane1, triangle.p1, triangle.p2, triangle.e1);
    tryEdge(2, triangle.edgePlane2, triangle.p2, triangle.p0, triangle.e2);
    if (best) return *best;

    // Squaring drops the sign, so both sides of the plane give the same result.
    const double height = triangle.plane.signedDistance(query);
    return {triangle.plane.project(query), TriangleFeature::Face, height * height};
}

} // namespace corvane
