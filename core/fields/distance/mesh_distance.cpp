/*
 * Measures distances from points to listed triangles of a mesh and decides on which side a point
 * lies. The constructor copies each triangle into a Face, then findNormals gives it one normal for
 * each feature: the face, its edges and its vertices. signedDistance takes its sign from the
 * normal of the closest feature, while distanceSignedByPlane uses only the triangle's plane. After
 * construction the faces are only read.
 */
#include "core/fields/distance/mesh_distance.h"

#include "core/foundation/threads.h"
#include "core/meshmodel/algorithms/triangle_measures.h"

#include <numeric>

namespace corvane {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// The edges and the vertices are each taken to be consecutive in TriangleFeature, so adding a
// corner number to these selects one.
constexpr auto kFirstEdge = static_cast<uint32_t>(TriangleFeature::Edge01);
constexpr auto kFirstVertex = static_cast<uint32_t>(TriangleFeature::Vertex0);

} // namespace

Mesh weldedWithNormals(const Mesh& mesh, uint32_t threads)
{
    Mesh welded;
    welded.editPositions().assign(mesh.positions());
    welded.editTriangles().assign(mesh.triangles());
    // Must come before buildNormals, so that triangles meeting at a position contribute to the
    // same normal.
    welded.weldVertices(threads);
    welded.buildNormals(kNoCreases, threads);
    return welded;
}

MeshDistance::MeshDistance(const Mesh& mesh, uint32_t threads)
{
    const auto positions = mesh.positions();
    faces_.reserve(mesh.numTriangles());
    for (const Tuple3U& corners : mesh.triangles()) {
        const auto [p0, p1, p2] = cornersOf(corners, positions);
        const double doubleArea = cross(p1 - p0, p2 - p0).length();
        // Triangles without area stay in the list, so that faces_ keeps the numbering of the mesh.
        // With kTolerance at about 1.2e-7, right-angled legs of 0.001 count (1e-6) and legs of
        // 0.0001 do not (1e-8). A NaN fails the first test.
        faces_.push_back({{p0, p1, p2}, doubleArea >= kTolerance && std::isfinite(doubleArea), {}});
    }
    findNormals(mesh, threads);
}

void MeshDistance::findNormals(const Mesh& mesh, uint32_t threads)
{
    const auto triangles = mesh.triangles();
    const auto vertexNormals = mesh.normals();
    const VertexLists around = mesh.collectVertexTriangles(threads);
    // Adds up the plane normals of the triangles that contain both ends, including the one being
    // processed.
    const auto sumAtEdge = [&](uint32_t a, uint32_t b) {
        // The hub of a fan would cost its whole list for every spoke.
        if (around[a].size() > around[b].size()) std::swap(a, b);
        Vector3D sum{};
        for (const uint32_t t : around[a])
            if (faces_[t].hasArea && std::ranges::count(triangles[t], b) != 0) sum += faces_[t].triangle.plane.normal;
        return sum;
    };

    // Each job writes only the normals of its own face and reads only areas and planes of others,
    // so the jobs do not conflict.
    runParallelJobs(mesh.numTriangles(), threads, [&](uint32_t t) {
        Face& face = faces_[t];
        if (!face.hasArea) return;
        // The fallback for a vertex without a normal and for an edge whose normals cancel, as when
        // two triangles fold back onto each other.
        face.normals.fill(face.triangle.plane.normal.as<float>());
        for (uint32_t corner = 0; corner < 3; ++corner) {
            const uint32_t vertex = triangles[t][corner];
            if (vertex < vertexNormals.size()) face.normals[kFirstVertex + corner] = vertexNormals[vertex];
            const Wector3D sum = directionAndLength(sumAtEdge(vertex, triangles[t][nextCorner(corner)]));
            // The edge slot `corner` belongs to the edge from that corner to the next.
            if (sum.w > kTolerance) face.normals[kFirstEdge + corner] = sum.xyz().as<float>();
        }
    });
}

double MeshDistance::unsignedDistance(std::span<const uint32_t> triangles, const Vector3D& point) const
{
    return std::abs(distanceSignedByPlane(triangles, point));
}

double MeshDistance::distanceSignedByPlane(std::span<const uint32_t> triangles, const Vector3D& point) const
{
    double nearestSq = kInfinity;
    bool behind = false;
    for (const uint32_t t : triangles) {
        const Triangle3& triangle = faces_[t].triangle;
        const double distanceSq = triangleDistanceSquared(triangle, point);
        // On a tie the earlier triangle in the list keeps deciding the sign, and a NaN distance is
        // skipped.
        if (!(distanceSq < nearestSq)) continue;
        nearestSq = distanceSq;
        behind = triangle.plane.signedDistance(point) < 0;
    }
    return behind ? -std::sqrt(nearestSq) : std::sqrt(nearestSq);
}

double MeshDistance::signedDistance(std::span<const uint32_t> triangles, const Vector3D& point) const
{
    double nearest = kInfinity, bestAlignment = 0;
    for (const uint32_t t : triangles) {
        const Face& face = faces_[t];
        if (!face.hasArea) continue;
        const ClosestFeature closest = triangleClosestFeature(face.triangle, point);
        const double distance = std::sqrt(closest.distanceSquared);
        // Returning here also keeps the division below away from zero.
        if (distance <= kTolerance) return 0;
        if (!(distance <= nearest + kTolerance)) continue;

        const Vector3F& normal = face.normals[static_cast<uint32_t>(closest.feature)];
        // The cosine of the angle between the normal and the way to the point: 1 straight in
        // front, -1 straight behind. Between equally near triangles at -0.2 and 0.9, the second
        // wins and the result is positive.
        const double alignment = dot(point - closest.point, normal.as<double>()) / distance;
        // Of equally near triangles, the one that faces the point most squarely knows the side best.
        if (distance < nearest - kTolerance || std::abs(alignment) > std::abs(bestAlignment)) {
            nearest = distance;
            bestAlignment = alignment;
        }
    }
    // If no triangle counted, the alignment is still 0 and the result is positive infinity.
    return bestAlignment >= 0 ? nearest : -nearest;
}

// Visits every triangle and allocates a list on each call, so it suits single points rather than
// whole grids.
double MeshDistance::signedDistance(const Vector3D& point) const
{
    std::vector<uint32_t> all(faces_.size());
    std::iota(all.begin(), all.end(), 0);
    return signedDistance(all, point);
}

} // namespace corvane
