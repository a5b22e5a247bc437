#include "tests/support/mesh_measures.h"

#include "core/foundation/geometry/box3.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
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

namespace {

/// The number of triangles on each undirected edge, and of those that walk it from its lower vertex.
std::map<Edge, std::pair<int, int>> edgeUses(MeshView mesh)
{
    std::map<Edge, std::pair<int, int>> uses;
    for (const Edge edge : directedEdges(mesh)) {
        auto& [count, forward] = uses[std::min(edge, reverse(edge))];
        ++count;
        if (edge <= reverse(edge)) ++forward;
    }
    return uses;
}

/// Whether the segment from `a` to `b` passes through the inside of the triangle.
bool segmentThrough(const Vector3D& a, const Vector3D& b, const std::array<Vector3D, 3>& t)
{
    constexpr double kMargin = 1e-9; // of the barycentric coordinates and of the segment's parameter
    const Vector3D e1 = t[1] - t[0], e2 = t[2] - t[0], d = b - a;
    const Vector3D h = cross(d, e2);
    const double det = dot(e1, h);
    if (std::abs(det) <= 1e-12 * e1.length() * e2.length() * d.length()) return false;
    const Vector3D s = a - t[0];
    const double u = dot(s, h) / det;
    const Vector3D q = cross(s, e1);
    const double v = dot(d, q) / det;
    const double along = dot(e2, q) / det;
    return u > kMargin && v > kMargin && u + v < 1 - kMargin && along > kMargin && along < 1 - kMargin;
}

std::array<Vector3D, 3> corners(MeshView mesh, std::uint32_t t)
{
    const auto& triangle = mesh.triangles[t];
    return {mesh.positions[triangle[0]], mesh.positions[triangle[1]], mesh.positions[triangle[2]]};
}

} // namespace

std::size_t edgesInMoreThanTwoTriangles(MeshView mesh)
{
    return std::ranges::count_if(edgeUses(mesh), [](const auto& use) { return use.second.first > 2; });
}

std::size_t turnedEdges(MeshView mesh)
{
    return std::ranges::count_if(edgeUses(mesh), [](const auto& use) {
        const auto [count, forward] = use.second;
        return count == 2 && forward != 1;
    });
}

std::size_t crossingPairs(MeshView mesh)
{
    if (mesh.triangles.empty()) return 0;
    corvane::Box3 bounds{mesh.positions[mesh.triangles[0][0]], mesh.positions[mesh.triangles[0][0]]};
    std::vector<double> longest;
    for (std::uint32_t t = 0; t < mesh.triangles.size(); ++t) {
        const auto c = corners(mesh, t);
        double edge = 0;
        for (int k = 0; k < 3; ++k) {
            bounds.min = componentMin(bounds.min, c[k]);
            bounds.max = componentMax(bounds.max, c[k]);
            edge = std::max(edge, (c[k] - c[(k + 1) % 3]).length());
        }
        longest.push_back(edge);
    }
    // Cells about as large as most triangles, so that each holds a few; a long one lies in many.
    std::ranges::nth_element(longest, longest.begin() + longest.size() / 2);
    const Vector3D extent = bounds.max - bounds.min;
    const double cell = std::max({longest[longest.size() / 2], extent.x / 512, extent.y / 512, extent.z / 512, 1e-300});
    // (cell, triangle) pairs sorted by cell, the cell's three indices packed in 21 bits each.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> cells;
    for (std::uint32_t t = 0; t < mesh.triangles.size(); ++t) {
        const auto c = corners(mesh, t);
        std::array<std::int64_t, 3> lo, hi;
        for (int axis = 0; axis < 3; ++axis) {
            const auto coordinate = [&](const Vector3D& p) { return (p[axis] - bounds.min[axis]) / cell; };
            lo[axis] =
                static_cast<std::int64_t>(std::floor(std::min({coordinate(c[0]), coordinate(c[1]), coordinate(c[2])})));
            hi[axis] =
                static_cast<std::int64_t>(std::floor(std::max({coordinate(c[0]), coordinate(c[1]), coordinate(c[2])})));
        }
        for (std::int64_t i = lo[0]; i <= hi[0]; ++i)
            for (std::int64_t j = lo[1]; j <= hi[1]; ++j)
                for (std::int64_t k = lo[2]; k <= hi[2]; ++k)
                    cells.emplace_back(std::uint64_t(i) << 42 | std::uint64_t(j) << 21 | std::uint64_t(k), t);
    }
    std::ranges::sort(cells);
    const auto crosses = [&](std::uint32_t a, std::uint32_t b) {
        const auto ca = corners(mesh, a), cb = corners(mesh, b);
        for (int k = 0; k < 3; ++k)
            if (segmentThrough(ca[k], ca[(k + 1) % 3], cb) || segmentThrough(cb[k], cb[(k + 1) % 3], ca)) return true;
        return false;
    };
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
    for (std::size_t first = 0; first < cells.size();) {
        std::size_t last = first;
        while (last < cells.size() && cells[last].first == cells[first].first) ++last;
        for (std::size_t i = first; i < last; ++i)
            for (std::size_t j = i + 1; j < last; ++j) {
                const std::uint32_t ta = cells[i].second, tb = cells[j].second;
                const auto& a = mesh.triangles[ta];
                const auto& b = mesh.triangles[tb];
                const bool shared =
                    std::ranges::any_of(a, [&](std::uint32_t v) { return std::ranges::count(b, v) > 0; });
                if (!shared && crosses(ta, tb)) pairs.emplace_back(std::min(ta, tb), std::max(ta, tb));
            }
        first = last;
    }
    std::ranges::sort(pairs);
    return std::unique(pairs.begin(), pairs.end()) - pairs.begin();
}

