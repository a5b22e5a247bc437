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
    buildDistancesNearMesh(object, grid, DistanceMode::Signed, threads, signs, classes);
    classes.propagateAlongRows(grid, threads);
    signs.negative.forEachSetBit([&](uint32_t node) { classes.inside.setBit(node); });
    return std::move(classes.inside);
}

/// The cells of `lattice` that cover `box`, with one to spare on every side.
GridGeometry3 gridCovering(Box3 box, const ClipLattice& lattice)
{
    box = box.widened(lattice.cellSize);
    box.min = lattice.nodeBelow(box.min);
    const Tuple3U counts = checkedNodeCounts(box, lattice.cellSize);
    GridGeometry3 grid;
    grid.setupUniform(counts[0], counts[1], counts[2], lattice.cellSize);
    grid.box = {box.min, box.min + grid.box.extent()};
    return grid;
}

/// Marks the points that one object cuts.
struct ObjectCutter {
    /// Bounds the memory, which is nearly two bytes for a cell.
    static constexpr double kLargestGrid = 1 << 26;
    /// The cells of a grid that take about as long as one distance from a point to a triangle.
    static constexpr double kCellsPerDistance = 8;
    /// Not worth starting threads for; spray makes thousands of such groups.
    static constexpr std::size_t kFewPoints = 256;

    std::span<const Vector3D> points;
    const ClipLattice& lattice;
    const Mesh& object; ///< Welded, with normals.
    bool outInside;
    uint32_t threads;
    BitSet& cut;
    MeshDistance distance{object, threads};

    /// Halves a group that spreads too far for one grid, so that the void around a stray droplet costs nothing.
    void markGroup(std::span<uint32_t> group) const
    {
        if (group.empty()) return;
        Box3 bounds = Box3::inverted();
        for (const uint32_t n : group) bounds.expand(points[n]);
        const Vector3D sides = bounds.widened(2 * lattice.cellSize).extent() / lattice.cellSize;
        const double cells = sides.x * sides.y * sides.z;
        const double atCentre = distance.signedDistance(bounds.center());
        const bool allOnOneSide = std::abs(atCentre) > sides.length() / 2 * lattice.cellSize;

        if (allOnOneSide)
            mark(group, [&](const Vector3D&) { return atCentre < 0; });
        else if (cells > kLargestGrid)
            markHalves(group, bounds);
        else if (kCellsPerDistance * static_cast<double>(group.size()) * object.numTriangles() < cells)
            mark(group, [&](const Vector3D& point) { return distance.signedDistance(lattice.nodeBelow(point)) < 0; });
        else
            markByGrid(group, gridCovering(bounds, lattice));
    }

    void markHalves(std::span<uint32_t> group, const Box3& bounds) const
    {
        const Vector3D centre = bounds.center(), extent = bounds.extent();
        const unsigned axis = extent.x >= std::max(extent.y, extent.z) ? 0 : extent.y >= extent.z ? 1 : 2;
        const auto upper = std::ranges::partition(group, [&](uint32_t n) { return points[n][axis] < centre[axis]; });
        // Far enough out, doubles are coarser than the lattice and the centre can round onto a face.
        if (upper.empty() || upper.size() == group.size())
            return mark(group, [&](const Vector3D& point) { return distance.signedDistance(point) < 0; });
        markGroup(group.first(group.size() - upper.size()));
        markGroup(group.last(upper.size()));
    }

    void markByGrid(std::span<const uint32_t> group, const GridGeometry3& grid) const
    {
        const BitSet inside = nodesInside(object, grid, threads);
        mark(group, [&](const Vector3D& point) {
            Tuple3U cell;
            return grid.cellOf(point, cell) && inside.testBit(indexOfNode(grid, cell));
        });
    }

    template <class IsInside>
    void mark(std::span<const uint32_t> group, IsInside isInside) const
    {
        runParallelJobs(checkedCount(group.size()), group.size() < kFewPoints ? 1 : threads, [&](uint32_t n) {
            if (isInside(points[group[n]]) == outInside) cut.setBitAtomic(group[n]);
        });
    }
};

} // namespace

Vector3D ClipLattice::nodeBelow(Vector3D point) const
{
    for (unsigned axis = 0; axis < 3; ++axis)
        point[axis] = anyNode[axis] + std::floor((point[axis] - anyNode[axis]) / cellSize) * cellSize;
    return point;
}

ClipObjectMask::ClipObjectMask(std::span<const Vector3D> points, const ClipLattice& lattice,
                               std::span<const Mesh> objects, bool outInside, uint32_t threads)
    : cut_(checkedCount(points.size()))
{
    Array<uint32_t> finite;
    for (uint32_t n = 0; n < points.size(); ++n) {
        if (isFinite(points[n]))
            finite.pushBack(n);
        else
            cut_.setBit(n);
    }
    for (const Mesh& object : objects)
        ObjectCutter{points, lattice, weldedWithNormals(object, threads), outInside, threads, cut_}.markGroup(finite);
}

void clipTrianglesByMask(const ClipObjectMask& mask, Mesh& mesh, uint32_t threads)
{
    const auto triangles = mesh.triangles();
    TriangleMask clipped(mesh.numTriangles());
    runParallelJobs(clipped.size(), threads, [&](uint32_t t) {
        if (std::ranges::all_of(triangles[t], [&](uint32_t corner) { return mask.cuts(corner); }))
            clipped.setBitAtomic(t);
    });
    clipped.removeFromMesh(mesh, threads);
    mesh.compactArrays();
}

} // namespace corvane
