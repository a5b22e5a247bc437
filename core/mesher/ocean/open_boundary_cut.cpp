/*
 * Trims a mesh to the projection box and straightens its open rim. One step drops triangles that
 * have no corner in the box, another clamps every vertex into it, and a third works on the first
 * boundary loop alone, pulling its vertices into the box and moving up to four of them out to the
 * corners of the mesh's bounds in x and z.
 */
#include "core/mesher/ocean/boundary_loops.h"
#include "core/mesher/ocean/extension_builder.h"

namespace corvane {
namespace {

constexpr double kFarthestCorner = 1e12; ///< A squared distance.
constexpr double kFloorTolerance = 2.220446049250313e-14;

Vector3D clampedInto(const Box3& box, const Vector3D& p)
{
    return box.contains(p) ? p : componentMin(componentMax(p, box.min), box.max);
}

} // namespace

// `marked` is indexed by the triangles as they stand before the call; `cutOutsideInnerBox` relies
// on the survivors keeping their order.
void removeMarkedTriangles(Mesh& mesh, const TriangleMask& marked, uint32_t threads)
{
    mesh.invalidateBounds();
    marked.removeFromMesh(mesh, threads);
    mesh.compactArrays();
    mesh.invalidateBounds();
}

void ExtensionBuilder::cutOutsideBox(Mesh& mesh) const
{
    const auto positions = mesh.positions();
    const auto triangles = mesh.triangles();
    TriangleMask outside(mesh.numTriangles());
    // One corner inside keeps a triangle whole, so the rim is left ragged and may reach past the
    // box.
    for (uint32_t t = 0; t < triangles.size(); ++t)
        if (std::ranges::none_of(triangles[t], [&](uint32_t v) { return box().contains(positions[v]); }))
            outside.setBit(t);
    removeMarkedTriangles(mesh, outside, stages_.threads_);
}

void ExtensionBuilder::clampToBox(Mesh& mesh) const
{
    for (Vector3D& p : mesh.editPositions()) p = clampedInto(box(), p);
}

void ExtensionBuilder::snapLoopCorners(Mesh& mesh) const
{
    BoundaryLoops loops(mesh);
    loops.compute(stages_.threads_);
    BitSet rim;
    loops.markLoop(0, rim);
    {
        auto positions = mesh.editPositions();
        rim.forEachSetBit([&](uint32_t v) { positions[v] = clampedInto(box(), positions[v]); });
    }
    // The clamping may have shrunk the mesh, and the corner targets below must come from its new
    // bounds.
    mesh.invalidateBounds();
    const Box3& bounds = mesh.getBoundingBox();

    // The corners of the box in x and z, each with the corner of the mesh's bounds that its nearest rim vertex takes.
    const Vector3D& lo = box().min;
    const Vector3D& hi = box().max;
    const std::array<std::pair<Vector2D, Vector2D>, 4> corners{{
        {{hi.x, hi.z}, {bounds.max.x, bounds.max.z}},
        {{hi.x, lo.z}, {bounds.max.x, bounds.min.z}},
        {{lo.x, hi.z}, {bounds.min.x, bounds.max.z}},
        {{lo.x, lo.z}, {bounds.min.x, bounds.min.z}},
    }};
    std::array<std::optional<uint32_t>, 4> nearest;
    const auto positions = mesh.positions();
    for (uint32_t c = 0; c < 4; ++c) {
        // Squared, so a rim vertex 1e6 or more from the corner is never chosen and the entry stays
        // empty.
        double best = kFarthestCorner;
        rim.forEachSetBit([&](uint32_t v) {
            const Vector2D d = Vector2D{positions[v].x, positions[v].z} - corners[c].first;
            if (d.x * d.x + d.y * d.y < best) {
                best = d.x * d.x + d.y * d.y;
                nearest[c] = v;
            }
        });
    }
    // Vertices move only after all four searches, so no move affects another corner's choice; a
    // vertex nearest to two corners ends at the later one.
    auto edited = mesh.editPositions();
    for (uint32_t c = 0; c < 4; ++c) {
        const auto& vertex = nearest[c];
        // A vertex on the box floor stays where it is.
        if (!vertex || !(std::abs(edited[*vertex].y - lo.y) > kFloorTolerance)) continue;
        edited[*vertex].x = corners[c].second.x;
        edited[*vertex].z = corners[c].second.y;
    }
}

} // namespace corvane
