#include "core/fields/distance/mesh_field.h"

#include "core/fields/distance/mesh_distance.h"
#include "core/foundation/threads.h"
#include "core/meshmodel/algorithms/cell_triangle_index.h"

namespace corvane {
namespace {

/// In cells: a cell's diagonal, so that every corner of a crossed cell gets a distance.
constexpr double kReach = 1.7320508;

/// The triangles within `reach` of each cell of `grid`, once its cells are moved by `shift` along every axis.
CellTriangleIndex indexTriangles(const Mesh& mesh, const GridGeometry3& grid, double shift, double reach,
                                 uint32_t threads)
{
    CellTriangleIndex index;
    index.grid = grid;
    index.grid.box.translate(Vector3D::all(shift));
    mesh.hashTrianglesToCells(index, reach, threads);
    return index;
}

/// A negative value must stay short of the unset one, or redistancing would lose its sign.
float toNodeValue(double distance)
{
    return static_cast<float>(std::clamp<double>(distance, 1 - kUnsetDistance, kUnsetDistance));
}

} // namespace

GridGeometry3 gridAroundBox(const Box3& box, double cellSize)
{
    const Box3 widened = box.widened(kGridMargin * cellSize);
    const Tuple3U counts = checkedNodeCounts(widened, cellSize);
    GridGeometry3 grid = centredGrid(counts[0], counts[1], counts[2], Vector3D::all(cellSize));
    grid.box.recenter(widened.center());
    return grid;
}

GridGeometry3 gridAroundMesh(const Mesh& mesh, double cellSize, uint32_t band)
{
    const Box3 bounds = mesh.numVertices() != 0 ? mesh.getBoundingBox() : Box3{};
    GridGeometry3 grid = gridAroundBox(bounds.widened(2.0 * band * cellSize), cellSize);
    grid.box.translate(Vector3D::all(-cellSize / 2));
    return grid;
}

NodeDistances measureNearNodes(const Mesh& mesh, const GridGeometry3& grid, DistanceMode mode, uint32_t threads)
{
    if (mode != DistanceMode::Signed && mode != DistanceMode::Unsigned) return {};
    const double h = grid.largestCellSize;
    const CellTriangleIndex index = indexTriangles(mesh, grid, -h / 2, kReach * h, threads);
    const MeshDistance measure(mesh, threads);

    NodeDistances result{Array<NodeDistances::Entry>(index.cells.size())};
    runParallelJobs(index.cells.size(), threads, [&](uint32_t list) {
        const auto& [i, j, k] = index.cells[list].values;
        const Vector3D point = grid.nodePosition(i, j, k);
        const double distance = mode == DistanceMode::Signed ? measure.signedDistance(index.lists[list], point)
                                                             : measure.unsignedDistance(index.lists[list], point);
        // Any further out, the nearest triangle may be missing from the list, and the sign may be wrong.
        const bool certain = std::abs(distance) <= (0.5 + kReach) * h;
        result.entries[list] = {grid.nodeIndex(i, j, k), certain ? toNodeValue(distance) : kUnsetDistance};
    });
    if (mode == DistanceMode::Signed) result.atCentre = toNodeValue(measure.signedDistance(grid.box.center()));
    return result;
}

NodeDistances measureCrossedCells(const Mesh& mesh, const GridGeometry3& grid)
{
    const CellTriangleIndex index = indexTriangles(mesh, grid, 0, MeshDistance::kTolerance, 1);
    const MeshDistance measure(mesh, 1);

    NodeDistances result;
    for (uint32_t list = 0; list < index.cells.size(); ++list) {
        const Tuple3U& cell = index.cells[list];
        if (!hasWholeCell(grid, cell)) continue;
        for (uint32_t corner = 0; corner < 8; ++corner) {
            const uint32_t node = cornerNode(grid, grid.nodeIndex(cell[0], cell[1], cell[2]), corner);
            const Tuple3U at = nodeOfIndex(grid, node);
            const double distance =
                measure.distanceSignedByPlane(index.lists[list], grid.nodePosition(at[0], at[1], at[2]));
            result.entries.pushBack({node, toNodeValue(distance)});
        }
    }
    return result;
}

} // namespace corvane
