#pragma once

#include "core/fields/distance/triangle_distance.h"
#include "core/meshmodel/mesh.h"

#include <vector>

namespace corvane {

/// The positions and triangles of `mesh`, welded, with one normal for each position.
Mesh weldedWithNormals(const Mesh& mesh, uint32_t threads);

/// Distances from points to chosen triangles of a mesh; infinite when none of them counts. Any number of threads may
/// ask at once.
class MeshDistance {
public:
    /// A length below this counts as zero.
    static constexpr double kTolerance = 0x1p-23;

    /// Signs are right for a closed mesh as `weldedWithNormals` makes it. A position without a normal, and an edge
    /// without a neighbour, take the normal of their triangle.
    MeshDistance(const Mesh& mesh, uint32_t threads);

    double unsignedDistance(std::span<const uint32_t> triangles, const Vector3D& point) const;
    /// Negative behind the nearest face, edge or vertex. Triangles of next to no area do not count.
    double signedDistance(std::span<const uint32_t> triangles, const Vector3D& point) const;
    /// The same over all triangles.
    double signedDistance(const Vector3D& point) const;
    /// Negative behind the plane of the nearest triangle, which is the wrong side near a sharp edge.
    double distanceSignedByPlane(std::span<const uint32_t> triangles, const Vector3D& point) const;

private:
    struct Face {
        Triangle3 triangle;
        bool hasArea;
        std::array<Vector3F, 7> normals; ///< By `TriangleFeature`.
    };

    void findNormals(const Mesh& mesh, uint32_t threads);

    std::vector<Face> faces_;
};

} // namespace corvane
