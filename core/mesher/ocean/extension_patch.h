#pragma once

#include "core/meshmodel/mesh.h"

#include <functional>
#include <vector>

namespace corvane {

/// 100 machine epsilons: the tolerance of the patch predicates relative to the size of what they compare, and, in
/// polygon sizes, the size below which patch triangles are culled.
inline constexpr double kPatchTolerance = 2.220446049250313e-14;

enum class PatchError : int {
    None = 0,
    CoincidentPoints = 224,
    TooFewPoints = 225, ///< Fewer than three points, or all on one line.
};

/// Delaunay triangles of points in a plane, as triples of point indices that run anticlockwise: a lexicographic sweep
/// that adds each point to the hull edges it sees and then swaps diagonals until no point lies inside the
/// circumcircle of a triangle, both within `kPatchTolerance`, so that the same points at any size give the same
/// triangles. On an error `triangles` is left empty.
PatchError triangulatePoints(std::span<const Vector2D> points, std::vector<Tuple3U>& triangles);

/// A closed polygon in the x-z plane, its corners in order, tested by the even-odd rule with a ray towards -x. An
/// edge counts when the point's z lies in its half-open range (lower z, higher z].
class LoopPolygon {
public:
    /// `corners` must outlive the polygon.
    explicit LoopPolygon(std::span<const Vector3D> corners);

    bool contains(const Vector3D& point) const;

private:
    uint32_t rowOf(double z) const;

    std::span<const Vector3D> corners_;
    double lowZ_ = 0, highZ_ = 0, rowHeight_ = 1;
    /// The edges whose z range meets each row, by the index of their first corner.
    std::vector<uint32_t> rowStarts_;
    std::vector<uint32_t> rowEdges_;
};

/// A flat patch that fills the ring between a closed loop and the points around it.
class ExtensionPatch {
public:
    /// The first points are the loop, in order along it. They must outlive the patch.
    ExtensionPatch(std::span<const Vector3D> points, double polygonSize) : points_(points), polygonSize_(polygonSize) {}

    /// Fills the empty `out` with the points, normals (0, 1, 0) and the triangles, facing +y, of the Delaunay
    /// triangulation in the x-z plane whose centroids lie outside the loop of the first `loopCount` points. The points
    /// are triangulated moved by up to 1e-4 polygon sizes, so that a regular grid has a single answer; the shared
    /// generator is seeded with 1234 and gives two numbers per point. A failed triangulation gives no triangle.
    PatchError build(uint32_t loopCount, Mesh& out) const;
    /// The same with the triangles whose centroids `dropped` names left out in place of those inside the loop, and
    /// with each of `edges`, pairs of point indices, made an edge of the triangles where the others let it. Where
    /// `crossings` is given, it counts what a triangle of the patch passes through, and a diagonal between two kept
    /// triangles that is none of `edges` is swapped wherever that lowers the count of the two. `dropped` must change
    /// its answer across each of `edges` and nowhere else between neighbours: a sliver that the jitter turns over goes
    /// or stays as a neighbour tells it.
    PatchError build(const std::function<bool(const Vector3D&)>& dropped,
                     std::span<const std::pair<uint32_t, uint32_t>> edges, Mesh& out,
                     const std::function<uint32_t(const std::array<Vector3D, 3>&)>& crossings = {}) const;

private:
    std::vector<Vector2D> jitterPoints() const;

    std::span<const Vector3D> points_;
    double polygonSize_;
};

} // namespace corvane
