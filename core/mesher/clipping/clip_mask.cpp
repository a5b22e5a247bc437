#include "core/mesher/clipping/clip_mask.h"

#include "core/fields/distance/mesh_distance.h"
#include "core/fields/distance/mesh_field.h"
#include "core/foundation/threads.h"
#include "core/meshmodel/algorithms/triangle_mask.h"

namespace corvane {
namespace {

/// Node values reduced to their signs: two bits where a distance takes 32.
struct NodeSigns {
    BitSet known, negative;

    float get(uint32_t node) const { return !known.testBit(node) ? kUnsetDistance : negative.testBit(node) ? -1 : 1; }

    void set(uint32_t node, float value)
    {
        known.setBit(node, !isUnset(value));
        negative.setBit(node, value < 0);
    }
};

/// Redistancing takes the sign of a far node from its class alone, so no distance needs to be swept.
BitSet nodesInside(const Mesh& object, const GridGeometry3& grid, uint32_t threads)
{
    NodeSigns signs{BitSet(grid.count), BitSet(grid.count)};
    NodeClasses classes;
    buildDistancesNearMesh(weldedWithNormals(object, threads), grid, DistanceMode::Signed, threads, signs, classes);
    classes.propagateAlongRows(grid, threads);
    signs.negative.forEachSetBit([&](uint32_t node) { classes.inside.setBit(node); });
    return std::move(classes.inside);
}

} // namespace

ClipObjectMask::ClipObjectMask(const GridGeometry3& grid, std::span<const Mesh> objects, bool outInside,
                               uint32_t threads)
    : grid_(grid), cut_(grid.checkedNodeTotal())
{
    for (const Mesh& object : objects) {
        const BitSet inside = nodesInside(object, grid, threads);
        for (uint32_t w = 0; w < cut_.words().size(); ++w)
            cut_.setWord(w, cut_.words()[w] | (outInside ? inside.words()[w] : ~inside.words()[w]));
    }
}

void clipTrianglesByMask(const ClipObjectMask& mask, Mesh& mesh, uint32_t threads)
{
    const auto positions = mesh.positions();
    const auto triangles = mesh.triangles();
    TriangleMask clipped(mesh.numTriangles());
    runParallelJobs(clipped.size(), threads, [&](uint32_t t) {
        if (std::ranges::all_of(triangles[t], [&](uint32_t corner) { return mask.cuts(positions[corner]); }))
            clipped.setBitAtomic(t);
    });
    clipped.removeFromMesh(mesh, threads);
    mesh.compactArrays();
}

} // namespace corvane
