#include "core/mesher/ocean/boundary_loops.h"
#include "core/mesher/ocean/extension_builder.h"
#include "core/mesher/ocean/extension_patch.h"
#include "core/meshmodel/algorithms/triangle_measures.h"

#include <cmath>
#include <limits>

namespace corvane {
namespace {

/// Points once around the box perimeter at `level`, from the minimum corner along x first: about one per `size`, and
/// each corner once.
void appendPerimeter(const Box3& box, double size, double level, std::vector<Vector3D>& points)
{
    const Vector3D& lo = box.min;
    const Vector3D& hi = box.max;
    const int32_t nx = cellCount(hi.x - lo.x, size), nz = cellCount(hi.z - lo.z, size);
    const double sx = (hi.x - lo.x) / nx, sz = (hi.z - lo.z) / nz;
    for (int32_t i = 0; i < nx; ++i) points.push_back({lo.x + i * sx, level, lo.z});
    points.push_back({hi.x, level, lo.z});
    for (int32_t j = 1; j < nz; ++j) points.push_back({hi.x, level, lo.z + j * sz});
    points.push_back({hi.x, level, hi.z});
    for (int32_t i = nx - 1; i >= 0; --i) points.push_back({lo.x + i * sx, level, hi.z});
    for (int32_t j = nz - 1; j >= 1; --j) points.push_back({lo.x, level, lo.z + j * sz});
}

/// The triangles that face down or rise steeper than 60 degrees, and reach through such triangles an open edge that
/// the floor of the box cut (both its ends below `floorReach`) or one of a triangle that faces down. Needs the face
/// adjacency.
TriangleMask openUnderside(const Mesh& mesh, double floorReach)
{
    // Below the sea there is water all the way down, so the underside of a fluid body that the box cuts open is no
    // surface of it. Left in place, its rim and the rim of the top fall on one line seen from above, and the flat
    // apron laid between them and the perimeter folds over both. A wall is taken away up to where it has turned
    // towards the sky by 30 degrees: a triangle at that slope seen from above keeps half its area, so that the rim
    // left behind runs one way round in x and z, where a nearly upright one can turn over in a fold of the rim. A
    // steep face that a side of the box cuts and that faces up, such as the front of a wave, is the fluid's top and
    // stays.
    constexpr double kLeastRise = 0.5; ///< The upward share of the normal of a triangle that stays.
    const auto positions = mesh.positions();
    const auto triangles = mesh.triangles();
    const auto links = mesh.faceEdges();
    const auto normalOf = [&](uint32_t t) {
        const auto [p0, p1, p2] = cornersOf(triangles[t], positions);
        return cross(p1 - p0, p2 - p0);
    };
    const auto isUnderside = [&](uint32_t t) {
        const Vector3D normal = normalOf(t);
        return !(normal.y >= kLeastRise * normal.length());
    };
    const auto opensUnderside = [&](uint32_t t) {
        if (normalOf(t).y < 0) return true;
        for (uint32_t e = 0; e < 3; ++e)
            if (links[t][e] == IndexFacedge::none() && positions[triangles[t][e]].y < floorReach &&
                positions[triangles[t][(e + 1) % 3]].y < floorReach)
                return true;
        return false;
    };
    const auto isOpen = [](IndexFacedge link) { return link == IndexFacedge::none(); };
    TriangleMask underside(mesh.numTriangles());
    std::vector<uint32_t> pending;
    for (uint32_t t = 0; t < triangles.size(); ++t)
        if (std::ranges::any_of(links[t], isOpen) && isUnderside(t) && opensUnderside(t)) {
            underside.setBit(t);
            pending.push_back(t);
        }
    while (!pending.empty()) {
        const uint32_t t = pending.back();
        pending.pop_back();
        for (const IndexFacedge link : links[t]) {
            if (isOpen(link) || underside.testBit(link.triangle()) || !isUnderside(link.triangle())) continue;
            underside.setBit(link.triangle());
            pending.push_back(link.triangle());
        }
    }
    return underside;
}

} // namespace

int32_t cellCount(double extent, double size)
{
    const double count = std::floor(extent / size);
    if (!(size > 0 && count >= 1)) return 0;
    return count < std::numeric_limits<int32_t>::max() ? static_cast<int32_t>(count)
                                                       : std::numeric_limits<int32_t>::max();
}

void ExtensionBuilder::cutOutsideInnerBox(Mesh& mesh) const
{
    const double ps = stages_.polygonSize_;
    const Box3 inner{box().min + Vector3D::all(ps), box().max - Vector3D::all(ps)};
    const auto positions = mesh.positions();
    const auto triangles = mesh.triangles();
    TriangleMask outside(mesh.numTriangles());
    for (uint32_t t = 0; t < triangles.size(); ++t)
        if (!std::ranges::all_of(triangles[t], [&](uint32_t v) { return inner.contains(positions[v]); }))
            outside.setBit(t);
    removeMarkedTriangles(mesh, outside);
}

void ExtensionBuilder::removeOpenUnderside(Mesh& mesh) const
{
    // The inner box keeps only triangles above min.y + ps, so the edges that its floor opened lie within about a
    // polygon above that.
    mesh.buildFaceAdjacency();
    removeMarkedTriangles(mesh, openUnderside(mesh, box().min.y + 3 * stages_.polygonSize_));
}

void ExtensionBuilder::buildApron(Mesh& mesh) const
{
    BoundaryLoops loops(mesh);
    loops.compute();
    Array<uint32_t> rim;
    loops.chainLoop(0, rim);

    std::vector<Vector3D> points;
    const auto positions = mesh.positions();
    for (const uint32_t v : rim) points.push_back(positions[v]);
    appendPerimeter(box(), stages_.polygonSize_, seaLevel_, points);

    Mesh apron;
    ExtensionPatch(points, stages_.polygonSize_).build(rim.size(), apron);
    apron.cullFaces(kPatchTolerance);
    mesh.append(apron);
    weldPatch(mesh);
}

void weldPatch(Mesh& mesh)
{
    mesh.editNormalTriangles().assign(mesh.triangles());
    mesh.weldVertices();
    mesh.removeUnusedNormals();
    mesh.removeUnusedVertices();
}

} // namespace corvane
