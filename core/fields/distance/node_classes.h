#pragma once

#include "core/fields/grid_nodes.h"
#include "core/foundation/containers/bit_set.h"

namespace corvane {

/// The value of a node that has no distance yet.
constexpr float kUnsetDistance = 1e6F;

inline bool isUnset(float value, float background = kUnsetDistance)
{
    return value > double{background} - 1;
}

/// Where the nodes of a grid lie, by node index. A node has at most one of the three bits.
struct NodeClasses {
    BitSet surface; ///< The surface crosses the cell whose lowest corner this is.
    BitSet outside;
    BitSet inside;

    /// `count` nodes without a class.
    void reset(uint32_t count)
    {
        for (BitSet* bits : {&surface, &outside, &inside}) bits->assign(count, false);
    }

    bool any() const { return surface.any() || outside.any() || inside.any(); }
    bool hasSide(uint32_t node) const { return outside.testBit(node) || inside.testBit(node); }

    void setSurface(uint32_t node)
    {
        surface.setBit(node);
        outside.clearBit(node);
        inside.clearBit(node);
    }

    /// A surface node stays one.
    void setSide(uint32_t node, bool isInside)
    {
        if (surface.testBit(node)) return;
        outside.setBit(node, !isInside);
        inside.setBit(node, isInside);
    }

    /// Gives every node without a class that of the last classified node before it in its row, or else of the first
    /// after it: along z, then y, then x. The sets must have the grid's node count.
    void propagateAlongRows(const GridGeometry3& grid, uint32_t threads);
};

/// The values of a grid's nodes by index, however they are stored. A node that was never set reads `kUnsetDistance`.
template <class T>
concept NodeValues = requires(T& values, uint32_t node, float value)
{
    value = values.get(node);
    values.set(node, value);
};

/// `NodeValues` in one array.
struct DenseNodeValues {
    std::span<float> values;

    float get(uint32_t node) const { return values[node]; }
    void set(uint32_t node, float value) const { values[node] = value; }
};

/// Any other value gives no distances and no classes.
enum class DistanceMode : int32_t { Signed = 0, Unsigned = 1 };

/// False for a node of the last layer along any axis.
inline bool hasWholeCell(const GridGeometry3& grid, const Tuple3U& node)
{
    return node[0] + 1 < grid.nx && node[1] + 1 < grid.ny && node[2] + 1 < grid.nz;
}

/// The index of a corner of the cell at `node`. Bits 0, 1 and 2 of `corner` step along x, y and z.
inline uint32_t cornerNode(const GridGeometry3& grid, uint32_t node, uint32_t corner)
{
    return node + grid.nodeIndex(corner & 1, corner >> 1 & 1, corner >> 2);
}

/// Classifies the corners of the cell at `node` when all eight have a value. Unsigned distances make every such cell
/// a surface cell.
template <NodeValues Values>
void classifyCellAtNode(const GridGeometry3& grid, const Values& values, uint32_t node, DistanceMode mode,
                        NodeClasses& classes)
{
    if (!hasWholeCell(grid, nodeOfIndex(grid, node))) return;
    uint32_t insideCorners = 0;
    for (uint32_t corner = 0; corner < 8; ++corner) {
        const float value = values.get(cornerNode(grid, node, corner));
        if (isUnset(value)) return;
        if (mode == DistanceMode::Signed && !(value >= 0)) insideCorners |= 1u << corner;
    }
    if (mode == DistanceMode::Unsigned || (insideCorners != 0 && insideCorners != 0xFF)) classes.setSurface(node);
    for (uint32_t corner = 0; corner < 8; ++corner)
        classes.setSide(cornerNode(grid, node, corner), insideCorners >> corner & 1);
}

/// Walks up to `radius` steps from the surface node `start` both ways along each axis, as far as the next surface
/// node. A node without a class takes the side of the node before it, and is unset for redistancing to fill.
template <NodeValues Values>
void extendSignsFromNode(const GridGeometry3& grid, Values& values, uint32_t start, uint32_t radius,
                         NodeClasses& classes)
{
    const auto walk = [&](uint32_t room, uint32_t stride, bool upwards) {
        uint32_t previous = start;
        for (uint32_t steps = std::min(room, radius); steps > 0; --steps) {
            const uint32_t node = upwards ? previous + stride : previous - stride;
            if (classes.surface.testBit(node)) return;
            if (!classes.hasSide(node)) {
                classes.setSide(node, classes.hasSide(previous) ? classes.inside.testBit(previous)
                                                                : values.get(previous) < 0);
                values.set(node, kUnsetDistance);
            }
            previous = node;
        }
    };
    const Tuple3U at = nodeOfIndex(grid, start), strides{grid.strideI, grid.nz, 1};
    for (unsigned axis = 0; axis < 3; ++axis) {
        walk(grid.nodeCounts()[axis] - 1 - at[axis], strides[axis], true);
        walk(at[axis], strides[axis], false);
    }
}

/// `extendSignsFromNode` for every surface node: in rising order, or in that of `values.storedNodes()` where the
/// values have such a list of indices.
template <NodeValues Values>
void extendSignsFromSurface(const GridGeometry3& grid, Values& values, uint32_t radius, NodeClasses& classes)
{
    const auto extend = [&](uint32_t node) { extendSignsFromNode(grid, values, node, radius, classes); };
    if constexpr (requires { values.storedNodes(); }) {
        // A copy, because the walks add nodes.
        const auto stored = values.storedNodes();
        for (const uint32_t node : stored)
            if (classes.surface.testBit(node)) extend(node);
    } else {
        classes.surface.forEachSetBit(extend);
    }
}

} // namespace corvane
