/*
 * Counts points per leaf in an octree that grows only where points fall. buildPointOctree must run
 * first: it fixes the depth and makes the root that octreeInsertPoint descends from. A hash from
 * leaf cell to node lets later points in the same cell skip the descent.
 */
#include "core/fields/particles/point_octree.h"

namespace corvane {
namespace {

constexpr uint32_t kGreatestDepth = 31;

uint32_t addNode(PointOctree& octree, const Tuple3U& cell)
{
    OctreeNode node{{}, cell, 0};
    node.children.fill(kNoIndex);
    octree.nodes.append(node);
    return octree.nodes.size() - 1;
}

} // namespace

void buildPointOctree(PointOctree& octree, const GridGeometry3& field, double leafSize)
{
    octree = {};
    const Vector3D extent = field.box.extent();
    const double longest = std::max({extent.x, extent.y, extent.z});
    while (octree.depth < kGreatestDepth && longest > (1U << octree.depth) * leafSize) ++octree.depth;
    const uint32_t leaves = 1U << octree.depth;
    octree.grid.setupUniform(leaves, leaves, leaves, leafSize);
    Vector3D centre = field.box.center();
    // With an even number of nodes the box's centre falls in mid-cell: nodes at 0, 1, 2, 3 have it
    // at 1.5, and half a cell more gives node 2.
    for (unsigned axis = 0; axis < 3; ++axis)
        if (field.nodeCounts()[axis] % 2 == 0) centre[axis] += field.largestCellSize / 2;
    octree.grid.box.recenter(centre);
    addNode(octree, {});
}

void octreeInsertPoint(PointOctree& octree, const Vector3D& point, uint32_t count)
{
    Tuple3U cell;
    if (!octree.grid.cellOf(point, cell)) return;
    uint32_t node = octree.leafOf.find(cell[0], cell[1], cell[2]);
    if (node == kNoIndex) {
        node = 0;
        // With depth 3, index 5 has the prefixes 1, 2, 5, whose low bits 1, 0, 1 pick the octants.
        for (uint32_t level = octree.depth; level-- > 0;) {
            const Tuple3U prefix{cell[0] >> level, cell[1] >> level, cell[2] >> level};
            // The reference is still used after addNode appends, so `nodes` must not move its
            // elements as it grows.
            uint32_t& child = octree.nodes[node].children[(prefix[0] & 1) + (prefix[1] & 1) * 2 + (prefix[2] & 1) * 4];
            if (child == kNoIndex)
                child = addNode(octree, {prefix[0] << level, prefix[1] << level, prefix[2] << level});
            node = child;
        }
        octree.leafOf.insert(cell[0], cell[1], cell[2], node);
    }
    octree.nodes[node].count += count;
}

bool isEmptyOctreeNode(const OctreeNode& node)
{
    return std::ranges::all_of(node.children, [](uint32_t child) { return child == kNoIndex; });
}

} // namespace corvane
