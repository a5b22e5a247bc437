#pragma once

#include "core/fields/grid_nodes.h"

#include <optional>

// Interpolation and differences over a grid, whatever stores its values. `valueOf(node)` gives the value of a node.

namespace corvane {

/// The nodes around a point and their trilinear weights.
struct CellCorners {
    std::array<Tuple3U, 8> nodes;
    std::array<double, 8> weights;
};

/// None for a point outside the grid's box. Corners beyond the last node fall back on it.
template <class Index>
std::optional<CellCorners> cornersAround(const BasicGridGeometry3<Index>& grid, const Vector3D& point)
{
    Tuple3U cell;
    if (!grid.box.contains(point) || !grid.cellOf(point, cell)) return std::nullopt;
    CellCorners corners;
    corners.weights = grid.cellBox(cell).trilinearWeights(point);
    for (unsigned corner = 0; corner < 8; ++corner) {
        const Tuple3U node = cellCorner(cell, corner);
        corners.nodes[corner] = {std::min(node[0], grid.nx - 1), std::min(node[1], grid.ny - 1),
                                 std::min(node[2], grid.nz - 1)};
    }
    return corners;
}

/// Blends what `quantityOf(node)` gives at the corners around `point`: a `Value`, or an optional one. None outside the
/// grid's box and when a corner has none. The weights are first converted to `Weight`.
template <class Value, class Weight = float, class Index, class QuantityOf>
std::optional<Value> interpolate(const BasicGridGeometry3<Index>& grid, const Vector3D& point, QuantityOf&& quantityOf)
{
    const std::optional<CellCorners> corners = cornersAround(grid, point);
    if (!corners) return std::nullopt;
    Value sum{};
    for (unsigned corner = 0; corner < 8; ++corner) {
        const std::optional<Value> quantity = quantityOf(corners->nodes[corner]);
        if (!quantity) return std::nullopt;
        sum += static_cast<Weight>(corners->weights[corner]) * *quantity;
    }
    return sum;
}

/// The corners of the cell-sized box that is centred on `point`.
inline std::array<Vector3D, 8> pointsHalfACellAway(const Vector3D& point, const Vector3D& cellSize)
{
    std::array<Vector3D, 8> points;
    for (unsigned corner = 0; corner < 8; ++corner)
        for (unsigned axis = 0; axis < 3; ++axis)
            points[corner][axis] = point[axis] + (corner >> axis & 1 ? 0.5 : -0.5) * cellSize[axis];
    return points;
}

/// The mean of `query(near).value` over those of the points half a cell away where it is `inside`, if any.
template <class Value, class Query>
std::optional<Value> meanHalfACellAway(const Vector3D& point, const Vector3D& cellSize, Query&& query)
{
    Value sum{};
    float count = 0;
    for (const Vector3D& near : pointsHalfACellAway(point, cellSize)) {
        const auto sample = query(near);
        if (!sample.inside) continue;
        sum += static_cast<Value>(sample.value);
        ++count;
    }
    return count == 0 ? std::nullopt : std::optional(sum / count);
}

/// What a difference is divided by on a face of the grid, where it spans one cell only.
enum class FaceDifference { OverTwoCells, OverOneCell };

/// Central differences at a node.
template <class Index, class ValueOf>
Vector3F nodeGradient(const BasicGridGeometry3<Index>& grid, const Tuple3U& node, FaceDifference onFaces,
                      ValueOf&& valueOf)
{
    Vector3F gradient;
    for (unsigned axis = 0; axis < 3; ++axis) {
        const Tuple3U lower = clampedNeighbour(grid, node, axis, -1);
        const Tuple3U upper = clampedNeighbour(grid, node, axis, 1);
        const bool oneCell = onFaces == FaceDifference::OverOneCell && upper[axis] - lower[axis] < 2;
        gradient[axis] = (static_cast<float>(valueOf(upper)) - static_cast<float>(valueOf(lower))) /
                         static_cast<float>((oneCell ? 1 : 2) * grid.cellSize[axis]);
    }
    return gradient;
}

/// The divergence of the unit normal, 2 / r on a sphere, from the first derivatives, the second ones and the mixed ones
/// in the order yz, xz, xy. It is 0 where the gradient vanishes.
inline double meanCurvature(const Vector3D& first, const Vector3D& second, const Vector3D& mixed)
{
    const double lengthCubed = first.lengthSq() * first.length();
    if (lengthCubed == 0) return 0;
    double sum = 0;
    for (unsigned axis = 0; axis < 3; ++axis) {
        const unsigned b = (axis + 1) % 3, c = (axis + 2) % 3;
        sum += first[axis] * first[axis] * (second[b] + second[c]) - 2 * first[b] * first[c] * mixed[axis];
    }
    return sum / lengthCubed;
}

constexpr Vector3I kAxisSteps[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

/// `meanCurvature` at a node from central differences, each passed through `adjust`. `at(offset)` gives the value, as a
/// double, of the node and of its 18 neighbours across faces and edges, for the cell size `h`.
template <class Adjust, class ValueAt>
double curvatureByDifferences(double h, Adjust&& adjust, ValueAt&& at)
{
    Vector3D first, second, mixed;
    for (unsigned axis = 0; axis < 3; ++axis) {
        const Vector3I a = kAxisSteps[axis], b = kAxisSteps[(axis + 1) % 3], c = kAxisSteps[(axis + 2) % 3];
        first[axis] = adjust((at(a) - at(-a)) / (2 * h));
        second[axis] = adjust((at(a) - 2 * at(Vector3I{}) + at(-a)) / (h * h));
        mixed[axis] = adjust((at(b + c) + at(-b - c) - at(c - b) - at(b - c)) / (4 * h * h));
    }
    return meanCurvature(first, second, mixed);
}

} // namespace corvane
