#pragma once

#include "core/foundation/vector.h"

#include <array>
#include <cstdint>

// The numbering of a lattice cell's corners, edges and faces.

namespace corvane::cube {

inline constexpr std::uint32_t kCornerCount = 8;
inline constexpr std::uint32_t kEdgeCount = 12;
inline constexpr std::uint32_t kFaceCount = 6;

/// The code that stands for the cell's interior point among the edge codes of a tiling.
inline constexpr std::uint8_t kInteriorPoint = 12;

/// A node of the cell, counted from its lower corner.
using Offset = Vector3<std::uint8_t>;

inline constexpr Offset kCornerOffsets[kCornerCount] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                                        {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};

inline constexpr std::uint8_t kEdgeCorners[kEdgeCount][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                                             {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};

/// The corners of faces 1 to 6, counter-clockwise as seen from within the cell.
inline constexpr std::uint8_t kFaceCorners[kFaceCount][4] = {{0, 4, 5, 1}, {1, 5, 6, 2}, {2, 6, 7, 3},
                                                             {3, 7, 4, 0}, {0, 1, 2, 3}, {4, 7, 6, 5}};

/// What names a vertex on the lattice: the lower node of its edge and the edge's axis (0 to 2), or the cell's lower
/// corner and axis 3 for the interior point.
struct VertexSite {
    Offset node;
    std::uint8_t axis;
};

/// By edge code, the interior point included.
inline constexpr auto kVertexSites = [] {
    std::array<VertexSite, kEdgeCount + 1> sites{};
    for (std::uint32_t edge = 0; edge < kEdgeCount; ++edge) {
        const Offset a = kCornerOffsets[kEdgeCorners[edge][0]], b = kCornerOffsets[kEdgeCorners[edge][1]];
        sites[edge] = {componentMin(a, b), static_cast<std::uint8_t>(a.x != b.x ? 0 : a.y != b.y ? 1 : 2)};
    }
    sites[kInteriorPoint].axis = 3;
    return sites;
}();

} // namespace corvane::cube
