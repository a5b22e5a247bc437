#pragma once

#include "core/meshmodel/algorithms/triangle3.h"

namespace corvane {

/// The part of a triangle on which a point lies.
enum class TriangleFeature : std::uint32_t { Face = 0, Edge01, Edge12, Edge20, Vertex0, Vertex1, Vertex2 };

struct ClosestFeature {
    Vector3D point;
    TriangleFeature feature;
    double distanceSquared;
};

/// The point of `triangle`, acute or obtuse, that is nearest to `query`. Of two equally near edges the first counts.
/// A degenerate triangle gives NaN.
ClosestFeature triangleClosestFeature(const Triangle3& triangle, const Vector3D& query);

inline double triangleDistanceSquared(const Triangle3& triangle, const Vector3D& query)
{
    return triangleClosestFeature(triangle, query).distanceSquared;
}

} // namespace corvane
