#pragma once

#include "core/foundation/array.h"
#include "core/foundation/geometry/box3.h"

namespace corvane {

/// The placement of a regular grid of nodes. Node (i, j, k) lies at `box.min` + (i, j, k) * `cellSize`, and z runs
/// fastest in every array over the grid. A cell is named after its lowest corner.
///
/// `strideI` and `count` wrap in `Index`. That is harmless for a grid that is used sparsely; dense storage is sized by
/// `checkedNodeTotal`.
template <class Index>
struct BasicGridGeometry3 {
    uint32_t nx = 0, ny = 0, nz = 0;
    Index strideI = 0; ///< ny * nz
    Index count = 0;   ///< nx * ny * nz
    Box3 box{};
    Vector3D cellSize{};
    Vector3D inverseCellSize{};
    double largestCellSize = 0;

    /// Centres the nodes on the origin; the first and the last lie on the faces of the box.
    void setupCentered(uint32_t countX, uint32_t countY, uint32_t countZ, const Vector3D& spacing);

    /// Centres one whole cubic cell per node on the origin; the last node lies one cell inside the box.
    void setupUniform(uint32_t countX, uint32_t countY, uint32_t countZ, double spacing);

    /// The same grid with 64-bit products.
    BasicGridGeometry3<uint64_t> wide() const;

    /// nx * ny * nz, or `std::bad_alloc` when an array cannot be that long.
    uint32_t checkedNodeTotal() const { return checkedCount(uint64_t{checkedCount(uint64_t{ny} * nz)} * nx); }

    Tuple3U nodeCounts() const { return {nx, ny, nz}; }
    Index nodeIndex(uint32_t i, uint32_t j, uint32_t k) const { return i * strideI + Index{j} * nz + k; }

    Vector3D nodePosition(uint32_t i, uint32_t j, uint32_t k) const
    {
        return box.min + componentProduct(Vector3<uint32_t>{i, j, k}.as<double>(), cellSize);
    }

    Box3 cellBox(const Tuple3U& cell) const
    {
        const Vector3D first = nodePosition(cell[0], cell[1], cell[2]);
        const Vector3D last = first + cellSize;
        return {componentMin(first, last), componentMax(first, last)};
    }

    /// Finds the cell that holds `point`. Every node has a cell, so the cells of a centred grid reach one beyond its
    /// box. Any other point, NaN included, gives false and `kNoIndex` on every axis.
    bool cellOf(const Vector3D& point, Tuple3U& cell) const
    {
        if (cellOnAxis(point, 0, cell[0]) && cellOnAxis(point, 1, cell[1]) && cellOnAxis(point, 2, cell[2]))
            return true;
        cell = {kNoIndex, kNoIndex, kNoIndex};
        return false;
    }

    /// The node nearest to `point`, halves rounded away from node 0; it may lie outside the grid. Indices saturate at
    /// the ends of their type, and NaN gives the lowest.
    Vector3I nearestNode(const Vector3D& point) const
    {
        const Vector3D v = componentProduct(point - box.min, inverseCellSize);
        return {roundedIndex(v.x), roundedIndex(v.y), roundedIndex(v.z)};
    }

private:
    void setup(const Tuple3U& nodes, const Vector3D& spacing, const Vector3<uint32_t>& cellsInBox);

    bool cellOnAxis(const Vector3D& point, unsigned axis, uint32_t& cell) const
    {
        const uint32_t nodes = nodeCounts()[axis];
        const double offset = point[axis] - box.min[axis];
        const double scaled = offset * inverseCellSize[axis];
        if (!(offset >= 0 && scaled >= 0 && scaled < nodes + 1.0)) return false;
        auto index = static_cast<int64_t>(scaled);
        // Rounding can carry a point just below a node over it.
        if (index > 0 && box.min[axis] + static_cast<double>(index) * cellSize[axis] > point[axis]) --index;
        cell = static_cast<uint32_t>(index);
        return index < nodes;
    }

    static int32_t roundedIndex(double v)
    {
        const double shifted = v > 0 ? v + 0.5 : v - 0.5;
        return shifted > INT32_MIN ? static_cast<int32_t>(std::min<double>(shifted, INT32_MAX)) : INT32_MIN;
    }
};

using GridGeometry3 = BasicGridGeometry3<uint32_t>;
using GridGeometry3Wide = BasicGridGeometry3<uint64_t>;

enum class CountRounding { Up, Nearest };

/// The node counts `box.extent()` / `cellSize`. Throws `std::bad_alloc` unless the cell size is positive and finite,
/// the box is finite and every count lies between 1 and 2^31 - 1. Their product is not limited.
Tuple3U checkedNodeCounts(const Box3& box, double cellSize, CountRounding rounding = CountRounding::Up);

} // namespace corvane
