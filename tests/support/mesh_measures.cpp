#include "tests/support/mesh_measures.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <vector>

namespace support {

using corvane::Vector3D;

namespace {

/// The start vertex in the high half and the end vertex in the low half.
using Edge = std::uint64_t;

Edge reverse(Edge edge)
{
    return std::rotl(edge, 32);
}

std::string describe(Edge edge)
{
    return "the edge from " + std::to_string(edge >> 32) + " to " + std::to_string(reverse(edge) >> 32);
}

std::vector<Edge> directedEdges(MeshView mesh)
{
    std::vector<Edge> edges;
    edges.reserve(3 * mesh.triangles.size());
    for (const auto& triangle : mesh.triangles)
        for (int corner = 0; corner < 3; ++corner)
            edges.push_back(Edge{triangle[corner]} << 32 | triangle[(corner + 1) % 3]);
    return edges;
}

/// The normal of a triangle, as long as the triangle's area.
Vector3D areaVector(MeshView mesh, const corvane::Tuple3U& triangle)
{
    const Vector3D& apex = mesh.positions[triangle[0]];
    return 0.5 * cross(mesh.positions[triangle[1]] - apex, mesh.positions[triangle[2]] - apex);
}

} // namespace

double volume(MeshView mesh)
{
    double sum = 0;
    // Measured from a vertex, so that a mesh far from the origin loses no digits.
    for (const auto& triangle : mesh.triangles)
        sum += dot(mesh.positions[triangle[0]] - mesh.positions[0], areaVector(mesh, triangle));
    return sum / 3;
}

double hostVolume(MeshView mesh)
{
    return -volume(mesh);
}

double area(MeshView mesh)
{
    double sum = 0;
    for (const auto& triangle : mesh.triangles) sum += areaVector(mesh, triangle).length();
    return sum;
}

std::size_t trianglesWithoutArea(MeshView mesh)
{
    return std::ranges::count_if(mesh.triangles, [&](const corvane::Tuple3U& triangle) {
        const auto corner = [&](int k) { return mesh.positions[triangle[k]].as<float>().as<double>(); };
        return cross(corner(1) - corner(0), corner(2) - corner(0)) == Vector3D{};
    });
}

std::int64_t eulerNumber(MeshView mesh)
{
    std::vector<Edge> edges = directedEdges(mesh);
    for (Edge& edge : edges) edge = std::min(edge, reverse(edge));
    std::sort(edges.begin(), edges.end());
    const std::int64_t edgeCount = std::unique(edges.begin(), edges.end()) - edges.begin();
    return std::ssize(mesh.positions) - unusedVertices(mesh) - edgeCount + std::ssize(mesh.triangles);
}

std::uint32_t unusedVertices(MeshView mesh)
{
    std::vector<bool> used(mesh.positions.size());
    for (const auto& triangle : mesh.triangles)
        for (const std::uint32_t vertex : triangle) used.at(vertex) = true;
    return static_cast<std::uint32_t>(std::count(used.begin(), used.end(), false));
}

double sphereVolume(double radius)
{
    return 4.0 / 3.0 * std::numbers::pi * radius * radius * radius;
}

Vector3D meanPosition(MeshView mesh)
{
    Vector3D sum{};
    for (const Vector3D& position : mesh.positions) sum += position;
    return sum / static_cast<double>(mesh.positions.size());
}

std::vector<Vector3D> strayVertices(MeshView before, MeshView after,
                                    const std::function<std::vector<Vector3D>(const Vector3D&)>& moves,
                                    double tolerance)
{
    std::vector<Vector3D> byX(after.positions.begin(), after.positions.end());
    std::ranges::sort(byX, {}, &Vector3D::x);
    const auto hasVertexNear = [&](const Vector3D& place) {
        const auto from = std::ranges::lower_bound(byX, place.x - tolerance, {}, &Vector3D::x);
        for (auto p = from; p != byX.end() && p->x <= place.x + tolerance; ++p)
            if (std::abs(p->y - place.y) <= tolerance && std::abs(p->z - place.z) <= tolerance) return true;
        return false;
    };
    std::vector<Vector3D> strays;
    for (const Vector3D& p : before.positions)
        if (std::ranges::none_of(moves(p), [&](const Vector3D& d) { return hasVertexNear(p + d); }))
            strays.push_back(p);
    return strays;
}

std::string twiceWalkedEdge(MeshView mesh)
{
    std::vector<Edge> edges = directedEdges(mesh);
    std::ranges::sort(edges);
    const auto twice = std::ranges::adjacent_find(edges);
    return twice == edges.end() ? std::string() : describe(*twice) + " occurs twice";
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> openEdges(MeshView mesh)
{
    std::vector<Edge> edges = directedEdges(mesh);
    std::ranges::sort(edges);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> open;
    for (const Edge edge : edges)
        if (!std::ranges::binary_search(edges, reverse(edge)))
            open.emplace_back(static_cast<std::uint32_t>(edge >> 32), static_cast<std::uint32_t>(edge));
    return open;
}

std::string whyNotClosed(MeshView mesh)
{
    if (mesh.triangles.empty()) return "it has no triangles";
    if (std::string twice = twiceWalkedEdge(mesh); !twice.empty()) return twice;

    std::vector<Edge> edges = directedEdges(mesh);
    std::sort(edges.begin(), edges.end());

    for (const Edge edge : edges) {
        if (edge >> 32 >= mesh.positions.size()) return describe(edge) + " starts at no vertex of the mesh";
        if (edge == reverse(edge)) return describe(edge) + " ends where it starts";
        if (!std::binary_search(edges.begin(), edges.end(), reverse(edge))) return describe(edge) + " has no reverse";
    }
    return {};
}

} // namespace support
