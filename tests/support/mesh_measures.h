#pragma once

#include "core/foundation/vector.h"

#include <gmock/gmock.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace support {

/// A triangle mesh as the measures see it. It borrows both arrays.
struct MeshView {
    std::span<const corvane::Vector3D> positions;
    std::span<const corvane::Tuple3U> triangles;

    MeshView(std::span<const corvane::Vector3D> positions, std::span<const corvane::Tuple3U> triangles)
        : positions(positions), triangles(triangles)
    {}

    /// Any record with the members `positions` and `triangles`.
    template <class Mesh>
    requires requires(const Mesh& mesh) { std::span<const corvane::Tuple3U>(mesh.triangles); }
    MeshView(const Mesh& mesh) : MeshView(mesh.positions, mesh.triangles) {}

    /// Any mesh with the accessors `positions()` and `triangles()`.
    template <class Mesh>
    requires requires(const Mesh& mesh) { std::span<const corvane::Tuple3U>(mesh.triangles()); }
    MeshView(const Mesh& mesh) : MeshView(mesh.positions(), mesh.triangles()) {}
};

/// The enclosed volume of a closed mesh: positive when its triangles run anticlockwise seen from outside.
double volume(MeshView mesh);

/// The enclosed volume of a closed mesh of the host: positive when its triangles run clockwise seen from outside, the
/// side that the host's polygons face.
double hostVolume(MeshView mesh);

double area(MeshView mesh);

/// The number of triangles without area once their corners are rounded to single precision, as the host holds them.
std::size_t trianglesWithoutArea(MeshView mesh);

/// V - E + F over the vertices that triangles use: 2 for every piece, less 2 for every handle and 1 for every hole.
std::int64_t eulerNumber(MeshView mesh);

/// The number of vertices that no triangle uses.
std::uint32_t unusedVertices(MeshView mesh);

double sphereVolume(double radius);

/// The mean of the positions, the vertices that no triangle uses included.
corvane::Vector3D meanPosition(MeshView mesh);

/// The vertices of `before` that went to none of the places `p + d` allowed for them, d each of `moves(p)`: those near
/// which, within `tolerance` on every axis, `after` has no vertex. For a change that keeps the vertices and may add
/// others, such as a displacement with refinement.
std::vector<corvane::Vector3D>
strayVertices(MeshView before, MeshView after,
              const std::function<std::vector<corvane::Vector3D>(const corvane::Vector3D&)>& moves, double tolerance);

/// A directed edge that two triangles walk, described; empty when there is none. Where there is none, no edge lies in
/// more than two triangles and the two triangles on an edge run opposite ways along it.
std::string twiceWalkedEdge(MeshView mesh);

/// The directed edges, as (from, to), that no triangle walks the other way.
std::vector<std::pair<std::uint32_t, std::uint32_t>> openEdges(MeshView mesh);

/// The number of edges that lie in three or more triangles.
std::size_t edgesInMoreThanTwoTriangles(MeshView mesh);

/// The number of edges between two triangles that walk it the same way: one of them is turned over.
std::size_t turnedEdges(MeshView mesh);

/// The number of pairs of triangles without a common vertex of which one has an edge through the other. Triangles
/// that only touch, or lie in one plane, do not count.
std::size_t crossingPairs(MeshView mesh);

/// Where vertical lines meet a mesh: the heights, each with whether its triangle faces up, from the top down.
class VerticalRays {
public:
    /// `cell` is the side of the squares in x and z by which the triangles are looked up.
    VerticalRays(MeshView mesh, double cell);

    std::vector<std::pair<double, bool>> crossings(double x, double z) const;
    /// The highest crossing; none where the line meets nothing.
    std::optional<double> top(double x, double z) const;
    /// Whether a point lies inside a closed mesh: an odd number of crossings above it.
    bool inside(const corvane::Vector3D& p) const;

private:
    std::vector<std::uint32_t> cellOf(double x, double z) const;

    MeshView mesh_;
    double cell_;
    corvane::Vector3D origin_;
    std::int64_t columns_ = 0, rows_ = 0;
    std::vector<std::vector<std::uint32_t>> cells_;
};

/// The first reason why `IsClosed` rejects the mesh; empty when there is none.
std::string whyNotClosed(MeshView mesh);

/// Matches a mesh that has triangles, each with three different vertices of the mesh, and in which every directed edge
/// occurs once and has exactly one reverse.
MATCHER(IsClosed, negation ? "is not a closed surface" : "is a closed surface")
{
    const std::string reason = whyNotClosed(arg);
    *result_listener << reason;
    return reason.empty();
}

/// Matches a mesh, open or closed, in which no edge lies in more than two triangles and no triangle is turned over
/// against a neighbour.
MATCHER(IsOriented, negation ? "is not an oriented surface" : "is an oriented surface")
{
    const std::string reason = twiceWalkedEdge(arg);
    *result_listener << reason;
    return reason.empty();
}

} // namespace support
