#pragma once

#include "core/fields/distance/node_classes.h"
#include "core/meshmodel/mesh.h"

// Distance fields of meshes, for any storage. A build takes a grid of cubic cells from one of the two functions below
// and values that are all unset, and replaces the classes. It leaves the nodes far from the mesh to redistancing.

namespace corvane {

/// The band of the strategies' `buildFromMeshWideBand`, in cells.
constexpr uint32_t kWideBand = 40;

/// The cells that a build adds on every side of its box.
constexpr double kGridMargin = 2.5;

/// A grid that reaches about two cells beyond `box`. Throws `std::bad_alloc` when its nodes cannot be counted.
GridGeometry3 gridAroundBox(const Box3& box, double cellSize);
/// The same around a mesh, with room for twice `band` cells more. A mesh without positions counts as the origin.
GridGeometry3 gridAroundMesh(const Mesh& mesh, double cellSize, uint32_t band);

/// Distances at some nodes of a grid.
struct NodeDistances {
    struct Entry {
        uint32_t node;
        float distance;
    };

    Array<Entry> entries;
    /// From `measureNearNodes` in the signed mode: the distance at the grid's centre.
    float atCentre = kUnsetDistance;
};

/// An entry for each node near the mesh: exact up to 2.23 cells from it, and unset beyond.
NodeDistances measureNearNodes(const Mesh& mesh, const GridGeometry3& grid, DistanceMode mode, uint32_t threads);
/// Eight entries, in corner order, for each whole cell that the mesh touches: the distances to that cell's triangles,
/// signed by their planes.
NodeDistances measureCrossedCells(const Mesh& mesh, const GridGeometry3& grid);

/// Exact distances and classes near a closed mesh, negative behind its triangles; see `MeshDistance` for what the
/// signs need of it. A grid that lies deep inside the mesh becomes negative throughout.
template <NodeValues Values>
void buildDistancesNearMesh(const Mesh& mesh, const GridGeometry3& grid, DistanceMode mode, uint32_t threads,
                            Values& values, NodeClasses& classes)
{
    classes.reset(grid.count);
    const NodeDistances near = measureNearNodes(mesh, grid, mode, threads);
    for (const auto& [node, distance] : near.entries) values.set(node, distance);
    for (const auto& [node, distance] : near.entries)
        if (!isUnset(distance)) classifyCellAtNode(grid, values, node, mode, classes);
    extendSignsFromSurface(grid, values, 1, classes);

    if (!(near.atCentre < 0) || classes.any()) return;
    classes.inside.fill(true);
    for (uint32_t node = 0; node < grid.count; ++node)
        if (isUnset(values.get(node))) values.set(node, near.atCentre);
}

/// Distances at the corners of the cells that the mesh touches, and classes for `band` nodes beyond them.
template <NodeValues Values>
void buildDistancesInBand(const Mesh& mesh, const GridGeometry3& grid, uint32_t band, Values& values,
                          NodeClasses& classes)
{
    classes.reset(grid.count);
    const NodeDistances corners = measureCrossedCells(mesh, grid);
    for (uint32_t e = 0; e < corners.entries.size(); ++e) {
        const auto [node, distance] = corners.entries[e];
        const float known = values.get(node);
        const float nearest = std::abs(distance) < std::abs(known) ? distance : known;
        values.set(node, nearest);
        e % 8 == 0 ? classes.setSurface(node) : classes.setSide(node, nearest < 0);
    }
    extendSignsFromSurface(grid, values, band, classes);
}

} // namespace corvane
