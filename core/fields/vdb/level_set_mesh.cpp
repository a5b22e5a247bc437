#include "core/fields/vdb/level_set_mesh.h"

#include "core/foundation/threads.h"
#include "core/meshmodel/algorithms/coincident_edges.h"
#include "core/meshmodel/algorithms/compaction.h"

#include <openvdb/tools/VolumeToMesh.h>

namespace corvane {
namespace {

using Accessor = openvdb::FloatGrid::ConstUnsafeAccessor;

/// The two triangles on either side of the quad's shorter diagonal. OpenVDB's quads turn clockwise.
std::array<Tuple3U, 2> splitQuad(const openvdb::Vec4I& q, std::span<const openvdb::Vec3s> points)
{
    if ((points[q[3]] - points[q[1]]).lengthSqr() > (points[q[2]] - points[q[0]]).lengthSqr())
        return {{{q[2], q[1], q[0]}, {q[0], q[3], q[2]}}};
    return {{{q[2], q[1], q[3]}, {q[3], q[1], q[0]}}};
}

Vector3F centralDifference(const Accessor& values, const openvdb::Coord& voxel)
{
    if (!values.isValueOn(voxel)) return {};
    const auto across = [&](int i, int j, int k) {
        return values.getValue(voxel.offsetBy(i, j, k)) - values.getValue(voxel.offsetBy(-i, -j, -k));
    };
    return {across(1, 0, 0), across(0, 1, 0), across(0, 0, 1)};
}

/// Differences are taken where they are needed: a whole grid of gradients would be three times the level set.
Vector3F normalAt(const Accessor& values, const openvdb::Vec3d& index)
{
    const openvdb::Coord low = openvdb::Coord::floor(index);
    std::array<Vector3F, 8> corners;
    for (int c = 0; c < 8; ++c) corners[c] = centralDifference(values, low.offsetBy(c & 1, c >> 1 & 1, c >> 2));
    const Box3 cell{{0, 0, 0}, {1, 1, 1}};
    const Vector3F gradient =
        cell.blendCorners(corners, {index.x() - low.x(), index.y() - low.y(), index.z() - low.z()});
    const float length = gradient.length();
    return length > 1e-14F ? gradient / length : gradient;
}

/// Returns whether some points are no longer used.
bool takeTriangles(std::span<const openvdb::Vec4I> quads, std::span<const openvdb::Vec3s> points, Mesh& mesh,
                   uint32_t threads)
{
    auto triangles = mesh.editTriangles();
    triangles.resize(checkedCount(2 * quads.size()));
    runParallelJobs(triangles.size() / 2, threads,
                    [&](uint32_t quad) { std::ranges::copy(splitQuad(quads[quad], points), &triangles[2 * quad]); });
    // A voxel whose value is the iso value, or all but, puts the points of the voxels around it in one place.
    auto positions = mesh.editPositions();
    const bool collapsed = removeMaskedElements(triangles, collapseCoincidentEdges(positions, triangles, threads));
    mesh.editNormalTriangles().assign(triangles);
    return collapsed;
}

void takeVertices(const openvdb::FloatGrid& levelSet, std::span<const openvdb::Vec3s> points, Mesh& mesh,
                  uint32_t threads)
{
    auto positions = mesh.editPositions();
    auto normals = mesh.editNormals();
    positions.resize(checkedCount(points.size()));
    normals.resize(positions.size());
    runParallelRanges(positions.size(), threads, [&](uint32_t first, uint32_t end, uint32_t) {
        const Accessor values = levelSet.getConstUnsafeAccessor();
        for (uint32_t i = first; i < end; ++i) {
            positions[i] = {points[i].x(), points[i].y(), points[i].z()};
            normals[i] = normalAt(values, levelSet.worldToIndex(points[i]));
        }
    });
}

} // namespace

void buildMeshFromLevelSet(const openvdb::FloatGrid& levelSet, double isoValue, Mesh& mesh, uint32_t threads)
{
    // OpenVDB's points and quads are let go once the mesh holds them, so that they are not held beside the compacted
    // arrays and the face normals as well.
    bool collapsed = false;
    {
        std::vector<openvdb::Vec3s> points;
        std::vector<openvdb::Vec4I> quads;
        openvdb::tools::volumeToMesh(levelSet, points, quads, isoValue);
        takeVertices(levelSet, points, mesh, threads);
        collapsed = takeTriangles(quads, points, mesh, threads);
    }
    if (collapsed) mesh.compactArrays();
    mesh.computeFaceNormals(threads);
}

} // namespace corvane
