/*
 * Runs marching cubes so that neighbouring cells share vertices. Each cell first emits its
 * triangles as grid edges, three to a triangle; the sorted distinct edges then become the
 * vertices, and an edge's rank among them is its vertex number. Only after that are positions
 * computed, near ones welded and collapsed triangles dropped. The mesh is written last, once the
 * final interrupt poll has passed.
 */
#include "core/fields/polygonisation/surface_cells.h"

#include "core/fields/distance/node_classes.h"
#include "core/foundation/threads.h"
#include "core/meshmodel/algorithms/compaction.h"
#include "core/meshmodel/algorithms/position_sort.h"
#include "core/polygoniser/cubes/cell_step.h"
#include "core/polygoniser/cubes/cube.h"

#include <vector>

namespace corvane {
namespace {

/// In cells.
constexpr double kWeldTolerance = 125.0 / (1 << 20);

/// The edge from a node to the next one along an axis.
struct EdgeRef {
    uint32_t node;
    uint32_t axis;

    // Orders by node, then by axis. The sort in distinctEdges and the binary search in mapEdgeRefs
    // must agree on it, and it fixes the vertex order before welding.
    friend auto operator<=>(const EdgeRef&, const EdgeRef&) = default;
};

/// Appends three edges for each triangle of the cell.
void marchCell(const SampledSurface& surface, uint32_t cell, Array<EdgeRef>& edges)
{
    const GridGeometry3& grid = surface.grid;
    if (!hasWholeCell(grid, nodeOfIndex(grid, cell))) return;
    // Within a whole cell no offset runs past the end of a row or layer, so linear indices can
    // simply be added.
    const auto nodeAt = [&](const cube::Offset& offset) { return cell + grid.nodeIndex(offset.x, offset.y, offset.z); };
    uint8_t pattern = 0;
    for (uint32_t corner = 0; corner < cube::kCornerCount; ++corner)
        if (surface.valueAt(nodeAt(cube::kCornerOffsets[corner])) >= surface.isoValue) pattern |= 1 << corner;
    for (const uint8_t edge : classicTiling(pattern).edgeCodes())
        edges.pushBack({nodeAt(cube::kVertexSites[edge].node), cube::kVertexSites[edge].axis});
}

Array<EdgeRef> collectEdges(const SampledSurface& surface, std::span<const uint32_t> cells, uint32_t threads)
{
    // Each job appends to a share of its own, so no lock is needed, and joining the shares in turn
    // restores the order of `cells`. Ten cells in four shares split as 0-1, 2-4, 5-6 and 7-9.
    std::vector<Array<EdgeRef>> shares(std::max(threads, 1U));
    runParallelJobs(checkedCount(shares.size()), threads, [&](uint32_t share) {
        const std::size_t end = cells.size() * (share + 1) / shares.size();
        for (std::size_t n = cells.size() * share / shares.size(); n < end; ++n)
            marchCell(surface, cells[n], shares[share]);
    });
    Array<EdgeRef> edges;
    for (const Array<EdgeRef>& share : shares) edges.appendRange(share, 0, share.size());
    return edges;
}

/// Sorted.
Array<EdgeRef> distinctEdges(Array<EdgeRef> edges)
{
    std::ranges::sort(edges);
    edges.resize(static_cast<uint32_t>(std::ranges::unique(edges).begin() - edges.begin()));
    return edges;
}

Array<Tuple3U> mapEdgeRefs(const Array<EdgeRef>& edges, const Array<EdgeRef>& distinct, uint32_t threads)
{
    Array<Tuple3U> triangles(edges.size() / 3);
    // Edge 7 is corner 1 of triangle 2, so each job writes a corner that no other job touches. The
    // search always finds its edge, since `distinct` was made from these same edges.
    runParallelJobs(edges.size(), threads, [&](uint32_t n) {
        triangles[n / 3][n % 3] =
            static_cast<uint32_t>(std::ranges::lower_bound(distinct, edges[n]) - distinct.begin());
    });
    return triangles;
}

Vector3D edgeVertex(const SampledSurface& surface, const EdgeRef& edge)
{
    const GridGeometry3& grid = surface.grid;
    const Tuple3U lower = nodeOfIndex(grid, edge.node);
    Tuple3U upper = lower;
    ++upper[edge.axis];
    // The ends lie on different sides of the iso value, so finite values never divide by 0: from
    // -1 to 3 with iso value 0 gives t = 0.25.
    const double from = surface.valueAt(edge.node), to = surface.valueAt(indexOfNode(grid, upper));
    const double t = (surface.isoValue - from) / (to - from);
    const Vector3D start = positionOfNode(grid, lower);
    // A value that is not finite does not tell where the edge is crossed.
    return start + (std::isnan(t) ? 0.5 : t) * (positionOfNode(grid, upper) - start);
}

void weldMeshPositions(Array<Vector3D>& positions, Array<Tuple3U>& triangles, double tolerance, uint32_t threads)
{
    const PositionGroups groups = groupPositions(positions, tolerance, threads);
    renumberCorners(triangles, groups.groupOf);
    positions = groups.gather<Vector3D>(positions);
}

void removeDegenerateTriangles(Array<Tuple3U>& triangles)
{
    const auto removed = std::ranges::remove_if(
        triangles, [](const Tuple3U& t) { return t[0] == t[1] || t[1] == t[2] || t[2] == t[0]; });
    triangles.resize(static_cast<uint32_t>(removed.begin() - triangles.begin()));
}

} // namespace

uint32_t polygonizeCells(const SampledSurface& surface, std::span<const uint32_t> cells, Mesh& mesh, uint32_t threads,
                         InterruptCallback interrupt)
{
    const auto stopped = [&] { return interrupt && interrupt() > 0; };
    const Array<EdgeRef> edges = collectEdges(surface, cells, threads);
    // Six edges make two triangles, counted before welding.
    if (stopped() || edges.size() < 6) return 0;
    const Array<EdgeRef> distinct = distinctEdges(edges);
    if (stopped()) return 0;
    Array<Tuple3U> triangles = mapEdgeRefs(edges, distinct, threads);
    if (stopped()) return 0;
    Array<Vector3D> positions(distinct.size());
    runParallelJobs(positions.size(), threads, [&](uint32_t n) { positions[n] = edgeVertex(surface, distinct[n]); });
    if (stopped()) return 0;

    // Welding can give a triangle the same vertex twice, so the removal has to follow it.
    weldMeshPositions(positions, triangles, surface.grid.largestCellSize * kWeldTolerance, threads);
    removeDegenerateTriangles(triangles);
    mesh.editPositions().assign(positions);
    mesh.editTriangles().assign(triangles);
    mesh.buildNormals(kNoCreases, threads);
    return triangles.size();
}

} // namespace corvane
