#pragma once

#include "core/foundation/array.h"
#include "core/foundation/vector.h"

namespace corvane {

/// 1 or -1 as `a` is larger or smaller on the first axis on which the two differ by more than `tolerance`; 0 when there
/// is none. This is no strict ordering, so it must not be handed to the standard sorts.
inline int compareVertexPositions(const Vector3D& a, const Vector3D& b, double tolerance)
{
    const Vector3D difference = a - b;
    for (const double along : {difference.x, difference.y, difference.z})
        if (std::abs(along) > tolerance) return along > 0 ? 1 : -1;
    return 0;
}

/// The indices of the positions, merge-sorted by `compareVertexPositions`; equal ones stay in rising order. The result
/// does not depend on `threads`.
Array<uint32_t> sortPositions(std::span<const Vector3D> positions, double tolerance, uint32_t threads = 1);

/// Positions that coincide, with the groups in sorted order.
struct PositionGroups {
    Array<uint32_t> groupOf; ///< For each position, its group.
    Array<uint32_t> firsts;  ///< For each group, the position that opened it.

    /// The values of the groups' first positions, given one value for each position.
    template <class T>
    Array<T> gather(std::span<const T> values) const
    {
        Array<T> gathered(firsts.size());
        for (uint32_t group = 0; group < firsts.size(); ++group) gathered[group] = values[firsts[group]];
        return gathered;
    }
};

/// Walks the sorted positions: each joins the latest group when it compares equal to that group's first position, and
/// opens a new one otherwise. The positions that are not finite form one group, the last.
PositionGroups groupPositions(std::span<const Vector3D> positions, double tolerance, uint32_t threads = 1);

} // namespace corvane
