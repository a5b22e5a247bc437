#pragma once

#include "core/polygoniser/blocks/block_sample_buffer.h"
#include "core/polygoniser/blocks/footprint.h"

namespace corvane {

/// The inner loop of the kernels. Covers the disc that a footprint has in plane `i` with groups of nodes, marks them in
/// `touched` and calls `visit(j, group, offset, distanceSq)` for each, with the offset from node to particle in cells.
/// Lanes beyond the reach are visited too; for those outside the footprint's box `distanceSq` is huge.
template <class Visit>
[[gnu::always_inline]] inline void visitDisc(const Footprint& footprint, int i, std::span<GroupSet> touched,
                                             Visit visit)
{
    constexpr float kFarAway = 1e30f;
    const Vector3I floorNode = footprint.floorNode;
    const Vector3F fraction = footprint.fraction;
    const IndexBox& nodes = footprint.nodes;

    const float dx = fraction.x - static_cast<float>(i - floorNode.x);
    const float radius = std::sqrt(std::max(footprint.reachSq - dx * dx, 0.f));
    const int jLow = std::max(nodes.low.y, floorNode.y + 1 - static_cast<int>(radius + (1 - fraction.y)));
    const int kLow = std::max(nodes.low.z, floorNode.z + 1 - static_cast<int>(radius + (1 - fraction.z)));
    const int jHigh = std::min(nodes.high.y, floorNode.y + static_cast<int>(radius + fraction.y));
    const int kHigh = std::min(nodes.high.z, floorNode.z + static_cast<int>(radius + fraction.z));
    if (jLow > jHigh || kLow > kHigh) return;

    // The square around the disc is covered column by column: a few loops of one length run faster than many short
    // rows of changing lengths.
    for (int group = kLow / kLanes; group <= kHigh / kLanes; ++group) {
        const Lanes k = kLaneNumbers + static_cast<float>(group * kLanes);
        const Lanes dz = fraction.z - (k - static_cast<float>(floorNode.z));
        const Lanes acrossSq = ((k >= static_cast<float>(kLow)) & (k <= static_cast<float>(kHigh)))
                                   ? dx * dx + dz * dz
                                   : allLanes(kFarAway);
        Lanes steps = allLanes(static_cast<float>(jLow - floorNode.y));
        for (int j = jLow; j <= jHigh; ++j, steps += 1) {
            const Lanes dy = fraction.y - steps;
            visit(j, group, Vector3L{allLanes(dx), dy, dz}, acrossSq + dy * dy);
        }
    }
    const GroupSet groups = groupsOfNodes(kLow, kHigh);
    for (int j = jLow; j <= jHigh; ++j) touched[j] |= groups;
}

/// (1 - d² / reach²)³, which is negative beyond the reach: the caller cuts it off.
inline Lanes bell(Lanes distanceSq, float inverseReachSq)
{
    const Lanes t = 1 - distanceSq * inverseReachSq;
    return t * t * t;
}

} // namespace corvane
