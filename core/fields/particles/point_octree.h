#pragma once

#include "core/foundation/containers/sparse_block_hash.h"
#include "core/foundation/geometry/grid_geometry.h"

namespace corvane {

struct OctreeNode {
    /// In the order of a box's corners; `kNoIndex` for an octant without points.
    std::array<uint32_t, 8> children;
    /// The leaf cell at the node's lowest corner.
    Tuple3U cell;
    /// The points counted here; only leaves count.
    uint32_t count;
};

/// Counts points in cubic leaves, all at one depth.
struct PointOctree {
    /// A cell for each possible leaf.
    GridGeometry3 grid;
    /// The root comes first.
    PagedArray<OctreeNode> nodes{256};
    /// The node of each cell that has a leaf.
    SparseBlockHash leafOf;
    uint32_t depth = 0;
};

/// Makes `octree` a bare root that is just large enough for the box of `field` and is centred on a node of it.
void buildPointOctree(PointOctree& octree, const GridGeometry3& field, double leafSize);

/// Adds `count` to the leaf of `point`. Points outside the root, or on one of its upper faces, are ignored.
void octreeInsertPoint(PointOctree& octree, const Vector3D& point, uint32_t count);

/// Whether the node has no children.
bool isEmptyOctreeNode(const OctreeNode& node);

} // namespace corvane
