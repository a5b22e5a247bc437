#pragma once

#include "core/foundation/containers/bit_set.h"
#include "core/foundation/vector.h"

#include <algorithm>
#include <utility>
#include <vector>

// Removal of array elements in place. A set bit of a mask marks an element to remove, and the others keep their order.
// A remap has an entry for each former element: its new index, or `kNoIndex` when it was removed.

namespace corvane {

/// True when anything was removed. Elements past the end of the mask stay.
template <class T>
bool removeMaskedElements(Array<T>& elements, const BitSet& mask)
{
    if (!mask.any()) return false;
    const uint32_t count = elements.size();
    uint32_t kept = 0;
    for (uint32_t i = 0; i < count; ++i)
        if (!mask.testBit(i)) elements[kept++] = elements[i];
    elements.resize(kept);
    return kept != count;
}

/// The remap that removing the masked ones of `count` elements gives.
inline void remapByMask(uint32_t count, const BitSet& mask, Array<uint32_t>& remap)
{
    remap.resize(count);
    uint32_t kept = 0;
    for (uint32_t i = 0; i < count; ++i) remap[i] = mask.testBit(i) ? kNoIndex : kept++;
}

/// As `removeMaskedElements`, and fills `remap`.
template <class T>
bool compactArrayByMask(Array<T>& elements, const BitSet& mask, Array<uint32_t>& remap)
{
    remapByMask(elements.size(), mask, remap);
    return removeMaskedElements(elements, mask);
}

/// Replaces every index by its entry in `remap`. One that has no entry, such as `kNoIndex`, stays.
inline void renumberCorners(std::span<Tuple3U> triangles, std::span<const uint32_t> remap)
{
    for (Tuple3U& triangle : triangles)
        for (uint32_t& index : triangle)
            if (index < remap.size()) index = remap[index];
}

/// Removes the elements that no triangle refers to and renumbers the triangles. `unused` receives the mask of the
/// removal. True when anything was removed.
template <class T>
bool removeUnreferencedElements(Array<T>& elements, std::span<Tuple3U> triangles, BitSet& unused,
                                Array<uint32_t>& remap)
{
    unused.assign(elements.size(), true);
    for (const Tuple3U& triangle : triangles)
        for (const uint32_t index : triangle)
            if (index < unused.size()) unused.clearBit(index);
    const bool removed = compactArrayByMask(elements, unused, remap);
    if (removed) renumberCorners(triangles, remap);
    return removed;
}

/// Removes the elements at `indices`, which rise, by moving the last ones into the gaps: quick where few go, though
/// the order changes. Returns each move, from the old index to the new one, by rising old index.
template <class T>
std::vector<std::pair<uint32_t, uint32_t>> removeByFillingFromTheEnd(Array<T>& elements,
                                                                     std::span<const uint32_t> indices)
{
    std::vector<std::pair<uint32_t, uint32_t>> moves;
    uint32_t end = elements.size();
    for (std::size_t low = 0, high = indices.size(); low < high;) {
        if (indices[high - 1] == end - 1) {
            --high, --end;
            continue;
        }
        elements[indices[low]] = elements[--end];
        moves.emplace_back(end, indices[low++]);
    }
    elements.resize(end);
    std::ranges::reverse(moves);
    return moves;
}

/// `removeUnreferencedElements` for positions.
inline constexpr auto& compactTriangleVertices = removeUnreferencedElements<Vector3D>;

} // namespace corvane
