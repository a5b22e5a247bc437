#pragma once

#include "core/foundation/geometry/box3.h"
#include "core/polygoniser/blocks/lanes.h"
#include "core/polygoniser/blocks/lattice.h"

#include <bit>
#include <span>

namespace corvane {

/// Some of the groups of one row of nodes along z: bit g stands for the nodes from `g * kLanes` on.
using GroupSet = uint64_t;
static_assert(Lattice::kMaxBlockSize / kLanes <= 64);

/// The groups that hold the nodes `low` to `high` of a row.
inline GroupSet groupsOfNodes(int low, int high)
{
    return (GroupSet{2} << unsigned(high) / kLanes) - (GroupSet{1} << unsigned(low) / kLanes);
}

/// Calls `visit(j, group)` for the groups in the sets of one plane's rows.
template <class Visit>
void forEachGroup(std::span<const GroupSet> rows, Visit visit)
{
    for (int j = 0; j < std::ssize(rows); ++j)
        for (GroupSet left = rows[j]; left != 0; left &= left - 1) visit(j, std::countr_zero(left));
}

/// The field at the nodes of one block. Whoever writes a group marks it as touched, and only those groups are searched
/// for the surface and wiped afterwards, so a droplet costs little more than its own nodes.
class BlockSampleBuffer {
public:
    /// Every node starts with the value `background`.
    BlockSampleBuffer(int size, float background);

    int size() const { return size_; }

    Lanes* row(int i, int j) { return groups_.data() + i * planeGroups_ + j * rowGroups_; }
    const Lanes* row(int i, int j) const { return groups_.data() + i * planeGroups_ + j * rowGroups_; }

    /// The touched groups of each row of plane `i`.
    std::span<GroupSet> touched(int i) { return {touched_.data() + i * size_, std::size_t(size_)}; }
    std::span<const GroupSet> touched(int i) const { return {touched_.data() + i * size_, std::size_t(size_)}; }

    /// The value of a node; its neighbours lie `strides()` away.
    const float* valueAt(const Vector3I& node) const
    {
        return reinterpret_cast<const float*>(row(node.x, node.y)) + node.z;
    }

    Vector3I strides() const { return {planeGroups_ * kLanes, rowGroups_ * kLanes, 1}; }

    /// Blends `read(valueAt(corner))` over the corners of `cell`, at `fraction` of the way from its lower corner.
    template <class Read>
    auto interpolate(const Vector3I& cell, const Vector3D& fraction, Read read) const
    {
        const auto weights = Box3{{}, Vector3D::all(1)}.trilinearWeights(fraction);
        decltype(read(nullptr)) sum{};
        for (int c = 0; c < 8; ++c)
            sum += read(valueAt(cell + Vector3I{c & 1, c >> 1 & 1, c >> 2})) * static_cast<float>(weights[c]);
        return sum;
    }

    /// Writes one node and marks it.
    void set(const Vector3I& node, float value)
    {
        row(node.x, node.y)[node.z / kLanes][node.z % kLanes] = value;
        touched(node.x)[node.y] |= groupsOfNodes(node.z, node.z);
    }

    /// Returns every node to the background.
    void wipe();

private:
    int size_;
    int rowGroups_;
    int planeGroups_;
    float background_;
    Array<Lanes> groups_;
    Array<GroupSet> touched_;
};

} // namespace corvane