VerticalRays::VerticalRays(MeshView mesh, double cell) : mesh_(mesh), cell_(cell)
{
    if (mesh.triangles.empty()) return;
    origin_ = mesh.positions[mesh.triangles[0][0]];
    Vector3D far = origin_;
    for (const auto& triangle : mesh.triangles)
        for (const std::uint32_t v : triangle) {
            origin_ = componentMin(origin_, mesh.positions[v]);
            far = componentMax(far, mesh.positions[v]);
        }
    columns_ = static_cast<std::int64_t>((far.x - origin_.x) / cell) + 1;
    rows_ = static_cast<std::int64_t>((far.z - origin_.z) / cell) + 1;
    cells_.resize(columns_ * rows_);
    for (std::uint32_t t = 0; t < mesh.triangles.size(); ++t) {
        const auto c = corners(mesh, t);
        const auto index = [&](double value, double from) { return static_cast<std::int64_t>((value - from) / cell); };
        for (std::int64_t j = index(std::min({c[0].z, c[1].z, c[2].z}), origin_.z);
             j <= index(std::max({c[0].z, c[1].z, c[2].z}), origin_.z); ++j)
            for (std::int64_t i = index(std::min({c[0].x, c[1].x, c[2].x}), origin_.x);
                 i <= index(std::max({c[0].x, c[1].x, c[2].x}), origin_.x); ++i)
                cells_[j * columns_ + i].push_back(t);
    }
}

std::vector<std::uint32_t> VerticalRays::cellOf(double x, double z) const
{
    const double i = std::floor((x - origin_.x) / cell_), j = std::floor((z - origin_.z) / cell_);
    if (!(i >= 0 && j >= 0 && i < columns_ && j < rows_)) return {};
    return cells_[static_cast<std::int64_t>(j) * columns_ + static_cast<std::int64_t>(i)];
}

std::vector<std::pair<double, bool>> VerticalRays::crossings(double x, double z) const
{
    std::vector<std::pair<double, bool>> found;
    for (const std::uint32_t t : cellOf(x, z)) {
        const auto [a, b, c] = corners(mesh_, t);
        const double det = (b.x - a.x) * (c.z - a.z) - (c.x - a.x) * (b.z - a.z);
        if (det == 0) continue;
        const double u = ((x - a.x) * (c.z - a.z) - (c.x - a.x) * (z - a.z)) / det;
        const double v = ((b.x - a.x) * (z - a.z) - (x - a.x) * (b.z - a.z)) / det;
        if (u < 0 || v < 0 || u + v > 1) continue;
        found.emplace_back(a.y + u * (b.y - a.y) + v * (c.y - a.y), det < 0);
    }
    std::ranges::sort(found, std::greater{});
    return found;
}

std::optional<double> VerticalRays::top(double x, double z) const
{
    const auto found = crossings(x, z);
    if (found.empty()) return std::nullopt;
    return found.front().first;
}

bool VerticalRays::inside(const Vector3D& p) const
{
    const auto found = crossings(p.x, p.z);
    return std::ranges::count_if(found, [&](const auto& crossing) { return crossing.first > p.y; }) % 2 == 1;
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
